// A barcode call through the typed proxy against the protocol server on loopback, beside its floor: a
// bare libcurl POST of the same request bytes to the same server over a kept-alive connection.
#include "app/ServerCalls.h"
#include "server/DSVelkanClientMob.h"
#include "server/DSWire.h"

#include "DsServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <map>
#include <memory>

using namespace plantserver;

namespace
{

// The same user name and password serve the server's authenticate check and both client paths (the
// proxy's connection parameters and the bare Basic header); if either side changes alone, every
// call fails authentication.
const QString kUser = QStringLiteral("BenchUser");
const QString kPassword = QStringLiteral("BenchPassword");
// Every benchmark sends this one barcode, so the proxy and the bare libcurl requests carry the
// same parameter.
const QString kBarcode = QStringLiteral("AB/12 X");

// The shared server starts lazily on its first use; the static local makes every benchmark reach
// the same instance, and main stops it after all runs.
DsServer &server()
{
    static std::unique_ptr<DsServer> instance = []() {
        ServerOptions options;
        // Port 0 lets the server pick a free port, so callers read the chosen one through port()
        // and never assume a fixed number.
        options.port = 0;
        options.authenticate = [](const QString &u, const QString &p) {
            return u == kUser && p == kPassword;
        };
        auto s = std::make_unique<DsServer>(options);
        // The handler writes args by position in the declared order, index 0 being the input sBC,
        // so the reply carries each output type the proxy must parse: string, Int32, Boolean and
        // DateTime.
        s->registerMethod(QStringLiteral("TDataSnapVelkanMobile"),
                          QStringLiteral("Livrare_PrelucreazaCodBare"),
                          {{QStringLiteral("sBC"), ParamDir::In, ParamType::String},
                           {QStringLiteral("OutItems"), ParamDir::Out, ParamType::String},
                           {QStringLiteral("OutMsg"), ParamDir::Out, ParamType::String},
                           {QStringLiteral("OutMsgColor"), ParamDir::Out, ParamType::Int32},
                           {QStringLiteral("OutLivrareFinalizata"), ParamDir::Out, ParamType::Boolean},
                           {QStringLiteral("OutLogTime"), ParamDir::Out, ParamType::DateTime}},
                          [](const CallContext &, std::vector<QVariant> &args) {
                              // The item text holds CRLF breaks and non-ASCII letters, so the
                              // reply's strings are not plain ASCII.
                              args[1] = QStringLiteral("1 x Fereastră F-101\r\n2 x Ușă U-7");
                              args[2] = QStringLiteral("OK");
                              args[3] = 0;
                              args[4] = false;
                              args[5] = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7, 5));
                          });
        // A server that cannot listen ends the process at once, rather than leaving the benchmarks
        // to run against nothing.
        if (!s->start())
            abort();
        return s;
    }();
    return *instance;
}

// A kept-alive connection with its session, to the benchmark's server.
void OpenOnBenchServer(TDSConnection &connection)
{
    connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.SetParam(QStringLiteral("Port"), QString::number(server().port()));
    connection.SetParam(QStringLiteral("DSAuthenticationUser"), kUser);
    connection.SetParam(QStringLiteral("DSAuthenticationPassword"), kPassword);
    // Opening happens before the timed loop, so the session's setup is not part of any per-call
    // figure.
    connection.Open();
}

// Each iteration is one full synchronous round trip on the benchmark's own thread; the output
// variables are reused across iterations.
void BM_ProxyBarcodeCall(benchmark::State &state)
{
    TDSConnection connection;
    OpenOnBenchServer(connection);
    TDataSnapVelkanMobileClient proxy(connection.DBXConnection());
    QString items, msg;
    int color = 0;
    bool done = false;
    QDateTime logTime;
    for (auto _ : state) {
        proxy.Livrare_PrelucreazaCodBare(kBarcode, items, msg, color, done, logTime);
        benchmark::DoNotOptimize(color);
    }
    // One item per call, so the report also shows calls per second.
    state.SetItemsProcessed(state.iterations());
}

// The same call as the window makes it: posted to the call thread, its outcome handed back to this
// thread's event loop.
void BM_ProxyCallThroughCallThread(benchmark::State &state)
{
    TDSConnection connection;
    OpenOnBenchServer(connection);
    TDataSnapVelkanMobileClient proxy(connection.DBXConnection());
    TServerCalls calls;
    QString items, msg;
    int color = 0;
    bool done = false;
    QDateTime logTime;
    // One loop is reused: each iteration posts a call and exec() blocks until the outcome callback
    // quits it, so calls never overlap and the time includes both thread hand-overs. The callback
    // ignores the exception_ptr, so a failed call still ends its iteration.
    QEventLoop loop;
    for (auto _ : state) {
        calls.Post([&] { proxy.Livrare_PrelucreazaCodBare(kBarcode, items, msg, color, done, logTime); },
                   [&](std::exception_ptr) { loop.quit(); });
        loop.exec();
        benchmark::DoNotOptimize(color);
    }
    state.SetItemsProcessed(state.iterations());
}

// libcurl write callback: appends each chunk to the std::string given as user data and returns the
// whole byte count, since returning less makes libcurl abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

size_t collectHeader(char *data, size_t size, size_t count, void *user)
{
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.toLower().startsWith("pragma:"))
        *static_cast<QByteArray *>(user) = line.mid(7).trimmed();
    return size * count;
}

// Read cursor over the request bytes; pos must go back to 0 before each transfer.
struct ReadBody
{
    const QByteArray *data;
    qsizetype pos = 0;
};

// Copies at most size*count bytes from pos onward and advances pos. For a 40-byte body and a
// 16384-byte buffer, the first call returns 40 and the next returns 0, which libcurl takes as the
// end of the body.
size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *b = static_cast<ReadBody *>(user);
    const size_t n = std::min(size * count, size_t(b->data->size() - b->pos));
    memcpy(buffer, b->data->constData() + b->pos, n);
    b->pos += qsizetype(n);
    return n;
}

// The same request as the proxy sends (headers, session, body), with nothing around it; the body
// either handed over whole (sent with the headers) or through a read callback, as the terminal's
// transport sends it so that libcurl cannot send it a second time.
void BareCurlPost(benchmark::State &state, bool readCallback)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(server().port()) + "/datasnap/rest";
    const QByteArray auth =
        "Authorization: Basic " + (kUser + QLatin1Char(':') + kPassword).toUtf8().toBase64();
    // One easy handle serves the session request and every iteration, so libcurl keeps the
    // connection alive between requests.
    CURL *c = curl_easy_init();
    std::string body;
    QByteArray pragma;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &pragma);
    curl_slist *open = curl_slist_append(nullptr, auth.constData());
    const std::string openUrl = base + "/DSAdmin/GetPlatformName/";
    curl_easy_setopt(c, CURLOPT_URL, openUrl.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, open);
    curl_easy_perform(c);
    const QByteArray session = dswire::SessionFromPragma(pragma);

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
    // An empty Expect header stops libcurl from adding its own, which would make it wait for a 100
    // Continue reply before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "If-Modified-Since: Mon, 1 Oct 1990 05:00:00 GMT");
    headers = curl_slist_append(headers, auth.constData());
    headers = curl_slist_append(headers, ("Pragma: dssession=" + session).constData());
    const std::string url = base + "/TDataSnapVelkanMobile/%22Livrare_PrelucreazaCodBare%22/";
    QByteArray request;
    request += "{\"_parameters\":[";
    dswire::AppendJsonString(request, kBarcode);
    request += "]}";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // The size is set in both modes: with the read callback it gives libcurl a Content-Length
    // instead of a chunked upload.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
    ReadBody reader{&request};
    if (readCallback) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &readBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    } else {
        // libcurl does not copy POSTFIELDS, so request must outlive every transfer; it does, as it
        // lives until the function returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.constData());
    }
    for (auto _ : state) {
        body.clear();
        // Without this reset, every request after the first would send an empty body.
        reader.pos = 0;
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(state.iterations());
    // The header lists are freed only after the last perform, because the handle still refers to
    // them until then.
    curl_slist_free_all(headers);
    curl_slist_free_all(open);
    curl_easy_cleanup(c);
}

// Real time, because most of a call is spent waiting on the server's threads rather than on this
// thread's CPU.
BENCHMARK(BM_ProxyBarcodeCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_BareCurlPost(benchmark::State &state)
{
    BareCurlPost(state, false);
}

void BM_BareCurlPostReadCallback(benchmark::State &state)
{
    BareCurlPost(state, true);
}

BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareCurlPostReadCallback)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ProxyCallThroughCallThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the ratio of the two medians after the usual report.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Records each benchmark's median before the base class prints, keyed by function name, so
    // Finalize sees every median. The adjusted time is in the benchmark's unit, which is
    // microseconds for all four here.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A ratio is printed only when both medians exist and the bare one is positive. For example, a
    // proxy median of 180 and a bare median of 120 print 1.500.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto proxy = medians.find("BM_ProxyBarcodeCall");
        const auto bare = medians.find("BM_BareCurlPost");
        if (proxy != medians.end() && bare != medians.end() && bare->second > 0)
            printf("median proxy / bare libcurl: %.3f (proxy %.1f us, bare %.1f us)\n",
                   proxy->second / bare->second, proxy->second, bare->second);
        const auto threaded = medians.find("BM_ProxyCallThroughCallThread");
        if (threaded != medians.end() && bare != medians.end() && bare->second > 0)
            printf("median call through the call thread / bare libcurl: %.3f (%.1f us)\n",
                   threaded->second / bare->second, threaded->second);
        const auto reading = medians.find("BM_BareCurlPostReadCallback");
        if (reading != medians.end() && bare != medians.end() && bare->second > 0)
            printf("median bare libcurl with the body read by callback / whole: %.3f (%.1f us)\n",
                   reading->second / bare->second, reading->second);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Global libcurl setup is done once, before any easy handle is made.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Medians of interleaved repetitions, so both figures see the same machine load.
    std::vector<char *> args(argv, argv + argc);
    // These defaults go in right after the program name, ahead of the user's own arguments. The
    // strings must outlive Initialize because args points into them.
    std::string reps = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.3";
    args.insert(args.begin() + 1, {reps.data(), interleave.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The static server is stopped explicitly while the application object still exists.
    server().stop();
    return 0;
}

// Answer time of the demo plant server for Livrare_PrelucreazaCodBare on loopback, with 1 and 8
// terminals scanning at once, each through its own connection and typed proxy. Every timed request
// loads a new item of a delivery of 50 (a write transaction); a terminal whose delivery is complete
// chooses the next one outside the timing. Floors measured in the same run: a bare libcurl POST
// round trip to an HTTP server that answers at once, and KeppAlive through the proxy (the protocol
// without the database).

#include "PlantDb.h"
#include "PlantServer.h"
#include "server/DSConnection.h"
#include "server/DSVelkanClientMob.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace plantserver;

namespace
{

// Every benchmark runs 400 iterations, so each terminal makes 400 timed calls.
constexpr int kRequestsPerTerminal = 400;
constexpr int kMaxTerminals = 8;
constexpr int kItemsPerDelivery = 50;
// Deliveries are taken in turn from one shared counter, 8 per terminal (400 / 50). The run takes 8
// with one thread and 64 with eight, 72 in all, so the modulo never wraps back to an item already
// loaded.
constexpr int kDeliveries = 100; // more items than every request of the run together
constexpr int kFirstDelivery = 80000;

// The proxy is built on the connection's DBXConnection; declared after it, it is destroyed before
// the connection.
struct Terminal {
    TDSConnection connection;
    std::unique_ptr<TDataSnapVelkanMobileClient> proxy;
};

std::unique_ptr<PlantServer> g_server;
std::vector<std::unique_ptr<Terminal>> g_terminals;
// Shared by every thread; the atomic post-increment gives each terminal a delivery no other
// terminal is loading.
std::atomic<int> g_nextDelivery{0};
std::unique_ptr<httplib::Server> g_bare;
int g_barePort = 0;
std::thread g_bareThread;

// The item is padded to two digits, so delivery 80000, item 7 gives "BENCH-80000-07". setUp
// inserts the same codes, so a scan finds its article.
QString itemCode(int delivery, int item)
{
    return QStringLiteral("BENCH-%1-%2").arg(delivery).arg(item, 2, 10, QLatin1Char('0'));
}

// Sorting first makes index size/2 the median and size*9/10 the 90th percentile: with 400 samples,
// indexes 200 and 360. Nothing is reported when a run was skipped before its first sample.
void reportLatencies(benchmark::State &state, std::vector<double> &micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) {
        return;
    }
    // Per terminal; with several threads the counters give the average over the terminals.
    state.counters["median_us"] =
        benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p90_us"] =
        benchmark::Counter(micros[micros.size() * 9 / 10], benchmark::Counter::kAvgThreads);
}

// One easy handle serves every iteration, so libcurl can keep its connection and the floor holds
// no connect time.
void BM_Floor_BareCurlRoundTrip(benchmark::State &state)
{
    CURL *curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(g_barePort) + "/x";
    const std::string body = R"({"_parameters":["PF-0001"]})";
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // The unary plus turns the captureless lambda into a plain function pointer, which
    // curl_easy_setopt needs because its arguments are variadic.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *p, size_t s, size_t n, void *out) {
            static_cast<std::string *>(out)->append(p, s * n);
            return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    std::vector<double> micros;
    for (auto _ : state) {
        answer.clear();
        QElapsedTimer t;
        t.start();
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("bare round trip failed");
            break;
        }
        micros.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    curl_easy_cleanup(curl);
    reportLatencies(state, micros);
}

// Uses the first terminal, already logged in by setUp; the call goes through the protocol without
// touching the database.
void BM_Floor_KeppAliveThroughProxy(benchmark::State &state)
{
    Terminal &t = *g_terminals[0];
    std::vector<double> micros;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        t.proxy->KeppAlive();
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    reportLatencies(state, micros);
}

void BM_Livrare_PrelucreazaCodBare(benchmark::State &state)
{
    // With eight threads, thread_index runs 0 to 7, matching the kMaxTerminals terminals setUp
    // opens.
    Terminal &t = *g_terminals[std::size_t(state.thread_index())];
    std::vector<double> micros;
    micros.reserve(kRequestsPerTerminal);
    QString transport, items, msg;
    int color = 0;
    bool finalised = false;
    QDateTime at;
    int delivery = 0;
    // Starting at a full delivery makes the first iteration choose one.
    int item = kItemsPerDelivery;
    for (auto _ : state) {
        // Choosing a delivery falls before the timer starts, so it stays out of the latencies,
        // though not out of the library's real time.
        if (item == kItemsPerDelivery) {
            delivery = kFirstDelivery + g_nextDelivery++ % kDeliveries;
            t.proxy->Livrare_SetNrDispLivrare2(delivery, transport, items, finalised);
            item = 0;
        }
        const QString code = itemCode(delivery, item++);
        QElapsedTimer timer;
        timer.start();
        t.proxy->Livrare_PrelucreazaCodBare(code, items, msg, color, finalised, at);
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        // A nonzero colour means the item was not loaded, which would make the timing measure a
        // different path.
        if (color != 0) {
            state.SkipWithError("an item was not loaded");
            break;
        }
    }
    reportLatencies(state, micros);
}

BENCHMARK(BM_Floor_BareCurlRoundTrip)->Iterations(kRequestsPerTerminal)->UseRealTime();
BENCHMARK(BM_Floor_KeppAliveThroughProxy)->Iterations(kRequestsPerTerminal)->UseRealTime();
// Registered twice: once with one terminal, once with eight scanning at once.
BENCHMARK(BM_Livrare_PrelucreazaCodBare)->Iterations(kRequestsPerTerminal)->Threads(1)->UseRealTime();
BENCHMARK(BM_Livrare_PrelucreazaCodBare)
    ->Iterations(kRequestsPerTerminal)
    ->Threads(kMaxTerminals)
    ->UseRealTime();

// Seeds the database before the server starts, then logs every terminal in, then starts the bare
// floor server.
bool setUp(const QString &dbPath)
{
    PlantServerConfig config;
    config.dbPath = dbPath;
    config.port = 0;
    g_server = std::make_unique<PlantServer>(config);
    // Deliveries of 50 items of a few kinds, as a truck takes them.
    g_server->db().transaction([](PlantDb &db) {
        Stmt delivery = db.prepare("INSERT INTO deliveries(nr, transport, group_nr) VALUES(?, 'T-B', 9)");
        Stmt add = db.prepare("INSERT INTO articles(barcode, kind, article, name_ro, name_en, delivery_nr) "
                              "VALUES(?, 1, ?, 'Fereastră PVC', 'PVC window', ?)");
        for (int d = kFirstDelivery; d < kFirstDelivery + kDeliveries; ++d) {
            delivery.bind({d}).run();
            for (int i = 0; i < kItemsPerDelivery; ++i) {
                add.bind({itemCode(d, i), QStringLiteral("F-%1").arg(100 + i % 6), d}).run();
            }
        }
    });
    if (!g_server->start()) {
        return false;
    }
    // Each terminal logs in under its own user, padded to 15 digits. If a login fails, the
    // terminals already opened stay in g_terminals until tearDown.
    for (int i = 0; i < kMaxTerminals; ++i) {
        auto t = std::make_unique<Terminal>();
        t->connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        t->connection.SetParam(QStringLiteral("Port"), QString::number(g_server->port()));
        t->connection.SetParam(QStringLiteral("DSAuthenticationUser"),
                               kDefaultUserPrefix +
                                   QStringLiteral("BENCH%1").arg(i, 15, 10, QLatin1Char('0')));
        t->connection.SetParam(QStringLiteral("DSAuthenticationPassword"), kDefaultPassword);
        t->connection.Open();
        t->proxy = std::make_unique<TDataSnapVelkanMobileClient>(t->connection.DBXConnection());
        // A false login result aborts setup, so no benchmark runs without a logged-in session.
        if (!t->proxy->LoginCVVelkan(QStringLiteral("B1001"))) {
            return false;
        }
        g_terminals.push_back(std::move(t));
    }

    g_bare = std::make_unique<httplib::Server>();
    g_bare->set_tcp_nodelay(true); // as the plant server does: no Nagle delay on small answers
    g_bare->Post("/x", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"result":["","OK",0,false,"2024-05-01 13:45:07.5"]})", "text/html");
    });
    // Binds first to learn the port, then listens on its own thread. The wait keeps the curl floor
    // from posting before the listener runs.
    g_barePort = g_bare->bind_to_any_port("127.0.0.1");
    g_bareThread = std::thread([] { g_bare->listen_after_bind(); });
    while (!g_bare->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_barePort > 0;
}

// Terminals close their connections while the server still exists; the bare server must stop
// before its thread can be joined.
void tearDown()
{
    g_terminals.clear();
    g_server.reset();
    if (g_bare) {
        g_bare->stop();
        g_bareThread.join();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Called before any easy handle is created, and cleaned up only after tearDown.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    int rc = 0;
    try {
        if (!dir.isValid() || !setUp(dir.filePath(QStringLiteral("bench.sqlite")))) {
            std::fprintf(stderr, "cannot set up the demo plant server\n");
            rc = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    // Runs on every path, including failed setup and exceptions, so threads and sockets are
    // released before Shutdown.
    tearDown();
    benchmark::Shutdown();
    curl_global_cleanup();
    return rc;
}

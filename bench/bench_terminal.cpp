// The terminal window: process start to the first shown window against a minimal Qt Widgets
// program with as many widgets (both started as child processes of this program, side by side);
// a dispatch from the timer to the answer shown, against the bare remote call on the same
// connection; a language switch with the window retranslated; a pathological answer (a megabyte
// on one line, 50,000 lines) from its arrival to the window painted with it.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. The translation folder is
// PLANT_BENCH_TRANSLATION_DIR, else "Translation" beside this program.

#include "DemoData.h"
#include "PlantServer.h"
#include "FakePlant.h"
#include "WindowWait.h"
#include "app/MainForm.h"
#include "app/platform/ApplicationEvents.h"
#include "app/platform/Dialogs.h"
#include "server/DSVelkanClientMob.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "storage/DSClientDataSet.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsFieldNameV2.h"
#include "translation/CVTrsStringsV2.h"

#include <QAbstractButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <httplib.h>

#include <thread>

#include <cstdio>
#include <cstring>

namespace
{

QString translationDir()
{
    const QByteArray env = qgetenv("PLANT_BENCH_TRANSLATION_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../Translation")
                         : QString::fromLocal8Bit(env);
}

// Quits the program at the first paint of the window: it is on the screen.
class QuitAtFirstPaint : public QObject
{
public:
    explicit QuitAtFirstPaint(QWidget *window) : FWindow(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first paint of the window or of a control on it (a parent covered by its
        // children is not painted itself).
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && !FDone && widget && widget->window() == FWindow) {
            FDone = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *FWindow;
    bool FDone = false;
};

// Child mode "terminal": the window as the terminal starts it, quits once it is exposed.
int runTerminalChild(const QString &dataDir)
{
    TMainFormOptions options;
    options.DataDir = dataDir;
    options.TranslationDir = translationDir();
    RecordingDialogs dialogs;
    options.DialogsImpl = &dialogs;
    TMainForm window(options);
    QuitAtFirstPaint quit(&window);
    window.show();
    const int rc = QApplication::exec();
    std::printf("%d\n", int(window.findChildren<QWidget *>().size()));
    return rc;
}

// Child mode "minimal": a plain window with the same number of widgets, quits once shown.
int runMinimalChild(int widgets)
{
    QWidget window;
    window.resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
    auto *layout = new QVBoxLayout(&window);
    for (int i = 0; i < widgets; ++i) {
        QWidget *w = nullptr;
        switch (i % 3) {
        case 0:
            w = new QLabel(QStringLiteral("Etichetă %1").arg(i), &window);
            break;
        case 1:
            w = new QPushButton(QStringLiteral("Buton %1").arg(i), &window);
            break;
        default:
            w = new QLineEdit(&window);
            break;
        }
        layout->addWidget(w);
    }
    QuitAtFirstPaint quit(&window);
    window.show();
    return QApplication::exec();
}

// Without the shipped tables (built from the PO sources), tables of the same size are made here:
// every catalogue entry and every design text of the window, in English and in Romanian.
// A Settings.ini that names the server on this machine.
bool writeLocalServerSettings(const QString &dataDir)
{
    QFile ini(QDir(dataDir).filePath(QStringLiteral("Settings.ini")));
    return ini.open(QIODevice::WriteOnly) && ini.write("[Server]\nHostName=127.0.0.1\n") > 0;
}

void writeBenchTables(const QString &folder)
{
    QStringList designTexts;
    {
        QTemporaryDir data, noTrs;
        RecordingDialogs dialogs;
        TMainFormOptions options;
        options.DataDir = data.path();
        options.TranslationDir = noTrs.path();
        options.DialogsImpl = &dialogs;
        TMainForm window(options);
        for (QObject *o : window.findChildren<QObject *>()) {
            QString text;
            if (auto *l = qobject_cast<QLabel *>(o))
                text = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(o))
                text = b->text();
            if (!text.isEmpty() && !designTexts.contains(text))
                designTexts << text;
        }
    }
    for (const QString &language : {QStringLiteral("English"), QStringLiteral("Romana")}) {
        const bool english = language == QLatin1String("English");
        TDSClientDataSet t;
        TCVTrsEngineV2::CreazaTabelTraducere(t);
        auto add = [&](const QString &ro, const QString &var) {
            t.Append();
            t.FieldByName(QStringLiteral("Text"))->SetAsString(english ? QStringLiteral("EN ") + ro : ro);
            t.FieldByName(QStringLiteral("TextRO"))->SetAsString(ro);
            if (!var.isEmpty())
                t.FieldByName(QStringLiteral("VarName"))->SetAsString(var);
            t.Post();
        };
        for (const auto &e : TCVTrsStringsV2::Entries())
            add(e.Default, e.Name);
        for (const auto &e : TCVTrsFieldNameV2::Entries())
            add(e.Default, e.Name);
        for (const QString &text : designTexts)
            add(text, QString());
        t.SaveToFile(folder + QLatin1Char('/') + language + QStringLiteral(".cds"));
    }
}

QString selfPath;
int widgetCount = 0;

double runChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(selfPath, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (args.value(0) == QLatin1String("--child-terminal"))
        widgetCount = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
    return seconds;
}

// Start to exit of each child; the window is shown and one round of events runs before exit.
void BM_StartToFirstShownWindow(benchmark::State &state)
{
    QTemporaryDir data;
    const bool terminal = state.range(0) == 1;
    if (!terminal && widgetCount == 0)
        runChild({QStringLiteral("--child-terminal"), data.path()});
    for (auto _ : state) {
        const double s = terminal
                             ? runChild({QStringLiteral("--child-terminal"), data.path()})
                             : runChild({QStringLiteral("--child-minimal"), QString::number(widgetCount)});
        if (s < 0) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(s);
    }
    state.SetLabel(terminal ? "terminal window" : "minimal window");
    state.counters["widgets"] = widgetCount;
}
// Alternating, so that both see the same machine load.
BENCHMARK(BM_StartToFirstShownWindow)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

struct DemoSession {
    QTemporaryDir dir, data;
    std::unique_ptr<plantserver::PlantServer> server;
    RecordingDialogs dialogs;
    ApplicationEvents events;
    std::unique_ptr<TMainForm> window;

    bool start(const QString &trs)
    {
        plantserver::PlantServerConfig config;
        config.dbPath = dir.filePath(QStringLiteral("plant.sqlite"));
        config.port = 0;
        server = std::make_unique<plantserver::PlantServer>(config);
        if (!server->start())
            return false;
        if (!writeLocalServerSettings(data.path()))
            return false;
        TMainFormOptions options;
        options.DataDir = data.path();
        options.TranslationDir = trs;
        options.ServerPort = server->port();
        options.DialogsImpl = &dialogs;
        options.AppEvents = &events;
        window = std::make_unique<TMainForm>(options);
        window->show();
        return true;
    }
    bool dispatch(const QString &code)
    {
        DispatchAndWait(*window, code);
        return dialogs.messages.isEmpty();
    }
};

// From the timer's firing to the answer shown (overlay painted, call, controls set, overlay
// hidden) minus the bare remote call of the same method on the same connection.
void BM_DispatchOverhead(benchmark::State &state)
{
    DemoSession s;
    QTemporaryDir noTrs;
    if (!s.start(noTrs.path()) || !s.dispatch(QStringLiteral("B1001")) || !s.window->FDSVelkanMob) {
        state.SkipWithError("no login");
        return;
    }
    s.window->sbtnGestiuneResturiClick();
    WaitIdle(*s.window);
    QString msg;
    int colour = 0;
    QDateTime logTime;
    double dispatchNs = 0, callNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!s.dispatch(QStringLiteral("R9999"))) {
            state.SkipWithError("dispatch failed");
            return;
        }
        const qint64 d = t.nsecsElapsed();
        t.restart();
        s.window->FDSVelkanMob->GestRest_PrelucreazaCodBare(QStringLiteral("R9999"), msg, colour, logTime);
        const qint64 c = t.nsecsElapsed();
        dispatchNs += double(d);
        callNs += double(c);
        state.SetIterationTime(double(d - c) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["dispatch_ms"] = dispatchNs / n / 1e6;
    state.counters["bare_call_ms"] = callNs / n / 1e6;
    state.counters["overhead_ms"] = (dispatchNs - callNs) / n / 1e6;
}
BENCHMARK(BM_DispatchOverhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The longest stall of the window's event loop while a call waits 5 s for the server: a 1 ms timer
// on the window's thread, the gaps between its ticks measured from the code's dispatch to its answer.
void BM_EventLoopStallDuringSlowCall(benchmark::State &state)
{
    FakePlant fake;
    QTemporaryDir data, noTrs;
    if (!writeLocalServerSettings(data.path())) {
        state.SkipWithError("no settings");
        return;
    }
    RecordingDialogs dialogs;
    ApplicationEvents events;
    TMainFormOptions options;
    options.DataDir = data.path();
    options.TranslationDir = noTrs.path();
    options.ServerPort = fake.port;
    options.DialogsImpl = &dialogs;
    options.AppEvents = &events;
    TMainForm window(options);
    window.show();
    if (!DispatchAndWait(window, QStringLiteral("B1")) || !window.FDSVelkanMob) {
        state.SkipWithError("no login");
        return;
    }
    window.sbtnGestiuneResturiClick();
    WaitIdle(window);
    fake.SetMethodScript(QStringLiteral("GestRest_PrelucreazaCodBare"), [](const QString &) {
        Answer a;
        a.delayMs = 5000;
        return a;
    });
    double worst = 0, ticks = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0, count = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++count;
        });
        clock.start();
        probe.start(1);
        const bool ok = DispatchAndWait(window, QStringLiteral("R1001"));
        probe.stop();
        if (!ok || !dialogs.messages.isEmpty()) {
            state.SkipWithError("the call failed");
            return;
        }
        state.SetIterationTime(double(longest) / 1e9);
        worst = std::max(worst, double(longest) / 1e6);
        ticks += double(count);
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["ticks_per_call"] = ticks / double(state.iterations());
}
BENCHMARK(BM_EventLoopStallDuringSlowCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Choosing another language: the engine's tables, the catalogue and the window's texts.
void BM_LanguageSwitch(benchmark::State &state)
{
    QTemporaryDir data;
    RecordingDialogs dialogs;
    ApplicationEvents events;
    TMainFormOptions options;
    options.DataDir = data.path();
    options.TranslationDir = translationDir();
    options.DialogsImpl = &dialogs;
    options.AppEvents = &events;
    TMainForm window(options);
    window.show();
    if (window.cbxLimba->count() < 2) {
        state.SkipWithError("fewer than two languages in the translation folder");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % window.cbxLimba->count();
        window.cbxLimba->setCurrentIndex(index);
        window.cbxLimbaChange();
    }
    state.counters["languages"] = window.cbxLimba->count();
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

// A server of the bench's own whose registration answer is pathological: a message of one
// megabyte on one line without blanks (0), or a list of 50,000 lines (1).
struct HugeAnswerServer {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::string answer;

    explicit HugeAnswerServer(int kind)
    {
        QString text;
        if (kind == 0) {
            text = QString(1024 * 1024, QLatin1Char('M'));
        } else {
            QStringList lines;
            for (int i = 0; i < 50000; ++i)
                lines << QStringLiteral("PF-%1 Fereastră 1200x1400 L-A%2")
                             .arg(i, 6, 10, QLatin1Char('0'))
                             .arg(i % 40);
            text = lines.join(QLatin1Char('\n'));
        }
        answer = QJsonDocument(QJsonObject{{QStringLiteral("result"),
                                            QJsonArray{text, 0, QStringLiteral("2026-01-01 00:00:00.0")}}})
                     .toJson(QJsonDocument::Compact)
                     .toStdString();
        auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            std::string body = R"({"result":[]})";
            if (req.path.find("DSAdmin") != std::string::npos)
                body = R"({"result":["Linux"]})";
            else if (req.path.find("LoginCVVelkan") != std::string::npos)
                body = R"({"result":[true]})";
            else if (req.path.find("ListaCodConfigPardix") != std::string::npos ||
                     req.path.find("ListaDenConfigPardix") != std::string::npos)
                body = R"({"result":[""]})";
            else if (req.path.find("OptiuniPardix") != std::string::npos)
                body = R"({"result":["1"]})";
            else if (req.path.find("InregProdFinit_Reseteaza") != std::string::npos)
                body = R"({"result":["2026-01-01 00:00:00.0"]})";
            else if (req.path.find("InregProdFinit_PrelucreazaCodBare") != std::string::npos)
                body = answer;
            res.set_content(body, "application/json");
        };
        http.Get(".*", handler);
        http.Post(".*", handler);
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HugeAnswerServer()
    {
        http.stop();
        thread.join();
    }
};

// A pathological answer from its arrival to the window painted with it: the dispatch with the
// registration memo set and the window repainted, minus the bare call of the same method on the
// same connection (which carries the transfer and the JSON reading). Goal: under 100 ms.
void BM_HugeAnswerOnScreen(benchmark::State &state)
{
    HugeAnswerServer server(int(state.range(0)));
    QTemporaryDir data, noTrs;
    RecordingDialogs dialogs;
    ApplicationEvents events;
    if (!writeLocalServerSettings(data.path())) {
        state.SkipWithError("no settings");
        return;
    }
    TMainFormOptions options;
    options.DataDir = data.path();
    options.TranslationDir = noTrs.path();
    options.ServerPort = server.port;
    options.DialogsImpl = &dialogs;
    options.AppEvents = &events;
    TMainForm window(options);
    window.show();
    DispatchAndWait(window, QStringLiteral("B1"));
    if (!window.FDSVelkanMob) {
        state.SkipWithError("no login");
        return;
    }
    window.sbtnInregistrareClick();
    WaitIdle(window);
    QString msg;
    int colour = 0;
    QDateTime logTime;
    double dispatchNs = 0, callNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        DispatchAndWait(window, QStringLiteral("PF-1"));
        window.repaint();
        const qint64 d = t.nsecsElapsed();
        if (!dialogs.messages.isEmpty()) {
            state.SkipWithError(qPrintable(dialogs.messages.first().left(200)));
            return;
        }
        t.restart();
        window.FDSVelkanMob->InregProdFinit_PrelucreazaCodBare(QStringLiteral("PF-1"), msg, colour, logTime);
        const qint64 c = t.nsecsElapsed();
        dispatchNs += double(d);
        callNs += double(c);
        state.SetIterationTime(double(d - c) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["dispatch_ms"] = dispatchNs / n / 1e6;
    state.counters["bare_call_ms"] = callNs / n / 1e6;
    state.counters["on_screen_ms"] = (dispatchNs - callNs) / n / 1e6;
    state.counters["answer_chars"] = double(msg.size());
}
BENCHMARK(BM_HugeAnswerOnScreen)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Child modes first: they are the measured processes.
    if (argc >= 3 && std::strcmp(argv[1], "--child-terminal") == 0) {
        QApplication app(argc, argv);
        return runTerminalChild(QString::fromLocal8Bit(argv[2]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "--child-minimal") == 0) {
        QApplication app(argc, argv);
        return runMinimalChild(std::atoi(argv[2]));
    }
    QApplication app(argc, argv);
    selfPath = QCoreApplication::applicationFilePath();
    QTemporaryDir tables;
    if (!QFileInfo::exists(translationDir() + QStringLiteral("/English.cds"))) {
        writeBenchTables(tables.path());
        qputenv("PLANT_BENCH_TRANSLATION_DIR", QFile::encodeName(tables.path()));
        std::fprintf(stderr, "bench_terminal: tables made in %s\n", qPrintable(tables.path()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

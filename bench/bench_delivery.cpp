// A whole delivery of 20 items scanned through the terminal window against the demo plant server:
// the terminal's own share of each barcode's time, that is everything but the server's answer.
//
// Each barcode is typed into the barcode field and confirmed with OK, like a worker's scan; the
// time runs until the answer is shown (the window's dispatchFinished). The server's answer time is
// the bare remote call of the same method, with the same amount of work (an item of a delivery of
// the same size on a second terminal), made right after each window barcode so that both see the
// same machine load. The pending-barcode timer's 10 ms wait is a designed pause, not work; it is
// taken out of the terminal's share and reported on its own.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "PlantDb.h"
#include "PlantServer.h"
#include "WindowWait.h"
#include "app/MainForm.h"
#include "app/platform/ApplicationEvents.h"
#include "app/platform/Dialogs.h"
#include "app/widgets/TRectangle.h"
#include "server/DSConnection.h"
#include "server/DSVelkanClientMob.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

constexpr int kItems = 20;
constexpr int kWindowDelivery = 9100; // scanned through the window
constexpr int kBareDelivery = 9200;   // scanned by the bare proxy calls

QString itemCode(int delivery, int i)
{
    return QStringLiteral("LV%1-%2").arg(delivery).arg(i + 1, 2, 10, QLatin1Char('0'));
}

// Notes the moment the pending-barcode timer fires, before the window's dispatch runs.
class TimerFireWatch : public QObject
{
public:
    explicit TimerFireWatch(QObject *timer) { timer->installEventFilter(this); }
    QElapsedTimer *clock = nullptr;
    qint64 firedNs = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && clock)
            firedNs = clock->nsecsElapsed();
        return false;
    }
};

struct Plant {
    QTemporaryDir dir, data;
    std::unique_ptr<plantserver::PlantServer> server;
    RecordingDialogs dialogs;
    ApplicationEvents events;
    std::unique_ptr<TMainForm> window;
    TDSConnection bareConnection;
    std::unique_ptr<TDataSnapVelkanMobileClient> bare;
    QString error;

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    bool start()
    {
        plantserver::PlantServerConfig config;
        config.dbPath = dir.filePath(QStringLiteral("plant.sqlite"));
        config.port = 0;
        server = std::make_unique<plantserver::PlantServer>(config);
        if (!server->start())
            return fail(QStringLiteral("server did not start"));
        // Two deliveries of 20 finished products each, beside the demo data.
        server->db().transaction([](plantserver::PlantDb &db) {
            for (int nr : {kWindowDelivery, kBareDelivery}) {
                db.prepare("INSERT INTO deliveries(nr, transport, group_nr) VALUES(?, ?, ?)")
                    .bind({nr, QStringLiteral("T-%1").arg(nr), nr})
                    .run();
                for (int i = 0; i < kItems; ++i)
                    db.prepare("INSERT INTO articles(barcode, kind, article, name_ro, name_en, order_code, "
                               "delivery_nr) VALUES(?, 1, 'F-101', 'Fereastră PVC 1200×1400', "
                               "'PVC window 1200×1400', '2024-0101', ?)")
                        .bind({itemCode(nr, i), nr})
                        .run();
            }
        });

        QFile ini(data.filePath(QStringLiteral("Settings.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("no settings file"));
        ini.write("[Server]\nHostName=127.0.0.1\n");
        ini.close();
        TMainFormOptions options;
        options.DataDir = data.path();
        options.TranslationDir = dir.path(); // no language: the window's own Romanian texts
        options.ServerPort = server->port();
        options.DialogsImpl = &dialogs;
        options.AppEvents = &events;
        window = std::make_unique<TMainForm>(options);
        window->show();
        if (!scan(QStringLiteral("B1001")) || window->ActiveTab() != window->TabMenu)
            return fail(QStringLiteral("window login failed: ") + dialogs.messages.join(QLatin1Char('|')));

        // The second terminal: a device of its own, so its chosen delivery is its own.
        bareConnection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        bareConnection.SetParam(QStringLiteral("Port"), QString::number(server->port()));
        bareConnection.SetParam(QStringLiteral("DSAuthenticationUser"),
                                plantserver::kDefaultUserPrefix + QStringLiteral("BENCHDELIVERY0000001"));
        bareConnection.SetParam(QStringLiteral("DSAuthenticationPassword"), plantserver::kDefaultPassword);
        try {
            bareConnection.Open();
            bare = std::make_unique<TDataSnapVelkanMobileClient>(bareConnection.DBXConnection());
            if (!bare->LoginCVVelkan(QStringLiteral("B1002")))
                return fail(QStringLiteral("bare login refused"));
        } catch (const std::exception &e) {
            return fail(QString::fromUtf8(e.what()));
        }
        return true;
    }

    // Types the code, presses OK and returns once the answer is shown.
    bool scan(const QString &code)
    {
        QEventLoop loop;
        QObject::connect(window.get(), &TMainForm::dispatchFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
        window->edtBarCode->setText(code);
        window->btnCodBareOK->click();
        return loop.exec() == 0;
    }

    // Both deliveries unloaded and chosen again: the window's through its menu entry and dialog.
    bool chooseDeliveries()
    {
        server->db().transaction([](plantserver::PlantDb &db) {
            db.prepare("UPDATE articles SET loaded = 0 WHERE delivery_nr IN (?, ?)")
                .bind({kWindowDelivery, kBareDelivery})
                .run();
        });
        if (window->ActiveTab() != window->TabMenu)
            window->sbtnBackClick();
        window->sbtnLivrareNumar->click();
        if (!dialogs.answer(true, {QString::number(kWindowDelivery)}) || !WaitIdle(*window) ||
            window->ActiveTab() != window->TabLivrare)
            return fail(QStringLiteral("window: delivery not chosen"));
        QString transport, items;
        bool finalised = true;
        if (!bare->Livrare_SetNrDispLivrare2(kBareDelivery, transport, items, finalised) || finalised)
            return fail(QStringLiteral("bare: delivery not chosen"));
        return dialogs.messages.isEmpty() || fail(dialogs.messages.join(QLatin1Char('|')));
    }
};

// CPU time of the calling thread (the UI thread: the window's work and the client side of its
// calls; the demo server answers on threads of its own).
double threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One iteration is one barcode; every 20 barcodes make a whole delivery, the last one finalising it.
// The iteration time is the terminal's own share: OK to answer shown, less the bare call, less the
// timer's designed wait. own_cpu_ms is the UI thread's CPU time from OK to the answer shown, which
// the machine's load moves less than the wall times.
void BM_DeliveryOwnSharePerBarcode(benchmark::State &state)
{
    Plant p;
    if (!p.start()) {
        state.SkipWithError(qPrintable(p.error));
        return;
    }
    TimerFireWatch watch(p.window->TimerUseBarcode);
    const double designedWaitNs = double(p.window->TimerUseBarcode->interval()) * 1e6;
    std::vector<double> wall, server, wait, own, dispatchOwn, ownCpu, deliveries;
    double deliveryNs = 0;
    int i = 0;
    for (auto _ : state) {
        if (i % kItems == 0) {
            if (!p.chooseDeliveries()) {
                state.SkipWithError(qPrintable(p.error));
                return;
            }
            deliveryNs = 0;
        }
        const int item = i % kItems;
        QElapsedTimer clock;
        watch.clock = &clock;
        watch.firedNs = 0;
        const double cpuStart = threadCpuNs();
        clock.start();
        if (!p.scan(itemCode(kWindowDelivery, item))) {
            state.SkipWithError("no answer shown");
            return;
        }
        const qint64 shownNs = clock.nsecsElapsed();
        ownCpu.push_back(threadCpuNs() - cpuStart);
        const qint64 firedNs = watch.firedNs;
        watch.clock = nullptr;

        QString items, msg;
        int colour = -1;
        bool finalised = false;
        QDateTime logTime;
        clock.restart();
        p.bare->Livrare_PrelucreazaCodBare(itemCode(kBareDelivery, item), items, msg, colour, finalised,
                                           logTime);
        const qint64 bareNs = clock.nsecsElapsed();

        // Every item loads; the last one finalises both deliveries.
        const bool last = item == kItems - 1;
        if (colour != 0 || finalised != last || !p.dialogs.messages.isEmpty() ||
            p.window->rectLivrareMsg->fillColor() != QColor(0x00, 0x80, 0x00) ||
            (last && p.window->lblLivrareMsg->text() != QStringLiteral("LIVRARE FINALIZATĂ"))) {
            state.SkipWithError("unexpected answer");
            return;
        }
        wall.push_back(double(shownNs));
        server.push_back(double(bareNs));
        wait.push_back(double(firedNs));
        own.push_back(double(shownNs) - double(bareNs) - designedWaitNs);
        dispatchOwn.push_back(double(shownNs - firedNs) - double(bareNs));
        deliveryNs += double(shownNs);
        if (last)
            deliveries.push_back(deliveryNs);
        state.SetIterationTime(std::max(0.0, own.back()) / 1e9);
        ++i;
    }
    auto ms = [](double ns) { return ns / 1e6; };
    state.counters["wall_ms"] = ms(median(wall));
    state.counters["server_ms"] = ms(median(server));
    state.counters["timer_wait_ms"] = ms(median(wait));
    state.counters["own_ms"] = ms(median(own));
    state.counters["own_p90_ms"] = ms(percentile(own, 0.9));
    state.counters["dispatch_own_ms"] = ms(median(dispatchOwn));
    state.counters["own_cpu_ms"] = ms(median(ownCpu));
    state.counters["delivery_ms"] = ms(median(deliveries));
    state.counters["deliveries"] = double(deliveries.size());
    state.SetLabel("medians per barcode; delivery_ms: 20 barcodes");
}
BENCHMARK(BM_DeliveryOwnSharePerBarcode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20 * kItems);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("PlantTerminalBench"));
    QApplication::setApplicationName(QStringLiteral("PlantTerminalBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

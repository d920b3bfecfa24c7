// The demo tour against the demo plant server: every menu entry must open its screen and answer
// its demo barcode, and each screen leaves a screenshot. This is the tour run.sh runs headless.
#include "app/MainForm.h"
#include "app/platform/DemoTour.h"

#include "PlantServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using plantserver::PlantServer;
using plantserver::PlantServerConfig;

namespace
{

TEST(DemoTour, ReachesEveryScreenAndWritesItsScreenshots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlantServerConfig config;
    config.dbPath = dir.filePath(QStringLiteral("plant.sqlite"));
    config.port = 0;
    PlantServer server(config);
    ASSERT_TRUE(server.start());

    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    {
        QFile ini(QDir(data).filePath(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Server]\nHostName=127.0.0.1\n");
    }
    TMainFormOptions options;
    options.DataDir = data;
    options.TranslationDir = dir.filePath(QStringLiteral("no-tables"));
    options.ServerPort = server.port();
    TMainForm window(options);
    window.show();

    DemoTourOptions tour;
    // TOUR_OUTPUT_DIR keeps the screenshots for a look; by default they go with the scratch folder.
    tour.OutputDir = qEnvironmentVariableIsSet("TOUR_OUTPUT_DIR") ? qEnvironmentVariable("TOUR_OUTPUT_DIR")
                                                                  : dir.filePath(QStringLiteral("tour"));
    tour.StepTimeoutMs = 15000;
    const int failures = RunDemoTour(&window, tour);

    QFile log(QDir(tour.OutputDir).filePath(QStringLiteral("tour.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(failures, 0) << text.toStdString();

    // One screenshot per screen, each the window's size and not blank.
    const QStringList shots =
        QDir(tour.OutputDir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const char *screen :
         {"TabLogin", "Settings", "TabMenu", "TabInregProdFinit", "TabLivrare", "TabPachetMob",
          "TabContinutPachet", "TabLocatiiComanda", "TabLocatiiTocCcv", "TabGestRest"}) {
        const QStringList match = shots.filter(QLatin1String(screen));
        ASSERT_FALSE(match.isEmpty()) << screen;
        const QImage img(QDir(tour.OutputDir).filePath(match.first()));
        EXPECT_EQ(img.size(), window.size()) << screen;
        EXPECT_GT(img.pixelColor(0, 0).lightness() +
                      img.pixelColor(img.width() / 2, img.height() / 2).lightness(),
                  0)
            << screen;
    }
    // The answers were shown: the demo server's words reached the screens.
    EXPECT_TRUE(text.contains(QStringLiteral("ok TabLivrare-sbtnLivrareNumar"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ok TabGestRest-sbtnGestiuneResturi"))) << text.toStdString();
    // The order's list opens at its first line.
    EXPECT_TRUE(
        text.contains(QStringLiteral("ok TabLocatiiComanda-sbtnLocatiiCom: Cod intern 2024-0101 / CV-0001 ")))
        << text.toStdString();
    server.stop();
}

// A menu entry the worker may not use is a screen the tour cannot reach: it says so and fails.
TEST(DemoTour, ReportsAScreenItCannotReach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlantServerConfig config;
    config.dbPath = dir.filePath(QStringLiteral("plant.sqlite"));
    config.port = 0;
    PlantServer server(config);
    ASSERT_TRUE(server.start());
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    {
        // The offer office's configuration has only "Locații Comandă" in its menu.
        QFile ini(QDir(data).filePath(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Server]\nHostName=127.0.0.1\n[Configuratie]\nCod=OFE\n");
    }
    TMainFormOptions options;
    options.DataDir = data;
    options.TranslationDir = dir.filePath(QStringLiteral("no-tables"));
    options.ServerPort = server.port();
    TMainForm window(options);
    window.show();

    DemoTourOptions tour;
    tour.OutputDir = dir.filePath(QStringLiteral("tour"));
    tour.StepTimeoutMs = 5000;
    EXPECT_GT(RunDemoTour(&window, tour), 0);
    QFile log(QDir(tour.OutputDir).filePath(QStringLiteral("tour.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FAILED: no button sbtnLivrareNumar to press")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tour finished with"))) << text.toStdString();
    server.stop();
}

} // namespace

// The real camera path through the terminal window: QCamera opens the virtual camera (virtualcamera.c),
// GStreamer hands its frames to the video sink, the scanner decodes them and the window acts on the code.

#include "WindowFixture.h"
#include "scanner/QtCameraFrameSource.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>


namespace
{

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Resident memory in MiB.
double ResidentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// A label as the camera sees it: a Code 128 of the text on white paper in a grey scene.
void WriteLabelPicture(const QString &file, const std::string &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
    writer.setMargin(20);
    const ZXing::BitMatrix bits = writer.encode(text, 520, 180);
    const auto pixels = ZXing::ToMatrix<std::uint8_t>(bits);
    const QImage label(pixels.data(), pixels.width(), pixels.height(), pixels.width(), QImage::Format_Grayscale8);
    QImage scene(1280, 720, QImage::Format_RGB32);
    scene.fill(QColor(120, 120, 110));
    QPainter(&scene).drawImage(QPoint((1280 - label.width()) / 2, (720 - label.height()) / 2), label);
    // Whole or not at all: the camera reads the file again for every frame.
    ASSERT_TRUE(scene.save(file + QStringLiteral(".new.png")));
    QFile::remove(file);
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".new.png"), file));
}

class VirtualCamera : public TerminalWindow
{
protected:
    void SetUp() override
    {
#ifndef HAVE_VIRTUAL_CAMERA
        GTEST_SKIP() << "no virtual camera: GStreamer's development files (libgstreamer1.0-dev) were missing "
                        "when the tests were built (scripts/install-deps.sh installs them)";
#else
        TerminalWindow::SetUp();
        qunsetenv("PLANT_VIRTUAL_CAMERA_PIPELINE");
        qputenv("PLANT_VIRTUAL_CAMERA_IMAGE", frames.filePath(QStringLiteral("seen.png")).toUtf8());
#endif
    }
    void TearDown() override
    {
        qunsetenv("PLANT_VIRTUAL_CAMERA_IMAGE");
        qunsetenv("PLANT_VIRTUAL_CAMERA_PIPELINE");
        TerminalWindow::TearDown();
    }

    QTemporaryDir frames;
};

QStringList ScannerLog;
void KeepScannerLog(QtMsgType, const QMessageLogContext &AContext, const QString &AText)
{
    if (AContext.category && QByteArray(AContext.category) == "plant.scanner")
        ScannerLog << AText;
}

TEST_F(VirtualCamera, IsListedWithItsFormatsAndTheTerminalTakesAYuvOne)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    ASSERT_EQ(cameras.size(), 1);
    EXPECT_EQ(cameras[0].description(), QStringLiteral("Plant virtual camera"));
    QList<QVideoFrameFormat::PixelFormat> offered;
    for (const QCameraFormat &f : cameras[0].videoFormats()) {
        EXPECT_EQ(f.resolution(), QSize(1280, 720));
        offered << f.pixelFormat();
    }
    for (const QVideoFrameFormat::PixelFormat f :
         {QVideoFrameFormat::Format_YUYV, QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_BGRX8888,
          QVideoFrameFormat::Format_Jpeg})
        EXPECT_TRUE(offered.contains(f)) << QVideoFrameFormat::pixelFormatToString(f).toStdString();
    // The terminal takes a YUV format (its luminance is the Y plane as it is) and reads a badge in it.
    WriteLabelPicture(frames.filePath(QStringLiteral("seen.png")), "B1001");
    ScannerLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepScannerLog);
    Open();
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    w->sbtnStartSoftwareScanner->click();
    const bool read = done.wait(20000);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(read) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ScannerLog.join(QLatin1Char('\n')).contains(QStringLiteral("format 1280x720 YUYV at 10 fps")) ||
                ScannerLog.join(QLatin1Char('\n')).contains(QStringLiteral("format 1280x720 NV12 at 10 fps")))
        << ScannerLog.join(QLatin1Char('\n')).toStdString();
}

TEST_F(VirtualCamera, ABadgeShownToTheCameraLogsTheWorkerIn)
{
    WriteLabelPicture(frames.filePath(QStringLiteral("seen.png")), "B1001");
    Open();
    ASSERT_EQ(w->ScannerKind(), TScannerKind::ZXingDelphi);
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    w->sbtnStartSoftwareScanner->click();
    EXPECT_FALSE(w->imgCamera->isHidden());
    ASSERT_TRUE(done.wait(20000)) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_TRUE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scanează"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(VirtualCamera, ACodeShownToTheCameraReachesEachOperationScreen)
{
    Open();
    Login();
    const struct {
        const char *menu, *asked, *code; // asked: the answer to the screen's question, if it asks
    } cases[] = {
        {"sbtnLocatiiCom", "2024-0101", "2024-0102"},  {"sbtnGestiuneResturi", nullptr, "R1001"},
        {"sbtnInregistrareCadru", nullptr, "RM-0003"},
        {"sbtnContinutPachet", nullptr, "PK0001"},     {"sbtnLivrareNumar", "4711", "PF-0001"},
        {"sbtnLocatiiTocCcv", nullptr, "L-TOC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        Click(c.menu);
        if (c.asked) {
            ASSERT_TRUE(dialogs.hasPending());
            ASSERT_TRUE(AnswerDialog(true, {QString::fromLatin1(c.asked)}));
        }
        const QString screen = TabName();
        ASSERT_NE(screen, QStringLiteral("TabMenu"));
        WriteLabelPicture(frames.filePath(QStringLiteral("seen.png")), c.code);
        QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
        w->sbtnStartSoftwareScanner->click();
        // One press: every start of the camera delivers frames.
        ASSERT_TRUE(done.wait(20000)) << dialogs.messages.join(QLatin1Char('|')).toStdString();
        WaitIdle();
        // The code was dispatched on the screen it was shown on, and the camera is off again.
        EXPECT_EQ(TabName(), screen);
        EXPECT_TRUE(w->imgCamera->isHidden());
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
        // Back to the menu for the next screen.
        w->TabControl1->setCurrentWidget(Ctl<QWidget>("TabMenu"));
    }
}

TEST_F(VirtualCamera, ACameraThatSendsNoPicturesLeavesTheWindowIdleWithAMessage)
{
    const struct {
        const char *name, *pipeline;
    } cases[] = {
        // The pipeline fails as it starts (its picture file is gone): Qt reports no error.
        {"fails at its start",
         "filesrc location=/nonexistent/plant-camera.png ! pngdec ! videoconvert ! videoscale ! "
         "capsfilter caps=video/x-raw,format=YUY2,width=1280,height=720"},
        // A second and a half of pictures, then nothing (a cable pulled).
        {"stops sending mid-scan",
         "videotestsrc is-live=true num-buffers=15 pattern=black ! "
         "capsfilter caps=video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PLANT_VIRTUAL_CAMERA_PIPELINE", c.pipeline);
        dialogs.messages.clear();
        Open();
        w->sbtnStartSoftwareScanner->click();
        EXPECT_FALSE(w->imgCamera->isHidden());
        QElapsedTimer waited;
        waited.start();
        while (dialogs.messages.isEmpty() && waited.elapsed() < 15000)
            QTest::qWait(50);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0],
                  QStringLiteral("Camera nu trimite imagini. Codurile de bare se pot introduce de la tastatură."));
        EXPECT_TRUE(w->imgCamera->isHidden());
        EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scanează"));
        w.reset();
    }
}

TEST_F(VirtualCamera, StartingAndStoppingAHundredTimesLeaksNoThreadsOrMemory)
{
    // A scene without a code: the camera runs until stopped.
    QImage scene(1280, 720, QImage::Format_RGB32);
    scene.fill(QColor(120, 120, 110));
    ASSERT_TRUE(scene.save(frames.filePath(QStringLiteral("seen.png"))));
    Open();
    const auto cycle = [this] {
        w->sbtnStartSoftwareScanner->click(); // start
        QTest::qWait(60);
        w->sbtnStartSoftwareScanner->click(); // stop
        QTest::qWait(10);
    };
    for (int i = 0; i < 5; ++i) // the camera's threads and buffers once made
        cycle();
    QTest::qWait(200);
    const int threads = ThreadCount();
    const double memory = ResidentMiB();
    for (int i = 0; i < 100; ++i)
        cycle();
    QTest::qWait(500);
    EXPECT_LE(ThreadCount(), threads + 2) << "threads before: " << threads;
    EXPECT_LT(ResidentMiB() - memory, 40.0) << "MiB before: " << memory;
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scanează"));
}

TEST_F(VirtualCamera, EveryOneOfManyConsecutiveStartsDeliversFrames)
{
    // One camera source as the window keeps it: a new QCamera in the same capture session at every
    // start, stopped once it has delivered the frames a scan needs (the scanner decodes every fourth).
    QImage scene(1280, 720, QImage::Format_RGB32);
    scene.fill(QColor(120, 120, 110));
    ASSERT_TRUE(scene.save(frames.filePath(QStringLiteral("seen.png"))));
    TQtCameraFrameSource source;
    QSignalSpy delivered(&source, &IFrameSource::FrameReady);
    QSignalSpy failed(&source, &IFrameSource::Failed);
    constexpr int kStarts = 40, kFramesNeeded = 4;
    QStringList without;
    for (int i = 0; i < kStarts; ++i) {
        delivered.clear();
        failed.clear();
        source.SetActive(true);
        // Ends with the frames or with the source's own verdict (no frame for kNoFramesMs).
        while (delivered.size() < kFramesNeeded && failed.isEmpty())
            QTest::qWait(10);
        source.SetActive(false);
        if (delivered.size() < kFramesNeeded)
            without << QStringLiteral("start %1: %2 frames").arg(i).arg(delivered.size());
        // Now at once, now after the camera's pipeline has wound down.
        QTest::qWait(i % 3 * 150);
    }
    EXPECT_TRUE(without.isEmpty()) << without.size() << " of " << kStarts << " starts without the frames of a scan: "
                                   << without.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// A camera routed through PipeWire, as on Linux desktops and many panel PCs: tests/camera/pipewire-camera.sh
// starts a private PipeWire (a session bus, pipewire, wireplumber and a live test picture offered as a
// Video/Source node) and runs this test in a process of its own, where the virtual camera is not loaded.
QStringList QtWarnings;
void KeepWarnings(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText)
{
    if (AType == QtWarningMsg || AType == QtCriticalMsg)
        QtWarnings << AText;
    if (AContext.category && QByteArray(AContext.category) == "plant.scanner")
        ScannerLog << AText;
}

TEST(PipeWireCamera, DeliversFramesInTheChosenFormatWithoutBlockingTheWindowsThread)
{
    if (qEnvironmentVariableIsEmpty("PLANT_PIPEWIRE_CAMERA"))
        GTEST_SKIP()
            << "runs only under tests/camera/pipewire-camera.sh (the test camera.PipeWire), which starts "
               "PipeWire when pipewire, wireplumber, dbus-daemon and gstreamer1.0-pipewire are installed";
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    ASSERT_EQ(cameras.size(), 1) << "the PipeWire test picture should be the only camera";
    QtWarnings.clear();
    ScannerLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarnings);
    {
        TQtCameraFrameSource source;
        QSignalSpy frames(&source, &IFrameSource::FrameReady);
        QSignalSpy failed(&source, &IFrameSource::Failed);
        // Every start makes a new QCamera (a new PipeWire stream): a start after a stop delivers again.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            frames.clear();
            source.SetActive(true);
            frames.wait(10000);
            source.SetActive(false);
            ASSERT_FALSE(frames.isEmpty());
            const QVideoFrame frame = frames.first().at(0).value<QVideoFrame>();
            EXPECT_EQ(frame.pixelFormat(), QVideoFrameFormat::Format_YUYV);
            EXPECT_EQ(frame.size(), QSize(1280, 720));
            EXPECT_TRUE(failed.isEmpty());
            QTest::qWait(100);
        }
    }
    qInstallMessageHandler(previous);
    // Setting the format once the camera was in the capture session made Qt wait for the pipeline on this
    // thread, and the video sink could not start ("Failed to start video surface due to main thread
    // blocked").
    EXPECT_FALSE(QtWarnings.join(QLatin1Char('\n')).contains(QStringLiteral("main thread blocked")))
        << QtWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ScannerLog.join(QLatin1Char('\n')).contains(QStringLiteral("format 1280x720 YUYV at 15 fps")))
        << ScannerLog.join(QLatin1Char('\n')).toStdString();
}

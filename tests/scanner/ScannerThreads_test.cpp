// The camera scanner's threads: freeing it while a decode runs, and from inside its own completion
// handler. Also built with ThreadSanitizer (SCANNER_TSAN).

#include "ScannerTestUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace scannertest;

namespace
{

void DrainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST(ScannerThreads, FreeingTheScannerDuringADecodeDeliversNothingAfterwards)
{
    // The decode is released by another thread at once, racing the destruction: some rounds end the
    // decode before the scanner is freed, some while it is being freed.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TScannerRig rig;
        rig.AddImage(QStringLiteral("a.png"), BlankImage(320, 240));
        ASSERT_TRUE(rig.Start());
        TDecodeResult found;
        found.Found = true;
        found.Format = ZXing::BarcodeFormat::Code128;
        found.Text = QStringLiteral("X");
        TGatedDecoder gate(found);
        rig.Camera()->SetDecodeFunc(gate.Func());
        for (int i = 0; i < 4; ++i)
            rig.Step();
        ASSERT_TRUE(rig.Camera()->ScanInProgress());
        std::thread opener([&gate] {
            gate.WaitStarted(1);
            gate.Open();
        });
        rig.Scanner.SetScannerType(TScannerType::No); // frees the camera scanner
        opener.join();
        DrainEvents();
        EXPECT_TRUE(rig.Completed.isEmpty());
    }
}

TEST(ScannerThreads, FreeingTheScannerRightAfterARealDecodeStarted)
{
    for (int round = 0; round < 5; ++round) {
        TScannerRig rig;
        rig.AddImage(QStringLiteral("a.png"), BarcodeImage(ZXing::BarcodeFormat::QRCode, "Q", 320, 240));
        ASSERT_TRUE(rig.Start());
        for (int i = 0; i < 4; ++i)
            rig.Step();
        ASSERT_TRUE(rig.Camera()->ScanInProgress());
        rig.Scanner.SetScannerType(TScannerType::ZXing);
        DrainEvents();
        EXPECT_TRUE(rig.Completed.isEmpty());
    }
}

TEST(ScannerThreads, AHandlerThatSwitchesTheTypeFreesTheScannerSafely)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BarcodeImage(ZXing::BarcodeFormat::Code128, "SW", 320, 240));
    QStringList got;
    QEventLoop loop;
    rig.Scanner.SetOnScannerCompleted([&](const QString &, const QString &c) {
        got << c;
        rig.Scanner.SetScannerType(TScannerType::ZebraDataWedge); // frees the scanner raising this
        loop.quit();
    });
    ASSERT_TRUE(rig.Start());
    for (int i = 0; i < 4; ++i)
        rig.Step();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // bound only
    loop.exec();
    DrainEvents();
    EXPECT_EQ(rig.Camera(), nullptr);
    EXPECT_EQ(got, QStringList{QStringLiteral("SW")});
}

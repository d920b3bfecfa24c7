// The scanner facade: which type switches create, keep or free the camera scanner, which handler it
// takes, and that the device kinds do nothing.

#include "ScannerTestUtil.h"

#include "scanner/QtCameraFrameSource.h"

#include <QMediaDevices>

#include <gtest/gtest.h>

using namespace scannertest;

namespace
{

// Every scanner type except ZXingDelphi; the tests expect a switch to any of them to drop the
// camera scanner and make the trigger, stop, torch and decode-manager calls do nothing.
const TScannerType kDeviceKinds[] = {TScannerType::No, TScannerType::ZXing, TScannerType::ZebraDataWedge};

} // namespace

// A fresh rig reports type No and has no camera scanner. The last two checks pin the enum layout:
// ZXingDelphi has the value 3 and the type fits in one byte.
TEST(BarCodeScanner, StartsWithNoTypeAndNoCameraScanner)
{
    TScannerRig rig;
    EXPECT_EQ(rig.Scanner.ScannerType(), TScannerType::No);
    EXPECT_EQ(rig.Camera(), nullptr);
    EXPECT_EQ(static_cast<int>(TScannerType::ZXingDelphi), 3);
    EXPECT_EQ(sizeof(TScannerType), 1u);
}

TEST(BarCodeScanner, SelectingTheSameTypeKeepsARunningCamera)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    TZXingDelphi_BarCodeScanner *camera = rig.Start();
    ASSERT_TRUE(camera);
    // One step makes the frame count 1, so the check below shows that re-selecting ZXingDelphi
    // kept this very object and did not rebuild it with a zeroed counter.
    rig.Step();
    rig.Scanner.SetScannerType(TScannerType::ZXingDelphi);
    EXPECT_EQ(rig.Camera(), camera);
    EXPECT_TRUE(camera->CameraActive());
    EXPECT_EQ(camera->FrameTake(), 1);
}

TEST(BarCodeScanner, SwitchingAwayFreesTheCameraScannerAndTriggerDoesNothing)
{
    for (TScannerType other : kDeviceKinds) {
        SCOPED_TRACE(int(other));
        TScannerRig rig;
        rig.AddImage(QStringLiteral("a.png"), BlankImage());
        ASSERT_TRUE(rig.Start());
        // The QPointer turns null when the camera scanner is deleted, which is how the switch is
        // seen to free it.
        QPointer<TZXingDelphi_BarCodeScanner> camera(rig.Camera());
        rig.Scanner.SetScannerType(other);
        EXPECT_TRUE(camera.isNull());
        // The folder source dies with the camera scanner, so the rig's pointer would dangle if it
        // were kept.
        rig.Source = nullptr; // freed with the camera scanner
        rig.Scanner.DoTriggerScan();
        rig.Scanner.DoStopScan();
        rig.Scanner.CreateDecodeManager();
        rig.Scanner.DestroyDecodeManager();
        EXPECT_EQ(rig.Camera(), nullptr);
        EXPECT_FALSE(rig.Scanner.HasTorch());
        EXPECT_TRUE(rig.Completed.isEmpty());
        EXPECT_TRUE(rig.Messages.isEmpty());
    }
}

TEST(BarCodeScanner, EachSwitchToTheCameraMakesAFreshScannerWithTheHandlerOfThatMoment)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BarcodeImage(ZXing::BarcodeFormat::Code128, "LOC-7"));
    QStringList first, second;
    // The camera scanner is built with the handler set at the moment of creation; later calls to
    // SetOnScannerCompleted only reach scanners made afterwards.
    rig.Scanner.SetOnScannerCompleted([&](const QString &, const QString &c) { first << c; });
    ASSERT_TRUE(rig.Start());
    // A handler set now does not reach the existing camera scanner.
    rig.Scanner.SetOnScannerCompleted([&](const QString &, const QString &c) { second << c; });
    ASSERT_TRUE(rig.StepUntilDecoded());
    EXPECT_EQ(first, QStringList{QStringLiteral("LOC-7")});
    EXPECT_TRUE(second.isEmpty());

    QPointer<TZXingDelphi_BarCodeScanner> old(rig.Camera());
    // Leaving the camera type destroys the old scanner, and Start builds a new one that picks up
    // the second handler. The first list stays at one entry.
    rig.Scanner.SetScannerType(TScannerType::ZebraDataWedge);
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(rig.Camera()->FrameTake(), 0); // a new scanner counts from zero
    ASSERT_TRUE(rig.StepUntilDecoded());
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second, QStringList{QStringLiteral("LOC-7")});
}

TEST(BarCodeScanner, WithoutAViewImageNoCameraScannerIsEverMade)
{
    // With a null view, selecting the camera type records the type, but the frame-source factory
    // is never called and no camera scanner exists, even after a trigger.
    TBarCodeScanner scanner(nullptr);
    int made = 0;
    scanner.SetFrameSourceFactory([&] {
        ++made;
        return std::make_unique<TImageFolderFrameSource>(QString(), 0);
    });
    scanner.SetScannerType(TScannerType::ZXingDelphi);
    scanner.DoTriggerScan();
    EXPECT_EQ(scanner.ScannerType(), TScannerType::ZXingDelphi);
    EXPECT_EQ(scanner.ZXingDelphi(), nullptr);
    EXPECT_EQ(made, 0);
}

TEST(BarCodeScanner, TorchOnlyWhereTheCameraHasOne)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    // The source reports no torch by default, so SetTorch(true) is ignored until SetHasTorch(true)
    // makes the torch take effect.
    rig.Scanner.SetTorch(true); // no camera scanner: no effect
    ASSERT_TRUE(rig.Start());
    EXPECT_FALSE(rig.Scanner.HasTorch());
    rig.Scanner.SetTorch(true);
    EXPECT_FALSE(rig.Scanner.Torch());
    rig.Source->SetHasTorch(true);
    rig.Scanner.SetTorch(true);
    EXPECT_TRUE(rig.Scanner.Torch());
    rig.Scanner.SetTorch(false);
    EXPECT_FALSE(rig.Scanner.Torch());
}

TEST(BarCodeScanner, TheScanAreaIsTheViewImagesOutline)
{
    TScannerRig rig;
    // The scan area is held in fractions of the view. Before any frame arrives, its pixel
    // rectangle is empty.
    rig.View.SetScanArea(QRectF(0.25, 0.5, 0.5, 0.25));
    EXPECT_EQ(rig.Scanner.ScanArea(), QRectF(0.25, 0.5, 0.5, 0.25));
    EXPECT_EQ(rig.View.ScanAreaInImage(), QRect());
    rig.AddImage(QStringLiteral("a.png"), BlankImage(640, 480));
    ASSERT_TRUE(rig.Start());
    rig.Step();
    // With a 640x480 frame, the area (0.25, 0.5, 0.5, 0.25) maps to x 0.25*640=160, y 0.5*480=240,
    // width 0.5*640=320 and height 0.25*480=120.
    EXPECT_EQ(rig.View.ScanAreaInImage(), QRect(160, 240, 320, 120));
    rig.View.SetScanArea(QRectF(0.5, 0.5, 2, 2)); // clipped to the image
    // The area (0.5, 0.5, 2, 2) reaches past 1 on both axes, so it is clipped to a width and
    // height of 1-0.5=0.5.
    EXPECT_EQ(rig.View.ScanArea(), QRectF(0.5, 0.5, 0.5, 0.5));
}

TEST(BarCodeScanner, AMachineWithoutCameraGetsTheCatalogueMessageAndNoCrash)
{
    // This test uses the real media devices, so it only runs where no video input exists. It
    // expects one message and an inactive camera rather than a crash.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    TCameraViewImage view;
    TBarCodeScanner scanner(&view);
    QStringList messages;
    scanner.SetOnScannerMessage([&](const QString &m) { messages << m; });
    scanner.SetScannerType(TScannerType::ZXingDelphi);
    ASSERT_TRUE(scanner.ZXingDelphi());
    scanner.DoTriggerScan();
    EXPECT_FALSE(scanner.ZXingDelphi()->CameraActive());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Nu există nicio cameră.")));
    scanner.DoStopScan();
    EXPECT_FALSE(scanner.HasTorch());
}

// The camera scanner through the facade, fed by the image-folder source one frame at a time: which
// frames are decoded, the status text, the completion event and the permission flow.

#include "ScannerTestUtil.h"

#include "translation/CVTrsStringsV2.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#ifdef HAVE_DEMO_SHEET
#include "DemoData.h"
#include "DemoSheet.h"
#endif

using namespace scannertest;
using ZXing::BarcodeFormat;
using PixelFormat = TImageFolderFrameSource::TPixelFormat;

TEST(BarcodeFormatName, NamesOfTheTableAndQuestionMarksForTheRest)
{
    const struct {
        BarcodeFormat format;
        const char *name;
    } cases[] = {
        {BarcodeFormat::None, "Auto"},
        {BarcodeFormat::Aztec, "AZTEC"},
        {BarcodeFormat::Codabar, "CODABAR"},
        {BarcodeFormat::Code39, "CODE_39"},
        {BarcodeFormat::Code93, "CODE_93"},
        {BarcodeFormat::Code128, "CODE_128"},
        {BarcodeFormat::DataMatrix, "DATA_MATRIX"},
        {BarcodeFormat::EAN8, "EAN_8"},
        {BarcodeFormat::EAN13, "EAN_13"},
        {BarcodeFormat::ITF, "ITF"},
        {BarcodeFormat::MaxiCode, "MAXICODE"},
        {BarcodeFormat::PDF417, "PDF_417"},
        {BarcodeFormat::QRCode, "QR_CODE"},
        {BarcodeFormat::DataBar, "RSS_14"},
        {BarcodeFormat::DataBarExpanded, "RSS_EXPANDED"},
        {BarcodeFormat::UPCA, "UPC_A"},
        {BarcodeFormat::UPCE, "UPC_E"},
        {BarcodeFormat::MicroQRCode, "???"},
        {BarcodeFormat::LinearCodes, "???"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BarcodeFormatName(c.format), QString::fromLatin1(c.name)) << int(c.format);
}

TEST(CameraScanner, DecodesEachSymbologyFromRgbAndNv12Frames)
{
    const struct {
        BarcodeFormat format;
        std::string text;
        const char *name;
    } codes[] = {
        {BarcodeFormat::EAN13, "5901234123457", "EAN_13"},
        {BarcodeFormat::Code128, " L-12/A ", "CODE_128"}, // blanks kept: the text is not trimmed
        {BarcodeFormat::QRCode, "Fereastră 1200x1400", "QR_CODE"},
        {BarcodeFormat::DataMatrix, "PACHET-0042", "DATA_MATRIX"},
    };
    // Each symbology is checked in both pixel formats, each with its own rig. The completion pair
    // carries the format name first and the unchanged text second.
    for (PixelFormat pf : {PixelFormat::Rgb32, PixelFormat::Nv12}) {
        for (const auto &c : codes) {
            SCOPED_TRACE(std::string(c.name) + (pf == PixelFormat::Nv12 ? " NV12" : " RGB32"));
            TScannerRig rig;
            rig.Format = pf;
            rig.AddImage(QStringLiteral("code.png"), BarcodeImage(c.format, c.text));
            ASSERT_TRUE(rig.Start());
            ASSERT_TRUE(rig.StepUntilDecoded());
            ASSERT_EQ(rig.Completed.size(), 1);
            EXPECT_EQ(rig.Completed[0].first, QString::fromLatin1(c.name));
            EXPECT_EQ(rig.Completed[0].second, QString::fromStdString(c.text));
        }
    }
}

TEST(CameraScanner, TheFourthCountedFrameIsDecodedAndFramesDuringADecodeAreNotCounted)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    TGatedDecoder gate;
    ASSERT_TRUE(rig.Start());
    // The gated decoder blocks inside the decode until Open is called, so the test can deliver
    // frames while a decode is still running.
    rig.Camera()->SetDecodeFunc(gate.Func());
    QSignalSpy shown(&rig.View, &TCameraViewImage::ImageChanged);
    QSignalSpy finished(rig.Camera(), &TZXingDelphi_BarCodeScanner::DecodeFinished);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.Step());
    EXPECT_FALSE(rig.Camera()->ScanInProgress());
    EXPECT_EQ(rig.Camera()->FrameTake(), 3);
    // Frames are counted one per step, and the decode starts on the fourth counted frame.
    ASSERT_TRUE(rig.Step()); // 4th: taken
    EXPECT_TRUE(rig.Camera()->ScanInProgress());
    // Waiting until the decode has really started keeps the next ten frames inside the running
    // decode.
    gate.WaitStarted(1);
    for (int i = 0; i < 10; ++i) // shown while the decode runs, not counted
        ASSERT_TRUE(rig.Step());
    EXPECT_EQ(rig.Camera()->FrameTake(), 4);
    // Each delivered frame is still shown: 4 counted steps + 10 steps during the decode = 14
    // ImageChanged signals. Only the counted frames raise FrameTake.
    EXPECT_EQ(shown.count(), 14);
    EXPECT_FALSE(rig.View.Image().isNull());
    gate.Open();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(rig.Camera()->ScanInProgress());

    // After the first decode finishes, counting resumes at 5. The eighth counted frame starts the
    // second decode, and with the gate already open it finishes at once.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.Step());
    EXPECT_FALSE(rig.Camera()->ScanInProgress());
    ASSERT_TRUE(rig.Step()); // count 8
    EXPECT_TRUE(rig.Camera()->ScanInProgress());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(gate.Started(), 2);
    // The blank image has no barcode, so neither decode raises a completion.
    EXPECT_TRUE(rig.Completed.isEmpty());
}

TEST(CameraScanner, TheFrameCounterSurvivesStopAndStart)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    ASSERT_TRUE(rig.Start());
    TGatedDecoder gate;
    // The gate is opened first, so the decode started below does not block.
    gate.Open();
    rig.Camera()->SetDecodeFunc(gate.Func());
    rig.Step();
    rig.Step();
    rig.Scanner.DoStopScan();
    EXPECT_FALSE(rig.Camera()->CameraActive());
    EXPECT_FALSE(rig.Step()); // a stopped camera delivers nothing
    // Two frames were counted before the stop and one after the restart. The next frame is the
    // fourth, which shows the counter was neither reset by DoStopScan nor by DoTriggerScan.
    rig.Scanner.DoTriggerScan();
    EXPECT_TRUE(rig.Camera()->CameraActive());
    rig.Step();
    EXPECT_FALSE(rig.Camera()->ScanInProgress());
    QSignalSpy finished(rig.Camera(), &TZXingDelphi_BarCodeScanner::DecodeFinished);
    rig.Step(); // the 4th counted frame over the restart
    EXPECT_TRUE(rig.Camera()->ScanInProgress());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(gate.Started(), 1);
}

TEST(CameraScanner, FramesWithoutBarcodeAddStarsAndRaiseNothing)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.Camera()->ScanStatus(), QString());
    // Stars after each decode: one more each time; once longer than ten, the next decode starts again at two.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3};
    for (int stars : expected) {
        // StepUntilDecoded steps until a decode has finished, so each loop pass sees exactly one
        // more decode.
        ASSERT_TRUE(rig.StepUntilDecoded());
        EXPECT_EQ(rig.Camera()->ScanStatus(), QString(stars, QLatin1Char('*')));
    }
    EXPECT_TRUE(rig.Completed.isEmpty());
    EXPECT_TRUE(rig.Messages.isEmpty());
}

TEST(CameraScanner, ADecodingErrorBecomesTheStatusAndTheNextDecodeGoesOn)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BarcodeImage(BarcodeFormat::Code128, "12345"));
    ASSERT_TRUE(rig.Start());
    // A decode function that throws makes the exception text the status, raises no completion and
    // leaves no scan in progress.
    rig.Camera()->SetDecodeFunc(
        [](const TLuminanceImage &) -> TDecodeResult { throw std::runtime_error("imagine ilizibilă"); });
    ASSERT_TRUE(rig.StepUntilDecoded());
    EXPECT_EQ(rig.Camera()->ScanStatus(), QStringLiteral("imagine ilizibilă"));
    EXPECT_TRUE(rig.Completed.isEmpty());
    EXPECT_FALSE(rig.Camera()->ScanInProgress());

    // The error text is longer than ten characters, so the next status is "**", just as after
    // eleven stars. Restoring the default decoder lets the real barcode be delivered.
    rig.Camera()->SetDecodeFunc(&ReadBarcodeDefault);
    ASSERT_TRUE(rig.StepUntilDecoded());
    EXPECT_EQ(rig.Camera()->ScanStatus(), QStringLiteral("**")); // longer than ten: reset, then one appended
    ASSERT_EQ(rig.Completed.size(), 1);
    EXPECT_EQ(rig.Completed[0].second, QStringLiteral("12345"));
}

TEST(CameraScanner, AResultTakenBeforeStopIsStillDelivered)
{
    TScannerRig rig;
    rig.AddImage(QStringLiteral("a.png"), BlankImage());
    ASSERT_TRUE(rig.Start());
    TDecodeResult found;
    found.Found = true;
    found.Format = BarcodeFormat::MicroQRCode; // no name in the table
    found.Text = QStringLiteral("X1");
    TGatedDecoder gate(found);
    rig.Camera()->SetDecodeFunc(gate.Func());
    QSignalSpy finished(rig.Camera(), &TZXingDelphi_BarCodeScanner::DecodeFinished);
    for (int i = 0; i < 4; ++i)
        rig.Step();
    gate.WaitStarted(1);
    // The decode was already running when the camera stopped, and its found result still reaches
    // the completion handler once the gate opens.
    rig.Scanner.DoStopScan();
    EXPECT_FALSE(rig.Camera()->CameraActive());
    gate.Open();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(rig.Completed.size(), 1);
    EXPECT_EQ(rig.Completed[0], std::make_pair(QStringLiteral("???"), QStringLiteral("X1")));
}

TEST(CameraScanner, ThePermissionAnswerDecidesWhetherTheCameraStarts)
{
    const QString refused =
        QStringLiteral("Cannot scan for barcodes because the required permissions is not granted");
    const QString explain = QStringLiteral("The app needs to access the camera to scan barcodes ...");
    const struct {
        const char *name;
        // The answers the source gives to the permission request. Anything but a single true
        // answer, including no answer or two answers, counts as a refusal in the expected results.
        std::vector<bool> answer;
        // When set, the explanation message comes before the outcome, and it is followed by the
        // refusal text if the answer is false.
        bool rationale;
        bool starts;
        QStringList messages; // per StartCamera
    } cases[] = {
        {"granted", {true}, false, true, {}},
        {"refused", {false}, false, false, {refused}},
        {"no answer", {}, false, false, {refused}},
        {"two answers", {true, true}, false, false, {refused}},
        {"granted after the reason", {true}, true, true, {explain}},
        {"refused after the reason", {false}, true, false, {explain, refused}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TScannerRig rig;
        rig.AddImage(QStringLiteral("a.png"), BlankImage());
        rig.Scanner.SetScannerType(TScannerType::ZXingDelphi);
        ASSERT_TRUE(rig.Source);
        rig.Source->SetPermissionAnswer(c.answer, c.rationale);
        // Each trigger repeats the whole permission flow, so after round n the rig holds n copies
        // of the case's messages, with the latest copy at the end.
        for (int round = 1; round <= 2; ++round) {
            rig.Scanner.DoTriggerScan();
            EXPECT_EQ(rig.Camera()->CameraActive(), c.starts);
            EXPECT_EQ(rig.Messages.size(), round * c.messages.size());
            EXPECT_EQ(rig.Messages.mid(rig.Messages.size() - c.messages.size()), c.messages);
            // Step delivers a frame only when the camera actually started.
            EXPECT_EQ(rig.Step(), c.starts);
        }
    }
}

TEST(CameraScanner, AnEmptyFolderIsACameraThatFailsWithTheCataloguesMessage)
{
    // The text is taken from the catalogue when the failure is shown, so a language chosen after the
    // camera scanner was made is followed.
    TCVTrsStringsV2 english;
    // The catalogue text carries a %s placeholder that the failure message fills with the folder
    // path.
    english.rsCameraNuAPornitX = QStringLiteral("The camera could not start (%s).");
    const struct {
        const char *name;
        const TCVTrsStringsV2 *catalogue;
        QString start;
    } cases[] = {
        {"Romanian default", nullptr, QStringLiteral("Camera nu a putut porni (")},
        {"catalogue", &english, QStringLiteral("The camera could not start (")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TScannerRig rig;
        const TCVTrsStringsV2 *current = nullptr;
        // The catalogue getter is called when the failure is shown, so setting current only after
        // SetScannerType still decides the language.
        rig.Scanner.SetMessageCatalogue([&] { return current; });
        rig.Scanner.SetScannerType(TScannerType::ZXingDelphi);
        current = c.catalogue;
        rig.Scanner.DoTriggerScan();
        EXPECT_FALSE(rig.Camera()->CameraActive());
        ASSERT_EQ(rig.Messages.size(), 1);
        EXPECT_TRUE(rig.Messages[0].startsWith(c.start)) << rig.Messages[0].toStdString();
        // The placeholder is filled with the rig folder's path in native separators, inside
        // parentheses.
        EXPECT_TRUE(
            rig.Messages[0].contains(QStringLiteral("(%1).").arg(QDir::toNativeSeparators(rig.Dir.path()))));
        // The failed camera delivers no frames.
        EXPECT_FALSE(rig.Step());
    }
}

#ifdef HAVE_DEMO_SHEET
TEST(CameraScanner, EveryCodeOfTheDemoSheetIsDecodedFromTheFolderFrames)
{
    QTemporaryDir dir;
    // writeDemoSheet returns how many images it wrote, so at least one frame must exist.
    ASSERT_GT(plantserver::writeDemoSheet(dir.path()), 0);
    QStringList expected;
    // Only scannable codes are expected, and each code is listed once even if the sheet repeats
    // it.
    for (const plantserver::DemoCode &c : plantserver::demoCodes())
        if (c.scannable && !expected.contains(c.code))
            expected << c.code;
    for (PixelFormat pf : {PixelFormat::Rgb32, PixelFormat::Nv12}) {
        SCOPED_TRACE(pf == PixelFormat::Nv12 ? "NV12" : "RGB32");
        TImageFolderFrameSource source(dir.path(), 0, pf);
        QStringList decoded;
        // Each frame is decoded directly with ReadBarcodeDefault, bypassing the camera scanner and
        // its every-fourth-frame counting, so every frame on its own must yield a code.
        QObject::connect(&source, &IFrameSource::FrameReady, [&](const QVideoFrame &AFrame) {
            TLuminanceImage lum;
            ASSERT_TRUE(CopyLuminance(AFrame, lum));
            const TDecodeResult r = ReadBarcodeDefault(lum);
            EXPECT_TRUE(r.Found);
            decoded << r.Text;
        });
        source.SetActive(true);
        ASSERT_GT(source.FrameCount(), 0);
        // One DeliverNextFrame call per frame is made after activation, so the whole folder is
        // read once.
        for (int i = 0; i < source.FrameCount(); ++i)
            source.DeliverNextFrame();
        for (const QString &code : expected)
            EXPECT_TRUE(decoded.contains(code)) << code.toStdString();
    }
}
#endif

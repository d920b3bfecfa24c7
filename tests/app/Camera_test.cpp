// A barcode decoded from the camera frames (an image folder here) takes the road of every barcode.

#include "WindowFixture.h"

#if defined(PLANT_HAVE_SCANNER)
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDir>
#include <QImage>

#include <vector>

namespace
{

// A Code 128 picture of the text, as a camera would see a printed label.
void WriteBarcodeImage(const QString &file, const std::string &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::Code128);
    writer.setMargin(20);
    const ZXing::BitMatrix bits = writer.encode(text, 480, 160);
    const auto pixels = ZXing::ToMatrix<std::uint8_t>(bits);
    QImage image(pixels.data(), pixels.width(), pixels.height(), pixels.width(), QImage::Format_Grayscale8);
    ASSERT_TRUE(image.copy().save(file));
}

class Camera : public TerminalWindow
{
};

TEST_F(Camera, DecodedBarcodeStopsTheCameraAndReachesTheLogin)
{
    QTemporaryDir frames;
    WriteBarcodeImage(frames.filePath(QStringLiteral("badge.png")), "B1001");
    TMainFormOptions options;
    options.CameraSource = frames.path();
    Open(options);
    ASSERT_EQ(w->ScannerKind(), TScannerKind::ZXingDelphi);
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    w->sbtnStartSoftwareScanner->click();
    EXPECT_FALSE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Stop"));
    // The press switched the logout on leaving off.
    EXPECT_FALSE(w->SwitchLogoutBackgroud->isChecked());
    ASSERT_TRUE(done.wait(20000)) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_TRUE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scanează"));
}

TEST_F(Camera, ACameraThatDoesNotStartLeavesTheWindowIdleAndSaysSo)
{
    // An empty folder stands for a camera that cannot start; images added later play at the next press.
    QTemporaryDir frames;
    TMainFormOptions options;
    options.CameraSource = frames.path();
    Open(options);
    w->sbtnStartSoftwareScanner->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.first().contains(QDir::toNativeSeparators(frames.path())));
    EXPECT_TRUE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Scanează"));
    EXPECT_FALSE(w->SwitchLogoutBackgroud->isChecked()); // as every press leaves it

    WriteBarcodeImage(frames.filePath(QStringLiteral("badge.png")), "B1001");
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    w->sbtnStartSoftwareScanner->click();
    EXPECT_FALSE(w->imgCamera->isHidden());
    EXPECT_EQ(w->sbtnStartSoftwareScanner->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(done.wait(20000)) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(Camera, TheSettingsFileTurnsTheSecondDecoderOff)
{
    const struct {
        const char *value;
        bool on;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"nu", true}};
    const QString base = settings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        settings = base;
        if (c.value)
            settings += QStringLiteral("[Honeywell]\nDecodorSecundar=%1\n").arg(QLatin1String(c.value));
        Open();
        EXPECT_EQ(w->ScannerSecondDecoder(), c.on);
        w.reset();
    }
}

// Refused [Scanner] values are said with the settings' other unknown values at the start, each with its
// default.
TEST_F(Camera, ARefusedScannerSettingIsSaidAndTheOthersApply)
{
    const struct {
        const char *section;
        int refused;
        std::vector<const char *> said; // in the messages
    } cases[] = {
        {"[Scanner]\nSymbologies=EAN_13,CODE_128\nItfLengths=14,6\nReads=CODE_39:3\n", 0, {}},
        {"[Scanner]\nSymbologies=EAN13\n", 1, {"[Scanner] Symbologies=„EAN13”", "se folosește all"}},
        {"[Scanner]\nSymbologies=EAN13\nItfLengths=7\nReads=1\n",
         2,
         {"Symbologies=„EAN13”", "ItfLengths=„7”", "se folosește 14"}},
    };
    const QString base = settings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        settings = base + QString::fromLatin1(c.section);
        dialogs.messages.clear();
        Open();
        const QString said = dialogs.messages.join(QLatin1Char('\n'));
        EXPECT_EQ(said.count(QStringLiteral("Setarea [Scanner]")), c.refused) << said.toStdString();
        for (const char *part : c.said)
            EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << part << "\n" << said.toStdString();
        w.reset();
    }
}

} // namespace
#endif

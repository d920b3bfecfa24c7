// A barcode decoded from the camera frames (an image folder here) takes the road of every barcode.

#include "WindowFixture.h"

#if defined(PLANT_HAVE_SCANNER)
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>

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

} // namespace
#endif

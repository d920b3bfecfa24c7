#pragma once
// Test helpers of the scanner suite: barcode images from zxing-cpp's writer, a folder of them, a facade
// playing that folder frame by frame, and a decoder the test holds at will.

#include "scanner/BarCodeScanner.h"
#include "scanner/CameraViewImage.h"
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/ZXingDelphiScanner.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace scannertest
{

// A white image of AWidth x AHeight with the barcode drawn in its middle.
inline QImage BarcodeImage(ZXing::BarcodeFormat AFormat, const std::string &AText, int AWidth = 640,
                           int AHeight = 480)
{
    const bool square =
        AFormat == ZXing::BarcodeFormat::QRCode || AFormat == ZXing::BarcodeFormat::DataMatrix;
    const int w = std::min(square ? 240 : 400, AWidth - 20), h = std::min(square ? 240 : 160, AHeight - 20);
    ZXing::MultiFormatWriter writer(AFormat);
    if (AFormat == ZXing::BarcodeFormat::QRCode)
        writer.setEncoding(ZXing::CharacterSet::UTF8); // Romanian letters
    const ZXing::BitMatrix bits =
        writer.setMargin(10).encode(QString::fromStdString(AText).toStdWString(), w, h);
    QImage image(AWidth, AHeight, QImage::Format_Grayscale8);
    image.fill(255);
    const int x0 = (AWidth - bits.width()) / 2, y0 = (AHeight - bits.height()) / 2;
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y))
                image.scanLine(y0 + y)[x0 + x] = 0;
    return image;
}

// A file holding AContent (empty: an empty file); whether it could be written.
inline bool WriteTestFile(const QString &AFileName, const QByteArray &AContent = {})
{
    QFile f(AFileName);
    return f.open(QIODevice::WriteOnly) && f.write(AContent) == AContent.size();
}

inline QImage BlankImage(int AWidth = 640, int AHeight = 480)
{
    QImage image(AWidth, AHeight, QImage::Format_Grayscale8);
    image.fill(200);
    return image;
}

// A decoder that blocks until released, counting its calls.
class TGatedDecoder
{
public:
    explicit TGatedDecoder(TDecodeResult AResult = {}) : FResult(std::move(AResult)) {}

    TDecodeFunc Func()
    {
        return [this](const TLuminanceImage &) {
            std::unique_lock<std::mutex> lock(FLock);
            ++FStarted;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FOpen; });
            return FResult;
        };
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    void WaitStarted(int ACount)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [&] { return FStarted >= ACount; });
    }
    int Started()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FStarted;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
    int FStarted = 0;
    TDecodeResult FResult;
};

// A facade with a view image whose camera scanner plays a folder of images one frame per Step().
struct TScannerRig {
    QTemporaryDir Dir;
    TCameraViewImage View;
    TBarCodeScanner Scanner{&View};
    TImageFolderFrameSource *Source = nullptr; // owned by the camera scanner
    QList<std::pair<QString, QString>> Completed;
    QStringList Messages;
    TImageFolderFrameSource::TPixelFormat Format = TImageFolderFrameSource::TPixelFormat::Rgb32;

    TScannerRig()
    {
        Scanner.SetOnScannerCompleted([this](const QString &AFormat, const QString &AContent) {
            Completed.append({AFormat, AContent});
        });
        Scanner.SetOnScannerMessage([this](const QString &AMessage) { Messages << AMessage; });
        Scanner.SetFrameSourceFactory([this] {
            auto source = std::make_unique<TImageFolderFrameSource>(Dir.path(), 0, Format);
            Source = source.get();
            return source;
        });
    }
    void AddImage(const QString &AName, const QImage &AImage)
    {
        ASSERT_TRUE(AImage.save(Dir.filePath(AName)));
    }
    // Selects the camera kind and starts the camera.
    TZXingDelphi_BarCodeScanner *Start()
    {
        Scanner.SetScannerType(TScannerType::ZXingDelphi);
        Scanner.DoTriggerScan();
        return Scanner.ZXingDelphi();
    }
    TZXingDelphi_BarCodeScanner *Camera() const { return Scanner.ZXingDelphi(); }
    bool Step() { return Source && Source->DeliverNextFrame(); }
    // Delivers frames until one starts a decode (at most 8), then waits for that decode to end.
    bool StepUntilDecoded()
    {
        QSignalSpy finished(Camera(), &TZXingDelphi_BarCodeScanner::DecodeFinished);
        for (int i = 0; i < 8 && !Camera()->ScanInProgress(); ++i)
            Step();
        if (!Camera()->ScanInProgress())
            return false;
        return finished.wait(10000);
    }
};

} // namespace scannertest

#include "scanner/ImageFolderFrameSource.h"
#include "scanner/ScannerLog.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

TImageFolderFrameSource::TImageFolderFrameSource(const QString &AFolder, int AFramesPerSecond,
                                                 TPixelFormat AFormat, QObject *AParent)
    : IFrameSource(AParent), FFolder(AFolder), FFramesPerSecond(std::max(0, AFramesPerSecond)),
      FFormat(AFormat)
{
    if (FFramesPerSecond > 0)
        FTimer.setInterval(std::max(1, 1000 / FFramesPerSecond));
    connect(&FTimer, &QTimer::timeout, this, [this] { DeliverNextFrame(); });
}

QVideoFrame TImageFolderFrameSource::MakeFrame(const QImage &AImage, TPixelFormat AFormat)
{
    // Even sizes keep the chroma planes of NV12 simple.
    const QImage rgb = AImage.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width() & ~1, h = rgb.height() & ~1;
    if (w <= 0 || h <= 0)
        return {};
    if (AFormat == TPixelFormat::Rgb32) {
        QVideoFrame frame(
            QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::pixelFormatFromImageFormat(rgb.format())));
        if (!frame.map(QVideoFrame::WriteOnly))
            return {};
        for (int y = 0; y < h; ++y)
            std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgb.constScanLine(y),
                        std::size_t(w) * 4);
        frame.unmap();
        return frame;
    }
    QVideoFrame frame(QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::Format_NV12));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    uchar *yPlane = frame.bits(0);
    uchar *uvPlane = frame.bits(1);
    const int yStride = frame.bytesPerLine(0), uvStride = frame.bytesPerLine(1);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = yPlane + qsizetype(y) * yStride;
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            out[x] = uchar(((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8) + 16);
        }
    }
    for (int y = 0; y < h; y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = uvPlane + qsizetype(y / 2) * uvStride;
        for (int x = 0; x < w; x += 2) {
            const QRgb p = line[x];
            out[x] = uchar(((-38 * qRed(p) - 74 * qGreen(p) + 112 * qBlue(p) + 128) >> 8) + 128);
            out[x + 1] = uchar(((112 * qRed(p) - 94 * qGreen(p) - 18 * qBlue(p) + 128) >> 8) + 128);
        }
    }
    frame.unmap();
    return frame;
}

bool TImageFolderFrameSource::Load()
{
    if (FLoaded)
        return !FFrames.isEmpty();
    FLoaded = true;
    QStringList filters;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(f);
    const QDir dir(FFolder);
    for (const QString &name : dir.entryList(filters, QDir::Files | QDir::Readable, QDir::Name)) {
        const QImage image(dir.filePath(name));
        if (image.isNull())
            continue;
        const QVideoFrame frame = MakeFrame(image, FFormat);
        if (!frame.isValid())
            continue;
        FFileNames << name;
        FFrames << frame;
    }
    return !FFrames.isEmpty();
}

void TImageFolderFrameSource::SetActive(bool AActive)
{
    if (AActive == FActive)
        return;
    if (!AActive) {
        FActive = false;
        FTimer.stop();
        return;
    }
    if (!Load()) {
        qCInfo(lcScanner) << "no images in" << FFolder;
        emit Failed(TFrameSourceError::CameraFailed, QDir::toNativeSeparators(FFolder));
        return;
    }
    FActive = true;
    if (FFramesPerSecond > 0)
        FTimer.start();
}

bool TImageFolderFrameSource::DeliverNextFrame()
{
    if (!FActive || FFrames.isEmpty())
        return false;
    const QVideoFrame frame = FFrames.at(FNext);
    FNext = (FNext + 1) % int(FFrames.size());
    emit FrameReady(frame);
    return true;
}

void TImageFolderFrameSource::SetPermissionAnswer(std::vector<bool> AGrantResults, bool AAskRationale)
{
    FPermissionAnswer = std::move(AGrantResults);
    FAskRationale = AAskRationale;
}

void TImageFolderFrameSource::RequestPermissions(const QStringList &APermissions,
                                                 const TPermissionResult &AResult,
                                                 const TPermissionRationale &ARationale)
{
    if (!FPermissionAnswer) {
        IFrameSource::RequestPermissions(APermissions, AResult, ARationale);
        return;
    }
    const std::vector<bool> answer = *FPermissionAnswer;
    if (FAskRationale && ARationale) {
        ARationale(APermissions, [APermissions, AResult, answer] {
            if (AResult)
                AResult(APermissions, answer);
        });
        return;
    }
    if (AResult)
        AResult(APermissions, answer);
}

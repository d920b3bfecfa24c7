/*
 * Plays a folder's images as camera frames. Making the source active lists the folder and starts a
 * loader thread, which reads the images in a loop, converts each to an RGB32 or NV12 frame and
 * keeps at most kHeldFrames entries queued under a mutex shared with the source. The timer, or
 * DeliverNextFrame (which waits), pops one entry and emits it; an entry carrying a refusal text
 * instead deactivates the source and emits the camera-failed error. Deactivating or destroying the
 * source sets Stop, wakes the loader and joins it before its state is freed.
 */
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/ScannerLog.h"

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

TImageFolderFrameSource::TImageFolderFrameSource(const QString &AFolder, int AFramesPerSecond,
                                                 TPixelFormat AFormat, QObject *AParent)
    : IFrameSource(AParent), FFolder(AFolder), FFramesPerSecond(std::max(0, AFramesPerSecond)),
      FFormat(AFormat)
{
    // At 0 fps no interval is set and the timer is never started; 30 fps gives 33 ms, and above
    // 1000 fps the max keeps the interval at 1 ms.
    if (FFramesPerSecond > 0)
        FTimer.setInterval(std::max(1, 1000 / FFramesPerSecond));
    connect(&FTimer, &QTimer::timeout, this, [this] { Deliver(false); });
}

QVideoFrame TImageFolderFrameSource::MakeFrame(const QImage &AImage, TPixelFormat AFormat)
{
    // Even sizes keep the chroma planes of NV12 simple.
    const QImage rgb = AImage.convertToFormat(QImage::Format_RGB32);
    // Clearing the lowest bit rounds down to even: a 641 x 481 image gives 640 x 480, and a
    // 1-pixel-wide image gives 0 and an invalid frame.
    const int w = rgb.width() & ~1, h = rgb.height() & ~1;
    if (w <= 0 || h <= 0)
        return {};
    if (AFormat == TPixelFormat::Rgb32) {
        QVideoFrame frame(
            QVideoFrameFormat(QSize(w, h), QVideoFrameFormat::pixelFormatFromImageFormat(rgb.format())));
        if (!frame.map(QVideoFrame::WriteOnly))
            return {};
        // Copied row by row because the frame's bytesPerLine can exceed w * 4 and the image can be
        // one pixel wider than w.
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
            // Fixed-point luma: weights scaled by 256, +128 rounds before >> 8, +16 offsets; white
            // (255, 255, 255) gives 219 + 16 = 235, black gives 16.
            out[x] = uchar(((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8) + 16);
        }
    }
    // Chroma takes the top-left pixel of each 2 x 2 block, without averaging, into the half-height
    // plane where U and V alternate, hence out[x] and out[x + 1]; a grey pixel gives 128 for both,
    // since each row of weights sums to 0.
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

bool ImageTooLarge(QSize ASize)
{
    return qint64(ASize.width()) * qint64(ASize.height()) > kMaxImagePixels;
}

// The loader thread's state, shared with the source under Lock.
struct TImageFolderFrameSource::TLoader {
    // One entry the loader produced: a frame, or the reason the source has to stop.
    struct TEntry {
        QVideoFrame Frame;
        QString Refused; // the device text of the camera-failed error
    };

    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TEntry> Ready;
    bool Stop = false;
    bool Ended = false; // nothing more will come (refused image, or no image readable)
    std::thread Thread;

    // The index wraps modulo the file count, so the images repeat forever; the file list is never
    // empty here because SetActive starts the thread only after List found files.
    void Run(QString AFolder, QStringList AFiles, TPixelFormat AFormat)
    {
        const QDir dir(AFolder);
        int failedInARow = 0;
        for (qsizetype next = 0;; next = (next + 1) % AFiles.size()) {
            {
                std::unique_lock<std::mutex> lock(Lock);
                // Sleeps while kHeldFrames entries are queued; Deliver notifies after each pop.
                Changed.wait(lock, [this] { return Stop || Ready.size() < std::size_t(kHeldFrames); });
                if (Stop)
                    return;
            }
            TEntry entry;
            QImageReader reader(dir.filePath(AFiles.at(next)));
            const QSize size = reader.size();
            // The size comes from the image header, so an oversized image is refused without being
            // decoded; an unknown size falls through to a normal read.
            if (size.isValid() && ImageTooLarge(size)) {
                entry.Refused =
                    QStringLiteral("%1: %2 × %3").arg(AFiles.at(next)).arg(size.width()).arg(size.height());
            } else {
                const QImage image = reader.read();
                if (!image.isNull())
                    entry.Frame = MakeFrame(image, AFormat);
                if (!entry.Frame.isValid()) {
                    // Unreadable files are skipped; a folder of nothing but those ends like an empty one.
                    qCInfo(lcScanner) << "cannot read" << AFiles.at(next) << reader.errorString();
                    // Counts consecutive failures: with 3 files all unreadable, the first two
                    // continue and the third reaches 3, so the folder itself is refused after one
                    // full round.
                    if (++failedInARow < AFiles.size())
                        continue;
                    entry.Refused = QDir::toNativeSeparators(AFolder);
                }
            }
            failedInARow = 0;
            std::lock_guard<std::mutex> lock(Lock);
            // A refusal is the last entry: the thread returns after queueing it.
            const bool last = !entry.Refused.isEmpty();
            Ready.push_back(std::move(entry));
            Ended = last;
            Changed.notify_all();
            if (last)
                return;
        }
    }
};

TImageFolderFrameSource::~TImageFolderFrameSource()
{
    StopLoader();
}

bool TImageFolderFrameSource::List()
{
    QStringList filters;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(f);
    // Filters come from every format Qt's image plugins read, and name order sets the play order.
    FFileNames = QDir(FFolder).entryList(filters, QDir::Files | QDir::Readable, QDir::Name);
    return !FFileNames.isEmpty();
}

void TImageFolderFrameSource::StopLoader()
{
    if (!FLoader)
        return;
    {
        // Stop is set under the lock so the loader's wait predicate sees it after the notify.
        std::lock_guard<std::mutex> lock(FLoader->Lock);
        FLoader->Stop = true;
    }
    FLoader->Changed.notify_all();
    // At most the image being read is waited for: the size check keeps that to a camera's picture.
    if (FLoader->Thread.joinable())
        FLoader->Thread.join();
    // Freed only after join, because the thread runs on this TLoader's members.
    FLoader.reset();
}

void TImageFolderFrameSource::SetActive(bool AActive)
{
    if (AActive == FActive)
        return;
    if (!AActive) {
        FActive = false;
        FTimer.stop();
        StopLoader();
        return;
    }
    // Listed at every start: a folder found empty or missing is looked at again at the next one.
    if (!List()) {
        qCInfo(lcScanner) << "no images in" << FFolder;
        emit Failed(TFrameSourceError::CameraFailed, QDir::toNativeSeparators(FFolder));
        return;
    }
    // Each start gets a fresh loader, with its own copies of the folder, the file list and the
    // format.
    FLoader = std::make_unique<TLoader>();
    FLoader->Thread = std::thread(&TLoader::Run, FLoader.get(), FFolder, FFileNames, FFormat);
    FActive = true;
    if (FFramesPerSecond > 0)
        FTimer.start();
}

int TImageFolderFrameSource::HeldFrames() const
{
    if (!FLoader)
        return 0;
    std::lock_guard<std::mutex> lock(FLoader->Lock);
    return int(FLoader->Ready.size());
}

bool TImageFolderFrameSource::Deliver(bool AWait)
{
    if (!FActive || !FLoader)
        return false;
    TLoader::TEntry entry;
    {
        std::unique_lock<std::mutex> lock(FLoader->Lock);
        if (AWait)
            FLoader->Changed.wait(lock, [this] { return !FLoader->Ready.empty(); });
        if (FLoader->Ready.empty())
            return false;
        // The entry leaves the queue under the lock but is emitted after unlocking, so slots run
        // without holding it.
        entry = std::move(FLoader->Ready.front());
        FLoader->Ready.pop_front();
    }
    // Wakes a loader waiting for room in the queue.
    FLoader->Changed.notify_all();
    if (!entry.Refused.isEmpty()) {
        qCInfo(lcScanner) << "image refused:" << entry.Refused;
        // Deactivating first stops the timer and joins the loader, so handlers of Failed see an
        // inactive source.
        SetActive(false);
        emit Failed(TFrameSourceError::CameraFailed, entry.Refused);
        return false;
    }
    emit FrameReady(entry.Frame);
    return true;
}

bool TImageFolderFrameSource::DeliverNextFrame()
{
    return Deliver(true);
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
    // Copied so the lambda keeps this answer even if SetPermissionAnswer changes it before the
    // rationale's callback runs.
    const std::vector<bool> answer = *FPermissionAnswer;
    // Without a rationale handler, the answer is given at once even when AAskRationale was set.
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

#pragma once

#include "scanner/FrameSource.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QVideoFrame>

#include <memory>
#include <optional>

// The largest image a frame source takes: more than any camera gives (a 5600 x 5600 picture is refused).
constexpr qint64 kMaxImagePixels = 40'000'000;
bool ImageTooLarge(QSize ASize);

// The images of a folder played as camera frames at a set rate, looping, in file-name order: for tests,
// demos and machines without a camera. The folder is listed each time the source becomes active (images
// added to an empty or missing folder play at the next start); a loader thread reads one image at a time
// and keeps at most kHeldFrames frames ready, so neither memory nor the user-interface thread grows with
// the folder. An image larger than kMaxImagePixels stops the source with the camera-failed error.
class TImageFolderFrameSource : public IFrameSource
{
    Q_OBJECT
public:
    // How frames are delivered: as 32-bit RGB, or as NV12 like a camera.
    enum class TPixelFormat { Rgb32, Nv12 };

    // AFramesPerSecond 0: no timer, frames only through DeliverNextFrame.
    explicit TImageFolderFrameSource(const QString &AFolder, int AFramesPerSecond = 10,
                                     TPixelFormat AFormat = TPixelFormat::Rgb32, QObject *AParent = nullptr);

    void SetActive(bool AActive) override;
    bool IsActive() const override { return FActive; }

    ~TImageFolderFrameSource() override;

    // Emits the next frame when active (returns false when inactive, without images or when the source
    // stopped on an image it refuses). Waits for the loader when the frame is not read yet: for tests
    // and benchmarks, which deliver frames themselves; the timer delivers only frames already read.
    bool DeliverNextFrame();
    // Number of images found at the last start; their file names in order.
    int FrameCount() const { return int(FFileNames.size()); }
    const QStringList &FileNames() const { return FFileNames; }
    // Frames read and waiting for delivery (never more than kHeldFrames).
    int HeldFrames() const;
    static constexpr int kHeldFrames = 2;

    // A playing source can pretend to have a torch (tests of the facade's torch).
    void SetHasTorch(bool AHasTorch) { FHasTorch = AHasTorch; }
    bool HasTorch() const override { return FHasTorch; }
    void SetTorch(bool AOn) override { FTorch = FHasTorch && AOn; }
    bool Torch() const override { return FTorch; }

    // The permission answer to give, for the refusal path; by default every permission is granted at
    // once. With AAskRationale the rationale handler is called first and the answer follows its
    // post-rationale call.
    void SetPermissionAnswer(std::vector<bool> AGrantResults, bool AAskRationale = false);
    void RequestPermissions(const QStringList &APermissions, const TPermissionResult &AResult,
                            const TPermissionRationale &ARationale) override;

    // A frame of an image in the given pixel format (also used by benchmarks).
    static QVideoFrame MakeFrame(const QImage &AImage, TPixelFormat AFormat);

private:
    struct TLoader;
    bool List();
    void StopLoader();
    // Emits the frame the loader has ready (waiting for it with AWait); false when none was emitted.
    bool Deliver(bool AWait);

    QString FFolder;
    int FFramesPerSecond;
    TPixelFormat FFormat;
    QTimer FTimer;
    bool FActive = false;
    QStringList FFileNames;
    std::unique_ptr<TLoader> FLoader;
    bool FHasTorch = false;
    bool FTorch = false;
    std::optional<std::vector<bool>> FPermissionAnswer;
    bool FAskRationale = false;
};

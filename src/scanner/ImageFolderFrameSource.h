#pragma once

#include "scanner/FrameSource.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVideoFrame>

#include <optional>

// The images of a folder played as camera frames at a set rate, looping, in file-name order: for tests,
// demos and machines without a camera. Images are read when the source first becomes active.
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

    // Emits the next frame now when active (returns false when inactive or without images).
    bool DeliverNextFrame();
    // Number of images played; the file names in order.
    int FrameCount() const { return int(FFrames.size()); }
    const QStringList &FileNames() const { return FFileNames; }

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
    bool Load();

    QString FFolder;
    int FFramesPerSecond;
    TPixelFormat FFormat;
    QTimer FTimer;
    bool FActive = false;
    bool FLoaded = false;
    QStringList FFileNames;
    QList<QVideoFrame> FFrames;
    int FNext = 0;
    bool FHasTorch = false;
    bool FTorch = false;
    std::optional<std::vector<bool>> FPermissionAnswer;
    bool FAskRationale = false;
};

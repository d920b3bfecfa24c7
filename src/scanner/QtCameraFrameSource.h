#pragma once

#include "scanner/FrameSource.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QTimer>
#include <QVideoSink>

#include <atomic>
#include <memory>
#include <mutex>

// The platform camera through Qt Multimedia: a QCamera in a capture session whose frames arrive in a
// QVideoSink. The device is chosen when the source becomes active: the back camera where the device
// says which, else the default one. A camera that sends no frame for kNoFramesMs after its start or its
// last frame (a pipeline that failed without an error Qt reports, a device gone) is stopped and reported
// as NoFrames.
class TQtCameraFrameSource : public IFrameSource
{
    Q_OBJECT
public:
    explicit TQtCameraFrameSource(QObject *AParent = nullptr);
    ~TQtCameraFrameSource() override;

    void SetQuality(TCameraQuality AQuality) override { FQuality = AQuality; }
    void SetKind(TCameraKind AKind) override { FKind = AKind; }
    void SetFocusMode(TFocusMode AMode) override { FFocusMode = AMode; }

    void SetActive(bool AActive) override;
    bool IsActive() const override;

    bool HasTorch() const override;
    void SetTorch(bool AOn) override;
    bool Torch() const override;

    static constexpr int kNoFramesMs = 5000;

private:
    void OnSinkFrame(const QVideoFrame &AFrame);
    void DeliverPending();

    TCameraQuality FQuality = TCameraQuality::MediumQuality;
    TCameraKind FKind = TCameraKind::Default;
    TFocusMode FFocusMode = TFocusMode::ContinuousAutoFocus;
    QMediaCaptureSession FSession;
    std::unique_ptr<QVideoSink> FSink;
    std::unique_ptr<QCamera> FCamera;

    // Frames from a capture thread: only the newest waits for the user-interface thread, so a slow
    // user-interface thread drops frames instead of holding camera buffers.
    std::mutex FPendingLock;
    QVideoFrame FPendingFrame;
    std::atomic<bool> FPendingPosted{false};
    // Runs while the camera is on; every frame delivered restarts it (user-interface thread only).
    QTimer FNoFrames;
};

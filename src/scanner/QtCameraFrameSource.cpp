/*
 * Runs the platform camera for the scanner. Each start builds a new QCamera on a device picked by
 * kind, gives it the format nearest the quality's pixel target, and places it in a capture session
 * whose sink reports frames. Frames reach FrameReady on this object's thread, either at once or
 * through a one-frame mailbox that keeps only the newest frame from a capture thread. The
 * single-shot FNoFrames timer is restarted by each start and each delivered frame; when it fires,
 * or when the camera reports an error, the camera is stopped and Failed is emitted.
 */
#include "scanner/QtCameraFrameSource.h"
#include "scanner/ScannerLog.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QThread>

#include <cstdlib>
#include <limits>

namespace
{

// The pixel count a capture quality asks for.
qint64 TargetPixels(TCameraQuality AQuality)
{
    // PhotoQuality sets no size limit: the maximum makes ChooseFormat prefer the largest format.
    switch (AQuality) {
    case TCameraQuality::LowQuality:
        return 640 * 480;
    case TCameraQuality::MediumQuality:
        return 1280 * 720;
    case TCameraQuality::HighQuality:
        return 1920 * 1080;
    case TCameraQuality::PhotoQuality:
        break;
    }
    return std::numeric_limits<qint64>::max();
}

// Formats whose luminance is copied without conversion come first among equal sizes.
bool IsYuv(QVideoFrameFormat::PixelFormat AFormat)
{
    return QVideoFrameFormat::imageFormatFromPixelFormat(AFormat) == QImage::Format_Invalid &&
           AFormat != QVideoFrameFormat::Format_Jpeg;
}

QCameraFormat ChooseFormat(const QCameraDevice &ADevice, TCameraQuality AQuality)
{
    const qint64 target = TargetPixels(AQuality);
    QCameraFormat best;
    qint64 bestScore = std::numeric_limits<qint64>::max();
    for (const QCameraFormat &f : ADevice.videoFormats()) {
        const qint64 pixels = qint64(f.resolution().width()) * f.resolution().height();
        // The target is capped at 2^40 so the subtraction cannot overflow; with the cap, the score
        // falls as pixels grow. Scaling by 4 keeps the +1 below any one-pixel difference: for
        // MediumQuality, 1280x720 scores 0 as YUV and 1 otherwise, while 1920x1080 scores 4608000.
        qint64 score = std::llabs(pixels - std::min(target, qint64(1) << 40)) * 4;
        if (!IsYuv(f.pixelFormat()))
            score += 1;
        // 2^36 outweighs any size difference under 2^34 pixels, so a slow format wins only when
        // nothing faster is offered.
        if (f.maxFrameRate() < 15)
            score += qint64(1) << 36;
        // Strict comparison keeps the first of equal scores; a device listing no formats yields a
        // null format, and the camera then keeps its own.
        if (score < bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

} // namespace

TQtCameraFrameSource::TQtCameraFrameSource(QObject *AParent) : IFrameSource(AParent), FSink(new QVideoSink)
{
    FSession.setVideoSink(FSink.get());
    // Direct connection: OnSinkFrame runs on whatever thread the sink emits from and checks that
    // thread itself.
    connect(
        FSink.get(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &AFrame) { OnSinkFrame(AFrame); }, Qt::DirectConnection);
    FNoFrames.setSingleShot(true);
    FNoFrames.setInterval(kNoFramesMs);
    connect(&FNoFrames, &QTimer::timeout, this, [this] {
        if (!FCamera)
            return;
        qCWarning(lcScanner) << "the camera sent no frame for" << kNoFramesMs << "ms; stopped";
        FCamera->stop();
        emit Failed(TFrameSourceError::NoFrames, QString());
    });
}

TQtCameraFrameSource::~TQtCameraFrameSource()
{
    // Stopping the camera ends its capture thread's deliveries before the members go away.
    if (FCamera)
        FCamera->stop();
    // The sink is disconnected before the camera is detached and destroyed, so no OnSinkFrame call
    // reaches a half-destroyed object.
    FSink->disconnect(this);
    FSession.setCamera(nullptr);
    FCamera.reset();
}

bool TQtCameraFrameSource::IsActive() const
{
    return FCamera && FCamera->isActive();
}

void TQtCameraFrameSource::SetActive(bool AActive)
{
    if (!AActive) {
        // A stop keeps the QCamera; only the next start replaces it.
        FNoFrames.stop();
        if (FCamera)
            FCamera->stop();
        return;
    }
    // Quality, kind and focus set while the camera runs apply only after a stop and a new start.
    if (IsActive())
        return;
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        qCInfo(lcScanner) << "no camera";
        emit Failed(TFrameSourceError::NoCamera, QString());
        return;
    }
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    // With no device at the wanted position, the default device stays.
    if (FKind != TCameraKind::Default) {
        const QCameraDevice::Position wanted =
            FKind == TCameraKind::BackCamera ? QCameraDevice::BackFace : QCameraDevice::FrontFace;
        for (const QCameraDevice &d : devices) {
            if (d.position() == wanted) {
                device = d;
                break;
            }
        }
    }
    if (device.isNull())
        device = devices.first();

    // A new QCamera at every start: a camera of Qt's GStreamer back end that was stopped and started a
    // few times (three scans) sent no more frames (measured with the tests' virtual camera).
    // Its format is set before it joins the capture session: set afterwards, Qt pauses the session's running
    // pipeline and waits for it on this thread, and a camera slow to negotiate (a PipeWire camera) kept the
    // window blocked for two seconds ("Failed to start video surface due to main thread blocked").
    FSession.setCamera(nullptr);
    FCamera = std::make_unique<QCamera>(device);
    const QCameraFormat format = ChooseFormat(device, FQuality);
    if (!format.isNull())
        FCamera->setCameraFormat(format);
    FSession.setCamera(FCamera.get());
    // Connected to each new camera; the previous camera went, with its connection, when FCamera
    // was replaced.
    connect(FCamera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error AError, const QString &AText) {
                if (AError == QCamera::NoError)
                    return;
                qCWarning(lcScanner) << "camera error" << AText;
                FNoFrames.stop();
                if (FCamera)
                    FCamera->stop();
                emit Failed(TFrameSourceError::CameraFailed, AText);
            });
    qCInfo(lcScanner).noquote() << "camera" << device.description() << "format"
                                << (format.isNull() ? QStringLiteral("(the device's own)")
                                                    : QStringLiteral("%1x%2 %3 at %4 fps")
                                                          .arg(format.resolution().width())
                                                          .arg(format.resolution().height())
                                                          .arg(QVideoFrameFormat::pixelFormatToString(
                                                              format.pixelFormat()))
                                                          .arg(format.maxFrameRate()));
    // Only ContinuousAutoFocus changes the focus mode, and only on a device that supports auto
    // focus.
    if (FFocusMode == TFocusMode::ContinuousAutoFocus &&
        FCamera->isFocusModeSupported(QCamera::FocusModeAuto))
        FCamera->setFocusMode(QCamera::FocusModeAuto);
    FCamera->start();
    FNoFrames.start();
}

bool TQtCameraFrameSource::HasTorch() const
{
    return FCamera && FCamera->isTorchModeSupported(QCamera::TorchOn);
}

void TQtCameraFrameSource::SetTorch(bool AOn)
{
    if (HasTorch())
        FCamera->setTorchMode(AOn ? QCamera::TorchOn : QCamera::TorchOff);
}

bool TQtCameraFrameSource::Torch() const
{
    return FCamera && FCamera->torchMode() == QCamera::TorchOn;
}

void TQtCameraFrameSource::OnSinkFrame(const QVideoFrame &AFrame)
{
    // Frames arriving after a stop are dropped by the IsActive check and do not restart the timer.
    if (QThread::currentThread() == thread()) {
        if (IsActive()) {
            FNoFrames.start();
            emit FrameReady(AFrame);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(FPendingLock);
        // A newer frame replaces one not yet delivered, releasing the older buffer.
        FPendingFrame = AFrame;
    }
    // Only the first frame after a delivery posts a call; later ones just replace the pending
    // frame until DeliverPending clears the flag.
    if (!FPendingPosted.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { DeliverPending(); }, Qt::QueuedConnection);
}

void TQtCameraFrameSource::DeliverPending()
{
    QVideoFrame frame;
    {
        std::lock_guard<std::mutex> lock(FPendingLock);
        // Taking the frame and clearing the flag happen under one lock, so a frame stored
        // afterwards posts a new call instead of waiting unseen.
        frame = std::move(FPendingFrame);
        FPendingFrame = QVideoFrame();
        FPendingPosted.store(false);
    }
    if (frame.isValid() && IsActive()) {
        FNoFrames.start();
        emit FrameReady(frame);
    }
}

#pragma once

#include "scanner/BarCodeScanner.h"
#include "scanner/GuardedDecode.h"
#include "scanner/Luminance.h"

#include <ZXing/BarcodeFormat.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVideoFrame>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TCameraViewImage;
class IFrameSource;

// The symbology name of a decoder format ("???" for one without a name here).
QString BarcodeFormatName(ZXing::BarcodeFormat format);

// Decodes one luminance image; may throw (the error's message becomes the status text).
using TDecodeFunc = std::function<TDecodeResult(const TLuminanceImage &AImage)>;

// The camera turned into a barcode scanner: every frame is drawn into the view image, every fourth frame
// counted while no decode runs is copied and decoded on a worker thread of its own, and a found barcode
// raises the completion event on the user-interface thread.
//
// Destruction waits for a running decode (it never waits on the user-interface thread, so this cannot
// block for longer than one decode), and a result not yet handed over is dropped with the object: no
// completion arrives after destruction.
class TZXingDelphi_BarCodeScanner : public QObject
{
    Q_OBJECT
public:
    // Messages: the permission texts (as they stand) and the device errors already in the user's
    // language; the handler shows them modally.
    struct TMessages {
        TOnScannerMessage Show;
        std::function<QString()> NoCamera;     // no camera on this machine
        std::function<QString()> CameraFailed; // "%s" gets the device's text
        std::function<QString()> NoFrames;     // the camera started but sends no pictures
        // The camera stopped or did not start (no camera, a device error, an image refused): called
        // before the message is shown, so that the terminal is back in its idle state behind it.
        std::function<void()> Failed;
    };

    TZXingDelphi_BarCodeScanner(TOnScannerCompleted AOnScannerCompleted, TCameraViewImage *AImageBitmap,
                                std::unique_ptr<IFrameSource> ACameraComponent, TMessages AMessages = {});
    ~TZXingDelphi_BarCodeScanner() override;

    void StartCamera();
    void StopCamera();

    const TOnScannerCompleted &OnScannerCompleted() const { return FOnScannerCompleted; }
    void SetOnScannerCompleted(TOnScannerCompleted Value) { FOnScannerCompleted = std::move(Value); }
    const QString &ScanStatus() const { return FScanStatus; }

    // Beyond the camera kind's own interface: state for the terminal and tests.
    bool ScanInProgress() const { return FScanInProgress.load(); }
    int FrameTake() const { return FFrameTake; }
    bool CameraActive() const;
    IFrameSource *CameraComponent() const { return FCameraComponent.get(); }
    const TLuminanceImage *ScanBitmap() const { return FScanBitmap.get(); }
    // The decoder used by decodes started from now on (tests replace it; empty: ReadBarcodeGuarded).
    void SetDecodeFunc(TDecodeFunc AFunc) { FDecode = std::move(AFunc); }
    // ZBar after zxing-cpp (on by default), for decodes started from now on.
    void SetSecondDecoder(bool AOn);
    bool SecondDecoder() const { return FSecondDecoder; }
    // A plant's symbologies, ITF lengths and reads needed, for decodes started from now on.
    void SetSymbologySettings(const TSymbologySettings &ASettings) { FSymbologies = ASettings; }
    const TSymbologySettings &SymbologySettings() const { return FSymbologies; }

    // The per-frame work on the user-interface thread (public for benchmarks and tests; the frame
    // source's FrameReady is bound to it).
    void HandleFrame(const QVideoFrame &AFrame);

signals:
    // Every finished decode, after its status and completion work (tests await this).
    void DecodeFinished();

private:
    struct TDecodeJob;

    void ExplainReason(const QStringList &APermissions, const std::function<void()> &APostRationaleProc);
    void CameraPermissionRequestResult(const QStringList &APermissions,
                                       const std::vector<bool> &AGrantResults);
    void CameraComponentSampleBufferReady(const QVideoFrame &AFrame);
    void CameraComponentFailed(int AError, const QString &ADetail);
    void ParseImage();
    void FinishDecode(const std::shared_ptr<TDecodeJob> &AJob);
    void ShowMessage(const QString &AMessage);

    QString FScanStatus;
    std::atomic<bool> FScanInProgress{false};
    qint32 FFrameTake = 0;
    std::shared_ptr<TLuminanceImage> FScanBitmap;
    QString FPermissionCamera;
    TCameraViewImage *FImageBitmap = nullptr;
    std::unique_ptr<IFrameSource> FCameraComponent;
    TOnScannerCompleted FOnScannerCompleted;

    TMessages FMessages;
    TDecodeFunc FDecode; // empty: the terminal's guarded decoding
    bool FSecondDecoder = true;
    TSymbologySettings FSymbologies;
    // Reads without a check character wait here for their second frame (user-interface thread only).
    TSecondFrameRule FSecondFrame;
    std::thread FWorker;
};

#include "scanner/ZXingDelphiScanner.h"
#include "scanner/CameraViewImage.h"
#include "scanner/FrameSource.h"
#include "scanner/ScannerLog.h"

#include <QPointer>

#include <exception>

QString BarcodeFormatName(ZXing::BarcodeFormat format)
{
    using F = ZXing::BarcodeFormat;
    switch (format) {
    case F::None:
        return QStringLiteral("Auto");
    case F::Aztec:
        return QStringLiteral("AZTEC");
    case F::Codabar:
        return QStringLiteral("CODABAR");
    case F::Code39:
        return QStringLiteral("CODE_39");
    case F::Code93:
        return QStringLiteral("CODE_93");
    case F::Code128:
        return QStringLiteral("CODE_128");
    case F::DataMatrix:
        return QStringLiteral("DATA_MATRIX");
    case F::EAN8:
        return QStringLiteral("EAN_8");
    case F::EAN13:
        return QStringLiteral("EAN_13");
    case F::ITF:
        return QStringLiteral("ITF");
    case F::MaxiCode:
        return QStringLiteral("MAXICODE");
    case F::PDF417:
        return QStringLiteral("PDF_417");
    case F::QRCode:
        return QStringLiteral("QR_CODE");
    case F::DataBar:
        return QStringLiteral("RSS_14");
    case F::DataBarExpanded:
        return QStringLiteral("RSS_EXPANDED");
    case F::UPCA:
        return QStringLiteral("UPC_A");
    case F::UPCE:
        return QStringLiteral("UPC_E");
    default:
        // This reader has no UPC/EAN extension, MSI or Plessey symbology of its own; Micro QR and
        // combined format sets have no name in the table.
        return QStringLiteral("???");
    }
}

namespace
{

const QString kExplainText = QStringLiteral("The app needs to access the camera to scan barcodes ...");
const QString kRefusedText =
    QStringLiteral("Cannot scan for barcodes because the required permissions is not granted");

} // namespace

struct TZXingDelphi_BarCodeScanner::TDecodeJob {
    std::shared_ptr<const TLuminanceImage> Image;
    TDecodeFunc Decode;
    TDecodeResult Result;
    bool Error = false;
    QString ErrorText;
    // Published by the worker before the hand-over (an explicit edge, besides the event queue's own).
    std::atomic<bool> Done{false};
};

TZXingDelphi_BarCodeScanner::TZXingDelphi_BarCodeScanner(TOnScannerCompleted AOnScannerCompleted,
                                                         TCameraViewImage *AImageBitmap,
                                                         std::unique_ptr<IFrameSource> ACameraComponent,
                                                         TMessages AMessages)
    : FImageBitmap(AImageBitmap), FCameraComponent(std::move(ACameraComponent)),
      FOnScannerCompleted(std::move(AOnScannerCompleted)), FMessages(std::move(AMessages)), FDecode()
{
    Q_ASSERT(FCameraComponent);
    FPermissionCamera = FCameraComponent->CameraPermission();
    connect(FCameraComponent.get(), &IFrameSource::FrameReady, this,
            &TZXingDelphi_BarCodeScanner::CameraComponentSampleBufferReady);
    connect(FCameraComponent.get(), &IFrameSource::Failed, this,
            [this](TFrameSourceError AError, const QString &ADetail) {
                CameraComponentFailed(int(AError), ADetail);
            });
}

TZXingDelphi_BarCodeScanner::~TZXingDelphi_BarCodeScanner()
{
    StopCamera();
    FCameraComponent->disconnect(this);
    // A running decode never waits on this thread, so waiting for it ends after one decode. Its hand-over
    // is still queued on this object and is dropped with it: no completion after destruction.
    if (FWorker.joinable())
        FWorker.join();
    FCameraComponent.reset();
    FScanBitmap.reset();
}

bool TZXingDelphi_BarCodeScanner::CameraActive() const
{
    return FCameraComponent->IsActive();
}

void TZXingDelphi_BarCodeScanner::StartCamera()
{
    FCameraComponent->RequestPermissions(
        QStringList{FPermissionCamera},
        [this](const QStringList &APermissions, const std::vector<bool> &AGrantResults) {
            CameraPermissionRequestResult(APermissions, AGrantResults);
        },
        [this](const QStringList &APermissions, const std::function<void()> &APostRationaleProc) {
            ExplainReason(APermissions, APostRationaleProc);
        });
}

void TZXingDelphi_BarCodeScanner::SetSecondDecoder(bool AOn)
{
    FSecondDecoder = AOn;
}

void TZXingDelphi_BarCodeScanner::StopCamera()
{
    FCameraComponent->SetActive(false);
}

void TZXingDelphi_BarCodeScanner::ExplainReason(const QStringList &,
                                                const std::function<void()> &APostRationaleProc)
{
    ShowMessage(kExplainText);
    if (APostRationaleProc)
        APostRationaleProc();
}

void TZXingDelphi_BarCodeScanner::CameraPermissionRequestResult(const QStringList &,
                                                                const std::vector<bool> &AGrantResults)
{
    if (AGrantResults.size() == 1 && AGrantResults[0]) {
        FCameraComponent->SetActive(false);
        FCameraComponent->SetQuality(TCameraQuality::MediumQuality);
        FCameraComponent->SetKind(TCameraKind::BackCamera);
        FCameraComponent->SetFocusMode(TFocusMode::ContinuousAutoFocus);
        FCameraComponent->SetActive(true);
        FScanStatus.clear();
        // A read waiting for its second frame belongs to the last scan.
        FSecondFrame.Reset();
    } else {
        ShowMessage(kRefusedText);
    }
}

void TZXingDelphi_BarCodeScanner::CameraComponentFailed(int AError, const QString &ADetail)
{
    if (FMessages.Failed)
        FMessages.Failed();
    // Texts are looked up when shown, so they follow a language chosen meanwhile.
    if (TFrameSourceError(AError) == TFrameSourceError::NoCamera) {
        const QString text = FMessages.NoCamera ? FMessages.NoCamera() : QString();
        ShowMessage(text.isEmpty() ? ADetail : text);
    } else if (TFrameSourceError(AError) == TFrameSourceError::NoFrames) {
        const QString text = FMessages.NoFrames ? FMessages.NoFrames() : QString();
        ShowMessage(text.isEmpty() ? QStringLiteral("The camera sends no pictures.") : text);
    } else {
        QString text = FMessages.CameraFailed ? FMessages.CameraFailed() : QString();
        ShowMessage(text.isEmpty() ? ADetail : text.replace(QLatin1String("%s"), ADetail));
    }
}

void TZXingDelphi_BarCodeScanner::ShowMessage(const QString &AMessage)
{
    qCInfo(lcScanner).noquote() << AMessage;
    if (FMessages.Show)
        FMessages.Show(AMessage);
}

void TZXingDelphi_BarCodeScanner::CameraComponentSampleBufferReady(const QVideoFrame &AFrame)
{
    // Sources deliver on this object's thread (see IFrameSource), so the frame is handled here directly.
    HandleFrame(AFrame);
}

void TZXingDelphi_BarCodeScanner::HandleFrame(const QVideoFrame &AFrame)
{
    if (FImageBitmap)
        FImageBitmap->ShowFrame(AFrame);
    if (FScanInProgress.load())
        return;
    ++FFrameTake;
    if (FFrameTake % 4 != 0)
        return;
    // The decode copy: a new image each time, since the worker of the last decode may still hold the
    // previous one until its thread has ended.
    auto copy = std::make_shared<TLuminanceImage>();
    CopyLuminance(AFrame, *copy);
    FScanBitmap = std::move(copy);
    ParseImage();
}

void TZXingDelphi_BarCodeScanner::ParseImage()
{
    FScanInProgress.store(true);
    if (FWorker.joinable())
        FWorker.join(); // the previous worker has handed over already; its thread is ending
    auto job = std::make_shared<TDecodeJob>();
    job->Image = FScanBitmap;
    job->Decode = FDecode;
    if (!job->Decode) {
        // The terminal's decoding, with the aim area as it is now.
        const QRectF area = FImageBitmap ? FImageBitmap->ScanArea() : DefaultScanArea();
        job->Decode = [second = FSecondDecoder, area, settings = FSymbologies](const TLuminanceImage &AImage) {
            return ReadBarcodeGuarded(AImage, second, area, TEanUpcGuards(), settings);
        };
    }
    FWorker = std::thread([this, job] {
        try {
            job->Result = job->Decode(*job->Image);
        } catch (const std::exception &e) {
            job->Error = true;
            job->ErrorText = QString::fromLocal8Bit(e.what());
        } catch (...) {
            job->Error = true;
            job->ErrorText = QStringLiteral("???");
        }
        job->Image.reset();
        job->Done.store(true, std::memory_order_release);
        // Hand-over to the user-interface thread; the destructor joins this thread before the object
        // (and the queued call with it) goes away.
        QMetaObject::invokeMethod(
            this, [this, job] { FinishDecode(job); }, Qt::QueuedConnection);
    });
}

void TZXingDelphi_BarCodeScanner::FinishDecode(const std::shared_ptr<TDecodeJob> &AJob)
{
    QPointer<TZXingDelphi_BarCodeScanner> self(this);
    [[maybe_unused]] const bool done = AJob->Done.load(std::memory_order_acquire);
    Q_ASSERT(done); // the worker publishes before it hands over
    if (AJob->Error) {
        FScanStatus = AJob->ErrorText;
    } else {
        if (FScanStatus.size() > 10)
            FScanStatus = QStringLiteral("*");
        FScanStatus += QLatin1Char('*');
        const TDecodeResult result =
            FSecondFrame.Apply(AJob->Result, FSymbologies.ReadsNeeded(AJob->Result.Format));
        if (result.Found && FOnScannerCompleted) {
            // The handler may free this scanner (a type switch): it runs from a copy, and nothing here is
            // touched afterwards unless the scanner still exists.
            const TOnScannerCompleted handler = FOnScannerCompleted;
            handler(BarcodeFormatName(result.Format), result.Text);
            if (!self)
                return;
        }
    }
    FScanInProgress.store(false);
    emit DecodeFinished();
}

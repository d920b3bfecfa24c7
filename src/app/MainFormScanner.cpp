// The scanner facade behind the window's scanner port.

#include "app/MainFormScanner.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "translation/CVTrsStringsV2.h"
#include "app/platform/AppLog.h"
#include "server/DSErrors.h"
#include "storage/IniFile.h"
#include "storage/SettingsLayers.h"

#ifdef PLANT_HAVE_SCANNER
#include "scanner/BarCodeScanner.h"
#include "scanner/CameraViewImage.h"
#include "scanner/FrameSource.h"
#include "scanner/QtCameraFrameSource.h"
#include "scanner/SymbologySettings.h"
#endif

#ifndef PLANT_HAVE_SCANNER
// Without the scanner library the kinds are remembered and no scan ever completes.
struct TScannerPort::Impl {
    TScannerKind kind = TScannerKind::No;
    Completed completed;
};

TScannerPort::TScannerPort(QLabel *, const QString &, Completed completed) : d(std::make_unique<Impl>())
{
    d->completed = std::move(completed);
}

TScannerPort::~TScannerPort() = default;

TScannerKind TScannerPort::Kind() const
{
    return d->kind;
}

void TScannerPort::SetKind(TScannerKind kind)
{
    d->kind = kind;
}

void TScannerPort::DoTriggerScan()
{
}
void TScannerPort::DoStopScan()
{
}
void TScannerPort::CreateDecodeManager()
{
}
void TScannerPort::DestroyDecodeManager()
{
}
void TScannerPort::SetMessageHandler(std::function<void(const QString &)>)
{
}
void TScannerPort::SetCatalogue(std::function<const TCVTrsStringsV2 *()>)
{
}
void TScannerPort::SetFailedHandler(std::function<void()>)
{
}
void TScannerPort::SetSecondDecoder(bool)
{
}
void TScannerPort::SetSymbologySettings(const TSymbologySettings &)
{
}
bool TScannerPort::SecondDecoder() const
{
    return false;
}

#else

namespace
{
// The platform camera, opened when the first scan starts: the window shows without waiting for the
// multimedia back end, and a terminal used only with typed or wedge barcodes never opens a camera.
class TLazyCameraSource : public IFrameSource
{
public:
    using IFrameSource::IFrameSource;

    // The permission model is the platform's, as the Qt camera source has it (none on Linux): the
    // base class answers without opening the camera.
    void SetQuality(TCameraQuality AQuality) override
    {
        FQuality = AQuality;
        if (FCamera)
            FCamera->SetQuality(AQuality);
    }
    void SetKind(TCameraKind AKind) override
    {
        FKind = AKind;
        if (FCamera)
            FCamera->SetKind(AKind);
    }
    void SetFocusMode(TFocusMode AMode) override
    {
        FFocus = AMode;
        if (FCamera)
            FCamera->SetFocusMode(AMode);
    }
    void SetActive(bool AActive) override
    {
        if (AActive || FCamera)
            Camera()->SetActive(AActive);
    }
    bool IsActive() const override { return FCamera && FCamera->IsActive(); }
    bool HasTorch() const override { return Camera()->HasTorch(); }
    void SetTorch(bool AOn) override { Camera()->SetTorch(AOn); }
    bool Torch() const override { return FCamera && FCamera->Torch(); }

private:
    IFrameSource *Camera() const
    {
        if (!FCamera) {
            auto *self = const_cast<TLazyCameraSource *>(this);
            self->FCamera = std::make_unique<TQtCameraFrameSource>();
            self->FCamera->SetQuality(FQuality);
            self->FCamera->SetKind(FKind);
            self->FCamera->SetFocusMode(FFocus);
            QObject::connect(FCamera.get(), &IFrameSource::FrameReady, self, &IFrameSource::FrameReady);
            QObject::connect(FCamera.get(), &IFrameSource::Failed, self, &IFrameSource::Failed);
        }
        return FCamera.get();
    }

    std::unique_ptr<IFrameSource> FCamera;
    TCameraQuality FQuality = TCameraQuality::MediumQuality;
    TCameraKind FKind = TCameraKind::Default;
    TFocusMode FFocus = TFocusMode::ContinuousAutoFocus;
};
} // namespace

struct TScannerPort::Impl {
    QLabel *view = nullptr;
    TCameraViewImage image;
    TBarCodeScanner scanner{&image};

    void show()
    {
        if (!view)
            return;
        // The next frames are converted at the width the view shows them at, in device pixels.
        image.SetDisplayWidth(qRound(view->width() * view->devicePixelRatioF()));
        const QImage &frame = image.Image();
        if (frame.isNull()) {
            view->clear();
            return;
        }
        QPixmap pixmap =
            QPixmap::fromImage(frame).scaled(view->size(), Qt::KeepAspectRatio, Qt::FastTransformation);
        // The outline where the worker aims the code.
        const QRectF area = image.ScanArea();
        QPainter painter(&pixmap);
        painter.setPen(QPen(QColor(0x00, 0xFF, 0x00), 3));
        painter.drawRect(QRectF(area.x() * pixmap.width(), area.y() * pixmap.height(),
                                area.width() * pixmap.width(), area.height() * pixmap.height()));
        painter.end();
        view->setPixmap(pixmap);
    }
};

TScannerPort::TScannerPort(QLabel *view, const QString &cameraSource, Completed completed)
    : d(std::make_unique<Impl>())
{
    d->view = view;
    QObject::connect(&d->image, &TCameraViewImage::ImageChanged, view, [this] { d->show(); });
    d->scanner.SetOnScannerCompleted(std::move(completed));
    d->scanner.OnScannerStatus = [](const QString &) {};
    if (!cameraSource.isEmpty())
        d->scanner.UseImageFolderSource(cameraSource);
    else
        d->scanner.SetFrameSourceFactory([] { return std::make_unique<TLazyCameraSource>(); });
}

TScannerPort::~TScannerPort() = default;

TScannerKind TScannerPort::Kind() const
{
    return TScannerKind(d->scanner.ScannerType());
}

void TScannerPort::SetKind(TScannerKind kind)
{
    d->scanner.SetScannerType(TScannerType(kind));
}

void TScannerPort::DoTriggerScan()
{
    d->scanner.DoTriggerScan();
}

void TScannerPort::DoStopScan()
{
    d->scanner.DoStopScan();
}

void TScannerPort::CreateDecodeManager()
{
    d->scanner.CreateDecodeManager();
}

void TScannerPort::DestroyDecodeManager()
{
    d->scanner.DestroyDecodeManager();
}

void TScannerPort::SetMessageHandler(std::function<void(const QString &)> handler)
{
    d->scanner.SetOnScannerMessage(std::move(handler));
}

void TScannerPort::SetCatalogue(std::function<const TCVTrsStringsV2 *()> catalogue)
{
    d->scanner.SetMessageCatalogue(std::move(catalogue));
}

void TScannerPort::SetFailedHandler(std::function<void()> handler)
{
    d->scanner.SetOnScannerFailed(std::move(handler));
}

void TScannerPort::SetSecondDecoder(bool on)
{
    d->scanner.SetSecondDecoder(on);
}

bool TScannerPort::SecondDecoder() const
{
    return d->scanner.SecondDecoder();
}

void TScannerPort::SetSymbologySettings(const TSymbologySettings &settings)
{
    d->scanner.SetSymbologySettings(settings);
}
#endif

// [Scanner] of Settings.ini: a value that cannot be understood is refused with a message and a log
// warning, and that key keeps its default.
void TMainForm::LoadScannerSettings(TSettingsLayers &ini)
{
#ifdef PLANT_HAVE_SCANNER
    // The plant's file gives the defaults, as for every other key.
    QList<TSymbologySettingProblem> problems;
    const TSymbologySettings settings =
        ParseSymbologySettings(ini.ReadString(kScannerSection, kSymbologiesKey, QString()),
                               ini.ReadString(kScannerSection, kItfLengthsKey, QString()),
                               ini.ReadString(kScannerSection, kReadsKey, QString()), problems);
    FScanner->SetSymbologySettings(settings);
    qCInfo(lcApp).noquote() << "scanner settings:" << DescribeSymbologySettings(settings);
    // Said with the other settings' unknown values, in one message at the start.
    for (const TSymbologySettingProblem &p : problems) {
        qCInfo(lcApp).noquote() << "[" + kScannerSection + "]" << p.Key + "=" + p.Value << "refused:" << p.Reason;
        ini.AddProblem(kScannerSection, p.Key, p.Value, p.Allowed, p.Used);
    }
#else
    Q_UNUSED(ini);
#endif
}

bool TMainForm::ScannerSecondDecoder() const
{
    return FScanner->SecondDecoder();
}

// A camera that did not start, or stopped on an error: the window goes back to its idle state (the view
// hidden, the caption back) before the message is shown. The logout switch stays as the press left it.
void TMainForm::SoftwareScanFailed()
{
    if (FScanner->Kind() != TScannerKind::ZXingDelphi)
        return;
    imgCamera->hide();
    sbtnStartSoftwareScanner->setText(Trs().rsScaneaza);
    FScanner->DoStopScan();
}

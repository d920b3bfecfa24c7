/*
 * Front end that picks a scanner kind and, for the camera kind, builds a camera decoder from a
 * frame source, message callbacks and the stored decoder settings. A change of kind first stops
 * the old camera and only then builds the new decoder. Settings, handlers and the frame source
 * factory are stored on the facade, so they can be set before or after a kind is chosen. Torch and
 * scan-area calls pass through to the camera component and the view image.
 */
#include "scanner/BarCodeScanner.h"
#include "scanner/CameraViewImage.h"
#include "scanner/ImageFolderFrameSource.h"
#include "scanner/QtCameraFrameSource.h"
#include "scanner/ScannerLog.h"
#include "scanner/ZXingDelphiScanner.h"

#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsStringsV2.h"

namespace
{

// A catalogue entry of the current language: from the catalogue given to the facade, else the
// process-wide one, else the entry's Romanian default.
QString CatalogueText(const TMessageCatalogueFunc &ACatalogue, QString TCVTrsStringsV2::*AMember)
{
    // A catalogue function given to the facade always wins over TrsStrings, even when it returns
    // nullptr: then the Romanian defaults are used.
    const TCVTrsStringsV2 *strings = ACatalogue ? ACatalogue() : TrsStrings;
    if (strings)
        return strings->*AMember;
    // Linear search of the entry table by member pointer; a member missing from the table gives an
    // empty string.
    for (const TCVTrsStringsV2::TEntry &e : TCVTrsStringsV2::Entries()) {
        if (e.Member == AMember)
            return e.Default;
    }
    return {};
}

} // namespace

TBarCodeScanner::TBarCodeScanner(TCameraViewImage *AVizualImageBitmap)
{
    FScannerType = TScannerType::No;
    FZebra_EMDKManager_Created = false;
    FScanRequestCode = 0;
    FVizualImageBitmap = AVizualImageBitmap;
    SetOnScannerCompleted(nullptr);
    OnScannerStatus = nullptr;
    Q_UNUSED(FMessageSubscriptionID);
}

TBarCodeScanner::~TBarCodeScanner()
{
    DestroyDecodeManager();
    FZXingDelphi.reset();
}

void TBarCodeScanner::SetOnScannerCompleted(TOnScannerCompleted Value)
{
    FOnScannerCompleted = std::move(Value);
}

void TBarCodeScanner::SetScannerType(TScannerType Value)
{
    qCDebug(lcScanner) << "+SetScannerType";
    // Selecting the current kind again does nothing, so a running camera decoder keeps running.
    if (Value != FScannerType) {
        // Runs while FScannerType still holds the old kind, because DoStopScan only stops a camera
        // when the kind is ZXingDelphi.
        DestroyDecodeManager();
        FScannerType = Value;
        CreateDecodeManager();
        if (FScannerType == TScannerType::ZXingDelphi && FVizualImageBitmap) {
            FZXingDelphi.reset();
            std::unique_ptr<IFrameSource> source =
                FFrameSourceFactory ? FFrameSourceFactory() : std::make_unique<TQtCameraFrameSource>();
            TZXingDelphi_BarCodeScanner::TMessages messages;
            // Through a pointer to the facade, so that a handler installed later still shows them.
            messages.Show = [this](const QString &AMessage) {
                if (FOnScannerMessage)
                    FOnScannerMessage(AMessage);
            };
            // Texts are looked up each time a message is raised, so a catalogue set after creation
            // still applies.
            messages.NoCamera = [this] {
                return CatalogueText(FMessageCatalogue, &TCVTrsStringsV2::rsCameraIndisponibila);
            };
            messages.CameraFailed = [this] {
                return CatalogueText(FMessageCatalogue, &TCVTrsStringsV2::rsCameraNuAPornitX);
            };
            messages.NoFrames = [this] {
                return CatalogueText(FMessageCatalogue, &TCVTrsStringsV2::rsCameraFaraImagini);
            };
            messages.Failed = [this] {
                if (FOnScannerFailed)
                    FOnScannerFailed();
            };
            // The completion handler goes in as it is now; a later SetOnScannerCompleted does not
            // reach this scanner.
            FZXingDelphi = std::make_unique<TZXingDelphi_BarCodeScanner>(
                FOnScannerCompleted, FVizualImageBitmap, std::move(source), std::move(messages));
            // Settings stored before the kind was chosen are applied to the new decoder here.
            FZXingDelphi->SetSecondDecoder(FSecondDecoder);
            FZXingDelphi->SetSymbologySettings(FSymbologies);
        } else {
            FZXingDelphi.reset();
        }
    }
    qCDebug(lcScanner) << "-SetScannerType";
}

void TBarCodeScanner::DoTriggerScan()
{
    if (FScannerType == TScannerType::ZXingDelphi && FZXingDelphi)
        FZXingDelphi->StartCamera();
}

void TBarCodeScanner::DoStopScan()
{
    if (FScannerType == TScannerType::ZXingDelphi && FZXingDelphi)
        FZXingDelphi->StopCamera();
}

void TBarCodeScanner::CreateDecodeManager()
{
    // Nothing to set up: the camera scanner comes with the scanner type, the device kinds have no
    // manager here.
}

void TBarCodeScanner::DestroyDecodeManager()
{
    DoStopScan();
}

void TBarCodeScanner::SetOnScannerMessage(TOnScannerMessage Value)
{
    FOnScannerMessage = std::move(Value);
}

void TBarCodeScanner::SetMessageCatalogue(TMessageCatalogueFunc Value)
{
    FMessageCatalogue = std::move(Value);
}

void TBarCodeScanner::SetSecondDecoder(bool AOn)
{
    // Kept on the facade for camera scanners built later, and applied to the current one at once.
    FSecondDecoder = AOn;
    if (FZXingDelphi)
        FZXingDelphi->SetSecondDecoder(AOn);
}

void TBarCodeScanner::SetSymbologySettings(const TSymbologySettings &ASettings)
{
    FSymbologies = ASettings;
    if (FZXingDelphi)
        FZXingDelphi->SetSymbologySettings(ASettings);
}

void TBarCodeScanner::SetFrameSourceFactory(TFrameSourceFactory Value)
{
    FFrameSourceFactory = std::move(Value);
}

void TBarCodeScanner::UseImageFolderSource(const QString &AFolder, int AFramesPerSecond)
{
    // Folder and rate are captured by value, so every new camera scanner gets its own fresh folder
    // source.
    SetFrameSourceFactory([AFolder, AFramesPerSecond] {
        return std::make_unique<TImageFolderFrameSource>(AFolder, AFramesPerSecond);
    });
}

void TBarCodeScanner::UseCameraSource()
{
    SetFrameSourceFactory(nullptr);
}

bool TBarCodeScanner::HasTorch() const
{
    // Torch and SetTorch go through this check, so the camera component is only reached while a
    // camera decoder exists.
    return FScannerType == TScannerType::ZXingDelphi && FZXingDelphi &&
           FZXingDelphi->CameraComponent()->HasTorch();
}

bool TBarCodeScanner::Torch() const
{
    return HasTorch() && FZXingDelphi->CameraComponent()->Torch();
}

void TBarCodeScanner::SetTorch(bool AOn)
{
    if (HasTorch())
        FZXingDelphi->CameraComponent()->SetTorch(AOn);
}

QRectF TBarCodeScanner::ScanArea() const
{
    // Without a view image the area is an empty rectangle.
    return FVizualImageBitmap ? FVizualImageBitmap->ScanArea() : QRectF();
}

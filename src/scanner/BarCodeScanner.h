#pragma once

#include "scanner/SymbologySettings.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TCameraViewImage;
class IFrameSource;
class TZXingDelphi_BarCodeScanner;
class TCVTrsStringsV2;

// Scanner kinds; only ZXingDelphi (the camera) has a decoder here.
enum class TScannerType : std::uint8_t { No = 0, ZXing = 1, ZebraDataWedge = 2, ZXingDelphi = 3 };

// Completion event: the symbology name and the decoded text, raised on the user-interface thread.
using TOnScannerCompleted = std::function<void(const QString &ScanFormat, const QString &ScanContent)>;
using TOnScannerStatus = std::function<void(const QString &AStatus)>;
// A message for the user (permission refused or explained, no camera, a camera that failed). The
// handler shows it modally and returns once the user closed it.
using TOnScannerMessage = std::function<void(const QString &AMessage)>;
// Makes the frame source of a new camera scanner.
using TFrameSourceFactory = std::function<std::unique_ptr<IFrameSource>()>;
// Gives the message catalogue of the current language, or nullptr (the Romanian defaults are used).
// Without one the process-wide catalogue TrsStrings is used while it exists.
using TMessageCatalogueFunc = std::function<const TCVTrsStringsV2 *()>;

// The one object through which the terminal asks for barcodes from a scanner other than the keyboard.
// Everything here runs on the user-interface thread.
class TBarCodeScanner
{
public:
    // AVizualImageBitmap: the camera view image the frames are drawn into, not owned; may be nullptr,
    // then no camera scanner is ever created.
    explicit TBarCodeScanner(TCameraViewImage *AVizualImageBitmap);
    ~TBarCodeScanner();
    TBarCodeScanner(const TBarCodeScanner &) = delete;
    TBarCodeScanner &operator=(const TBarCodeScanner &) = delete;

    const TOnScannerCompleted &OnScannerCompleted() const { return FOnScannerCompleted; }
    // Stores the handler; a camera scanner that already exists keeps the copy it took at creation.
    void SetOnScannerCompleted(TOnScannerCompleted Value);

    TScannerType ScannerType() const { return FScannerType; }
    void SetScannerType(TScannerType Value);

    void DoTriggerScan();
    void DoStopScan();
    void CreateDecodeManager();
    void DestroyDecodeManager();

    // Status handler; never raised here.
    TOnScannerStatus OnScannerStatus;

    // --- Beyond the scanner kinds: wiring for the terminal and tests -------------------------------

    // Messages for the user; without a handler they go to the debug log only.
    void SetOnScannerMessage(TOnScannerMessage Value);
    const TOnScannerMessage &OnScannerMessage() const { return FOnScannerMessage; }
    // Where the catalogue texts of the messages come from.
    void SetMessageCatalogue(TMessageCatalogueFunc Value);
    // Called when the camera stopped or did not start, before its message is shown (the terminal goes
    // back to its idle state).
    void SetOnScannerFailed(std::function<void()> Value) { FOnScannerFailed = std::move(Value); }

    // ZBar as the second decoder of camera frames (on by default); applies at once.
    void SetSecondDecoder(bool AOn);
    bool SecondDecoder() const { return FSecondDecoder; }
    // A plant's symbology settings ([Scanner] in Settings.ini); applies at once.
    void SetSymbologySettings(const TSymbologySettings &ASettings);
    const TSymbologySettings &SymbologySettings() const { return FSymbologies; }

    // The frame source of camera scanners created from now on (the Qt camera by default).
    void SetFrameSourceFactory(TFrameSourceFactory Value);
    // Frames from the images of a folder instead of the camera, looping at AFramesPerSecond.
    void UseImageFolderSource(const QString &AFolder, int AFramesPerSecond = 10);
    // Back to the platform camera for camera scanners created from now on.
    void UseCameraSource();

    // Torch of the camera while the camera kind is selected; no effect elsewhere.
    bool HasTorch() const;
    bool Torch() const;
    void SetTorch(bool AOn);

    // The scan-area outline (relative to the view image) the terminal may draw over the view.
    QRectF ScanArea() const;

    // The camera scanner, if any (tests).
    TZXingDelphi_BarCodeScanner *ZXingDelphi() const { return FZXingDelphi.get(); }

private:
    std::int32_t FScanRequestCode = 0;
    TScannerType FScannerType = TScannerType::No;
    bool FZebra_EMDKManager_Created = false;
    TCameraViewImage *FVizualImageBitmap = nullptr;
    std::unique_ptr<TZXingDelphi_BarCodeScanner> FZXingDelphi;
    TOnScannerCompleted FOnScannerCompleted;
    std::int32_t FMessageSubscriptionID = 0;

    TOnScannerMessage FOnScannerMessage;
    TMessageCatalogueFunc FMessageCatalogue;
    TFrameSourceFactory FFrameSourceFactory;
    std::function<void()> FOnScannerFailed;
    bool FSecondDecoder = true;
    TSymbologySettings FSymbologies;
};

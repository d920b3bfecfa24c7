#pragma once
// The window's one link to the scanner facade: the kind, software scans, the decode manager and
// the camera view. Completed scans arrive through the handler given at creation, on the UI thread.

#include "app/MainForm.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class TCVTrsStringsV2;

struct TSymbologySettings;
class TScannerPort
{
public:
    using Completed = std::function<void(const QString &ScanFormat, const QString &ScanContent)>;

    // view: the label the camera frames are drawn into; cameraSource: a folder of images to use as
    // frames instead of the camera (empty: the camera).
    TScannerPort(QLabel *view, const QString &cameraSource, Completed completed);
    ~TScannerPort();

    TScannerKind Kind() const;
    void SetKind(TScannerKind kind);
    void DoTriggerScan();
    void DoStopScan();
    void CreateDecodeManager();
    void DestroyDecodeManager();

    // Messages of the camera for the worker (no camera, permission); shown modally.
    void SetMessageHandler(std::function<void(const QString &)> handler);
    // The catalogue the camera's messages are taken from.
    void SetCatalogue(std::function<const TCVTrsStringsV2 *()> catalogue);
    // Called when the camera stopped or did not start, before its message is shown.
    void SetFailedHandler(std::function<void()> handler);
    // ZBar after zxing-cpp for camera frames (on unless the settings turn it off).
    void SetSecondDecoder(bool on);
    bool SecondDecoder() const;
    // A plant's symbologies, ITF lengths and reads needed ([Scanner] in Settings.ini).
    void SetSymbologySettings(const TSymbologySettings &settings);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

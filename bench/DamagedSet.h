#pragma once
// A set of camera-like barcode frames for measuring the camera decoding: zxing-cpp's writer, then one
// damage (blur, noise, rotation, perspective, low contrast, small modules, or a small code in a 1080p
// frame) of a strength that grows with the frame's index. Every frame is made from its own seed, so any
// one of them can be made again alone (tests keep the frames that once gave wrong reads).

#include <ZXing/BarcodeFormat.h>

#include <QImage>
#include <QString>

struct TDamagedFrame {
    QImage Image; // 8-bit grey
    ZXing::BarcodeFormat Format = ZXing::BarcodeFormat::None;
    QString Text;   // what a reader should give
    QString Name;   // <symbology>-<damage>-<index>.png
    QString Damage; // the damage's name
};

constexpr unsigned kDamagedSetSeed = 20261214;
constexpr int kDamagedSetPerKind = 8;
int DamagedSetSymbologyCount();
int DamagedSetDamageCount();
// Frame AIndex (0 .. APerKind - 1) of a symbology and a damage.
TDamagedFrame MakeDamagedFrame(int ASymbology, int ADamage, int AIndex, int APerKind = kDamagedSetPerKind,
                               unsigned ASeed = kDamagedSetSeed);

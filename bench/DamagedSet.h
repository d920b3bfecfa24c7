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

// Further sets of the same kind (make_damaged_set --set NAME), every frame from its own seed:
//   halfean    EAN-13 labels with the right half cut by the frame's edge or covered (a dark band, a
//              texture, white paper leaving a digit or more of the right half), and the same labels whole;
//              every second code has a left half that is also a valid UPC-E (a partly visible code reads
//              as that UPC-E when nothing stops it)
//   sliding    such EAN-13 labels sliding into view from the right edge, 8 pixels a frame, until whole
//   exposure   every symbology and UPC-E, exposed: gamma 0.4-2.5 after a slight blur (bars grow or
//              shrink), grey ranges within 40-90 and 170-230, uneven light (a falling gradient)
//   inkspread  every symbology and UPC-E with its bars grown by 1 to 3 pixels of 8 a module on each side
//   photo      labels on textured, unevenly lit backgrounds, warped in perspective, blurred and noisy
// A frame's Text is always the whole symbol's text: any other read is a wrong text.
QStringList FrameSetNames(); // "damaged" (the set above) first
// The number of frames of a set with APerKind frames of each kind (0 for an unknown set).
int FrameSetSize(const QString &ASet, int APerKind = kDamagedSetPerKind);
TDamagedFrame MakeSetFrame(const QString &ASet, int AIndex, int APerKind = kDamagedSetPerKind,
                           unsigned ASeed = kDamagedSetSeed);
// An EAN-13 whose first digit is 1-9 and whose left half with the centre guard is the valid UPC-E
// "1" + digits 2-7 + the first digit (its first right-hand digit starts with a one-module bar, so that
// the UPC-E's end guard is there too).
QString UpcETrapEan13(unsigned ASeed);

#pragma once

#include "scanner/Luminance.h"
#include "scanner/SymbologySettings.h"

#include <ZXing/BarcodeFormat.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

// What one decode found.
struct TDecodeResult {
    bool Found = false;
    ZXing::BarcodeFormat Format = ZXing::BarcodeFormat::None;
    QString Text;
    // The symbology carries nothing that proves the text (Code 39 without its check character, Codabar):
    // the same text must come
    // from a second decoded frame before it counts (TSecondFrameRule).
    bool NeedsSecondFrame = false;
    // Which pass read it (0 zxing-cpp over the whole frame, 1 ZBar, 2 zxing-cpp over the aim area); for
    // the decode command and measurements.
    int Decoder = 0;
    // EAN/UPC read by zxing-cpp: the width of one module in pixels (0 otherwise).
    double ModulePixels = 0;
    // Where it was read, in the pixels of the image given to ReadBarcodeGuarded. zxing-cpp's linear
    // reads: the scan line from the first bar's edge to the last bar's edge (LineStart, LineEnd; on
    // several rows, the middle of the first and last). ZBar's reads: the box around the points where its
    // scan lines decoded the symbol, and whether those lines ran across (rows) or down (columns).
    bool HasLine = false;
    QPointF LineStart, LineEnd;
    QRectF Where;
    bool AlongRows = true;
};

// How far a decoder's read can be trusted.
enum class TReadCheck {
    Accepted,         // a check character or the symbology's own error correction holds
    NeedsSecondFrame, // plausible, but nothing in the symbol proves it
    Rejected          // a length or a check character the symbology does not allow
};

// The guards against wrong reads: the lengths each symbology allows and its check characters.
TReadCheck CheckRead(ZXing::BarcodeFormat AFormat, const QString &AText);
// The same with a plant's ITF lengths (ASettings.ItfLengths: 14 needs its GS1 check digit, other lengths
// need a second frame).
TReadCheck CheckRead(ZXing::BarcodeFormat AFormat, const QString &AText, const TSymbologySettings &ASettings);
// The UPC-A number a UPC-E text (number system 0 or 1, six digits, check digit) stands for, its check
// digit as given; empty for a text of another form.
QString UpcEExpanded(const QString &AText);

// The quiet zone a UPC-E or EAN-8 read needs on both sides, in modules, within the picture: a partly
// visible EAN-13 or UPC-A reads as a valid UPC-E (its left half) when nothing looks beyond it.
constexpr double kQuietZoneModules = 6;
// Whether the luminance along a zxing-cpp read's scan line is light for AModules modules beyond both
// ends of the symbol (from one module past its last bar), both stretches lying within the image.
// Lighter than halfway between the symbol's own bars and spaces counts as light.
// One side may be cut by the picture's edge, light all the way to the edge (at least two modules from
// the symbol's last bar), while the other side holds in full:
// - the leading side (before the start guard, in the symbol's own direction) of a UPC-E or EAN-8: the
//   UPC-E that is the left half of a partly visible EAN-13 or UPC-A always has the rest of that symbol,
//   or the edge, on its trailing side; no EAN/UPC symbol ends in a valid EAN-8 or UPC-E (what lies
//   before such a window within an EAN-13 is a digit whose light never runs over 4 modules, and the
//   windows ending at an EAN-13's end guard do not decode);
// - the trailing side of an EAN-8: no EAN/UPC symbol starts with a valid EAN-8 (an EAN-13's, UPC-A's or
//   UPC-E's fifth digit stands where an EAN-8 has its centre guard, and none of those digits begins
//   as the guard does).
bool QuietZonesHold(const TLuminanceImage &AImage, const TDecodeResult &ARead,
                    double AModules = kQuietZoneModules);

// zxing-cpp's reader with its default hints, all symbologies, unguarded.
TDecodeResult ReadBarcodeDefault(const TLuminanceImage &AImage);
// The aim area drawn over the camera view (relative to the frame, 0..1 on both axes).
inline QRectF DefaultScanArea()
{
    return {0.1, 0.3, 0.8, 0.4};
}
// ZBar over the same luminance (no copy), unguarded: every symbol it found within AArea (relative to the
// image), its texts in the form zxing-cpp gives them (UPC-A as 12 digits, Codabar without start and stop
// characters). ZBar looks at every ADensity-th row and every AColumnDensity-th column (-1: ADensity;
// 0: no columns).
std::vector<TDecodeResult> ReadBarcodeZBar(const TLuminanceImage &AImage,
                                           const QRectF &AArea = QRectF(0, 0, 1, 1), int ADensity = 1,
                                           int AColumnDensity = -1);
// Every second row and column of the halved aim area: with the passes before it, what keeps a frame
// without a code within twice zxing-cpp's cost.
inline int ZBarDensity(int /*AHeight*/)
{
    return 2;
}
// The terminal's decoding: zxing-cpp first, default hints, whole frame; when it finds nothing that passes
// the guards and ASecondDecoder is set, further passes over the aim area AArea: zxing-cpp with a fixed
// threshold, zxing-cpp with its global histogram over the area halved (2 x 2 mean), in an area exposed
// dark or bright every third row of the area at its own middle grey level, ZBar over the halved
// area at ZBarDensity. Only guarded reads come back; a read whose symbology proves nothing comes back
// with NeedsSecondFrame set. With ASecondDecoder, an EAN/UPC read of
// zxing-cpp is also held against ZBar's reads of the same luminance: a different EAN/UPC text from ZBar
// drops both (AGuards.ZXingCrossChecked), unless ZBar read zxing-cpp's text too and the different one lies
// apart from where that was read (a second symbol), and below kFineModulePixels a module (in the pixels
// the pass read) ZBar has to read the same text (AGuards.FineModules; ZBar then reads the whole frame,
// every row and column: this costs only where a code was found).
// ZBar never reads a whole frame without a code: on a camera picture it costs several times what
// zxing-cpp does, nearly all of it in following the sensor noise along its lines.
// ZBar's EAN/UPC reads are held to zxing-cpp: two different EAN/UPC texts in one frame drop them all
// (AGuards.ZBarDiffering), and a text is taken only when zxing-cpp, EAN/UPC only, reads the same text
// where ZBar read it (AGuards.ZBarConfirmed): the band along ZBar's scan direction with each binarizer,
// halved, stretched, its bars thinned, set light or dark against the local mean along the scan direction,
// and the aim area turned in steps of 15 degrees. UPC-E and EAN-8
// reads of zxing-cpp need their quiet zones (AGuards.QuietZones, QuietZonesHold). The guards can be
// left out for measurements only.
struct TEanUpcGuards {
    bool QuietZones = true;
    bool ZBarConfirmed = true;
    bool ZBarDiffering = true;
    // zxing-cpp's EAN/UPC read held against ZBar's reads of the whole frame: a different EAN/UPC text
    // drops it (ZXingCrossChecked), and below kFineModulePixels ZBar has to read the same (FineModules).
    bool ZXingCrossChecked = true;
    bool FineModules = true;
};
TDecodeResult ReadBarcodeGuarded(const TLuminanceImage &AImage, bool ASecondDecoder,
                                 const QRectF &AArea = DefaultScanArea(), const TEanUpcGuards &AGuards = {});
// The same with a plant's symbology settings: symbologies turned off are neither looked for by zxing-cpp
// nor taken from ZBar, ITF lengths as ASettings allows.
TDecodeResult ReadBarcodeGuarded(const TLuminanceImage &AImage, bool ASecondDecoder, const QRectF &AArea,
                                 const TEanUpcGuards &AGuards, const TSymbologySettings &ASettings);
constexpr double kFineModulePixels = 1.3;
// The last pass: ZBar along every this-th row of the aim area at full resolution.
constexpr int ZBarRowDensity = 8;
constexpr int kFullHdRows = 900;

// The two-frame rule for reads that need a second frame: such a read completes only when the read
// before it (in a frame where something was read) had the same symbology and text. Other reads pass
// unchanged and forget a waiting read.
class TSecondFrameRule
{
public:
    // The read to deliver (Found false when it has to wait for its second frame).
    TDecodeResult Apply(const TDecodeResult &ARead);
    // The same when the symbology needs AReadsNeeded matching reads (a plant's Reads setting): the read
    // completes when the reads before it (in frames where something was read) had the same symbology and
    // text, AReadsNeeded in all, or 2 for a read that needs a second frame and less was set.
    TDecodeResult Apply(const TDecodeResult &ARead, int AReadsNeeded);
    void Reset()
    {
        FWaiting = TDecodeResult();
        FCount = 0;
    }

private:
    TDecodeResult FWaiting;
    int FCount = 0;
};

// ZBar first: its C++ classes would clash with macros of zxing-cpp's Error.h.
#include <zbar.h>

#include "scanner/GuardedDecode.h"

#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

// ZBar's C interface lives in this namespace when compiled as C++.
using namespace zbar;

namespace
{

using F = ZXing::BarcodeFormat;

bool AllDigits(const QString &AText)
{
    for (const QChar c : AText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !AText.isEmpty();
}

// The GS1 check digit (EAN, UPC, ITF-14, GTIN): the last digit completes the weighted sum (3, 1, 3, ...
// from the right) to a multiple of ten.
bool Gs1CheckHolds(const QString &ADigits)
{
    if (ADigits.size() < 2 || !AllDigits(ADigits))
        return false;
    int sum = 0, weight = 3;
    for (qsizetype i = ADigits.size() - 2; i >= 0; --i, weight = 4 - weight)
        sum += weight * (ADigits.at(i).unicode() - '0');
    return (10 - sum % 10) % 10 == ADigits.back().unicode() - '0';
}

} // namespace

QString UpcEExpanded(const QString &AText)
{
    if (AText.size() != 8 || !AllDigits(AText) ||
        (AText[0] != QLatin1Char('0') && AText[0] != QLatin1Char('1')))
        return {};
    const QString d = AText.mid(1, 6);
    QString manufacturer, product;
    switch (d[5].unicode() - '0') {
    case 0:
    case 1:
    case 2:
        manufacturer = d.left(2) + d[5] + QStringLiteral("00");
        product = QStringLiteral("00") + d.mid(2, 3);
        break;
    case 3:
        manufacturer = d.left(3) + QStringLiteral("00");
        product = QStringLiteral("000") + d.mid(3, 2);
        break;
    case 4:
        manufacturer = d.left(4) + QStringLiteral("0");
        product = QStringLiteral("0000") + d[4];
        break;
    default:
        manufacturer = d.left(5);
        product = QStringLiteral("0000") + d[5];
        break;
    }
    return AText.left(1) + manufacturer + product + AText.back();
}

namespace
{

// UPC-E (number system 0 or 1, six digits, check digit) carries the check digit of the UPC-A number it
// stands for.
bool UpcECheckHolds(const QString &AText)
{
    const QString upcA = UpcEExpanded(AText);
    return !upcA.isEmpty() && Gs1CheckHolds(upcA);
}

// The one ITF length the terminal takes.
constexpr qsizetype kItfLength = 14;

const QString kCode39Chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");

// Code 39's optional check character: the sum of the other characters' values modulo 43.
bool Code39CheckHolds(const QString &AText)
{
    if (AText.size() < 2)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i + 1 < AText.size(); ++i)
        sum += int(kCode39Chars.indexOf(AText.at(i)));
    return kCode39Chars.indexOf(AText.back()) == sum % 43;
}

bool OnlyChars(const QString &AText, const QString &AAllowed)
{
    for (const QChar c : AText) {
        if (!AAllowed.contains(c))
            return false;
    }
    return true;
}

// Symbols the decoders check themselves (error correction, mandatory check characters): any text
// without control characters other than the separators a symbol may carry.
bool PlainText(const QString &AText)
{
    for (const QChar c : AText) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n') && c.unicode() != 0x1d && c.unicode() != 0x1e && c.unicode() != 0x04)
            return false;
    }
    return !AText.isEmpty();
}

F ZBarFormat(zbar_symbol_type_t AType)
{
    switch (AType) {
    case ZBAR_EAN8:
        return F::EAN8;
    case ZBAR_UPCE:
        return F::UPCE;
    case ZBAR_UPCA:
        return F::UPCA;
    case ZBAR_EAN13:
        return F::EAN13;
    case ZBAR_I25:
        return F::ITF;
    case ZBAR_DATABAR:
        return F::DataBar;
    case ZBAR_DATABAR_EXP:
        return F::DataBarExpanded;
    case ZBAR_CODABAR:
        return F::Codabar;
    case ZBAR_CODE39:
        return F::Code39;
    case ZBAR_CODE93:
        return F::Code93;
    case ZBAR_CODE128:
        return F::Code128;
    case ZBAR_PDF417:
        return F::PDF417;
    case ZBAR_QRCODE:
        return F::QRCode;
    case ZBAR_ISBN13: // turned off (an ISBN-13 is read as the EAN-13 it is); kept should it come
        return F::EAN13;
    default:
        return F::None; // ISBN-10 (off), add-ons (off), SQ codes and composites: nothing the terminal reads
    }
}

bool IsEanUpc(F AFormat)
{
    return AFormat == F::EAN13 || AFormat == F::EAN8 || AFormat == F::UPCA || AFormat == F::UPCE;
}

// Modules from the first bar of the start guard to the last bar of the end guard.
int EanUpcModules(F AFormat)
{
    switch (AFormat) {
    case F::EAN8:
        return 67;
    case F::UPCE:
        return 51;
    default:
        return 95;
    }
}

// zxing-cpp 1.4 aborts the process (a failed assertion comparing two results) when its DataBar reader
// finds a symbol on one line and then again on several: a real photograph of a DataBar label does it.
// Results are compared only after a first one was kept without ending the search, so:
// - a first search stops at the first symbol on any line (no result is ever compared);
// - a DataBar found so is taken (its own checksum and the check digit hold for one line);
// - anything else is looked for again the usual way, with DataBar left out (the other readers always
//   start a result at one line, which compares safely), then DataBar alone as in the first search.
// A frame without a symbol costs one search, as before.
ZXing::Result ReadBarcodeSafely(const ZXing::ImageView &AView, const ZXing::DecodeHints &AHints)
{
    const ZXing::BarcodeFormats dataBar(F::DataBar | F::DataBarExpanded);
    const ZXing::BarcodeFormats wanted =
        AHints.formats().empty() ? ZXing::BarcodeFormats(F::Any) : AHints.formats();
    if (!wanted.testFlags(dataBar))
        return ZXing::ReadBarcode(AView, AHints);
    ZXing::DecodeHints oneLine = AHints;
    oneLine.setMinLineCount(1);
    ZXing::Result first = ZXing::ReadBarcode(AView, oneLine);
    if (!first.isValid() || dataBar.testFlag(first.format()))
        return first;
    ZXing::BarcodeFormats others = wanted;
    others.setFlag(F::DataBar, false).setFlag(F::DataBarExpanded, false);
    ZXing::DecodeHints withoutDataBar = AHints;
    withoutDataBar.setFormats(others);
    ZXing::Result result = ZXing::ReadBarcode(AView, withoutDataBar);
    if (result.isValid())
        return result;
    ZXing::BarcodeFormats onlyDataBar;
    for (const F f : dataBar)
        onlyDataBar.setFlag(f, wanted.testFlag(f));
    oneLine.setFormats(onlyDataBar);
    return ZXing::ReadBarcode(AView, oneLine);
}

// zxing-cpp over a view with the given hints, unguarded. The module width of an EAN/UPC read is in the
// view's pixels: what the reader itself had to tell apart. Positions are mapped to the full image: the
// view's pixel (x, y) is the image's AOrigin + AFactor * (x, y).
TDecodeResult ReadZXing(const ZXing::ImageView &AView, const ZXing::DecodeHints &AHints,
                        QPointF AOrigin = {}, double AFactor = 1, double AFactorY = 0)
{
    if (AFactorY <= 0)
        AFactorY = AFactor;
    TDecodeResult r;
    const ZXing::Result result = ReadBarcodeSafely(AView, AHints);
    if (result.isValid()) {
        r.Found = true;
        r.Format = result.format();
        r.Text = QString::fromStdString(result.text());
        if (IsEanUpc(r.Format)) {
            // A linear symbol's position runs along its scan line (the first and last rows read).
            const ZXing::Position &p = result.position();
            const auto image = [&](ZXing::PointI A, ZXing::PointI B) {
                return AOrigin + QPointF((A.x + B.x) * AFactor / 2, (A.y + B.y) * AFactorY / 2);
            };
            r.HasLine = true;
            r.LineStart = image(p.topLeft(), p.bottomLeft());
            r.LineEnd = image(p.topRight(), p.bottomRight());
            const QPointF d = r.LineEnd - r.LineStart;
            r.ModulePixels = std::hypot(d.x() / AFactor, d.y() / AFactorY) / EanUpcModules(r.Format);
        }
    }
    return r;
}

// The aim area in the image's pixels.
QRect AreaPixels(const TLuminanceImage &AImage, const QRectF &AArea)
{
    return QRectF(AArea.x() * AImage.Width, AArea.y() * AImage.Height, AArea.width() * AImage.Width,
                  AArea.height() * AImage.Height)
        .toAlignedRect()
        .intersected(QRect(0, 0, AImage.Width, AImage.Height));
}

// ACrop of AImage at half the size, each pixel the mean of a 2 x 2 block: blur and sensor noise
// average out, a module of two pixels or more survives, and it costs a quarter of the pixels.
void HalveInto(const TLuminanceImage &AImage, const QRect &ACrop, TLuminanceImage &ADest)
{
    ADest.Width = ACrop.width() / 2;
    ADest.Height = ACrop.height() / 2;
    ADest.Pixels.resize(std::size_t(std::max(0, ADest.Width)) * std::size_t(std::max(0, ADest.Height)));
    for (int y = 0; y < ADest.Height; ++y) {
        const std::uint8_t *a =
            AImage.Pixels.data() + std::size_t(ACrop.y() + 2 * y) * AImage.Width + ACrop.x();
        const std::uint8_t *b = a + AImage.Width;
        std::uint8_t *d = ADest.Pixels.data() + std::size_t(y) * ADest.Width;
        for (int x = 0; x < ADest.Width; ++x)
            d[x] = std::uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
}

TDecodeResult Guarded(TDecodeResult ARead, const TSymbologySettings &ASettings = {})
{
    if (!ARead.Found || !ASettings.IsOn(ARead.Format))
        return TDecodeResult();
    const TReadCheck check = CheckRead(ARead.Format, ARead.Text, ASettings);
    if (check == TReadCheck::Rejected)
        return TDecodeResult();
    ARead.NeedsSecondFrame = check == TReadCheck::NeedsSecondFrame;
    return ARead;
}

// ACrop of AImage with each pixel the lightest within ARadius along the rows (or the columns).
void LightestAlong(const TLuminanceImage &AImage, const QRect &ACrop, int ARadius, bool AAlongRows,
                   TLuminanceImage &ADest)
{
    ADest.Width = ACrop.width();
    ADest.Height = ACrop.height();
    ADest.Pixels.assign(std::size_t(ADest.Width) * std::size_t(ADest.Height), 0);
    const auto at = [&](int AX, int AY) {
        AX = std::clamp(AX, 0, AImage.Width - 1);
        AY = std::clamp(AY, 0, AImage.Height - 1);
        return AImage.Pixels[std::size_t(AY) * std::size_t(AImage.Width) + std::size_t(AX)];
    };
    for (int y = 0; y < ADest.Height; ++y) {
        for (int x = 0; x < ADest.Width; ++x) {
            std::uint8_t v = 0;
            for (int k = -ARadius; k <= ARadius; ++k)
                v = std::max(v, AAlongRows ? at(ACrop.x() + x + k, ACrop.y() + y) : at(ACrop.x() + x, ACrop.y() + y + k));
            ADest.Pixels[std::size_t(y) * std::size_t(ADest.Width) + std::size_t(x)] = v;
        }
    }
}

// ACrop of AImage set light (255) or dark (0) against the mean of the pixels within ARadius along the
// rows (or the columns); where those pixels span less than 12 grey levels (no edge near), light.
void AgainstLocalMean(const TLuminanceImage &AImage, const QRect &ACrop, int ARadius, bool AAlongRows,
                      TLuminanceImage &ADest)
{
    ADest.Width = ACrop.width();
    ADest.Height = ACrop.height();
    ADest.Pixels.assign(std::size_t(ADest.Width) * std::size_t(ADest.Height), 255);
    // One line of the crop along the scan direction at a time.
    const int lines = AAlongRows ? ADest.Height : ADest.Width, length = AAlongRows ? ADest.Width : ADest.Height;
    std::vector<int> line(std::size_t(std::max(0, length)));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            const int x = ACrop.x() + (AAlongRows ? i : l), y = ACrop.y() + (AAlongRows ? l : i);
            line[std::size_t(i)] = AImage.Pixels[std::size_t(y) * std::size_t(AImage.Width) + std::size_t(x)];
        }
        for (int i = 0; i < length; ++i) {
            const int from = std::max(0, i - ARadius), to = std::min(length - 1, i + ARadius);
            int sum = 0, low = 255, high = 0;
            for (int k = from; k <= to; ++k) {
                const int v = line[std::size_t(k)];
                sum += v;
                low = std::min(low, v);
                high = std::max(high, v);
            }
            if (high - low >= 12 && line[std::size_t(i)] * (to - from + 1) <= sum) {
                const int x = AAlongRows ? i : l, y = AAlongRows ? l : i;
                ADest.Pixels[std::size_t(y) * std::size_t(ADest.Width) + std::size_t(x)] = 0;
            }
        }
    }
}

// When zxing-cpp's fixed threshold of 127 misses the middle half of the span between the aim area's
// darkest and lightest twentieth (a frame exposed dark or bright): the area set to black and white at
// the middle of that span, in AScratch. Returns whether it did.
bool ThresholdPicture(const TLuminanceImage &AImage, const QRect &AArea, TLuminanceImage &AScratch, int ARowStep = 1)
{
    std::array<int, 256> histogram{};
    for (int y = AArea.top(); y <= AArea.bottom(); y += 2) {
        const std::uint8_t *row = AImage.Pixels.data() + std::size_t(y) * std::size_t(AImage.Width);
        for (int x = AArea.left(); x <= AArea.right(); x += 2)
            ++histogram[row[x]];
    }
    int total = 0;
    for (const int n : histogram)
        total += n;
    int low = 0, high = 255;
    for (int seen = 0; low < 255 && (seen += histogram[std::size_t(low)]) < total / 20;)
        ++low;
    for (int seen = 0; high > 0 && (seen += histogram[std::size_t(high)]) < total / 20;)
        --high;
    const int quarter = (high - low) / 4;
    if (high - low < 8 || (127 >= low + quarter && 127 <= high - quarter))
        return false;
    const int middle = (low + high + 1) / 2;
    AScratch.Width = AArea.width();
    AScratch.Height = AArea.height() / ARowStep;
    AScratch.Pixels.resize(std::size_t(AScratch.Width) * std::size_t(AScratch.Height));
    for (int y = 0; y < AScratch.Height; ++y) {
        const std::uint8_t *row = AImage.Pixels.data() +
                                  std::size_t(AArea.y() + y * ARowStep) * std::size_t(AImage.Width) +
                                  std::size_t(AArea.x());
        std::uint8_t *d = AScratch.Pixels.data() + std::size_t(y) * std::size_t(AScratch.Width);
        for (int x = 0; x < AScratch.Width; ++x)
            d[x] = row[x] >= middle ? 255 : 0;
    }
    return true;
}

bool NeedsQuietZones(F AFormat)
{
    return AFormat == F::UPCE || AFormat == F::EAN8;
}

// A zxing-cpp read behind the guards, a UPC-E or EAN-8 also behind its quiet zones.
TDecodeResult GuardedZXing(const TLuminanceImage &AImage, TDecodeResult ARead, bool AQuietZones = true,
                           const TSymbologySettings &ASettings = {})
{
    ARead = Guarded(std::move(ARead), ASettings);
    if (AQuietZones && ARead.Found && NeedsQuietZones(ARead.Format) && !QuietZonesHold(AImage, ARead))
        return TDecodeResult();
    return ARead;
}

// What zxing-cpp reads where ZBar read an EAN/UPC.
enum class TConfirmation { Same, Other, Nothing };

// zxing-cpp, EAN/UPC only, over the band of the image around ZBar's read (along its scan direction, all
// of the image's width or height), with each of its binarizers, then the band halved: the first guarded
// read decides. Costs only where ZBar found a symbol.
TConfirmation ConfirmByZXing(const TLuminanceImage &AImage, const TDecodeResult &AZBarRead, const QRect &AArea)
{
    const QRectF &w = AZBarRead.Where;
    QRect band;
    if (AZBarRead.AlongRows) {
        const double margin = std::max(16.0, 0.05 * AImage.Height);
        band = QRectF(0, w.top() - margin, AImage.Width, w.height() + 2 * margin).toAlignedRect();
    } else {
        const double margin = std::max(16.0, 0.05 * AImage.Width);
        band = QRectF(w.left() - margin, 0, w.width() + 2 * margin, AImage.Height).toAlignedRect();
    }
    band = band.intersected(QRect(0, 0, AImage.Width, AImage.Height));
    if (band.isEmpty())
        return TConfirmation::Nothing;
    ZXing::DecodeHints hints;
    hints.setFormats(F::EAN13 | F::EAN8 | F::UPCA | F::UPCE);
    hints.setTryHarder(true);
    hints.setTryRotate(!AZBarRead.AlongRows);
    const auto decide = [&](const TDecodeResult &ARead) {
        return ARead.Format == AZBarRead.Format && ARead.Text == AZBarRead.Text ? TConfirmation::Same
                                                                               : TConfirmation::Other;
    };
    const ZXing::ImageView view = AImage.View().cropped(band.x(), band.y(), band.width(), band.height());
    for (const ZXing::Binarizer b :
         {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram, ZXing::Binarizer::FixedThreshold}) {
        hints.setBinarizer(b);
        const TDecodeResult r = GuardedZXing(AImage, ReadZXing(view, hints, band.topLeft()));
        if (r.Found)
            return decide(r);
    }
    TLuminanceImage half;
    HalveInto(AImage, band, half);
    if (half.IsEmpty())
        return TConfirmation::Nothing;
    for (const ZXing::Binarizer b : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
        hints.setBinarizer(b);
        const TDecodeResult r = GuardedZXing(AImage, ReadZXing(half.View(), hints, band.topLeft(), 2));
        if (r.Found)
            return decide(r);
    }
    // A few grey levels between bars and spaces (ZBar follows edges of any height): the halved band
    // stretched from its darkest to its lightest twentieth, at the fixed threshold.
    {
        std::vector<std::uint8_t> sorted = half.Pixels;
        const auto nth = [&sorted](std::size_t AIndex) {
            std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(AIndex), sorted.end());
            return int(sorted[AIndex]);
        };
        const int low = nth(sorted.size() / 20), high = nth(sorted.size() * 19 / 20);
        if (high > low) {
            for (std::uint8_t &v : half.Pixels)
                v = std::uint8_t(std::clamp((int(v) - low) * 255 / (high - low), 0, 255));
            hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
            const TDecodeResult r = GuardedZXing(AImage, ReadZXing(half.View(), hints, band.topLeft(), 2));
            if (r.Found)
                return decide(r);
        }
    }
    // Ink spread (dark bars grown into the spaces, which ZBar's edge-to-edge decoding bears): the band
    // with its bars thinned by one and by two pixels along the scan direction.
    for (const int radius : {1, 2}) {
        TLuminanceImage thinned;
        LightestAlong(AImage, band, radius, AZBarRead.AlongRows, thinned);
        hints.setBinarizer(ZXing::Binarizer::LocalAverage);
        const TDecodeResult r = GuardedZXing(thinned, ReadZXing(thinned.View(), hints));
        if (r.Found)
            return decide(r);
    }
    // Blurred bars whose grey levels drift along the scan line (the narrow ones never reach the wide
    // ones' darkness): the band set light or dark against the mean around each pixel along the scan
    // direction, at a few widths of that neighbourhood, read at the fixed threshold.
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    for (const int radius : {2, 3, 5, 8}) {
        TLuminanceImage sharp;
        AgainstLocalMean(AImage, band, radius, AZBarRead.AlongRows, sharp);
        const TDecodeResult r = GuardedZXing(AImage, ReadZXing(sharp.View(), hints, band.topLeft()));
        if (r.Found)
            return decide(r);
    }
    // ZBar joins the halves of a slanted EAN/UPC read on different lines; zxing-cpp reads a symbol
    // along one line. The aim area (and ZBar's place) turned in steps of 15 degrees, each also at a
    // right angle (zxing-cpp's own rotation), in its own pixels: a quiet zone is judged in the turned
    // image, whose corners outside the area are black.
    const QRect area = AArea.united(AZBarRead.Where.toAlignedRect()).intersected(QRect(0, 0, AImage.Width, AImage.Height));
    if (area.isEmpty())
        return TConfirmation::Nothing;
    const QImage crop(AImage.Pixels.data() + std::size_t(area.y()) * std::size_t(AImage.Width) + std::size_t(area.x()),
                      area.width(), area.height(), AImage.Width, QImage::Format_Grayscale8);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    hints.setTryRotate(true);
    TLuminanceImage turned;
    for (const int angle : {15, 30, 45, 60, 75}) {
        if (!CopyLuminance(crop.transformed(QTransform().rotate(angle), Qt::SmoothTransformation), turned))
            continue;
        const TDecodeResult r = GuardedZXing(turned, ReadZXing(turned.View(), hints));
        if (r.Found)
            return decide(r);
    }
    return TConfirmation::Nothing;
}

struct TZBarScannerDeleter {
    void operator()(zbar_image_scanner_t *AScanner) const { zbar_image_scanner_destroy(AScanner); }
};
struct TZBarImageDeleter {
    void operator()(zbar_image_t *AImage) const { zbar_image_destroy(AImage); }
};

} // namespace

bool QuietZonesHold(const TLuminanceImage &AImage, const TDecodeResult &ARead, double AModules)
{
    if (!ARead.HasLine || AImage.IsEmpty())
        return false;
    const QPointF d = ARead.LineEnd - ARead.LineStart;
    const double length = std::hypot(d.x(), d.y());
    if (length < 8)
        return false;
    const QPointF u = d / length, across(-u.y(), u.x());
    const double module = length / EanUpcModules(ARead.Format);
    // The mean of three pixels across the line (nearest pixels); -1 outside the image.
    const auto sample = [&](QPointF AP) {
        int sum = 0;
        for (int k = -1; k <= 1; ++k) {
            const QPointF p = AP + across * k;
            const int x = int(std::lround(p.x())), y = int(std::lround(p.y()));
            if (x < 0 || y < 0 || x >= AImage.Width || y >= AImage.Height)
                return -1;
            sum += AImage.Pixels[std::size_t(y) * std::size_t(AImage.Width) + std::size_t(x)];
        }
        return sum / 3;
    };
    std::vector<int> symbol;
    for (double t = 0; t <= length; t += 0.5) {
        const int v = sample(ARead.LineStart + u * t);
        if (v >= 0)
            symbol.push_back(v);
    }
    if (symbol.size() < 16)
        return false;
    std::sort(symbol.begin(), symbol.end());
    const int dark = symbol[symbol.size() / 10], light = symbol[symbol.size() * 9 / 10];
    const int threshold = (dark + light) / 2;
    // Each side: held in full, cut by the picture's edge after light only, or not light.
    enum class TSide { Holds, CutLight, Fails };
    const auto side = [&](double ASign) {
        const QPointF end = ASign < 0 ? ARead.LineStart : ARead.LineEnd;
        int darkSamples = 0;
        for (double t = module; t <= AModules * module; t += 0.5) {
            const int v = sample(end + u * (ASign * t));
            if (v < 0) // the picture ends: light up to here, two modules from the last bar at least?
                return t >= 2 * module ? TSide::CutLight : TSide::Fails;
            if (v < threshold && ++darkSamples >= 2)
                return TSide::Fails;
        }
        return TSide::Holds;
    };
    // LineStart lies at the symbol's start guard, whichever way up it was read.
    const TSide leading = side(-1), trailing = side(1);
    if (leading == TSide::Holds && trailing == TSide::Holds)
        return true;
    if (leading == TSide::CutLight && trailing == TSide::Holds)
        return true;
    return ARead.Format == F::EAN8 && leading == TSide::Holds && trailing == TSide::CutLight;
}

TReadCheck CheckRead(ZXing::BarcodeFormat AFormat, const QString &AText)
{
    return CheckRead(AFormat, AText, TSymbologySettings());
}

TReadCheck CheckRead(ZXing::BarcodeFormat AFormat, const QString &AText, const TSymbologySettings &ASettings)
{
    if (AText.isEmpty())
        return TReadCheck::Rejected;
    const auto verdict = [](bool AHolds) { return AHolds ? TReadCheck::Accepted : TReadCheck::Rejected; };
    switch (AFormat) {
    case F::EAN13:
        return verdict(AText.size() == 13 && Gs1CheckHolds(AText));
    case F::EAN8:
        return verdict(AText.size() == 8 && Gs1CheckHolds(AText));
    case F::UPCA:
        return verdict(AText.size() == 12 && Gs1CheckHolds(AText));
    case F::UPCE:
        return verdict(UpcECheckHolds(AText));
    case F::DataBar:
        return verdict(AText.size() == 14 && Gs1CheckHolds(AText));
    case F::ITF:
        // Only ITF-14 (a GS1 shipping code: 14 digits, check digit). Both decoders read fragments of
        // slanted or noisy ITF-14 labels, and other symbols' noise, as shorter ITF ("196697",
        // "10866240"), the same fragment frame after frame, so a second frame does not expose them.
        // A plant may allow other lengths (ItfLengths): those carry no check digit and wait for a second
        // frame.
        if (!AllDigits(AText) || !ASettings.ItfLengths.contains(int(AText.size())))
            return TReadCheck::Rejected;
        if (AText.size() == kItfLength)
            return verdict(Gs1CheckHolds(AText));
        return TReadCheck::NeedsSecondFrame;
    case F::Code39:
        if (!OnlyChars(AText, kCode39Chars))
            return TReadCheck::Rejected;
        return Code39CheckHolds(AText) ? TReadCheck::Accepted : TReadCheck::NeedsSecondFrame;
    case F::Codabar:
        // No check character either.
        return OnlyChars(AText, QStringLiteral("0123456789-$:/.+")) ? TReadCheck::NeedsSecondFrame
                                                                    : TReadCheck::Rejected;
    default:
        return verdict(PlainText(AText));
    }
}

TDecodeResult ReadBarcodeDefault(const TLuminanceImage &AImage)
{
    if (AImage.IsEmpty())
        return {};
    return ReadZXing(AImage.View(), ZXing::DecodeHints());
}

std::vector<TDecodeResult> ReadBarcodeZBar(const TLuminanceImage &AImage, const QRectF &AArea, int ADensity,
                                           int AColumnDensity)
{
    std::vector<TDecodeResult> found;
    if (AImage.IsEmpty())
        return found;
    std::unique_ptr<zbar_image_scanner_t, TZBarScannerDeleter> scanner(zbar_image_scanner_create());
    std::unique_ptr<zbar_image_t, TZBarImageDeleter> image(zbar_image_create());
    if (!scanner || !image)
        return found;
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    // zxing-cpp reads DataBar; ZBar's DataBar decoder trips its own internal assertion (a warning on
    // the error output) on noisy frames. Composite and SQ codes are nothing the terminal reads.
    // ISBN-10 and ISBN-13 are turned off, so that a 978/979 code comes as the EAN-13 it is and meets
    // the EAN/UPC checks (the enabling of every symbology above turns them on).
    for (const zbar_symbol_type_t type :
         {ZBAR_DATABAR, ZBAR_DATABAR_EXP, ZBAR_COMPOSITE, ZBAR_SQCODE, ZBAR_ISBN10, ZBAR_ISBN13})
        zbar_image_scanner_set_config(scanner.get(), type, ZBAR_CFG_ENABLE, 0);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(AImage.Width), unsigned(AImage.Height));
    // The decode's own luminance, read in place: no cleanup handler, the image never owns it.
    zbar_image_set_data(image.get(), AImage.Pixels.data(), AImage.Pixels.size(), nullptr);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_X_DENSITY,
                                  AColumnDensity < 0 ? std::max(1, ADensity) : AColumnDensity);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_Y_DENSITY, std::max(1, ADensity));
    const QRect crop = AreaPixels(AImage, AArea);
    if (crop.isEmpty())
        return found;
    zbar_image_set_crop(image.get(), unsigned(crop.x()), unsigned(crop.y()), unsigned(crop.width()),
                        unsigned(crop.height()));
    if (zbar_scan_image(scanner.get(), image.get()) <= 0)
        return found;
    for (const zbar_symbol_t *s = zbar_image_first_symbol(image.get()); s; s = zbar_symbol_next(s)) {
        TDecodeResult r;
        r.Format = ZBarFormat(zbar_symbol_get_type(s));
        if (r.Format == F::None)
            continue;
        r.Text = QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
        // The forms zxing-cpp gives: a UPC-A symbol is read by ZBar as EAN-13 with a leading zero;
        // Codabar keeps its start and stop characters.
        if (r.Format == F::EAN13 && r.Text.size() == 13 && r.Text.startsWith(QLatin1Char('0'))) {
            r.Format = F::UPCA;
            r.Text.remove(0, 1);
        } else if (r.Format == F::Codabar && r.Text.size() >= 2) {
            const QString ends = QStringLiteral("ABCDabcdTN*Eten*e");
            if (ends.contains(r.Text.front()) && ends.contains(r.Text.back()))
                r.Text = r.Text.mid(1, r.Text.size() - 2);
        }
        r.Found = true;
        r.Decoder = 1;
        const unsigned points = zbar_symbol_get_loc_size(s);
        for (unsigned i = 0; i < points; ++i) {
            const QRectF p(zbar_symbol_get_loc_x(s, i), zbar_symbol_get_loc_y(s, i), 1, 1);
            r.Where = i == 0 ? p : r.Where.united(p);
        }
        const zbar_orientation_t o = zbar_symbol_get_orientation(s);
        r.AlongRows = o != ZBAR_ORIENT_RIGHT && o != ZBAR_ORIENT_LEFT;
        found.push_back(std::move(r));
    }
    return found;
}

TDecodeResult ReadBarcodeGuarded(const TLuminanceImage &AImage, bool ASecondDecoder, const QRectF &AArea,
                                 const TEanUpcGuards &AGuards)
{
    return ReadBarcodeGuarded(AImage, ASecondDecoder, AArea, AGuards, TSymbologySettings());
}

TDecodeResult ReadBarcodeGuarded(const TLuminanceImage &AImage, bool ASecondDecoder, const QRectF &AArea,
                                 const TEanUpcGuards &AGuards, const TSymbologySettings &ASettings)
{
    // The symbologies a plant turned off are not looked for (with every one on, zxing-cpp's own default).
    ZXing::DecodeHints defaultHints;
    if (ASettings.Enabled != TSymbologySettings::AllSymbologies())
        defaultHints.setFormats(ASettings.Formats());
    TDecodeResult first =
        AImage.IsEmpty() ? TDecodeResult()
                         : GuardedZXing(AImage, ReadZXing(AImage.View(), defaultHints), AGuards.QuietZones, ASettings);
    if (first.Found && !(ASecondDecoder && IsEanUpc(first.Format)))
        return first;
    if (!ASecondDecoder)
        return {};
    // zxing-cpp found nothing: cheaper passes over the aim area alone, each covering what the one before
    // misses. A fixed threshold keeps low-contrast and noisy bars that the default histogram loses; the
    // halved area with the global histogram reads blurred and noisy symbols; ZBar reads the halved area.
    TLuminanceImage half;
    QRect area;
    if (!first.Found) {
        area = AreaPixels(AImage, AArea);
        if (area.isEmpty())
            return {};
        ZXing::DecodeHints hints = defaultHints;
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        first = GuardedZXing(AImage,
                             ReadZXing(AImage.View().cropped(area.x(), area.y(), area.width(), area.height()),
                                       hints, area.topLeft()),
                             AGuards.QuietZones, ASettings);
        first.Decoder = 2;
        HalveInto(AImage, area, half);
        if (!first.Found && !half.IsEmpty()) {
            hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
            first = GuardedZXing(AImage, ReadZXing(half.View(), hints, area.topLeft(), 2), AGuards.QuietZones, ASettings);
            first.Decoder = 2;
        }
        // A frame exposed dark or bright: the area once more at its own middle grey level, every third
        // row at full width (so that a dark frame without a code stays within twice zxing-cpp's cost).
        TLuminanceImage scratch;
        if (!first.Found && ThresholdPicture(AImage, area, scratch, 3)) {
            hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
            first = GuardedZXing(AImage, ReadZXing(scratch.View(), hints, area.topLeft(), 1, 3), AGuards.QuietZones,
                                 ASettings);
            first.Decoder = 2;
        }
        if (first.Found && !IsEanUpc(first.Format))
            return first;
    }
    // A found EAN/UPC is checked against all of the frame; a frame where nothing was found yet gets ZBar
    // over the halved aim area at every ZBarDensity-th row and column.
    std::vector<TDecodeResult> second;
    const auto keepGuarded = [&second, &ASettings](std::vector<TDecodeResult> AReads, QPointF AOrigin,
                                                   double AFactor) {
        for (TDecodeResult &r : AReads) {
            TDecodeResult g = Guarded(std::move(r), ASettings);
            if (!g.Found)
                continue;
            g.Where = QRectF(AOrigin + g.Where.topLeft() * AFactor, g.Where.size() * AFactor);
            second.push_back(std::move(g));
        }
    };
    if (first.Found)
        keepGuarded(ReadBarcodeZBar(AImage), {}, 1);
    else
        keepGuarded(ReadBarcodeZBar(half, QRectF(0, 0, 1, 1), ZBarDensity(AImage.Height)), area.topLeft(), 2);
    // Modules under two pixels do not survive the halving: ZBar along every ZBarRowDensity-th row of the
    // aim area itself (rows only, the cheap direction for a label held level). Not in full-HD frames,
    // whose labels are drawn larger and whose rows would break the cost limit.
    if (!first.Found && second.empty() && AImage.Height <= kFullHdRows)
        keepGuarded(ReadBarcodeZBar(AImage, AArea, ZBarRowDensity, 0), {}, 1);
    if (first.Found) {
        // zxing-cpp reads part of a steeply slanted EAN-13 as UPC-E, and misreads EAN-13 of about one
        // pixel a module with a check digit that holds; ZBar reads neither so.
        bool agrees = false, differs = false;
        // ZBar's reads of zxing-cpp's text, and zxing-cpp's scan line, grown by a few modules: where the
        // symbol was read.
        const double module = std::hypot(first.LineEnd.x() - first.LineStart.x(),
                                         first.LineEnd.y() - first.LineStart.y()) /
                              EanUpcModules(first.Format);
        const double margin = std::max(4.0, 3 * module);
        const auto grown = [margin](const QRectF &ABox) {
            return ABox.normalized().adjusted(-margin, -margin, margin, margin);
        };
        std::vector<QRectF> symbol{grown(QRectF(first.LineStart, first.LineEnd))};
        for (const TDecodeResult &r : second) {
            if (IsEanUpc(r.Format) && r.Format == first.Format && r.Text == first.Text) {
                agrees = true;
                symbol.push_back(grown(r.Where));
            }
        }
        // A different text differs unless ZBar read zxing-cpp's text too (two decoders agreeing) and the
        // different one lies apart from where that text was read: a second symbol in the frame (a
        // book's price code under its ISBN). Not for a UPC-E or EAN-8 of zxing-cpp: both decoders can
        // read the left half of an EAN-13 as UPC-E along rows where its right half is covered, and the
        // EAN-13 along the other rows, a few rows away where the cover's edge runs slanted.
        for (const TDecodeResult &r : second) {
            if (!IsEanUpc(r.Format) || (r.Format == first.Format && r.Text == first.Text))
                continue;
            const QRectF where = grown(r.Where);
            const bool apart = agrees && !NeedsQuietZones(first.Format) &&
                               std::none_of(symbol.begin(), symbol.end(),
                                            [&](const QRectF &ABox) { return ABox.intersects(where); });
            differs = differs || !apart;
        }
        if ((AGuards.ZXingCrossChecked && differs) ||
            (AGuards.FineModules && !agrees && first.ModulePixels < kFineModulePixels))
            return {};
        return first;
    }
    // ZBar's EAN/UPC reads prove nothing by their check digit alone (ZBar misreads dark exposures as other
    // digits whose check digit holds, and its passes repeat one another's misreads): two different texts
    // in one frame drop them all, and a text is taken only when zxing-cpp reads the same at that place.
    const auto eanUpc = [](const TDecodeResult &R) { return IsEanUpc(R.Format); };
    const auto firstEanUpc = std::find_if(second.begin(), second.end(), eanUpc);
    if (firstEanUpc != second.end()) {
        const bool differing = std::any_of(second.begin(), second.end(), [&](const TDecodeResult &R) {
            return IsEanUpc(R.Format) && (R.Format != firstEanUpc->Format || R.Text != firstEanUpc->Text);
        });
        if ((AGuards.ZBarDiffering && differing) ||
            (AGuards.ZBarConfirmed &&
             ConfirmByZXing(AImage, *firstEanUpc, AreaPixels(AImage, AArea)) != TConfirmation::Same))
            second.erase(std::remove_if(second.begin(), second.end(), eanUpc), second.end());
    }
    // Of several symbols, one that proves itself comes before one that needs a second frame.
    for (const TDecodeResult &r : second) {
        if (!r.NeedsSecondFrame)
            return r;
    }
    return second.empty() ? TDecodeResult() : second.front();
}

TDecodeResult TSecondFrameRule::Apply(const TDecodeResult &ARead)
{
    return Apply(ARead, 1);
}

TDecodeResult TSecondFrameRule::Apply(const TDecodeResult &ARead, int AReadsNeeded)
{
    if (!ARead.Found)
        return ARead;
    const int needed = std::max(AReadsNeeded, ARead.NeedsSecondFrame ? 2 : 1);
    if (needed <= 1) {
        Reset();
        return ARead;
    }
    if (FWaiting.Found && FWaiting.Format == ARead.Format && FWaiting.Text == ARead.Text)
        ++FCount;
    else
        FCount = 1;
    if (FCount >= needed) {
        Reset();
        return ARead;
    }
    FWaiting = ARead;
    return {};
}

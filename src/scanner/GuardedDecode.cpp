// ZBar first: its C++ classes would clash with macros of zxing-cpp's Error.h.
#include <zbar.h>

#include "scanner/GuardedDecode.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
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

// UPC-E (number system 0 or 1, six digits, check digit) carries the check digit of the UPC-A number it
// stands for.
bool UpcECheckHolds(const QString &AText)
{
    if (AText.size() != 8 || !AllDigits(AText) ||
        (AText[0] != QLatin1Char('0') && AText[0] != QLatin1Char('1')))
        return false;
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
    return Gs1CheckHolds(AText.left(1) + manufacturer + product + AText.back());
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
    default:
        return F::None; // ISBN (off), add-ons (off), SQ codes and composites: nothing the terminal reads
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

// zxing-cpp over a view with the given hints, unguarded. The module width of an EAN/UPC read is in the
// view's pixels: what the reader itself had to tell apart.
TDecodeResult ReadZXing(const ZXing::ImageView &AView, const ZXing::DecodeHints &AHints)
{
    TDecodeResult r;
    const ZXing::Result result = ZXing::ReadBarcode(AView, AHints);
    if (result.isValid()) {
        r.Found = true;
        r.Format = result.format();
        r.Text = QString::fromStdString(result.text());
        if (IsEanUpc(r.Format)) {
            // A linear symbol's position runs along its scan line.
            const ZXing::Position &p = result.position();
            const double length = std::hypot(p.topRight().x - p.topLeft().x, p.topRight().y - p.topLeft().y);
            r.ModulePixels = length / EanUpcModules(r.Format);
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

TDecodeResult Guarded(TDecodeResult ARead)
{
    const TReadCheck check = CheckRead(ARead.Format, ARead.Text);
    if (check == TReadCheck::Rejected)
        return TDecodeResult();
    ARead.NeedsSecondFrame = check == TReadCheck::NeedsSecondFrame;
    return ARead;
}

struct TZBarScannerDeleter {
    void operator()(zbar_image_scanner_t *AScanner) const { zbar_image_scanner_destroy(AScanner); }
};
struct TZBarImageDeleter {
    void operator()(zbar_image_t *AImage) const { zbar_image_destroy(AImage); }
};

} // namespace

TReadCheck CheckRead(ZXing::BarcodeFormat AFormat, const QString &AText)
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
        return verdict(AText.size() == kItfLength && Gs1CheckHolds(AText));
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
    for (const zbar_symbol_type_t type : {ZBAR_DATABAR, ZBAR_DATABAR_EXP, ZBAR_COMPOSITE, ZBAR_SQCODE})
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
        found.push_back(std::move(r));
    }
    return found;
}

TDecodeResult ReadBarcodeGuarded(const TLuminanceImage &AImage, bool ASecondDecoder, const QRectF &AArea)
{
    TDecodeResult first = Guarded(ReadBarcodeDefault(AImage));
    if (first.Found && !(ASecondDecoder && IsEanUpc(first.Format)))
        return first;
    if (!ASecondDecoder)
        return {};
    // zxing-cpp found nothing: cheaper passes over the aim area alone, each covering what the one before
    // misses. A fixed threshold keeps low-contrast and noisy bars that the default histogram loses; the
    // halved area with the global histogram reads blurred and noisy symbols; ZBar reads the halved area.
    TLuminanceImage half;
    if (!first.Found) {
        const QRect area = AreaPixels(AImage, AArea);
        if (area.isEmpty())
            return {};
        ZXing::DecodeHints hints;
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        first =
            Guarded(ReadZXing(AImage.View().cropped(area.x(), area.y(), area.width(), area.height()), hints));
        first.Decoder = 2;
        HalveInto(AImage, area, half);
        if (!first.Found && !half.IsEmpty()) {
            hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
            first = Guarded(ReadZXing(half.View(), hints));
            first.Decoder = 2;
        }
        if (first.Found && !IsEanUpc(first.Format))
            return first;
    }
    // A found EAN/UPC is checked against all of the frame; a frame where nothing was found yet gets ZBar
    // over the halved aim area at every ZBarDensity-th row and column.
    const std::vector<TDecodeResult> reads =
        first.Found ? ReadBarcodeZBar(AImage)
                    : ReadBarcodeZBar(half, QRectF(0, 0, 1, 1), ZBarDensity(AImage.Height));
    std::vector<TDecodeResult> second;
    const auto keepGuarded = [&second](const std::vector<TDecodeResult> &AReads) {
        for (const TDecodeResult &r : AReads) {
            TDecodeResult g = Guarded(r);
            if (g.Found)
                second.push_back(std::move(g));
        }
    };
    keepGuarded(reads);
    // Modules under two pixels do not survive the halving: ZBar along every ZBarRowDensity-th row of the
    // aim area itself (rows only, the cheap direction for a label held level). Not in full-HD frames,
    // whose labels are drawn larger and whose rows would break the cost limit.
    if (!first.Found && second.empty() && AImage.Height <= kFullHdRows)
        keepGuarded(ReadBarcodeZBar(AImage, AArea, ZBarRowDensity, 0));
    if (first.Found) {
        // zxing-cpp reads part of a steeply slanted EAN-13 as UPC-E, and misreads EAN-13 of about one
        // pixel a module with a check digit that holds; ZBar reads neither so.
        bool agrees = false, differs = false;
        for (const TDecodeResult &r : second) {
            if (!IsEanUpc(r.Format))
                continue;
            if (r.Format == first.Format && r.Text == first.Text)
                agrees = true;
            else
                differs = true;
        }
        if (differs || (!agrees && first.ModulePixels < kFineModulePixels))
            return {};
        return first;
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
    if (!ARead.Found)
        return ARead;
    if (!ARead.NeedsSecondFrame) {
        Reset();
        return ARead;
    }
    if (FWaiting.Found && FWaiting.Format == ARead.Format && FWaiting.Text == ARead.Text) {
        Reset();
        return ARead;
    }
    FWaiting = ARead;
    return {};
}

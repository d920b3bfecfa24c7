/*
 * Builds camera-like barcode frames that can be made again exactly. Content picks each symbology's
 * expected text from a seeded generator. Render draws the symbol with ZXing's writer at a whole
 * number of pixels per module. Place, with Centred or a quad-to-quad transform, puts the symbol on
 * a grey VGA or full-HD canvas, and Blur, Noise, Contrast, Gamma, Uneven or Texture then degrade
 * it. Each frame gets a fresh mt19937 seeded from the base seed, a per-set tag and the frame's
 * coordinates, and its draws follow a fixed order, text first, so an extra draw early on changes
 * everything after it. MakeSetFrame and FrameSetSize must agree on each set's index layout.
 */
#include "DamagedSet.h"

#include "scanner/GuardedDecode.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{

using F = ZXing::BarcodeFormat;

// Linear selects Render's one-row drawing and its wider quiet zone; Name begins each frame's file
// name.
struct TSymbology {
    F Format;
    const char *Name;
    bool Linear;
};

// The position in this table is MakeDamagedFrame's ASymbology and goes into the frame's seed, so
// reordering the table changes every frame.
const TSymbology kSymbologies[] = {
    {F::QRCode, "qr", false},      {F::DataMatrix, "datamatrix", false},
    {F::Code128, "code128", true}, {F::Code39, "code39", true},
    {F::Code93, "code93", true},   {F::Codabar, "codabar", true},
    {F::EAN13, "ean13", true},     {F::EAN8, "ean8", true},
    {F::UPCA, "upca", true},       {F::ITF, "itf14", true},
};

// Damage matches every name but the last by text and treats any name it does not match as the
// 1080p case; the position here is part of the seed too.
const char *const kDamages[] = {"blur", "noise", "rotation", "perspective", "lowcontrast", "small", "1080p"};

// Each digit costs one draw from ARandom; ACount 0 gives an empty string.
QString Digits(std::mt19937 &ARandom, int ACount)
{
    QString s;
    for (int i = 0; i < ACount; ++i)
        s += QChar(u'0' + int(ARandom() % 10));
    return s;
}

// Appends the GS1 check digit: from the rightmost digit leftwards the weights alternate 3, 1, and
// the check brings the sum up to a multiple of 10. For "123": 3·3 + 2·1 + 1·3 = 14, check (10 − 4)
// % 10 = 6, giving "1236". The input must hold digits only.
QString Gs1Complete(const QString &ADigits)
{
    int sum = 0, weight = 3;
    for (qsizetype i = ADigits.size() - 1; i >= 0; --i, weight = 4 - weight)
        sum += weight * (ADigits.at(i).unicode() - '0');
    return ADigits + QChar(u'0' + (10 - sum % 10) % 10);
}

// Upper-case letters and digits only, which Code 39 and Code 93 both encode directly.
QString Alnum(std::mt19937 &ARandom, int ACount)
{
    static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s;
    for (int i = 0; i < ACount; ++i)
        s += QLatin1Char(chars[ARandom() % 36]);
    return s;
}

// The text to encode and the text a reader should give.
QString Content(F AFormat, std::mt19937 &ARandom)
{
    // The digits before the check are 12 for EAN-13, 7 for EAN-8, 11 for UPC-A and 13 for ITF-14,
    // so each completed text has the symbology's full length. Codabar's start and stop characters
    // are added only in Render and are not part of the expected text.
    switch (AFormat) {
    case F::QRCode:
    case F::DataMatrix:
        return QStringLiteral("PL-") + Alnum(ARandom, 12);
    case F::Code128:
        return QStringLiteral("R") + Alnum(ARandom, 9);
    case F::Code39:
    case F::Code93:
        return Alnum(ARandom, 8);
    case F::Codabar:
        return Digits(ARandom, 10);
    case F::EAN13:
        return Gs1Complete(QStringLiteral("5") + Digits(ARandom, 11));
    case F::EAN8:
        return Gs1Complete(QStringLiteral("4") + Digits(ARandom, 6));
    case F::UPCA:
        return Gs1Complete(QStringLiteral("7") + Digits(ARandom, 10));
    case F::ITF:
        return Gs1Complete(QStringLiteral("1") + Digits(ARandom, 12));
    case F::UPCE:
        for (;;) { // six digits and number system 0, completed by the check digit of its UPC-A
            const QString body = QStringLiteral("0") + Digits(ARandom, 6);
            // The appended '0' only fills the check position; the real check comes from the
            // expansion's first 11 characters, and a body whose expansion is empty is drawn again.
            const QString upcA = UpcEExpanded(body + QLatin1Char('0'));
            if (!upcA.isEmpty())
                return body + Gs1Complete(upcA.left(11)).back();
        }
    // Formats not listed give an empty text.
    default:
        return {};
    }
}

// The symbol drawn black on white, AModule pixels per module, with a quiet zone.
QImage Render(F AFormat, bool ALinear, const QString &AText, int AModule, int AGrow = 0)
{
    ZXing::MultiFormatWriter writer(AFormat);
    // The quiet zone is added below in modules, so it scales with AModule.
    writer.setMargin(0);
    std::string encoded = AText.toStdString();
    if (AFormat == F::Codabar)
        encoded = "A" + encoded + "B";
    // The loops below take each cell of this matrix as one module and scale it by AModule
    // themselves.
    const ZXing::BitMatrix m = writer.encode(encoded, 0, 0);
    // Linear codes get 10 modules of quiet zone and 2D codes 4; ModuleX below relies on the 10.
    const int quiet = ALinear ? 10 : 4;
    // A linear code's single row is stretched to a quarter of its width, at least 24 modules. A
    // matrix 95 wide gives max(24, 23) = 24 and, with AModule 4, an image of (95 + 20)·4 = 460 by
    // (24 + 20)·4 = 176 pixels.
    const int w = m.width(), h = ALinear ? std::max(24, w / 4) : m.height();
    QImage image((w + 2 * quiet) * AModule, (h + 2 * quiet) * AModule, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Linear symbols read row 0 for every y, so each bar runs the full height.
            if (!m.get(x, ALinear ? 0 : y))
                continue;
            // Ink spread: each dark module grown by AGrow pixels on each side.
            for (int dy = -AGrow; dy < AModule + AGrow; ++dy) {
                // Grown pixels stay inside the image only while AGrow is no larger than the quiet
                // zone in pixels, quiet·AModule.
                uchar *row = image.scanLine((y + quiet) * AModule + dy);
                std::fill_n(row + (x + quiet) * AModule - AGrow, AModule + 2 * AGrow, uchar(0));
            }
        }
    }
    return image;
}

// A box blur of radius AR (one horizontal and one vertical pass).
void Blur(QImage &AImage, int AR)
{
    if (AR <= 0)
        return;
    const int w = AImage.width(), h = AImage.height();
    // This buffer holds the line's original values, so each average reads unblurred pixels and not
    // ones already written in this pass.
    std::vector<int> line(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 runs along rows (n = width) and pass 1 along columns. px finds the byte for
        // position i on line l either way, which assumes one byte per pixel as in
        // Format_Grayscale8.
        const int n = pass ? h : w, lines = pass ? w : h;
        for (int l = 0; l < lines; ++l) {
            auto px = [&](int i) -> uchar & { return pass ? AImage.scanLine(i)[l] : AImage.scanLine(l)[i]; };
            for (int i = 0; i < n; ++i)
                line[std::size_t(i)] = px(i);
            for (int i = 0; i < n; ++i) {
                int sum = 0, count = 0;
                // Near the ends the window is cut short and count shrinks: with AR 1, pixel 0
                // becomes the mean of pixels 0 and 1. The integer division rounds down.
                for (int k = std::max(0, i - AR); k <= std::min(n - 1, i + AR); ++k, ++count)
                    sum += line[std::size_t(k)];
                px(i) = uchar(sum / count);
            }
        }
    }
}

// Adds zero-mean Gaussian noise of deviation ASigma to each byte, rounded and clamped to 0..255.
// Each pixel takes one draw, row by row, so the number of draws follows the image size.
void Noise(QImage &AImage, double ASigma, std::mt19937 &ARandom)
{
    std::normal_distribution<double> noise(0.0, ASigma);
    for (int y = 0; y < AImage.height(); ++y) {
        uchar *row = AImage.scanLine(y);
        for (int x = 0; x < AImage.width(); ++x)
            row[x] = uchar(std::clamp(int(std::lround(row[x] + noise(ARandom))), 0, 255));
    }
}

// Black and white mapped to ALow and AHigh.
void Contrast(QImage &AImage, int ALow, int AHigh)
{
    for (int y = 0; y < AImage.height(); ++y) {
        uchar *row = AImage.scanLine(y);
        for (int x = 0; x < AImage.width(); ++x)
            row[x] = uchar(ALow + (AHigh - ALow) * row[x] / 255);
    }
}

// The symbol placed on a light grey canvas through ATransform (symbol pixels to canvas pixels, about the
// canvas middle).
QImage Place(const QImage &ASymbol, QSize ACanvas, const QTransform &ATransform)
{
    // The canvas is painted in RGB32 and converted at the end to 8-bit grey, the format the
    // byte-wise filters here work on.
    QImage canvas(ACanvas, QImage::Format_RGB32);
    canvas.fill(QColor(235, 235, 235));
    QPainter p(&canvas);
    // Smooth filtering gives the symbol's scaled and turned edges grey steps rather than
    // nearest-pixel jumps.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(ATransform);
    p.drawImage(QPointF(0, 0), ASymbol.convertToFormat(QImage::Format_RGB32));
    // Painting is ended before the canvas is read for conversion.
    p.end();
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

// Qt applies these steps to a point in reverse order: the symbol's centre moves to the origin, is
// scaled by AScale, rotated by AAngle degrees, then moved to the canvas centre plus AShift. The
// symbol's middle therefore lands at centre + AShift whatever the scale or angle.
QTransform Centred(const QImage &ASymbol, QSize ACanvas, double AScale, double AAngle, QPointF AShift = {})
{
    QTransform t;
    t.translate(ACanvas.width() / 2.0 + AShift.x(), ACanvas.height() / 2.0 + AShift.y());
    t.rotate(AAngle);
    t.scale(AScale, AScale);
    t.translate(-ASymbol.width() / 2.0, -ASymbol.height() / 2.0);
    return t;
}

// One damaged frame; AStrength runs from 0 (mild) to 1 (severe).
QImage Damage(const QImage &ASymbol, const QString &ADamage, double AStrength, std::mt19937 &ARandom)
{
    const QSize vga(640, 480);
    // Scale so that the symbol fills about 70 % of the frame's width at most.
    const double fit = std::min(0.7 * vga.width() / ASymbol.width(), 0.8 * vga.height() / ASymbol.height());
    // Capped at 1, so a small symbol is never enlarged.
    const double scale = std::min(fit, 1.0);
    // Multiplied by 2 or 4 below, this gives small random tilts of up to ±2° or ±4°.
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    QImage frame;
    if (ADamage == QLatin1String("blur")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        // The radius is 1 at strength 0 and 4 at strength 1.
        Blur(frame, 1 + int(std::lround(AStrength * 3)));
        Noise(frame, 3, ARandom);
    } else if (ADamage == QLatin1String("noise")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        // Sigma rises from 15 to 65 grey levels.
        Noise(frame, 15 + 50 * AStrength, ARandom);
    } else if (ADamage == QLatin1String("rotation")) {
        // The angle is 10° at strength 0 and 80° at strength 1, turned either way at random. The
        // symbol is drawn at 0.8 of the usual scale.
        const double angle = (10 + 70 * AStrength) * (ARandom() % 2 ? 1 : -1);
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale * 0.8, angle));
        Noise(frame, 4, ARandom);
    } else if (ADamage == QLatin1String("perspective")) {
        const QPolygonF from(QRectF(0, 0, ASymbol.width(), ASymbol.height()));
        const double w = ASymbol.width() * scale, h = ASymbol.height() * scale;
        const double cx = vga.width() / 2.0, cy = vga.height() / 2.0;
        const double k = 0.3 + 0.6 * AStrength; // how much one edge shrinks
        const bool left = ARandom() % 2;
        // One side keeps the full height h and the other shrinks to h·(1 − k), both centred on the
        // same line: with k 0.3 and h 100, 100 and 70 pixels.
        const double lh = left ? h * (1 - k) : h, rh = left ? h : h * (1 - k);
        QPolygonF to;
        to << QPointF(cx - w / 2, cy - lh / 2) << QPointF(cx + w / 2, cy - rh / 2)
           << QPointF(cx + w / 2, cy + rh / 2) << QPointF(cx - w / 2, cy + lh / 2);
        QTransform t;
        // Maps the symbol's rectangle onto the trapezoid, which keeps the width w and sits in the
        // middle of the frame.
        QTransform::quadToQuad(from, to, t);
        frame = Place(ASymbol, vga, t);
        Noise(frame, 4, ARandom);
    } else if (ADamage == QLatin1String("lowcontrast")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        // The grey range starts at 110 and narrows from 60 levels at strength 0 to 10 at strength
        // 1.
        const int span = int(std::lround(60 - 50 * AStrength));
        Contrast(frame, 110, 110 + span);
        Blur(frame, 1);
        Noise(frame, 3, ARandom);
    } else if (ADamage == QLatin1String("small")) {
        // About 2 down to 0.9 pixels per module.
        const double module = 2.0 - 1.1 * AStrength;
        // Divided by 4 because the symbol was rendered at 4 pixels per module: module 2 gives
        // scale 0.5.
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, module / 4.0, jitter(ARandom) * 2));
        Noise(frame, 3, ARandom);
    } else { // 1080p: a code of ordinary size somewhere in a full-HD frame, slightly out of focus
        const QSize hd(1920, 1080);
        // The middle moves up to 600 pixels sideways and 300 up or down from the frame's centre.
        const QPointF shift(jitter(ARandom) * 600, jitter(ARandom) * 300);
        frame = Place(ASymbol, hd,
                      Centred(ASymbol, hd, scale * (0.9 - 0.5 * AStrength), jitter(ARandom) * 4, shift));
        Blur(frame, 1 + int(std::lround(AStrength)));
        Noise(frame, 5 + 10 * AStrength, ARandom);
    }
    return frame;
}

} // namespace

int DamagedSetSymbologyCount()
{
    return int(std::size(kSymbologies));
}

int DamagedSetDamageCount()
{
    return int(std::size(kDamages));
}

// ASymbology indexes kSymbologies and ADamage indexes kDamages. Every argument but APerKind goes
// into the seed, so the same call always gives the same frame, and APerKind changes only the
// strength.
TDamagedFrame MakeDamagedFrame(int ASymbology, int ADamage, int AIndex, int APerKind, unsigned ASeed)
{
    const TSymbology &s = kSymbologies[ASymbology];
    std::seed_seq seeds{ASeed, unsigned(ASymbology), unsigned(ADamage), unsigned(AIndex)};
    std::mt19937 random(seeds);
    TDamagedFrame f;
    f.Format = s.Format;
    // The text is drawn first; Damage then continues from the same generator.
    f.Text = Content(s.Format, random);
    f.Damage = QString::fromLatin1(kDamages[ADamage]);
    // The symbol is rendered at 4 pixels per module, which Damage's small case divides by.
    const QImage symbol = Render(s.Format, s.Linear, f.Text, 4);
    // Strength is spread evenly over a kind's frames: with APerKind 8, index 3 gives 3/7 ≈ 0.43. A
    // lone frame gets 0.5.
    const double strength = APerKind > 1 ? double(AIndex) / (APerKind - 1) : 0.5;
    f.Image = Damage(symbol, f.Damage, strength, random);
    // This gives names such as "qr-blur-03.png", with the index padded to two digits.
    f.Name = QStringLiteral("%1-%2-%3.png")
                 .arg(QLatin1String(s.Name), f.Damage)
                 .arg(AIndex, 2, 10, QLatin1Char('0'));
    return f;
}

// --- the further sets ---------------------------------------------------------------------------------

namespace
{

// The damaged set's symbologies and UPC-E.
const TSymbology kSetSymbologies[] = {
    {F::QRCode, "qr", false},      {F::DataMatrix, "datamatrix", false},
    {F::Code128, "code128", true}, {F::Code39, "code39", true},
    {F::Code93, "code93", true},   {F::Codabar, "codabar", true},
    {F::EAN13, "ean13", true},     {F::EAN8, "ean8", true},
    {F::UPCA, "upca", true},       {F::UPCE, "upce", true},
    {F::ITF, "itf14", true},
};
constexpr int kSetSymbologyCount = int(std::size(kSetSymbologies));

// The kinds HalfEanFrame picks from. Whole and cut paint no cover; cut instead moves the cut onto
// the frame's edge.
const char *const kHalfEanKinds[] = {"whole", "cut", "dark", "texture", "white"};
// These kinds appear in the same order as the cases in ExposureFrame's switch.
const char *const kExposureKinds[] = {"gamma", "dark", "bright", "uneven"};
// Frames of one label sliding into view.
constexpr int kSlideSteps = 28;
// With 28 steps the label moves 27·8 = 216 pixels between the first frame and the last.
constexpr int kSlideStep = 8;

// Pixels mapped through a gamma curve (above 1 darker: dark bars grow into a blurred edge).
void Gamma(QImage &AImage, double AGamma)
{
    // The table computes each of the 256 values once: with AGamma 2, 128 maps to
    // lround(255·(128/255)²) = 64.
    uchar table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uchar(std::lround(255.0 * std::pow(v / 255.0, AGamma)));
    for (int y = 0; y < AImage.height(); ++y) {
        uchar *row = AImage.scanLine(y);
        for (int x = 0; x < AImage.width(); ++x)
            row[x] = table[row[x]];
    }
}

// Light falling from full at one side to AFactor of it at the other, along AAngle (degrees).
void Uneven(QImage &AImage, double AAngle, double AFactor)
{
    // t is the pixel's position projected onto the direction AAngle, rescaled so the image's
    // corners span 0..1. lo is the smallest corner projection and span is the distance from the
    // smallest to the largest. With AAngle 0, t = x/width, and AFactor 0.6 leaves the right edge
    // at about 60 %.
    const double a = qDegreesToRadians(AAngle), cx = std::cos(a), cy = std::sin(a);
    const double w = AImage.width(), h = AImage.height();
    const double span = std::abs(cx) * w + std::abs(cy) * h;
    const double lo = std::min({0.0, cx * w, cy * h, cx * w + cy * h});
    for (int y = 0; y < AImage.height(); ++y) {
        uchar *row = AImage.scanLine(y);
        for (int x = 0; x < AImage.width(); ++x) {
            const double t = (cx * x + cy * y - lo) / span; // 0 .. 1
            row[x] = uchar(std::lround(row[x] * (1.0 - (1.0 - AFactor) * t)));
        }
    }
}

// Blocks of random grey: a patterned cover or background.
void Texture(QImage &AImage, const QRect &ARect, std::mt19937 &ARandom)
{
    // Rows of blocks 3 to 9 pixels high are split into blocks 3 to 9 wide and clipped to ARect, so
    // nothing spills over it. Each block's colour takes three separate draws for red, green and
    // blue. AImage must be a format QPainter can paint on.
    std::uniform_int_distribution<int> grey(0, 255), size(3, 9);
    QPainter p(&AImage);
    for (int y = ARect.top(); y <= ARect.bottom();) {
        const int h = size(ARandom);
        for (int x = ARect.left(); x <= ARect.right();) {
            const int w = size(ARandom);
            p.fillRect(QRect(x, y, w, h).intersected(ARect), QColor(grey(ARandom), grey(ARandom), grey(ARandom)));
            x += w;
        }
        y += h;
    }
}

// Returns twelve digits whose first digit is 1 to 9; the caller appends the check digit.
QString Ean13Start(std::mt19937 &ARandom)
{
    return QString(QChar(u'1' + int(ARandom() % 9))) + Digits(ARandom, 11);
}

// The left-hand digit 1-9's parity pattern in EAN-13 is that of a UPC-E of number system 1 whose check
// digit is that digit. Right-hand digits whose pattern starts with a one-module bar: 3 to 8.
QString TrapEan13(std::mt19937 &ARandom)
{
    // Redraws until the left half and the first digit form a UPC-E that UpcEExpanded accepts and
    // whose own check digit equals that first digit. The first right-hand digit is then 3 to 8,
    // and four more digits follow, making 1 + 6 + 1 + 4 = 12 digits plus the EAN-13 check.
    for (;;) {
        const QChar first(u'1' + int(ARandom() % 9));
        const QString left = Digits(ARandom, 6);
        const QString upcA = UpcEExpanded(QStringLiteral("1") + left + first);
        if (upcA.isEmpty() || Gs1Complete(upcA.left(11)).back() != first)
            continue;
        const QChar right(u'3' + int(ARandom() % 6));
        return Gs1Complete(first + left + right + Digits(ARandom, 4));
    }
}

// Module 0's left edge of a symbol rendered by Render (10 modules of quiet zone) in its pixels.
constexpr int kRenderModule = 4;
// Module 50, the end of the centre guard, is at (10 + 50)·4 = 240 pixels.
double ModuleX(double AModule)
{
    return (10 + AModule) * kRenderModule;
}

// AIndex runs kind by kind, index = kind·APerKind + i. The text is seeded from i alone, so every
// kind shows the same labels; placement and covers come from a second generator whose seed also
// holds the kind.
TDamagedFrame HalfEanFrame(int AIndex, int APerKind, unsigned ASeed)
{
    const int kind = (AIndex / APerKind) % int(std::size(kHalfEanKinds)), i = AIndex % APerKind;
    const int code = AIndex % APerKind; // the same codes in every kind
    std::seed_seq seeds{ASeed, 101u, unsigned(code)};
    std::mt19937 codeRandom(seeds);
    TDamagedFrame f;
    f.Format = F::EAN13;
    // Even codes are the UPC-E traps; odd codes are ordinary EAN-13s.
    f.Text = code % 2 == 0 ? TrapEan13(codeRandom) : Ean13Start(codeRandom);
    if (code % 2 != 0)
        f.Text = Gs1Complete(f.Text.left(12));
    f.Damage = QString::fromLatin1(kHalfEanKinds[kind]);
    std::seed_seq frameSeeds{ASeed, 102u, unsigned(kind), unsigned(i)};
    std::mt19937 random(frameSeeds);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QImage symbol = Render(F::EAN13, true, f.Text, kRenderModule);
    const double strength = APerKind > 1 ? double(i) / (APerKind - 1) : 0.5;
    // Where the right half stops being visible: modules past the centre guard's end (module 50).
    const double from = kind == 4 ? 7 + std::lround(strength * 20) : 1 + std::lround(strength * 24);
    const int cutX = int(ModuleX(50 + from));
    // The cover runs from cutX to the symbol's right edge, over the rest of the right half, the
    // end guard and the quiet zone. Kinds 0 and 1 leave it unpainted.
    const QRect cover(cutX, 0, symbol.width() - cutX, symbol.height());
    // Covers are painted on an RGB copy (QPainter does not paint into 8-bit grey).
    symbol = symbol.convertToFormat(QImage::Format_RGB32);
    if (kind == 2) {
        // The dark band is grey 20 to 89.
        const int grey = 20 + int(unit(random) * 70);
        QPainter(&symbol).fillRect(cover, QColor(grey, grey, grey));
    } else if (kind == 3) {
        Texture(symbol, cover, random);
    } else if (kind == 4) {
        QPainter(&symbol).fillRect(cover, Qt::white);
    }
    symbol = symbol.convertToFormat(QImage::Format_Grayscale8);
    const QSize vga(640, 480);
    const double scale = (2.0 + 1.5 * unit(random)) / kRenderModule; // 2 to 3.5 pixels a module
    QPointF shift((unit(random) - 0.5) * 60, (unit(random) - 0.5) * 120);
    if (kind == 1) // the cut at the frame's right edge
        shift.setX(vga.width() / 2.0 - scale * (cutX - symbol.width() / 2.0));
    f.Image = Place(symbol, vga, Centred(symbol, vga, scale, (unit(random) - 0.5) * 3, shift));
    Blur(f.Image, 1);
    Noise(f.Image, 2 + 4 * unit(random), random);
    f.Name = QStringLiteral("ean13-%1-%2.png").arg(f.Damage).arg(i, 2, 10, QLatin1Char('0'));
    return f;
}

TDamagedFrame SlidingFrame(int AIndex, unsigned ASeed)
{
    // Each code takes kSlideSteps consecutive indices, so with 28, index 30 is code 1, step 2. The
    // step is not in the seed, so text, size, tilt, height and noise are the same across one
    // code's frames and only the position changes.
    const int code = AIndex / kSlideSteps, step = AIndex % kSlideSteps;
    std::seed_seq seeds{ASeed, 201u, unsigned(code)};
    std::mt19937 random(seeds);
    TDamagedFrame f;
    f.Format = F::EAN13;
    f.Text = TrapEan13(random);
    f.Damage = QStringLiteral("sliding");
    const QImage symbol = Render(F::EAN13, true, f.Text, kRenderModule);
    const QSize vga(640, 480);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double module = 2.5 + unit(random); // pixels
    const double scale = module / kRenderModule;
    const double angle = (unit(random) - 0.5) * 2, y = (unit(random) - 0.5) * 100;
    // The first frame shows the code up to 12 modules before its centre guard; each later one 8 pixels
    // more, until the whole code and its quiet zone are in view.
    const double left = vga.width() - module * (10 + 33) - double(step) * kSlideStep;
    // Shifts the symbol's middle so that its left edge, quiet zone included, lands at left. With a
    // module of 3 pixels, step 0 puts it at 640 − 129 = 511 and step 27 at 295.
    const QPointF shift(left + scale * symbol.width() / 2.0 - vga.width() / 2.0, y);
    f.Image = Place(symbol, vga, Centred(symbol, vga, scale, angle, shift));
    Blur(f.Image, 1);
    Noise(f.Image, 4, random);
    f.Name = QStringLiteral("ean13-sliding-%1-%2.png")
                 .arg(code, 2, 10, QLatin1Char('0'))
                 .arg(step, 2, 10, QLatin1Char('0'));
    return f;
}

// A symbology's content and its symbol (AGrow: ink spread in pixels of AModule).
TDamagedFrame SymbolFrame(const TSymbology &ASymbology, std::mt19937 &ARandom, QImage &ASymbol, int AModule = 4,
                          int AGrow = 0)
{
    // Content draws from ARandom before the caller's own draws, so the caller's later draws depend
    // on this order.
    TDamagedFrame f;
    f.Format = ASymbology.Format;
    f.Text = Content(ASymbology.Format, ARandom);
    ASymbol = Render(ASymbology.Format, ASymbology.Linear, f.Text, AModule, AGrow);
    return f;
}

double FitScale(const QImage &ASymbol, QSize ACanvas)
{
    // Uses the same limits as Damage's fit: 70 % of the width, 80 % of the height, and never above
    // 1.
    return std::min({0.7 * ACanvas.width() / ASymbol.width(), 0.8 * ACanvas.height() / ASymbol.height(), 1.0});
}

TDamagedFrame ExposureFrame(int AIndex, int APerKind, unsigned ASeed)
{
    const int kinds = int(std::size(kExposureKinds));
    // The index nests symbology, then kind, then i. With APerKind 8, index 70 is symbology 2
    // (code128), kind 0 (gamma) and i 6.
    const int s = AIndex / (kinds * APerKind), kind = (AIndex / APerKind) % kinds, i = AIndex % APerKind;
    std::seed_seq seeds{ASeed, 301u, unsigned(s), unsigned(kind), unsigned(i)};
    std::mt19937 random(seeds);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QImage symbol;
    TDamagedFrame f = SymbolFrame(kSetSymbologies[s], random, symbol);
    f.Damage = QString::fromLatin1(kExposureKinds[kind]);
    const double strength = APerKind > 1 ? double(i) / (APerKind - 1) : 0.5;
    const QSize vga(640, 480);
    // The symbol is drawn at 60 % to 100 % of the fitting size.
    const double scale = FitScale(symbol, vga) * (0.6 + 0.4 * unit(random));
    f.Image = Place(symbol, vga, Centred(symbol, vga, scale, (unit(random) - 0.5) * 4));
    // The radius alternates between 1 and 2 with i and is applied before the exposure change,
    // which then acts on soft edges.
    Blur(f.Image, 1 + i % 2);
    switch (kind) {
    case 0: // gamma 0.4 to 2.5, evenly on a log scale
        // The gamma is 0.4·6.25^strength: strength 0 gives 0.4, 0.5 gives 1.0 and 1 gives 2.5.
        Gamma(f.Image, 0.4 * std::pow(2.5 / 0.4, strength));
        Noise(f.Image, 3, random);
        break;
    case 1: { // within 40-90
        // Low is 40 to 49 at random and high falls from 90 to 65 with strength, so the range
        // shrinks from about 50 levels to about 16.
        const int low = 40 + int(unit(random) * 10), high = 90 - int(strength * 25);
        Contrast(f.Image, low, high);
        Noise(f.Image, 2, random);
        break;
    }
    case 2: { // within 170-230
        // Low rises from 170 to 195 with strength; high is 221 to 230 at random.
        const int low = 170 + int(strength * 25), high = 230 - int(unit(random) * 10);
        Contrast(f.Image, low, high);
        Noise(f.Image, 2, random);
        break;
    }
    default: // the light falls to 60 % down to 10 % across the frame
        Uneven(f.Image, unit(random) * 360, 0.6 - 0.5 * strength);
        Noise(f.Image, 3, random);
        break;
    }
    f.Name = QStringLiteral("%1-%2-%3.png")
                 .arg(QLatin1String(kSetSymbologies[s].Name), f.Damage)
                 .arg(i, 2, 10, QLatin1Char('0'));
    return f;
}

TDamagedFrame InkSpreadFrame(int AIndex, int APerKind, unsigned ASeed)
{
    // The index is symbology·APerKind + i, as FrameSetSize counts it.
    const int s = AIndex / APerKind, i = AIndex % APerKind;
    std::seed_seq seeds{ASeed, 401u, unsigned(s), unsigned(i)};
    std::mt19937 random(seeds);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Growth is 1 to 3 pixels: with APerKind 8, i 2 gives 1 + lround(4/7) = 2.
    const int grow = 1 + int(std::lround(2.0 * (APerKind > 1 ? double(i) / (APerKind - 1) : 0.5)));
    QImage symbol;
    // The symbol is rendered at 8 pixels per module so growth can be finer than a module. At the
    // largest growth, a one-module gap of 8 pixels shrinks to 8 − 2·3 = 2.
    TDamagedFrame f = SymbolFrame(kSetSymbologies[s], random, symbol, 8, grow);
    f.Damage = QStringLiteral("inkspread");
    const QSize vga(640, 480);
    const double scale = FitScale(symbol, vga) * (0.6 + 0.4 * unit(random));
    f.Image = Place(symbol, vga, Centred(symbol, vga, scale, (unit(random) - 0.5) * 4));
    Blur(f.Image, 1);
    Noise(f.Image, 3, random);
    f.Name = QStringLiteral("%1-inkspread-%2.png")
                 .arg(QLatin1String(kSetSymbologies[s].Name))
                 .arg(i, 2, 10, QLatin1Char('0'));
    return f;
}

TDamagedFrame PhotoFrame(int AIndex, int APerKind, unsigned ASeed)
{
    const int s = AIndex / APerKind, i = AIndex % APerKind;
    std::seed_seq seeds{ASeed, 501u, unsigned(s), unsigned(i)};
    std::mt19937 random(seeds);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QImage symbol;
    TDamagedFrame f = SymbolFrame(kSetSymbologies[s], random, symbol);
    f.Damage = QStringLiteral("photo");
    const QSize vga(640, 480);
    // A background of wood-like stripes and objects, unevenly lit.
    QImage canvas(vga, QImage::Format_RGB32);
    {
        // The painter lives in this block so it is destroyed, ending the painting, before the
        // canvas is converted below.
        QPainter p(&canvas);
        // The background is a gradient between two warm hues (0 to 59), with a start value of 120
        // to 219 and an end value of 40 to 139.
        QLinearGradient g(0, 0, vga.width() * unit(random), vga.height());
        g.setColorAt(0, QColor::fromHsv(int(unit(random) * 60), 80, 120 + int(unit(random) * 100)));
        g.setColorAt(1, QColor::fromHsv(int(unit(random) * 60), 60, 40 + int(unit(random) * 100)));
        p.fillRect(canvas.rect(), g);
        // Sixty translucent lines (alpha 90) cross the full width with a slight random slope to
        // make the stripes.
        for (int k = 0; k < 60; ++k) {
            p.setPen(QPen(QColor::fromHsv(int(unit(random) * 360), int(unit(random) * 120),
                                          int(unit(random) * 255), 90),
                          1 + unit(random) * 3));
            const double y0 = unit(random) * vga.height();
            p.drawLine(QPointF(0, y0), QPointF(vga.width(), y0 + (unit(random) - 0.5) * 80));
        }
        // Twelve half-transparent ellipses (alpha 160) stand for objects; the label is drawn after
        // them, so they never cover it.
        for (int k = 0; k < 12; ++k) {
            p.setBrush(QColor::fromHsv(int(unit(random) * 360), int(unit(random) * 200), int(unit(random) * 255),
                                       160));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(unit(random) * vga.width(), unit(random) * vga.height()), 10 + unit(random) * 80,
                          10 + unit(random) * 60);
        }
        // The label in perspective.
        const double scale = FitScale(symbol, vga) * (0.6 + 0.35 * unit(random));
        const double w = symbol.width() * scale, h = symbol.height() * scale;
        const double cx = vga.width() / 2.0 + (unit(random) - 0.5) * 80;
        const double cy = vga.height() / 2.0 + (unit(random) - 0.5) * 60;
        // k shortens one side, as in Damage's perspective case, by 5 % to 35 %. lean moves the top
        // edge one way and the bottom edge the other, by up to ±10 % of the width, to shear the
        // label.
        const double k = 0.05 + 0.3 * unit(random), lean = (unit(random) - 0.5) * 0.2 * w;
        const bool left = random() % 2;
        const double lh = left ? h * (1 - k) : h, rh = left ? h : h * (1 - k);
        QPolygonF to;
        to << QPointF(cx - w / 2 + lean, cy - lh / 2) << QPointF(cx + w / 2 + lean, cy - rh / 2)
           << QPointF(cx + w / 2 - lean, cy + rh / 2) << QPointF(cx - w / 2 - lean, cy + lh / 2);
        // quadToQuad wants four corners each (a polygon made from a rectangle is closed: five points).
        QPolygonF from;
        from << QPointF(0, 0) << QPointF(symbol.width(), 0) << QPointF(symbol.width(), symbol.height())
             << QPointF(0, symbol.height());
        QTransform t;
        // qFatal ends the program, so no frame is ever made from a failed transform.
        if (!QTransform::quadToQuad(from, to, t))
            qFatal("PhotoFrame: no perspective for the label");
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        QImage label = symbol.convertToFormat(QImage::Format_RGB32);
        // Paper a little off white, ink a little off black.
        const int paper = 215 + int(unit(random) * 40), ink = int(unit(random) * 50);
        for (int y = 0; y < label.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(label.scanLine(y));
            for (int x = 0; x < label.width(); ++x) {
                // The rendered symbol holds only 0 and 255, so splitting the red channel at 127
                // sends each pixel straight to ink or paper.
                const int v = qRed(row[x]) > 127 ? paper : ink;
                row[x] = qRgb(v, v, v);
            }
        }
        p.drawImage(QPointF(0, 0), label);
    }
    f.Image = canvas.convertToFormat(QImage::Format_Grayscale8);
    // The light falls to 35–85 % across the whole frame, on background and label alike.
    Uneven(f.Image, unit(random) * 360, 0.35 + 0.5 * unit(random));
    // The blur radius is 1 or 2.
    Blur(f.Image, 1 + int(unit(random) * 2));
    // The noise deviation is 3 to 8 grey levels.
    Noise(f.Image, 3 + 5 * unit(random), random);
    f.Name = QStringLiteral("%1-photo-%2.png")
                 .arg(QLatin1String(kSetSymbologies[s].Name))
                 .arg(i, 2, 10, QLatin1Char('0'));
    return f;
}

} // namespace

// FrameSetSize and MakeSetFrame each recognise every name listed here.
QStringList FrameSetNames()
{
    return {QStringLiteral("damaged"),  QStringLiteral("halfean"),   QStringLiteral("sliding"),
            QStringLiteral("exposure"), QStringLiteral("inkspread"), QStringLiteral("photo")};
}

// The counts must match each maker's index layout: damaged 10·7·APerKind, halfean 5·APerKind,
// exposure 11·4·APerKind, and inkspread and photo 11·APerKind. For sliding, APerKind counts codes
// of 28 frames each.
int FrameSetSize(const QString &ASet, int APerKind)
{
    if (ASet == QLatin1String("damaged"))
        return DamagedSetSymbologyCount() * DamagedSetDamageCount() * APerKind;
    if (ASet == QLatin1String("halfean"))
        return int(std::size(kHalfEanKinds)) * APerKind;
    if (ASet == QLatin1String("sliding"))
        return kSlideSteps * APerKind;
    if (ASet == QLatin1String("exposure"))
        return kSetSymbologyCount * int(std::size(kExposureKinds)) * APerKind;
    if (ASet == QLatin1String("inkspread") || ASet == QLatin1String("photo"))
        return kSetSymbologyCount * APerKind;
    return 0;
}

TDamagedFrame MakeSetFrame(const QString &ASet, int AIndex, int APerKind, unsigned ASeed)
{
    if (ASet == QLatin1String("halfean"))
        return HalfEanFrame(AIndex, APerKind, ASeed);
    if (ASet == QLatin1String("sliding"))
        return SlidingFrame(AIndex, ASeed);
    if (ASet == QLatin1String("exposure"))
        return ExposureFrame(AIndex, APerKind, ASeed);
    if (ASet == QLatin1String("inkspread"))
        return InkSpreadFrame(AIndex, APerKind, ASeed);
    if (ASet == QLatin1String("photo"))
        return PhotoFrame(AIndex, APerKind, ASeed);
    // Any other name, "damaged" included, falls through to the damaged set. With APerKind 8,
    // perSymbology is 56 and index 100 is symbology 1, damage 12 % 7 = 5 (small), frame 4.
    const int perSymbology = DamagedSetDamageCount() * APerKind;
    return MakeDamagedFrame(AIndex / perSymbology, (AIndex / APerKind) % DamagedSetDamageCount(),
                            AIndex % APerKind, APerKind, ASeed);
}

QString UpcETrapEan13(unsigned ASeed)
{
    // The tag 601 keeps this generator apart from the sets' tags 101 to 501.
    std::seed_seq seeds{ASeed, 601u};
    std::mt19937 random(seeds);
    return TrapEan13(random);
}

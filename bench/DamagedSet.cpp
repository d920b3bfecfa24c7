#include "DamagedSet.h"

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

struct TSymbology {
    F Format;
    const char *Name;
    bool Linear;
};

const TSymbology kSymbologies[] = {
    {F::QRCode, "qr", false},      {F::DataMatrix, "datamatrix", false},
    {F::Code128, "code128", true}, {F::Code39, "code39", true},
    {F::Code93, "code93", true},   {F::Codabar, "codabar", true},
    {F::EAN13, "ean13", true},     {F::EAN8, "ean8", true},
    {F::UPCA, "upca", true},       {F::ITF, "itf14", true},
};

const char *const kDamages[] = {"blur", "noise", "rotation", "perspective", "lowcontrast", "small", "1080p"};

QString Digits(std::mt19937 &ARandom, int ACount)
{
    QString s;
    for (int i = 0; i < ACount; ++i)
        s += QChar(u'0' + int(ARandom() % 10));
    return s;
}

QString Gs1Complete(const QString &ADigits)
{
    int sum = 0, weight = 3;
    for (qsizetype i = ADigits.size() - 1; i >= 0; --i, weight = 4 - weight)
        sum += weight * (ADigits.at(i).unicode() - '0');
    return ADigits + QChar(u'0' + (10 - sum % 10) % 10);
}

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
    default:
        return {};
    }
}

// The symbol drawn black on white, AModule pixels per module, with a quiet zone.
QImage Render(F AFormat, bool ALinear, const QString &AText, int AModule)
{
    ZXing::MultiFormatWriter writer(AFormat);
    writer.setMargin(0);
    std::string encoded = AText.toStdString();
    if (AFormat == F::Codabar)
        encoded = "A" + encoded + "B";
    const ZXing::BitMatrix m = writer.encode(encoded, 0, 0);
    const int quiet = ALinear ? 10 : 4;
    const int w = m.width(), h = ALinear ? std::max(24, w / 4) : m.height();
    QImage image((w + 2 * quiet) * AModule, (h + 2 * quiet) * AModule, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!m.get(x, ALinear ? 0 : y))
                continue;
            for (int dy = 0; dy < AModule; ++dy) {
                uchar *row = image.scanLine((y + quiet) * AModule + dy);
                std::fill_n(row + (x + quiet) * AModule, AModule, uchar(0));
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
    std::vector<int> line(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 2; ++pass) {
        const int n = pass ? h : w, lines = pass ? w : h;
        for (int l = 0; l < lines; ++l) {
            auto px = [&](int i) -> uchar & { return pass ? AImage.scanLine(i)[l] : AImage.scanLine(l)[i]; };
            for (int i = 0; i < n; ++i)
                line[std::size_t(i)] = px(i);
            for (int i = 0; i < n; ++i) {
                int sum = 0, count = 0;
                for (int k = std::max(0, i - AR); k <= std::min(n - 1, i + AR); ++k, ++count)
                    sum += line[std::size_t(k)];
                px(i) = uchar(sum / count);
            }
        }
    }
}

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
    QImage canvas(ACanvas, QImage::Format_RGB32);
    canvas.fill(QColor(235, 235, 235));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(ATransform);
    p.drawImage(QPointF(0, 0), ASymbol.convertToFormat(QImage::Format_RGB32));
    p.end();
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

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
    const double scale = std::min(fit, 1.0);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    QImage frame;
    if (ADamage == QLatin1String("blur")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        Blur(frame, 1 + int(std::lround(AStrength * 3)));
        Noise(frame, 3, ARandom);
    } else if (ADamage == QLatin1String("noise")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        Noise(frame, 15 + 50 * AStrength, ARandom);
    } else if (ADamage == QLatin1String("rotation")) {
        const double angle = (10 + 70 * AStrength) * (ARandom() % 2 ? 1 : -1);
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale * 0.8, angle));
        Noise(frame, 4, ARandom);
    } else if (ADamage == QLatin1String("perspective")) {
        const QPolygonF from(QRectF(0, 0, ASymbol.width(), ASymbol.height()));
        const double w = ASymbol.width() * scale, h = ASymbol.height() * scale;
        const double cx = vga.width() / 2.0, cy = vga.height() / 2.0;
        const double k = 0.3 + 0.6 * AStrength; // how much one edge shrinks
        const bool left = ARandom() % 2;
        const double lh = left ? h * (1 - k) : h, rh = left ? h : h * (1 - k);
        QPolygonF to;
        to << QPointF(cx - w / 2, cy - lh / 2) << QPointF(cx + w / 2, cy - rh / 2)
           << QPointF(cx + w / 2, cy + rh / 2) << QPointF(cx - w / 2, cy + lh / 2);
        QTransform t;
        QTransform::quadToQuad(from, to, t);
        frame = Place(ASymbol, vga, t);
        Noise(frame, 4, ARandom);
    } else if (ADamage == QLatin1String("lowcontrast")) {
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, scale, jitter(ARandom) * 2));
        const int span = int(std::lround(60 - 50 * AStrength));
        Contrast(frame, 110, 110 + span);
        Blur(frame, 1);
        Noise(frame, 3, ARandom);
    } else if (ADamage == QLatin1String("small")) {
        // About 2 down to 0.9 pixels per module.
        const double module = 2.0 - 1.1 * AStrength;
        frame = Place(ASymbol, vga, Centred(ASymbol, vga, module / 4.0, jitter(ARandom) * 2));
        Noise(frame, 3, ARandom);
    } else { // 1080p: a code of ordinary size somewhere in a full-HD frame, slightly out of focus
        const QSize hd(1920, 1080);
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

TDamagedFrame MakeDamagedFrame(int ASymbology, int ADamage, int AIndex, int APerKind, unsigned ASeed)
{
    const TSymbology &s = kSymbologies[ASymbology];
    std::seed_seq seeds{ASeed, unsigned(ASymbology), unsigned(ADamage), unsigned(AIndex)};
    std::mt19937 random(seeds);
    TDamagedFrame f;
    f.Format = s.Format;
    f.Text = Content(s.Format, random);
    f.Damage = QString::fromLatin1(kDamages[ADamage]);
    const QImage symbol = Render(s.Format, s.Linear, f.Text, 4);
    const double strength = APerKind > 1 ? double(AIndex) / (APerKind - 1) : 0.5;
    f.Image = Damage(symbol, f.Damage, strength, random);
    f.Name = QStringLiteral("%1-%2-%3.png")
                 .arg(QLatin1String(s.Name), f.Damage)
                 .arg(AIndex, 2, 10, QLatin1Char('0'));
    return f;
}

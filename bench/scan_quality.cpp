// scan_quality: what each decoder reads of a frame set written by make_damaged_set, against its
// truth.tsv: zxing-cpp alone and ZBar alone (unguarded, every read counted), zxing-cpp alone behind the
// guards (the terminal with the second decoder off) and the terminal's guarded decoding (each frame seen
// twice, as plant-scan counts it). Prints a table per symbology and damage (reads/wrong) and lists every
// wrong read.
//
// Usage: scan_quality FOLDER [--no-second-decoder]
//        [--without quietzones|zbarconfirmed|zbardiffering|crosscheck|finemodules]...
// (--without leaves one of the EAN/UPC guards out, to measure what it costs and what it stops)

#include "scanner/GuardedDecode.h"
#include "scanner/Luminance.h"
#include "scanner/ZXingDelphiScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace
{

// Counts for one symbology and damage cell: the frames, and for each of the four decoders its
// right reads and its wrong reads.
struct TCount {
    int Frames = 0, Zx = 0, ZxWrong = 0, Zb = 0, ZbWrong = 0, ZxGuarded = 0, ZxGuardedWrong = 0, Guarded = 0,
        GuardedWrong = 0;
    // Adds another cell field by field; used for the per-symbology, per-damage and overall totals.
    void Add(const TCount &A)
    {
        Frames += A.Frames, Zx += A.Zx, ZxWrong += A.ZxWrong, Zb += A.Zb, ZbWrong += A.ZbWrong;
        ZxGuarded += A.ZxGuarded, ZxGuardedWrong += A.ZxGuardedWrong;
        Guarded += A.Guarded, GuardedWrong += A.GuardedWrong;
    }
};

// A read is right only when both the symbology name and the text equal the truth columns. The
// format is compared by name because truth.tsv stores the name.
bool Right(const TDecodeResult &ARead, const QString &AFormat, const QString &AText)
{
    return BarcodeFormatName(ARead.Format) == AFormat && ARead.Text == AText;
}

// A frame the way plant-scan counts it: decoded, then seen a second time.
TEanUpcGuards Guards;

// A fresh rule is made for each frame, so no sighting carries over from one frame to the next. If
// the first Apply delivers, or nothing was read, its result is returned. Otherwise the same read
// is applied a second time, as the second sighting of the frame. The guards are shared and are set
// once from the --without options before any frame is read.
TDecodeResult Delivered(const TLuminanceImage &ALum, bool ASecondDecoder)
{
    TSecondFrameRule rule;
    const TDecodeResult read = ReadBarcodeGuarded(ALum, ASecondDecoder, DefaultScanArea(), Guards);
    const TDecodeResult first = rule.Apply(read);
    return first.Found || !read.Found ? first : rule.Apply(read);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: scan_quality FOLDER [--no-second-decoder] [--without GUARD]...\n");
        return 2;
    }
    const QDir dir(args.first());
    // The second decoder is used unless --no-second-decoder appears anywhere in the arguments.
    const bool second = !args.contains(QStringLiteral("--no-second-decoder"));
    // The loop stops one short of the end, so a trailing --without with no guard name is ignored.
    // An unknown guard name exits with 2.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QLatin1String("--without"))
            continue;
        const QString &g = args[i + 1];
        if (g == QLatin1String("quietzones"))
            Guards.QuietZones = false;
        else if (g == QLatin1String("zbarconfirmed"))
            Guards.ZBarConfirmed = false;
        else if (g == QLatin1String("zbardiffering"))
            Guards.ZBarDiffering = false;
        else if (g == QLatin1String("crosscheck"))
            Guards.ZXingCrossChecked = false;
        else if (g == QLatin1String("finemodules"))
            Guards.FineModules = false;
        else {
            std::fprintf(stderr, "unknown guard %s\n", qPrintable(g));
            return 2;
        }
    }
    QFile truth(dir.filePath(QStringLiteral("truth.tsv")));
    if (!truth.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(truth.fileName()));
        return 2;
    }
    // std::map orders the symbology rows alphabetically. The damages list keeps the order in which
    // each damage first appears in truth.tsv.
    std::map<QString, std::map<QString, TCount>> table; // symbology, damage
    QStringList damages;
    QTextStream out(stdout);
    QTextStream in(&truth);
    TLuminanceImage lum;
    while (!in.atEnd()) {
        // Lines with fewer than four fields, such as a blank last line, are skipped.
        const QStringList f = in.readLine().split(QLatin1Char('\t'));
        if (f.size() < 4)
            continue;
        const QString &file = f[0], &format = f[1], &text = f[2], &damage = f[3];
        if (!damages.contains(damage))
            damages << damage;
        TCount &c = table[format][damage];
        ++c.Frames;
        // The same luminance buffer is reused for every frame; an unreadable image stops the whole
        // run with exit 2.
        if (!CopyLuminance(QImage(dir.filePath(file)), lum)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 2;
        }
        const TDecodeResult zx = ReadBarcodeDefault(lum);
        if (zx.Found) {
            ++(Right(zx, format, text) ? c.Zx : c.ZxWrong);
            if (!Right(zx, format, text))
                out << "wrong zxing\t" << file << '\t' << BarcodeFormatName(zx.Format) << '\t' << zx.Text
                    << '\n';
        }
        // ZBar may return several results for one frame. The frame adds at most one right and one
        // wrong, and can add both: one right and one wrong result give Zb +1 and ZbWrong +1.
        const std::vector<TDecodeResult> zb = ReadBarcodeZBar(lum);
        bool zbRight = false, zbWrong = false;
        for (const TDecodeResult &r : zb) {
            if (Right(r, format, text)) {
                zbRight = true;
            } else {
                zbWrong = true;
                out << "wrong zbar\t" << file << '\t' << BarcodeFormatName(r.Format) << '\t' << r.Text << "\t"
                    << int(CheckRead(r.Format, r.Text)) << '\n';
            }
        }
        c.Zb += zbRight;
        // What the second decoder could win: ZBar's right reads that zxing-cpp misses.
        if (zbRight && !(zx.Found && Right(zx, format, text)))
            out << "zbar only\t" << file << '\n';
        c.ZbWrong += zbWrong;
        // zxing-cpp alone, but passed through the guards and the second-sighting rule.
        const TDecodeResult zxGuarded = Delivered(lum, false);
        if (zxGuarded.Found) {
            ++(Right(zxGuarded, format, text) ? c.ZxGuarded : c.ZxGuardedWrong);
            if (!Right(zxGuarded, format, text))
                out << "wrong zxing guarded\t" << file << '\t' << BarcodeFormatName(zxGuarded.Format) << '\t'
                    << zxGuarded.Text << '\n';
        }
        const TDecodeResult delivered = Delivered(lum, second);
        // Logs a frame that plain zxing-cpp missed entirely but the terminal read right.
        if (!zx.Found && delivered.Found && Right(delivered, format, text))
            out << "second decoder\t" << file << '\n';
        // A right read of zxing-cpp alone that the terminal does not give: a guard's cost.
        if (zx.Found && Right(zx, format, text) && !(delivered.Found && Right(delivered, format, text)))
            out << "lost\t" << file << '\t' << QString::number(zx.ModulePixels, 'f', 2) << " px/module\n";
        if (delivered.Found) {
            ++(Right(delivered, format, text) ? c.Guarded : c.GuardedWrong);
            if (!Right(delivered, format, text))
                out << "wrong guarded\t" << file << '\t' << BarcodeFormatName(delivered.Format) << '\t'
                    << delivered.Text << '\n';
        }
    }
    out << "\n| symbology | damage | frames | zxing-cpp | ZBar | zxing-cpp guarded | the terminal "
           "|\n|---|---|---|---|---|---|---|\n";
    TCount total;
    std::map<QString, TCount> perDamage;
    // Shows "12 (3 wrong)" for 12 reads with 3 wrong, and just "12" when none are wrong.
    const auto cell = [](int AReads, int AWrong) {
        return AWrong ? QStringLiteral("%1 (%2 wrong)").arg(AReads).arg(AWrong) : QString::number(AReads);
    };
    // Each symbology row sums its cells in damage order and feeds the per-damage totals at the
    // same time. The overall total is built from the row sums.
    for (const auto &[format, byDamage] : table) {
        TCount sum;
        for (const QString &d : damages) {
            const auto it = byDamage.find(d);
            if (it == byDamage.end())
                continue;
            sum.Add(it->second);
            perDamage[d].Add(it->second);
        }
        total.Add(sum);
        out << "| " << format << " | all | " << sum.Frames << " | " << cell(sum.Zx, sum.ZxWrong) << " | "
            << cell(sum.Zb, sum.ZbWrong) << " | " << cell(sum.ZxGuarded, sum.ZxGuardedWrong) << " | "
            << cell(sum.Guarded, sum.GuardedWrong) << " |\n";
    }
    for (const QString &d : damages) {
        const TCount &c = perDamage[d];
        out << "| all | " << d << " | " << c.Frames << " | " << cell(c.Zx, c.ZxWrong) << " | "
            << cell(c.Zb, c.ZbWrong) << " | " << cell(c.ZxGuarded, c.ZxGuardedWrong) << " | "
            << cell(c.Guarded, c.GuardedWrong) << " |\n";
    }
    out << "| all | all | " << total.Frames << " | " << cell(total.Zx, total.ZxWrong) << " | "
        << cell(total.Zb, total.ZbWrong) << " | " << cell(total.ZxGuarded, total.ZxGuardedWrong) << " | "
        << cell(total.Guarded, total.GuardedWrong) << " |\n";
    // Each denominator is at least 1, so a run with no right zxing-cpp reads prints 0.00 instead
    // of dividing by zero. For example, 45 terminal reads against 50 zxing-cpp reads gives 0.90.
    out << "\nthe terminal / zxing-cpp alone: "
        << QString::number(double(total.Guarded) / std::max(1, total.Zx), 'f', 2)
        << ", / zxing-cpp guarded: " << QString::number(double(total.Guarded) / std::max(1, total.ZxGuarded), 'f', 2)
        << '\n';
    return 0;
}

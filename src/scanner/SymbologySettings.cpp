/*
 * Turns the three [Scanner] strings into TSymbologySettings, and the settings back into one log
 * line. Each value is split into trimmed comma-separated items and judged as a whole: one bad item
 * refuses that key, which keeps its default while a TSymbologySettingProblem records the value,
 * reason, allowed values and default. The other keys are still applied. Names match AllSymbologies
 * case-insensitively through BarcodeFormatName.
 */
#include "scanner/SymbologySettings.h"
#include "scanner/ZXingDelphiScanner.h"

#include "storage/IniFile.h"

#include <algorithm>

namespace
{

using F = ZXing::BarcodeFormat;

// Empty items are dropped, so "EAN_13, ,UPC_A" gives two items and a value of only commas counts
// as empty.
QStringList Items(const QString &AValue)
{
    QStringList items;
    for (const QString &item : AValue.split(QLatin1Char(','))) {
        const QString t = item.trimmed();
        if (!t.isEmpty())
            items << t;
    }
    return items;
}

} // namespace

QList<ZXing::BarcodeFormat> TSymbologySettings::AllSymbologies()
{
    // The order matters to DescribeSymbologySettings: an Enabled list prints as all only when it
    // holds these formats in this order.
    return {F::Aztec,      F::Codabar, F::Code39,  F::Code93, F::Code128, F::DataBar,
            F::DataBarExpanded, F::DataMatrix, F::EAN8, F::EAN13, F::ITF,    F::MaxiCode,
            F::PDF417,     F::QRCode,  F::UPCA,    F::UPCE};
}

int TSymbologySettings::ReadsNeeded(ZXing::BarcodeFormat AFormat) const
{
    const auto it = Reads.find(AFormat);
    // A symbology not named in Reads needs one read.
    return it == Reads.end() ? 1 : it->second;
}

ZXing::BarcodeFormats TSymbologySettings::Formats() const
{
    ZXing::BarcodeFormats formats;
    for (const F f : Enabled)
        formats |= f;
    return formats;
}

ZXing::BarcodeFormat SymbologyFromName(const QString &AName)
{
    // Only formats in AllSymbologies can match, so Auto, the name of None, yields None like any
    // unknown name.
    for (const F f : TSymbologySettings::AllSymbologies()) {
        if (BarcodeFormatName(f).compare(AName.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    }
    return F::None;
}

TSymbologySettings ParseSymbologySettings(const QString &ASymbologies, const QString &AItfLengths,
                                          const QString &AReads, QList<TSymbologySettingProblem> &AProblems)
{
    TSymbologySettings s;
    const auto refuse = [&AProblems](const QString &AKey, const QString &AValue, const QString &AReason,
                                      const QString &AAllowed, const QString &AUsed) {
        AProblems.append({AKey, AValue, AReason, AAllowed, AUsed});
    };
    const QStringList names = Items(ASymbologies);
    // A lone all keeps the default; all among other names is no symbology, so it refuses the key.
    if (!names.isEmpty() && !(names.size() == 1 && names[0].compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)) {
        QList<F> enabled;
        QStringList unknown;
        // Repeated names are kept once, at their first place.
        for (const QString &n : names) {
            const F f = SymbologyFromName(n);
            if (f == F::None)
                unknown << n;
            else if (!enabled.contains(f))
                enabled << f;
        }
        // Any unknown name refuses the whole list: "EAN_13,EAN14" leaves every symbology on.
        if (!unknown.isEmpty()) {
            // The names a plant's labels mostly carry; the documentation lists them all.
            refuse(kSymbologiesKey, ASymbologies,
                   QStringLiteral("unknown symbology %1").arg(unknown.join(QStringLiteral(", "))),
                   QStringLiteral("all, EAN_13, EAN_8, UPC_A, UPC_E, CODE_128, CODE_39, ITF, QR_CODE, …"),
                   QStringLiteral("all"));
        } else {
            s.Enabled = enabled;
        }
    }
    const QStringList lengths = Items(AItfLengths);
    if (!lengths.isEmpty()) {
        QList<int> allowed;
        QStringList wrong;
        for (const QString &l : lengths) {
            bool ok = false;
            const int n = l.toInt(&ok);
            // "14,13" refuses the key for 13, so ItfLengths stays {14}; repeated lengths are kept
            // once.
            if (!ok || n < 2 || n > 64 || n % 2 != 0)
                wrong << l;
            else if (!allowed.contains(n))
                allowed << n;
        }
        if (!wrong.isEmpty())
            refuse(kItfLengthsKey, AItfLengths,
                   QStringLiteral("not an even number of digits from 2 to 64: %1").arg(wrong.join(QStringLiteral(", "))),
                   QStringLiteral("2, 4, 6, … 64"), QStringLiteral("14"));
        else
            s.ItfLengths = allowed;
    }
    const QStringList reads = Items(AReads);
    if (!reads.isEmpty()) {
        std::map<F, int> needed;
        QStringList wrong;
        const auto count = [](const QString &AText) {
            bool ok = false;
            const int n = AText.trimmed().toInt(&ok);
            // 0 marks a failure, since every valid count is at least 1.
            return ok && n >= 1 && n <= kMaxReadsNeeded ? n : 0;
        };
        // Items apply in order, later ones overriding: "2,EAN_13:1" gives EAN_13 1 and the rest 2,
        // while "EAN_13:1,2" sets every symbology to 2.
        for (const QString &r : reads) {
            const qsizetype colon = r.indexOf(QLatin1Char(':'));
            if (colon < 0) {
                const int n = count(r);
                if (n == 0) {
                    wrong << r;
                    continue;
                }
                for (const F f : TSymbologySettings::AllSymbologies())
                    needed[f] = n;
                continue;
            }
            const F f = SymbologyFromName(r.left(colon));
            // Both sides are trimmed, so "EAN_13 : 3" is taken; a second colon makes the number
            // unreadable and the item wrong.
            const int n = count(r.mid(colon + 1));
            if (f == F::None || n == 0)
                wrong << r;
            else
                needed[f] = n;
        }
        if (!wrong.isEmpty())
            refuse(kReadsKey, AReads,
                   QStringLiteral("not a number from 1 to %1 or SYMBOLOGY:number: %2")
                       .arg(kMaxReadsNeeded)
                       .arg(wrong.join(QStringLiteral(", "))),
                   QStringLiteral("1–%1, EAN_13:1–%1, …").arg(kMaxReadsNeeded), QStringLiteral("1"));
        else
            s.Reads = needed;
    }
    // Keys refused or left empty keep the defaults of TSymbologySettings.
    return s;
}

TSymbologySettings ReadSymbologySettings(const TIniFile &AIni, QList<TSymbologySettingProblem> &AProblems)
{
    return ParseSymbologySettings(AIni.ReadString(kScannerSection, kSymbologiesKey, QString()),
                                  AIni.ReadString(kScannerSection, kItfLengthsKey, QString()),
                                  AIni.ReadString(kScannerSection, kReadsKey, QString()), AProblems);
}

QString DescribeSymbologySettings(const TSymbologySettings &ASettings)
{
    QStringList on, lengths, reads;
    if (ASettings.Enabled == TSymbologySettings::AllSymbologies())
        on << QStringLiteral("all");
    else
        for (const F f : ASettings.Enabled)
            on << BarcodeFormatName(f);
    for (const int l : ASettings.ItfLengths)
        lengths << QString::number(l);
    for (const auto &[f, n] : ASettings.Reads)
        reads << QStringLiteral("%1:%2").arg(BarcodeFormatName(f)).arg(n);
    // The defaults give "Symbologies=all ItfLengths=14 Reads=1"; Reads entries follow the map's
    // order of format values.
    return QStringLiteral("%1=%2 %3=%4 %5=%6")
        .arg(kSymbologiesKey, on.join(QLatin1Char(',')), kItfLengthsKey, lengths.join(QLatin1Char(',')), kReadsKey,
             reads.isEmpty() ? QStringLiteral("1") : reads.join(QLatin1Char(',')));
}

#pragma once
// A plant's symbology settings for the camera decoding: which symbologies are on, the lengths Interleaved
// 2 of 5 may have, and how many matching reads a symbology needs before it is taken. The terminal reads
// them from the [Scanner] section of Settings.ini; plant-scan from the same section of a file or from its
// options. A value that cannot be understood is refused: that key keeps its default and the refusal is
// reported (a log warning, and to the terminal's user), never taken silently.

#include <ZXing/BarcodeFormat.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

class TIniFile;

struct TSymbologySettings {
    // Every symbology the terminal reads without settings.
    static QList<ZXing::BarcodeFormat> AllSymbologies();
    QList<ZXing::BarcodeFormat> Enabled = AllSymbologies();
    // Even numbers of digits; 14 (ITF-14, with its GS1 check digit) by default. Other lengths carry no
    // check digit and need a second matching read at least.
    QList<int> ItfLengths{14};
    // Matching reads a symbology needs (1 when not named); symbologies without a check character need 2
    // whatever is set here.
    std::map<ZXing::BarcodeFormat, int> Reads;

    bool IsOn(ZXing::BarcodeFormat AFormat) const { return Enabled.contains(AFormat); }
    int ReadsNeeded(ZXing::BarcodeFormat AFormat) const;
    // zxing-cpp's set of the symbologies on.
    ZXing::BarcodeFormats Formats() const;
    bool operator==(const TSymbologySettings &) const = default;
};

// The section and keys.
inline const QString kScannerSection = QStringLiteral("Scanner");
inline const QString kSymbologiesKey = QStringLiteral("Symbologies");
inline const QString kItfLengthsKey = QStringLiteral("ItfLengths");
inline const QString kReadsKey = QStringLiteral("Reads");
constexpr int kMaxReadsNeeded = 5;

// A value refused: the key, the value as written, why (English, for the log), the values allowed and the
// default used instead (both as they would be written in the file).
struct TSymbologySettingProblem {
    QString Key, Value, Reason, Allowed, Used;
};

// Parses the three values (an empty or missing value keeps the default):
//   Symbologies  "all", or symbology names as the terminal reports them, separated by commas
//                (EAN_13, EAN_8, UPC_A, UPC_E, CODE_128, CODE_39, CODE_93, CODABAR, ITF, QR_CODE, ...)
//   ItfLengths   even numbers of digits from 2 to 64, separated by commas
//   Reads        a number from 1 to 5 for every symbology, and/or NAME:N pairs, separated by commas
// A refused value keeps that key's default and adds a problem.
TSymbologySettings ParseSymbologySettings(const QString &ASymbologies, const QString &AItfLengths,
                                          const QString &AReads, QList<TSymbologySettingProblem> &AProblems);
// The same from an INI file's [Scanner] section.
TSymbologySettings ReadSymbologySettings(const TIniFile &AIni, QList<TSymbologySettingProblem> &AProblems);
// The symbology a name as the terminal reports it stands for (None for an unknown name; case ignored).
ZXing::BarcodeFormat SymbologyFromName(const QString &AName);
// The settings as the keys would hold them (for the log).
QString DescribeSymbologySettings(const TSymbologySettings &ASettings);

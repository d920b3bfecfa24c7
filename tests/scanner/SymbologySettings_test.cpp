// A plant's symbology settings: how the [Scanner] values are understood or refused, and what they change
// in the decoding, in the reads needed and in plant-scan.

#include "ScannerTestUtil.h"

#include "scanner/GuardedDecode.h"
#include "scanner/SymbologySettings.h"

#include "storage/IniFile.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

using namespace scannertest;
using F = ZXing::BarcodeFormat;

// A found read of AFormat and AText as a decoder would return it. ANeedsSecond marks a read that
// the second-frame rule holds back for at least two reads.
TDecodeResult Read(F AFormat, const char *AText, bool ANeedsSecond = false)
{
    TDecodeResult r;
    r.Found = true;
    r.Format = AFormat;
    r.Text = QString::fromLatin1(AText);
    r.NeedsSecondFrame = ANeedsSecond;
    return r;
}

} // namespace

TEST(SymbologySettings, ValuesAreUnderstoodOrRefusedWithTheirKey)
{
    // Default-constructed settings: what blank or refused values must leave in place.
    const TSymbologySettings defaults;
    // Each case gives raw Symbologies, ItfLengths and Reads values. Blank values or "all" leave
    // the defaults, names are matched case-insensitively after trimming, a plain Reads number
    // applies to every symbology, and NAME:n sets one symbology's count.
    const struct {
        const char *symbologies, *itf, *reads;
        const char *refusedKey; // nullptr: nothing refused
        std::function<bool(const TSymbologySettings &)> holds;
    } cases[] = {
        {"", "", "", nullptr, [&](const TSymbologySettings &s) { return s == defaults; }},
        {"all", " ", "", nullptr, [&](const TSymbologySettings &s) { return s == defaults; }},
        {"EAN_13, upc_a ,CODE_128,EAN_13", "", "", nullptr,
         [](const TSymbologySettings &s) {
             // The list keeps the order first given and drops the repeated EAN_13; UPC-E, not
             // named, is off.
             return s.Enabled == QList<F>{F::EAN13, F::UPCA, F::Code128} && !s.IsOn(F::UPCE);
         }},
        {"", "14,6", "", nullptr, [](const TSymbologySettings &s) { return s.ItfLengths == QList<int>{14, 6}; }},
        {"", "", "2", nullptr,
         [](const TSymbologySettings &s) { return s.ReadsNeeded(F::EAN13) == 2 && s.ReadsNeeded(F::QRCode) == 2; }},
        {"", "", "2, CODE_39:3", nullptr,
         [](const TSymbologySettings &s) { return s.ReadsNeeded(F::EAN13) == 2 && s.ReadsNeeded(F::Code39) == 3; }},
        {"", "", "EAN_8:1", nullptr, [](const TSymbologySettings &s) { return s.ReadsNeeded(F::EAN8) == 1; }},
        // Refused: the key keeps its default, the others still apply.
        {"EAN_13,EAN13X", "6", "", "Symbologies",
         [&](const TSymbologySettings &s) { return s.Enabled == defaults.Enabled && s.ItfLengths == QList<int>{6}; }},
        {"none", "", "", "Symbologies", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "13", "", "ItfLengths", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "14,abc", "", "ItfLengths", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "0", "", "ItfLengths", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "66", "", "ItfLengths", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "", "0", "Reads", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "", "6", "Reads", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "", "EAN_13:2,FOO:2", "Reads", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "", "EAN_13:", "Reads", [&](const TSymbologySettings &s) { return s == defaults; }},
        {"", "", "two", "Reads", [&](const TSymbologySettings &s) { return s == defaults; }},
    };
    // A refused value leaves only its own key at the default: EAN13X refuses the whole Symbologies
    // list while ItfLengths=6 still applies. ItfLengths refuses 13, 0, 66 and non-numbers; Reads
    // refuses 0, 6, an unknown name, a missing count and a word.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.symbologies) + " | " + c.itf + " | " + c.reads);
        QList<TSymbologySettingProblem> problems;
        const TSymbologySettings s = ParseSymbologySettings(QString::fromLatin1(c.symbologies),
                                                            QString::fromLatin1(c.itf),
                                                            QString::fromLatin1(c.reads), problems);
        // On failure the parsed settings are printed in readable form.
        EXPECT_TRUE(c.holds(s)) << DescribeSymbologySettings(s).toStdString();
        if (c.refusedKey) {
            // Exactly one problem per refused value, under its own key and with a non-empty
            // reason.
            ASSERT_EQ(problems.size(), 1);
            EXPECT_EQ(problems[0].Key.toStdString(), c.refusedKey);
            EXPECT_FALSE(problems[0].Reason.isEmpty());
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.value(0).Reason.toStdString();
        }
    }
}

TEST(SymbologySettings, AreReadFromTheScannerSectionOfAnIniFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Settings.ini"));
    // Lower-case section and key names, with another section before them: they are still read as
    // [Scanner] and Symbologies.
    ASSERT_TRUE(WriteTestFile(
        file, "[Server]\nHostName=x\n[scanner]\nsymbologies=EAN_13,ITF\nItfLengths=14,16\nReads=ITF:2\n"));
    const TIniFile ini(file);
    QList<TSymbologySettingProblem> problems;
    const TSymbologySettings s = ReadSymbologySettings(ini, problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(s.Enabled, (QList<F>{F::EAN13, F::ITF}));
    EXPECT_EQ(s.ItfLengths, (QList<int>{14, 16}));
    // ITF:2 sets only ITF; EAN-13 keeps one read.
    EXPECT_EQ(s.ReadsNeeded(F::ITF), 2);
    EXPECT_EQ(s.ReadsNeeded(F::EAN13), 1);
}

TEST(SymbologySettings, TheDecodingFollowsThem)
{
    // Parses only Symbologies and ItfLengths, leaves Reads empty, and fails the case if anything
    // is refused.
    const auto settings = [](const char *ASymbologies, const char *AItf = "") {
        QList<TSymbologySettingProblem> problems;
        const TSymbologySettings s =
            ParseSymbologySettings(QString::fromLatin1(ASymbologies), QString::fromLatin1(AItf), QString(), problems);
        EXPECT_TRUE(problems.isEmpty());
        return s;
    };
    // The ITF cases show the default lengths read a 14-digit ITF but not a 6-digit one. With 6
    // allowed, the 6-digit read has no check digit and so needs a second frame.
    const struct {
        const char *name;
        F format;
        std::string text;
        TSymbologySettings settings;
        bool read;
        bool needsSecondFrame;
    } cases[] = {
        {"EAN-13 on by default", F::EAN13, "4006381333931", TSymbologySettings(), true, false},
        {"EAN-13 turned off", F::EAN13, "4006381333931", settings("CODE_128,UPC_A"), false, false},
        {"Code 128 with only Code 128 on", F::Code128, "R100", settings("CODE_128"), true, false},
        {"QR turned off", F::QRCode, "PL-1", settings("CODE_128"), false, false},
        {"ITF-14 by default", F::ITF, "15400141288763", TSymbologySettings(), true, false},
        {"ITF-14 not among the lengths", F::ITF, "15400141288763", settings("", "6"), false, false},
        {"ITF of 6 digits by default", F::ITF, "123456", TSymbologySettings(), false, false},
        {"ITF of 6 digits allowed: no check digit, two frames", F::ITF, "123456", settings("", "6,14"), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(BarcodeImage(c.format, c.text), lum));
        // Each image goes through both decoders, second false and true, and both must agree on
        // whether a code is found, its format, its text and whether a second frame is needed.
        for (const bool second : {false, true}) {
            const TDecodeResult r = ReadBarcodeGuarded(lum, second, DefaultScanArea(), TEanUpcGuards(), c.settings);
            EXPECT_EQ(r.Found, c.read) << "second decoder " << second;
            if (r.Found) {
                EXPECT_EQ(r.Format, c.format);
                EXPECT_EQ(r.Text.toStdString(), c.text);
                EXPECT_EQ(r.NeedsSecondFrame, c.needsSecondFrame);
            }
        }
    }
}

TEST(SymbologySettings, AReadCompletesAfterTheReadsItsSymbologyNeeds)
{
    // a and b are EAN-13 reads with different texts; code39 is marked as lacking a check
    // character.
    const TDecodeResult a = Read(F::EAN13, "4006381333931");
    const TDecodeResult b = Read(F::EAN13, "4006381333948");
    const TDecodeResult code39 = Read(F::Code39, "ABC1", true);
    const struct {
        const char *name;
        int needed;
        std::vector<TDecodeResult> reads;
        std::vector<bool> delivered;
    } cases[] = {
        {"one read", 1, {a, a}, {true, true}},
        {"three reads", 3, {a, a, a, a}, {false, false, true, false}},
        {"another text starts the count again", 3, {a, a, b, a, a, a}, {false, false, false, false, false, true}},
        {"a frame without a read keeps the count", 2, {a, TDecodeResult(), a}, {false, false, true}},
        {"a read without check character needs two, whatever is set", 1, {code39, code39}, {false, true}},
        {"and more when set", 3, {code39, code39, code39}, {false, false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rule per case, so no count carries over. With 3 needed, a,a,a delivers on the
        // third read and the fourth a is held again. In a,a,b,a,a,a the b restarts the count, so a
        // reaches 3 only at the sixth read. An empty frame between two reads neither counts nor
        // resets. A code39 read needs two reads even when 1 is set, and three when 3 is set.
        TSecondFrameRule rule;
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(rule.Apply(c.reads[i], c.needed).Found, c.delivered[i]) << "read " << i;
    }
}

#ifdef PLANT_SCAN_EXE
TEST(SymbologySettings, PlantScanTakesThemFromAFileOrItsOptions)
{
    QTemporaryDir dir;
    const QString ean = dir.filePath(QStringLiteral("ean.png")), code = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(BarcodeImage(F::EAN13, "4006381333931").save(ean));
    ASSERT_TRUE(BarcodeImage(F::Code128, "R100").save(code));
    const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
    // This file turns on only CODE_128, so the EAN-13 picture prints "-".
    ASSERT_TRUE(WriteTestFile(ini, "[Scanner]\nSymbologies=CODE_128\n"));
    const QString bad = dir.filePath(QStringLiteral("bad.ini"));
    // ItfLengths=13 is a value that gets refused, so this file alone makes the run fail.
    ASSERT_TRUE(WriteTestFile(bad, "[Scanner]\nItfLengths=13\n"));
    // Exit code 3 means refused settings, with nothing printed on standard output; 2 means a usage
    // error. ean and code are the expected formats, "-" meaning not read.
    const struct {
        const char *name;
        QStringList options;
        int exitCode;
        const char *ean, *code; // the formats printed
        const char *error;      // in the error output
    } cases[] = {
        {"defaults", {}, 0, "EAN_13", "CODE_128", nullptr},
        {"the file", {"--settings", ini}, 0, "-", "CODE_128", nullptr},
        {"an option over the file", {"--settings", ini, "--symbologies", "EAN_13"}, 0, "EAN_13", "-", nullptr},
        {"options alone", {"--symbologies", "EAN_13,CODE_128", "--reads", "3"}, 0, "EAN_13", "CODE_128", nullptr},
        {"a refused option", {"--symbologies", "EAN13"}, 3, nullptr, nullptr, "Symbologies=EAN13"},
        {"a refused file value", {"--settings", bad}, 3, nullptr, nullptr, "ItfLengths=13"},
        {"a settings file that is a folder", {"--settings", dir.path()}, 3, nullptr, nullptr, ""},
        // The option last, after the files: nothing left for its value.
        {"an option without value", {"--reads"}, 2, nullptr, nullptr, "--reads needs a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        // The exit-2 case puts its options after the files, so --reads comes last with no value
        // left; every other case puts its options first.
        const bool last = c.exitCode == 2;
        p.start(QStringLiteral(PLANT_SCAN_EXE),
                last ? QStringList{ean, code} + c.options : QStringList(c.options) << ean << code);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        if (c.ean) {
            ASSERT_EQ(lines.size(), 2);
            // Only field 1, the format, is compared; the text is the same in every case.
            EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 1, 1).toStdString(), c.ean);
            EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 1, 1).toStdString(), c.code);
        } else {
            EXPECT_TRUE(lines.isEmpty());
            // For the folder case the expected error text is "", which any output contains, so
            // only the exit code and the empty standard output are checked.
            EXPECT_TRUE(errors.contains(QString::fromLatin1(c.error))) << errors.toStdString();
        }
    }
}
#endif

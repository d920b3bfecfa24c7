// The guards against wrong reads, the two-frame rule, and ZBar behind zxing-cpp: frames of the damaged
// set that once gave wrong texts must give the right text or nothing.

#include "DamagedSet.h"
#include "ScannerTestUtil.h"

#include "scanner/GuardedDecode.h"

#include <gtest/gtest.h>

namespace
{

using F = ZXing::BarcodeFormat;
using C = TReadCheck;

TDecodeResult Read(F AFormat, const QString &AText, bool ANeedsSecond = false)
{
    TDecodeResult r;
    r.Found = true;
    r.Format = AFormat;
    r.Text = AText;
    r.NeedsSecondFrame = ANeedsSecond;
    return r;
}

// A frame the way plant-scan counts it: decoded, then seen a second time.
TDecodeResult Delivered(const TLuminanceImage &ALum, bool ASecondDecoder)
{
    TSecondFrameRule rule;
    const TDecodeResult read = ReadBarcodeGuarded(ALum, ASecondDecoder);
    const TDecodeResult first = rule.Apply(read);
    return first.Found || !read.Found ? first : rule.Apply(read);
}

} // namespace

TEST(DecodeGuards, EachSymbologyKeepsItsLengthsAndCheckCharacters)
{
    const struct {
        F format;
        const char *text;
        C expected;
    } cases[] = {
        {F::EAN13, "4006381333931", C::Accepted},
        {F::EAN13, "4006381333932", C::Rejected}, // check digit
        {F::EAN13, "400638133393", C::Rejected},  // length
        {F::EAN8, "96385074", C::Accepted},
        {F::EAN8, "96385075", C::Rejected},
        {F::UPCA, "036000291452", C::Accepted},
        {F::UPCA, "036000291453", C::Rejected},
        {F::UPCE, "01234565", C::Accepted}, // checked as UPC-A 012345000065
        {F::UPCE, "01234566", C::Rejected},
        {F::UPCE, "21234565", C::Rejected}, // number system 0 or 1 only
        {F::ITF, "15400141288763", C::Accepted},
        {F::ITF, "15400141288764", C::Rejected},
        // Fragments of slanted ITF-14 labels and noise read as ITF (measured wrong reads).
        {F::ITF, "196697", C::Rejected},
        {F::ITF, "10866240", C::Rejected},
        {F::ITF, "1542385433", C::Rejected},
        {F::ITF, "112703", C::Rejected},
        {F::Code39, "ABCX", C::Accepted}, // X is the mod-43 check of ABC
        {F::Code39, "ABC1", C::NeedsSecondFrame},
        {F::Code39, "abc", C::Rejected},
        {F::Codabar, "0123456789", C::NeedsSecondFrame},
        {F::Codabar, "01X3", C::Rejected},
        {F::QRCode, "PL-Ştiinţă 1", C::Accepted},
        {F::Code128,
         "R12\x1d"
         "34",
         C::Accepted}, // a GS1 group separator is part of a symbol
        {F::Code128, "R\x01", C::Rejected},
        {F::Code128, "", C::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(BarcodeFormatName(c.format).toStdString()) + " " + c.text);
        EXPECT_EQ(CheckRead(c.format, QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(DecodeGuards, AReadWithoutCheckCharacterCompletesInItsSecondFrame)
{
    const TDecodeResult a = Read(F::Code39, QStringLiteral("ABC1"), true);
    const TDecodeResult b = Read(F::Code39, QStringLiteral("ABC2"), true);
    const TDecodeResult sure = Read(F::EAN8, QStringLiteral("96385074"));
    const struct {
        const char *name;
        std::vector<TDecodeResult> reads;
        std::vector<bool> delivered;
    } cases[] = {
        {"same text twice", {a, a}, {false, true}},
        {"a different text starts over", {a, b, a, a}, {false, false, false, true}},
        {"a frame without a read keeps the waiting one", {a, TDecodeResult(), a}, {false, false, true}},
        {"a checked read passes and forgets the waiting one", {a, sure, a}, {false, true, false}},
        {"once delivered, the same text waits again", {a, a, a}, {false, true, false}},
        {"same text of another symbology",
         {a, Read(F::Codabar, QStringLiteral("ABC1"), true)},
         {false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSecondFrameRule rule;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            const TDecodeResult r = rule.Apply(c.reads[i]);
            EXPECT_EQ(r.Found, c.delivered[i]) << "read " << i;
            if (r.Found) {
                EXPECT_EQ(r.Text, c.reads[i].Text);
            }
        }
    }
}

TEST(DecodeGuards, FramesThatGaveWrongReadsGiveTheRightTextOrNothing)
{
    // Frames of the damaged set where zxing-cpp or ZBar, unguarded, returned a wrong text.
    const struct {
        int symbology, damage, index;
    } frames[] = {
#include "WrongReadFrames.inc"
    };
    int wrongUnguarded = 0;
    for (const auto &f : frames) {
        const TDamagedFrame frame = MakeDamagedFrame(f.symbology, f.damage, f.index);
        SCOPED_TRACE(frame.Name.toStdString());
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(frame.Image, lum));
        const TDecodeResult zx = ReadBarcodeDefault(lum);
        bool wrong = zx.Found && zx.Text != frame.Text;
        for (const TDecodeResult &r : ReadBarcodeZBar(lum))
            wrong = wrong || r.Text != frame.Text;
        wrongUnguarded += wrong;
        // With the second decoder: zxing-cpp's EAN/UPC misreads are only exposed by ZBar's reads.
        const TDecodeResult r = Delivered(lum, true);
        if (r.Found) {
            EXPECT_EQ(BarcodeFormatName(r.Format).toStdString(),
                      BarcodeFormatName(frame.Format).toStdString());
            EXPECT_EQ(r.Text.toStdString(), frame.Text.toStdString());
        }
    }
    // The frames still show the fault the guards are there for.
    EXPECT_EQ(wrongUnguarded, int(std::size(frames)));
}

TEST(DecodeGuards, TheAimAreaPassesReadWhatZxingMissesOnlyWhenTurnedOn)
{
    // Frames of the damaged set that zxing-cpp alone does not read and the passes over the aim area do.
    const struct {
        int symbology, damage, index;
    } frames[] = {
#include "SecondDecoderFrames.inc"
    };
    for (const auto &f : frames) {
        const TDamagedFrame frame = MakeDamagedFrame(f.symbology, f.damage, f.index);
        SCOPED_TRACE(frame.Name.toStdString());
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(frame.Image, lum));
        EXPECT_FALSE(Delivered(lum, false).Found);
        const TDecodeResult r = Delivered(lum, true);
        ASSERT_TRUE(r.Found);
        EXPECT_NE(r.Decoder, 0);
        EXPECT_EQ(r.Format, frame.Format);
        EXPECT_EQ(r.Text, frame.Text);
    }
}

TEST(DecodeGuards, ZBarGivesTextsInZxingsForm)
{
    // UPC-A without ZBar's leading zero; Codabar without its start and stop characters.
    const struct {
        F format;
        std::string encoded, expected;
    } cases[] = {
        {F::UPCA, "036000291452", "036000291452"},
        {F::Codabar, "A40156B", "40156"},
        {F::EAN13, "4006381333931", "4006381333931"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoded);
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(scannertest::BarcodeImage(c.format, c.encoded), lum));
        const std::vector<TDecodeResult> reads = ReadBarcodeZBar(lum);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].Format, c.format);
        EXPECT_EQ(reads[0].Text.toStdString(), c.expected);
        const TDecodeResult zx = ReadBarcodeDefault(lum);
        EXPECT_EQ(zx.Text.toStdString(), c.expected);
    }
}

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

namespace
{

// A light frame with an EAN/UPC symbol of AModule pixels a module drawn from AX (its first bar), 120
// pixels high, centred vertically; the symbol's modules from AVisibleTo on are replaced by ACover:
// "edge" (the frame ends there), "dark", "texture" or "white".
QImage EanUpcFrame(F AFormat, const std::string &AText, int AModule, int AX, int AVisibleTo = 1 << 20,
                   const char *ACover = "none")
{
    ZXing::MultiFormatWriter writer(AFormat);
    const ZXing::BitMatrix bits = writer.setMargin(0).encode(QString::fromStdString(AText).toStdWString(), 0, 0);
    const int modules = bits.width();
    int width = 640;
    if (std::string(ACover) == "edge")
        width = AX + std::min(modules, AVisibleTo) * AModule;
    QImage image(width, 480, QImage::Format_Grayscale8);
    image.fill(230);
    const int top = 180;
    for (int y = top; y < top + 120; ++y) {
        uchar *row = image.scanLine(y);
        for (int m = 0; m < modules; ++m) {
            const int x0 = AX + m * AModule;
            uchar v = bits.get(m, 0) ? 20 : 230;
            if (m >= AVisibleTo) {
                if (std::string(ACover) == "dark")
                    v = 60;
                else if (std::string(ACover) == "white")
                    v = 230;
                else if (std::string(ACover) == "texture")
                    v = uchar((m * 37 + (y / 5) * 91) % 200);
            }
            for (int x = x0; x < x0 + AModule && x < width; ++x)
                row[x] = v;
        }
        // A cover reaches beyond the symbol.
        if (AVisibleTo < modules && std::string(ACover) != "edge" && std::string(ACover) != "white")
            for (int x = AX + modules * AModule; x < std::min(width, AX + (modules + 12) * AModule); ++x)
                row[x] = std::string(ACover) == "dark" ? 60 : uchar((x * 7 + y) % 200);
    }
    return image;
}

bool ReadsOnlyRightOrNothing(const TLuminanceImage &ALum, F AFormat, const QString &AText, std::string &AWhat)
{
    for (const bool second : {false, true}) {
        const TDecodeResult r = Delivered(ALum, second);
        if (r.Found && (r.Format != AFormat || r.Text != AText)) {
            AWhat = (second ? "both decoders: " : "zxing-cpp: ") + BarcodeFormatName(r.Format).toStdString() + " " +
                    r.Text.toStdString();
            return false;
        }
    }
    return true;
}

} // namespace

TEST(DecodeGuards, APartlyVisibleEan13IsNotReadAsTheUpcEOfItsLeftHalf)
{
    // An EAN-13 whose left half with the centre guard is the valid UPC-E "1" + digits 2-7 + digit 1.
    const QString ean = UpcETrapEan13(7);
    const QString upcE = QStringLiteral("1") + ean.mid(1, 6) + ean.front();
    ASSERT_EQ(CheckRead(F::UPCE, upcE), C::Accepted) << upcE.toStdString();
    // Modules of the EAN-13: 0-2 start guard, 45-49 centre guard, 50 the first bar of the right half
    // (the UPC-E's last). Visible up to module 51 + k.
    const struct {
        const char *cover;
        int visibleTo;
    } cases[] = {
        {"edge", 51}, {"edge", 52}, {"edge", 55}, {"edge", 60}, {"edge", 75},
        {"dark", 51}, {"dark", 53}, {"dark", 58}, {"texture", 51}, {"texture", 56},
        {"white", 55}, {"white", 58}, {"white", 62}, {"white", 70},
    };
    int upcEUnguarded = 0;
    for (const auto &c : cases) {
        for (const int module : {2, 3, 4}) {
            SCOPED_TRACE(std::string(c.cover) + " from module " + std::to_string(c.visibleTo) + ", " +
                         std::to_string(module) + " pixels a module");
            TLuminanceImage lum;
            ASSERT_TRUE(CopyLuminance(EanUpcFrame(F::EAN13, ean.toStdString(), module, 640 - 95 * module - 120,
                                                  c.visibleTo, c.cover),
                                      lum));
            const TDecodeResult zx = ReadBarcodeDefault(lum);
            upcEUnguarded += zx.Found && zx.Format == F::UPCE;
            for (const TDecodeResult &r : ReadBarcodeZBar(lum))
                upcEUnguarded += r.Format == F::UPCE;
            std::string what;
            EXPECT_TRUE(ReadsOnlyRightOrNothing(lum, F::EAN13, ean, what)) << what;
        }
    }
    // The frames show the fault: unguarded, the decoders read the UPC-E.
    EXPECT_GT(upcEUnguarded, 0);
    // The whole code is still read, by both ways of decoding.
    TLuminanceImage whole;
    ASSERT_TRUE(CopyLuminance(EanUpcFrame(F::EAN13, ean.toStdString(), 3, 100), whole));
    for (const bool second : {false, true}) {
        const TDecodeResult r = Delivered(whole, second);
        EXPECT_EQ(r.Format, F::EAN13);
        EXPECT_EQ(r.Text, ean);
    }
}

TEST(DecodeGuards, UpcEAndEan8NeedTheirQuietZonesWithinThePicture)
{
    // One side may be cut by the picture's edge after light: the leading side (before the start guard)
    // of either, the trailing side of an EAN-8. A UPC-E's trailing side is where a partly visible
    // EAN-13 goes on, so it must hold in full; so must one side of every read.
    const struct {
        const char *name;
        F format;
        const char *text;
        int module, x, width; // width 0: the frame's 640
        bool turned;          // upside down: the symbol's start on the right
        bool read;
    } cases[] = {
        {"UPC-E with its quiet zones", F::UPCE, "01234565", 3, 200, 0, false, true},
        {"UPC-E of 2 pixels a module", F::UPCE, "01234565", 2, 200, 0, false, true},
        {"EAN-8 with its quiet zones", F::EAN8, "96385074", 3, 200, 0, false, true},
        {"UPC-E 3 modules from the left edge", F::UPCE, "01234565", 3, 9, 0, false, true},
        {"UPC-E half a module from the left edge", F::UPCE, "01234565", 4, 2, 0, false, false},
        {"UPC-E ending 3 modules before the right edge", F::UPCE, "01234565", 3, 300, 300 + 51 * 3 + 9, false,
         false},
        {"UPC-E upside down, ending 3 modules after the left edge", F::UPCE, "01234565", 3, 300,
         300 + 51 * 3 + 9, true, false},
        {"UPC-E upside down, 3 modules from the right edge", F::UPCE, "01234565", 3, 9, 0, true, true},
        {"EAN-8 3 modules from the left edge", F::EAN8, "96385074", 3, 9, 0, false, true},
        {"EAN-8 ending 3 modules before the right edge", F::EAN8, "96385074", 3, 300, 300 + 67 * 3 + 9, false,
         true},
        {"EAN-8 upside down, ending 3 modules after the left edge", F::EAN8, "96385074", 3, 300,
         300 + 67 * 3 + 9, true, true},
        {"EAN-8 with 7 modules to the right edge", F::EAN8, "96385074", 3, 300, 300 + 67 * 3 + 21, false, true},
        {"EAN-8 3 modules from both edges", F::EAN8, "96385074", 3, 9, 9 + 67 * 3 + 9, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = EanUpcFrame(c.format, c.text, c.module, c.x);
        if (c.width)
            image = image.copy(0, 0, c.width, image.height());
        if (c.turned)
            image = image.transformed(QTransform().rotate(180));
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(image, lum));
        // zxing-cpp itself reads them all.
        const TDecodeResult zx = ReadBarcodeDefault(lum);
        ASSERT_TRUE(zx.Found);
        EXPECT_EQ(QuietZonesHold(lum, zx), c.read);
        for (const bool second : {false, true}) {
            const TDecodeResult r = Delivered(lum, second);
            EXPECT_EQ(r.Found, c.read) << "second decoder " << second;
            if (r.Found) {
                EXPECT_EQ(r.Text.toStdString(), c.text);
            }
        }
    }
}

TEST(DecodeGuards, AnIsbnIsReadAsTheEan13ItIs)
{
    // ZBar, with every symbology on, reports 978/979 codes as ISBN unless ISBN is turned off.
    for (const char *text : {"9780306406157", "9791234567896"}) {
        SCOPED_TRACE(text);
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(scannertest::BarcodeImage(F::EAN13, text), lum));
        const std::vector<TDecodeResult> reads = ReadBarcodeZBar(lum);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].Format, F::EAN13);
        EXPECT_EQ(reads[0].Text.toStdString(), text);
    }
}

namespace
{

// A frame of the further sets (DamagedSet.h), by its place in its set and the name it had when found.
struct TSetFrameRef {
    const char *set;
    int index, perKind;
    const char *name;
};

// The frame, checked to be the one it was (the set still makes it), and its luminance.
TDamagedFrame SetFrame(const TSetFrameRef &ARef, TLuminanceImage &ALum)
{
    const TDamagedFrame frame = MakeSetFrame(QString::fromLatin1(ARef.set), ARef.index, ARef.perKind);
    EXPECT_EQ(frame.Name.toStdString(), ARef.name);
    EXPECT_TRUE(CopyLuminance(frame.Image, ALum));
    return frame;
}

} // namespace

TEST(DecodeGuards, FramesOfTheFurtherSetsThatGaveWrongTextsGiveTheRightTextOrNothing)
{
    const TSetFrameRef frames[] = {
#include "WrongReadSetFrames.inc"
    };
    int wrongUnguarded = 0;
    for (const auto &f : frames) {
        TLuminanceImage lum;
        const TDamagedFrame frame = SetFrame(f, lum);
        SCOPED_TRACE(frame.Name.toStdString());
        // Without the EAN/UPC guards the terminal's decoding gives the wrong text.
        const TDecodeResult unguarded =
            ReadBarcodeGuarded(lum, true, DefaultScanArea(), TEanUpcGuards{false, false, false, false, false});
        wrongUnguarded += unguarded.Found && unguarded.Text != frame.Text;
        std::string what;
        EXPECT_TRUE(ReadsOnlyRightOrNothing(lum, frame.Format, frame.Text, what)) << what;
    }
    EXPECT_EQ(wrongUnguarded, int(std::size(frames)));
}

TEST(DecodeGuards, FramesOfTheFurtherSetsThatOnlyZBarReadsAreConfirmedByZxing)
{
    // ZBar reads them; zxing-cpp reads them only against a local mean along ZBar's scan direction
    // (blurred, darkened and ink-spread bars), which confirms ZBar's text.
    const TSetFrameRef frames[] = {
        {"exposure", 294, 8, "upce-gamma-06.png"},
        {"inkspread", 56, 9, "ean13-inkspread-02.png"},
        {"inkspread", 66, 9, "ean8-inkspread-03.png"},
        {"inkspread", 68, 9, "ean8-inkspread-05.png"},
    };
    for (const auto &f : frames) {
        TLuminanceImage lum;
        const TDamagedFrame frame = SetFrame(f, lum);
        SCOPED_TRACE(frame.Name.toStdString());
        EXPECT_FALSE(Delivered(lum, false).Found);
        const TDecodeResult r = Delivered(lum, true);
        ASSERT_TRUE(r.Found);
        EXPECT_EQ(r.Decoder, 1);
        EXPECT_EQ(r.Format, frame.Format);
        EXPECT_EQ(r.Text, frame.Text);
    }
}

namespace
{

// Two EAN-13 symbols of 3 pixels a module, one above the other, AGap rows apart.
QImage TwoEan13Frame(const std::string &ATop, const std::string &ABottom, int AGap)
{
    QImage image(640, 480, QImage::Format_Grayscale8);
    image.fill(230);
    int top = 240 - 80 - AGap / 2;
    for (const std::string &text : {ATop, ABottom}) {
        ZXing::MultiFormatWriter writer(F::EAN13);
        const ZXing::BitMatrix bits = writer.setMargin(0).encode(QString::fromStdString(text).toStdWString(), 0, 0);
        for (int y = top; y < top + 80; ++y) {
            uchar *row = image.scanLine(y);
            for (int m = 0; m < bits.width(); ++m)
                for (int x = 150 + m * 3; x < 150 + m * 3 + 3; ++x)
                    row[x] = bits.get(m, 0) ? 20 : 230;
        }
        top += 80 + AGap;
    }
    return image;
}

} // namespace

TEST(DecodeGuards, ASecondSymbolApartFromZxingsReadDoesNotDropIt)
{
    // ZBar reads both symbols; zxing-cpp's read stands when ZBar also read its text and the other text
    // lies apart from it (a book's ISBN and its price code). Symbols that touch are one place: dropped.
    const std::string isbn = "9784872348880", price = "1920081045006";
    const struct {
        const char *name;
        QImage image;
        bool read;
    } cases[] = {
        {"two symbols 40 rows apart", TwoEan13Frame(isbn, price, 40), true},
        {"two symbols touching", TwoEan13Frame(isbn, price, 0), false},
        // A photograph of a book (ZXing's test images, see photos/README.md): the ISBN whole, the price
        // code cut by the picture's bottom edge.
        {"photograph", QImage(QStringLiteral(TEST_DATA_DIR "/photos/ean13-two-codes-9784872348880.png")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.isNull());
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(c.image, lum));
        // Unguarded, ZBar reads both texts.
        QStringList zbar;
        for (const TDecodeResult &r : ReadBarcodeZBar(lum))
            zbar << r.Text;
        zbar.sort();
        EXPECT_EQ(zbar.join(QLatin1Char(' ')).toStdString(), price + " " + isbn);
        const TDecodeResult r = Delivered(lum, true);
        EXPECT_EQ(r.Found, c.read);
        if (r.Found) {
            EXPECT_EQ(r.Decoder, 0);
            EXPECT_TRUE(r.Text.toStdString() == isbn || r.Text.toStdString() == price) << r.Text.toStdString();
        }
    }
}

TEST(DecodeGuards, AnEan13CoveredAlongSomeRowsIsNotReadAsItsUpcEWithTheSecondDecoder)
{
    // An EAN-13 whose left half is a valid UPC-E, whole along its top rows, its right half under white
    // paper along the rows below, the paper's edge running slanted between them. zxing-cpp reads the
    // UPC-E along the covered rows (its quiet zones hold: zxing-cpp alone cannot tell it from a UPC-E
    // label), ZBar the EAN-13 along the top ones; the terminal gives the EAN-13 or nothing.
    const QString ean = UpcETrapEan13(7);
    const QString upcE = QStringLiteral("1") + ean.mid(1, 6) + ean.front();
    ZXing::MultiFormatWriter writer(F::EAN13);
    const ZXing::BitMatrix bits = writer.setMargin(0).encode(ean.toStdWString(), 0, 0);
    QImage image(640, 480, QImage::Format_Grayscale8);
    image.fill(230);
    const int module = 3, left = 150, top = 120;
    for (int y = top; y < top + 240; ++y) {
        // Visible modules: all of them along the top 60 rows, then the paper's edge slants from the end
        // to module 51 (the UPC-E's last bar) over 60 rows.
        const int visible = y < top + 60 ? 95 : std::max(51, 95 - (y - top - 60) * 44 / 60);
        uchar *row = image.scanLine(y);
        for (int m = 0; m < visible; ++m)
            for (int x = left + m * module; x < left + (m + 1) * module; ++x)
                row[x] = bits.get(m, 0) ? 20 : 230;
    }
    TLuminanceImage lum;
    ASSERT_TRUE(CopyLuminance(image, lum));
    const TDecodeResult zx = ReadBarcodeDefault(lum);
    EXPECT_EQ(zx.Format, F::UPCE);
    EXPECT_EQ(zx.Text, upcE);
    QStringList zbar;
    for (const TDecodeResult &r : ReadBarcodeZBar(lum))
        zbar << r.Text;
    EXPECT_TRUE(zbar.contains(ean)) << zbar.join(QLatin1Char(' ')).toStdString();
    const TDecodeResult r = Delivered(lum, true);
    if (r.Found) {
        EXPECT_EQ(r.Format, F::EAN13);
        EXPECT_EQ(r.Text, ean);
    }
}

// A scanned EAN-8 whose picture begins a module before its first bar: the leading quiet zone is cut by
// the edge, the trailing one is whole (ZXing's test images, see photos/README.md).
TEST(DecodeGuards, AnEan8CutBeforeItsStartByThePictureEdgeIsRead)
{
    TLuminanceImage lum;
    ASSERT_TRUE(CopyLuminance(QImage(QStringLiteral(TEST_DATA_DIR "/photos/ean8-edge-80674313.png")), lum));
    for (const bool second : {false, true}) {
        const TDecodeResult r = Delivered(lum, second);
        EXPECT_EQ(r.Format, F::EAN8);
        EXPECT_EQ(r.Text, QStringLiteral("80674313"));
    }
}

// A photograph of a DataBar label where zxing-cpp 1.4's reader finds the symbol on one line and then on
// several: its own ReadBarcode fails an assertion comparing the two and aborts the process. Every decode
// of the terminal reads it, the right way up and turned.
TEST(DecodeGuards, ARealDataBarPhotographIsReadWithoutAbortingTheProcess)
{
    const QImage photo(QStringLiteral(TEST_DATA_DIR "/photos/databar-02001234567893.png"));
    ASSERT_FALSE(photo.isNull());
    for (const int degrees : {0, 90, 180}) {
        SCOPED_TRACE(degrees);
        TLuminanceImage lum;
        ASSERT_TRUE(CopyLuminance(photo.transformed(QTransform().rotate(degrees)), lum));
        for (const TDecodeResult &read : {ReadBarcodeDefault(lum), Delivered(lum, false), Delivered(lum, true)}) {
            EXPECT_TRUE(read.Found);
            EXPECT_EQ(read.Format, F::DataBar);
            EXPECT_EQ(read.Text, QStringLiteral("02001234567893"));
        }
    }
}

/*
 * EncodeCodePage and DecodeCodePage convert between QString and single-byte text for code pages
 * 1250, 1251 and 1252, the pages that IsCodePageSupported accepts. The tests check sample
 * characters in both directions, and that every byte value decodes to one character and encodes
 * back to the same byte. They also check that characters a page lacks encode as '?', and that any
 * other page makes both functions throw Exception.
 */
#include "storage/CodePage.h"
#include "storage/Exceptions.h"

#include <gtest/gtest.h>

namespace
{

// One character and its byte on one page, checked in both directions.
struct CharCase {
    int codePage;
    char16_t character;
    unsigned char byte;
};

// Samples across each table: the euro sign, typographic marks and each page's own letters.
const CharCase MappedCharacters[] = {
    {1252, u'\u00E9', 0xE9},
    {1252, u'\u20AC', 0x80},
    {1252, u'\u0192', 0x83},
    {1252, u'\u2122', 0x99},
    {1252, u'\u0178', 0x9F},
    {1252, u'\u00A0', 0xA0},
    {1252, u'\u00FF', 0xFF},
    {1252, u'\u02DC', 0x98},
    // Undefined slots of 1252 are the C1 controls, as Windows converts them.
    {1252, u'\u0081', 0x81},
    {1252, u'\u008D', 0x8D},
    {1252, u'\u008F', 0x8F},
    {1252, u'\u0090', 0x90},
    {1252, u'\u009D', 0x9D},
    {1250, u'\u20AC', 0x80},
    {1250, u'\u015A', 0x8C},
    {1250, u'\u0141', 0xA3},
    {1250, u'\u0142', 0xB3},
    {1250, u'\u0103', 0xE3},
    {1250, u'\u0102', 0xC3},
    {1250, u'\u015F', 0xBA},
    {1250, u'\u0163', 0xFE},
    {1250, u'\u0165', 0x9D},
    {1250, u'\u02D9', 0xFF},
    {1250, u'\u00DF', 0xDF},
    {1250, u'\u0081', 0x81},
    {1251, u'\u0402', 0x80},
    {1251, u'\u20AC', 0x88},
    {1251, u'\u0401', 0xA8},
    {1251, u'\u0451', 0xB8},
    {1251, u'\u0410', 0xC0},
    {1251, u'\u044F', 0xFF},
    {1251, u'\u2116', 0xB9},
    {1251, u'\u0490', 0xA5},
    {1251, u'\u0098', 0x98},
};

} // namespace

TEST(CodePage, MappedCharactersBothWays)
{
    for (const CharCase &c : MappedCharacters) {
        const QString text(QChar(c.character));
        const QByteArray bytes(1, char(c.byte));
        EXPECT_EQ(EncodeCodePage(text, c.codePage), bytes)
            << c.codePage << " U+" << std::hex << int(c.character);
        EXPECT_EQ(DecodeCodePage(bytes, c.codePage), text) << c.codePage << " 0x" << std::hex << int(c.byte);
    }
}

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    // all holds the byte values 0 to 255 in ascending order.
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
    }
    for (int cp : {1250, 1251, 1252}) {
        const QString text = DecodeCodePage(all, cp);
        // Every byte decodes to exactly one character, so no byte is dropped or merged with
        // another.
        ASSERT_EQ(text.size(), 256);
        // On all three pages, bytes below 128 decode the same way Latin-1 does.
        EXPECT_EQ(text.left(128), QString::fromLatin1(all.left(128))) << cp; // ASCII half
        // Getting the same 256 bytes back means no two bytes of a page decode to the same
        // character.
        EXPECT_EQ(EncodeCodePage(text, cp), all) << cp;
    }
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    struct Case {
        int codePage;
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {1252, QString::fromUtf8("a\u0103b"), "a?b"},          // ă is not Western
        {1250, QString::fromUtf8("\u0103\u00E9"), "\xE3\xE9"}, // both Central European
        {1251, QString::fromUtf8("\u00E9\u0436"), "?\xE6"},
        {1252, QString::fromUtf8("\u4E2D"), "?"},
        // A character outside the BMP is one character: one replacement byte.
        {1252, QString::fromUtf8("x\U0001F600y"), "x?y"},
        // A lone surrogate is no character of any code page.
        {1252, QString(QChar(0xD800)) + u'z', "?z"},
        {1252, QString(), QByteArray()},
    };
    // The last case shows that an empty QString encodes to an empty QByteArray rather than
    // failing.
    for (const Case &c : cases) {
        EXPECT_EQ(EncodeCodePage(c.text, c.codePage), c.expected) << c.text.toStdString();
    }
}

TEST(CodePage, UnsupportedCodePagesRaise)
{
    // Each listed page is refused by the check and makes both conversions throw. The one-character
    // input shows that the refusal does not depend on the content.
    for (int cp : {0, 437, 1253, 65001}) {
        EXPECT_FALSE(IsCodePageSupported(cp));
        EXPECT_THROW(EncodeCodePage("x", cp), Exception) << cp;
        EXPECT_THROW(DecodeCodePage("x", cp), Exception) << cp;
    }
    EXPECT_TRUE(IsCodePageSupported(1250));
}

/*
 * Tests the general storage helpers with GoogleTest: block and stream checksums, path splitting,
 * string matching and splitting, device identifiers, language codes and the Lang.ini file, UTF-8
 * files and streams, file and folder operations, pointer release, and date-times counted as days.
 * Most tests are tables of cases run in a loop, and each failure message prints the input. The
 * GeneralFiles fixture gives each test its own temporary folder, which is removed when the fixture
 * is destroyed. WriteFile and ReadFile set up and inspect files inside that folder.
 * GeneralLanguageIni builds on GeneralFiles and clears the system locale override after each test,
 * so a forced locale never reaches a later test.
 */
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Each int is narrowed to char, so values from 0x80 to 0xFF can be written as plain numbers in the
// case tables.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b.append(char(v));
    }
    return b;
}

// Parent folders are created first so cases can name nested paths such as "d/s1/s2/c.txt"; an
// ASSERT_TRUE inside a void helper only returns from the helper, not from the calling test.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // An unreadable or absent file yields "<missing>" rather than an empty array, so it never
    // equals an expected empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class GeneralFiles : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString Path(const QString &relative) const { return tmp.path() + u'/' + relative; }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Check sum

TEST(GeneralChecksum, KnownBlocks)
{
    struct Case {
        QByteArray block;
        std::uint32_t sum;
    };
    // The expected sums fit a running value that is xored with each little-endian 32-bit word and
    // then shifted right by one; for 1..8 the first word 0x04030201 gives 0x02018100, xor
    // 0x08070605 gives 0x0A068705, and the shift gives 0x05034382; a ninth byte 9 is then xored
    // in, giving 0x0503438B.
    const Case cases[] = {
        {QByteArray(), 0},
        {Bytes({0x41}), 0x41},
        {Bytes({1, 0, 0, 0}), 0},
        {Bytes({2, 0, 0, 0}), 1},
        // The shift is unsigned: a 0 enters at the top.
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0x7FFFFFFF},
        // Trailing bytes are xored in without a shift, into the low byte only.
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0x7FFFFF00},
        // Words are little-endian.
        {Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 0x05034382},
        {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x0503438B},
        {QByteArray("Hello, world!"), 0x2273BEA4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BlockChecksum(c.block), c.sum) << c.block.toHex().toStdString();
        // The pointer-and-length overload must agree with the QByteArray overload on every case.
        EXPECT_EQ(BlockChecksum(c.block.constData(), std::size_t(c.block.size())), c.sum);
    }
}

TEST(GeneralChecksum, StreamCoversWholeContentWhateverThePosition)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(char(i));
    }
    QBuffer buffer;
    buffer.setData(all);
    buffer.open(QIODevice::ReadOnly);
    // The read position starts mid-buffer: the sum must still cover all 256 bytes, and the
    // position must be back at 77 afterwards.
    buffer.seek(77);
    EXPECT_EQ(StreamChecksum(buffer), 0x55766B48u);
    EXPECT_EQ(buffer.pos(), 77);
}

// ---------------------------------------------------------------------------------------------------------
// Path parts

TEST(GeneralPathParts, NameExtensionAndSubPath)
{
    struct Case {
        QString input, noExt, subPath, namePart;
    };
    // Columns are input, name without extension, sub path and name part. The name splits at the
    // last '\\', '/' or ':', and the sub path ends in a backslash whichever delimiter was found,
    // so "C:Tabel.cds" gives "C\\". Only the last dot of the name starts the extension, so
    // ".hidden" has an empty stem and a dot in a folder name is ignored.
    const Case cases[] = {
        {"C:\\x\\Tabel.old.cds", "Tabel.old", "C:\\x\\", "Tabel.old.cds"},
        {"Tabel", "Tabel", "", "Tabel"},
        {"Tabel.cds", "Tabel", "", "Tabel.cds"},
        {"Lang/Ro/Tabel.cds", "Tabel", "Lang/Ro\\", "Tabel.cds"},
        {"a\\b/c", "c", "a\\b\\", "c"},
        {"C:Tabel.cds", "Tabel", "C\\", "Tabel.cds"},
        {"/home/u/.hidden", "", "/home/u\\", ".hidden"},
        {"dir.v2/file", "file", "dir.v2\\", "file"},
        {"Lang\\", "", "Lang\\", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(ExtractFileNameNoExt(c.input), c.noExt);
        EXPECT_EQ(ExtractSubPathPart(c.input), c.subPath);
        EXPECT_EQ(ExtractFileNamePart(c.input), c.namePart);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Strings

TEST(GeneralStrings, MatchTextInArray)
{
    struct Case {
        QString text;
        QStringList items;
        bool caseSensitive, trim, expected;
    };
    // Fields are text, items, case sensitivity, trimming and the expected result. Trimming cuts
    // characters with codes up to 32 from both ends on both sides, which is why "\x01abc " matches
    // " abc\t". An empty list never matches, even for empty text, while "" matches "  " once the
    // item is trimmed.
    const Case cases[] = {
        {"abc", {"x", "abc"}, true, false, true},
        {"ABC", {"abc"}, true, false, false},
        {"ABC", {"abc"}, false, false, true},
        // Only ASCII letters fold without case sensitivity.
        {QString::fromUtf8("Ă"), {QString::fromUtf8("ă")}, false, false, false},
        {" abc\t", {"abc"}, true, false, false},
        {" abc\t",
         {"\x01"
          "abc "},
         true,
         true,
         true},
        // Trimming removes codes up to 32 only; a non-breaking space stays.
        {QString::fromUtf8("abc\u00A0"), {"abc"}, true, true, false},
        {"", {}, false, true, false},
        {"", {"  "}, false, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MatchTextInArray(c.text, c.items, c.caseSensitive, c.trim), c.expected)
            << c.text.toStdString() << " in " << c.items.join('|').toStdString();
    }
}

TEST(GeneralStrings, TextInList)
{
    struct Case {
        QString text, list;
        bool splitByLineFeed, expected;
    };
    // Empty text counts as found in any list, including an empty one, while non-empty text is
    // never found in an empty list. CR LF still matches in line-feed mode because the trimming
    // removes the CR. Matching is on whole lines in both modes, so "ab" is not found in "abc".
    const Case cases[] = {
        {"", "", false, true},
        {"", "x", true, true},
        {"a", "", false, false},
        {"a", "", true, false},
        // Line-feed mode: trimmed, ASCII case folded.
        {"abc", "x\n ABC \ny", true, true},
        {"abc", "x\r\nabc\r\ny", true, true},
        {QString::fromUtf8("ÎN"), QString::fromUtf8("în"), true, false},
        // Line mode: CR, LF and CR LF all break lines; whole line, every letter's case ignored, no trimming.
        {"abc", "x\rABC\r\ny", false, true},
        {QString::fromUtf8("ÎN"), QString::fromUtf8("x\nîn"), false, true},
        {"abc", "x\n abc", false, false},
        {"ab", "abc", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextInList(c.text, c.list, c.splitByLineFeed), c.expected)
            << c.text.toStdString() << " in " << c.list.toStdString() << " flag " << c.splitByLineFeed;
    }
}

TEST(GeneralStrings, SplitToStringList)
{
    struct Case {
        QString text;
        QChar delimiter;
        bool removeEmpty, keepSpaces;
        QStringList expected;
    };
    // Fields are text, delimiter, drop empty fields, keep spaces, and the expected list. Empty
    // text gives an empty list, not one empty field, but a leading or trailing delimiter still
    // adds an empty field. A quoted field may hold the delimiter, a doubled quote gives one quote,
    // and an unclosed quote runs to the end of the text. A quoted "" counts as empty and is
    // dropped.
    const Case cases[] = {
        {" a , ,b ", u',', true, false, {"a", "b"}},
        {" a , ,b ", u',', false, false, {"a", "", "b"}},
        {" a , ,b ", u',', false, true, {" a ", " ", "b "}},
        {"", u',', false, false, {}},
        {"a,", u',', false, false, {"a", ""}},
        {",a", u',', false, false, {"", "a"}},
        {"a,,b", u',', false, false, {"a", "", "b"}},
        {"a b;c", u';', false, false, {"a b", "c"}},
        {"\"x;y\";z", u';', false, false, {"x;y", "z"}},
        {"\"say \"\"hi\"\"\",z", u',', false, false, {"say \"hi\"", "z"}},
        {"\"open;rest", u';', false, false, {"open;rest"}},
        {"\"\",x", u',', true, false, {"x"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SplitToStringList(c.text, c.delimiter, c.removeEmpty, c.keepSpaces), c.expected)
            << c.text.toStdString();
    }
}

TEST(GeneralStrings, JoinAndLineText)
{
    EXPECT_EQ(JoinStrings({"a", "b"}), "a, b");
    EXPECT_EQ(JoinStrings({}), "");
    EXPECT_EQ(JoinStrings({"", ""}), ", ");
    EXPECT_EQ(StringsTextNoLastBreak({"a", "b"}), "a\nb");
    EXPECT_EQ(StringsTextNoLastBreak({"a", ""}), "a\n");
    EXPECT_EQ(StringsTextNoLastBreak({}), "");
    // CR LF, lone CR and LF each end a line. A final line break adds no empty line, but an empty
    // line between two breaks is kept.
    EXPECT_EQ(TextToLines("a\r\nb\rc\n\nd\n"), QStringList({"a", "b", "c", "", "d"}));
}

TEST(GeneralStrings, CharacterRoutines)
{
    EXPECT_TRUE(ContainsLetter("12 b"));
    EXPECT_TRUE(ContainsLetter(QString::fromUtf8("1 ж")));
    // The letter is a surrogate pair, so the check must look at whole code points, not single
    // UTF-16 units.
    EXPECT_TRUE(ContainsLetter(QString::fromUtf8("\U0001D400"))); // a letter outside the BMP
    EXPECT_FALSE(ContainsLetter("12 -_.!"));
    EXPECT_FALSE(ContainsLetter(""));

    // Every occurrence is removed, so "&&" disappears entirely rather than collapsing to one "&".
    EXPECT_EQ(RemoveChar("&File &&Open", u'&'), "File Open");
    EXPECT_EQ(RemoveChar("abc", u'x'), "abc");

    QString text = QString::fromUtf8("a\tb\r\n\x1f c\x7f");
    // Each code below 32 is replaced on its own, so CR LF becomes two underscores; the space (32)
    // and DEL (0x7F) are kept.
    ReplaceControlChars(text, u'_');
    EXPECT_EQ(text, QString::fromUtf8("a_b___ c\x7f"));

    // Each byte becomes one UTF-16 unit of the same value, Latin-1 style, and a zero byte is kept
    // inside the string instead of ending it.
    EXPECT_EQ(BytesToWideChars(Bytes({0x41, 0x00, 0xE9, 0xFF})),
              QString::fromUtf16(u"A\u0000\u00E9\u00FF", 4));
}

// ---------------------------------------------------------------------------------------------------------
// Device identifier

TEST(GeneralDeviceId, MomentThenTwoLettersAndADigit)
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    const QString id = GenerateDeviceId(moment);
    // The 20 characters are the moment as yyyyMMddhhmmsszzz (17 digits), then two letters from 'a'
    // to 'y', then one digit from '0' to '8'.
    ASSERT_EQ(id.size(), 20);
    EXPECT_EQ(id.left(17), "20240305070809010");
    for (int i = 17; i < 19; ++i) {
        EXPECT_TRUE(id.at(i) >= u'a' && id.at(i) <= u'y') << id.toStdString();
    }
    EXPECT_TRUE(id.at(19) >= u'0' && id.at(19) <= u'8') << id.toStdString();

    const QString now = GenerateDeviceId();
    EXPECT_EQ(now.size(), 20);
    EXPECT_EQ(now.left(8), QDate::currentDate().toString("yyyyMMdd"));
}

TEST(GeneralDeviceId, RandomCharactersStayInTheirRanges)
{
    QSet<QChar> letters, digits;
    // 3000 draws are expected to reach all 25 letters and all 9 digits. The chance of missing one
    // is far too small to matter, so the size checks also prove that 'z' and '9' are never
    // produced.
    for (int i = 0; i < 3000; ++i) {
        letters.insert(RandomLowerLetter());
        digits.insert(RandomDigitChar());
    }
    EXPECT_EQ(letters.size(), 25);
    EXPECT_FALSE(letters.contains(u'z'));
    EXPECT_EQ(digits.size(), 9);
    EXPECT_FALSE(digits.contains(u'9'));
}

// ---------------------------------------------------------------------------------------------------------
// Languages

TEST(GeneralLanguages, CodesAndNames)
{
    // Codes must be upper case. "SP" and "SW" are accepted as aliases of "ES" and "SV", and "CZ"
    // maps to Cestina while "CS" does not; unknown codes give an empty name.
    const std::pair<QString, QString> codes[] = {
        {"EN", "English"},
        {"ES", "Espanol"},
        {"SP", "Espanol"},
        {"SV", "Svenska"},
        {"SW", "Svenska"},
        {"CZ", "Cestina"},
        {
            "CS",
            "",
        },
        {"EL", ""},
        {"SR", ""},
        {"en", ""},
        {"", ""},
    };
    for (const auto &[code, name] : codes) {
        EXPECT_EQ(LangCodeToLangName(code), name) << code.toStdString();
    }

    const std::pair<QString, QString> names[] = {
        {"English", "English"},
        {"Romana", QString::fromUtf8("Română")},
        {"Balgarski", QString::fromUtf8("Български")},
        {"Cestina", QString::fromUtf8("Čeština")},
        {"Greek", QString::fromUtf8("Ελληνικά")},
    };
    // Each ASCII name and its display name must map both ways. A name outside the table comes back
    // unchanged, and matching is exact, so "romana" is not folded to "Romana".
    for (const auto &[ascii, display] : names) {
        EXPECT_EQ(LangToUnicodeName(ascii), display);
        EXPECT_EQ(LangFromUnicodeName(display), ascii);
    }
    // Exact match only.
    EXPECT_EQ(LangFromUnicodeName("romana"), "romana");
    EXPECT_EQ(LangToUnicodeName("romana"), "romana");
}

class GeneralLanguageIni : public GeneralFiles
{
protected:
    // The override is process-wide state, so it is cleared even when a test fails partway.
    void TearDown() override { SetSystemLocaleOverride(std::nullopt); }
    // The trailing slash matters because callers append "Lang.ini" directly to the folder.
    QString Folder() const { return tmp.path() + u'/'; }
};

TEST_F(GeneralLanguageIni, SystemLanguageCode)
{
    // The Czech locale gives "CS", which LangCodeToLangName does not know; ReadWithFallback relies
    // on that to reach an empty result. The C locale falls back to "EN".
    const std::pair<QLocale, QString> cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "DE"},
        {QLocale(QLocale::Czech, QLocale::CzechRepublic), "CS"},
        {QLocale(QLocale::Romanian, QLocale::Romania), "RO"},
        {QLocale::c(), "EN"},
    };
    for (const auto &[locale, code] : cases) {
        SetSystemLocaleOverride(locale);
        EXPECT_EQ(GetSystemLangCode(), code) << locale.name().toStdString();
    }
}

TEST_F(GeneralLanguageIni, ReadWithFallback)
{
    struct Case {
        const char *content; // nullptr: no Lang.ini
        QLocale system;
        bool useSystem;
        QString expected;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // Fields are Lang.ini content, system locale, whether to fall back to the system language, and
    // the expected result. The section and key match without case and the value is trimmed. A
    // value that is missing, invalid or in another section falls back to the system language name
    // only when the flag is set. Accepted names are at most 40 characters of letters, digits, '_'
    // and '-', so the 41-character value and the values with '/' or '.' are refused.
    const Case cases[] = {
        {"[Traducere]\nLimba=Romana\n", german, true, "Romana"},
        {"[traducere]\nLIMBA = Espanol \n", german, false, "Espanol"},
        {"[Traducere]\nLimba=?\n", german, false, ""},
        {"[Traducere]\nLimba=?\n", german, true, "Deutsch"},
        {"[Traducere]\nLimba=?\n", czech, true, ""},
        {nullptr, german, true, "Deutsch"},
        {nullptr, german, false, ""},
        {"[Other]\nLimba=Romana\n", german, true, "Deutsch"},
        // Names that could reach a file path are not languages.
        {"[Traducere]\nLimba=../../etc/passwd\n", german, true, "Deutsch"},
        {"[Traducere]\nLimba=a/b\n", german, false, ""},
        {"[Traducere]\nLimba=Eng.lish\n", german, false, ""},
        {"[Traducere]\nLimba=ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJA\n", german, false, ""},
        {"[Traducere]\nLimba=ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ\n", german, false,
         "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ"},
        {"[Traducere]\nLimba=Pt_BR-2\n", german, false, "Pt_BR-2"},
    };
    for (const Case &c : cases) {
        // The file is removed before each case so content from the previous case cannot leak into
        // a case that expects no file.
        QFile::remove(Folder() + "Lang.ini");
        if (c.content != nullptr) {
            WriteFile(Folder() + "Lang.ini", c.content);
        }
        SetSystemLocaleOverride(c.system);
        EXPECT_EQ(ReadLangFromIni(Folder(), c.useSystem), c.expected)
            << (c.content ? c.content : "<no file>") << " system " << c.system.name().toStdString();
    }
}

TEST_F(GeneralLanguageIni, WriteCreatesAndKeepsOtherContent)
{
    // With no file present, one is created holding only the section and key, with LF line ends.
    WriteLangToIni(Folder(), "Romana");
    EXPECT_EQ(ReadLangFromIni(Folder(), false), "Romana");
    EXPECT_EQ(ReadFile(Folder() + "Lang.ini"), "[Traducere]\nLimba=Romana\n");

    WriteFile(Folder() + "Lang.ini", "; chosen by the worker\r\n[Traducere]\r\nLimba=Romana\r\nX=1\r\n");
    // When the file exists, only the value is replaced; the comment line, the CR LF line ends and
    // the other keys stay byte for byte.
    WriteLangToIni(Folder(), "English");
    EXPECT_EQ(ReadFile(Folder() + "Lang.ini"),
              "; chosen by the worker\r\n[Traducere]\r\nLimba=English\r\nX=1\r\n");
}

// ---------------------------------------------------------------------------------------------------------
// Text files and streams

TEST_F(GeneralFiles, Utf8FilesRoundTrip)
{
    const QString text = QString::fromUtf8("Locație\nЛиния\r\n\U0001F600");
    SaveStringToFileUTF8(text, Path("a.txt"));
    // The bytes on disk must equal the plain UTF-8 encoding, so no byte order mark is written.
    EXPECT_EQ(ReadFile(Path("a.txt")), text.toUtf8()); // no byte order mark
    EXPECT_EQ(LoadStringFromFileUTF8(Path("a.txt")), text);

    // An empty string still creates the file, with zero length, instead of skipping the write.
    SaveStringToFileUTF8("", Path("a.txt"));
    EXPECT_TRUE(QFileInfo::exists(Path("a.txt")));
    EXPECT_EQ(QFileInfo(Path("a.txt")).size(), 0);

    // A byte order mark written by someone else stays in the text.
    WriteFile(Path("bom.txt"), "\xEF\xBB\xBFx");
    const QString withMark = LoadStringFromFileUTF8(Path("bom.txt"));
    ASSERT_EQ(withMark.size(), 2);
    EXPECT_EQ(withMark.at(0), QChar(0xFEFF));
    EXPECT_EQ(withMark.at(1), u'x');
}

TEST_F(GeneralFiles, LoadMissingFile)
{
    // With the flag false a missing file reads as empty text; with it true an Exception is thrown
    // whose message holds the file name.
    EXPECT_EQ(LoadStringFromFileUTF8(Path("missing.txt"), false), "");
    try {
        LoadStringFromFileUTF8(Path("missing.txt"), true);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains("missing.txt")) << e.message().toStdString();
    }
    // Saving into a folder that does not exist throws rather than creating the folder.
    EXPECT_THROW(SaveStringToFileUTF8("x", Path("no/such/folder/a.txt")), Exception);
}

TEST(GeneralStreams, WriteAtPositionReadFromPosition)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("ab");
    // Writing starts at the current position after "ab", and an empty string adds nothing.
    WriteStringToStreamUTF8(QString::fromUtf8("ă"), buffer);
    WriteStringToStreamUTF8("", buffer);
    EXPECT_EQ(buffer.data(), QByteArray("ab\xC4\x83"));
    buffer.seek(0);
    // Reading starts from the current position, here 0, and runs to the end of the data.
    EXPECT_EQ(ReadStringFromStreamUTF8(buffer), QString::fromUtf8("abă"));
}

// ---------------------------------------------------------------------------------------------------------
// Files and folders

TEST_F(GeneralFiles, TryCopyFileNeverRaises)
{
    WriteFile(Path("src.txt"), "new");
    WriteFile(Path("dst.txt"), "old content");
    // An existing target is overwritten by the copy.
    EXPECT_TRUE(TryCopyFile(Path("src.txt"), Path("dst.txt")));
    EXPECT_EQ(ReadFile(Path("dst.txt")), "new");

    EXPECT_FALSE(TryCopyFile(Path("missing.txt"), Path("x.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("x.txt")));
    EXPECT_FALSE(TryCopyFile(Path("src.txt"), Path("no/folder/x.txt")));
    // A failed copy leaves an existing target as it was.
    QDir().mkpath(Path("dir"));
    // A folder as source makes the copy fail and return false without throwing, and the target
    // keeps its earlier content.
    EXPECT_FALSE(TryCopyFile(Path("dir"), Path("dst.txt")));
    EXPECT_EQ(ReadFile(Path("dst.txt")), "new");
}

TEST_F(GeneralFiles, DeleteFileOrRaise)
{
    WriteFile(Path("a.txt"), "x");
    DeleteFileOrRaise(Path("a.txt"));
    EXPECT_FALSE(QFileInfo::exists(Path("a.txt")));
    // Deleting a file that is already gone is not an error.
    EXPECT_NO_THROW(DeleteFileOrRaise(Path("a.txt")));
    // A folder is not a file: left alone, no error.
    QDir().mkpath(Path("sub"));
    EXPECT_NO_THROW(DeleteFileOrRaise(Path("sub")));
    EXPECT_TRUE(QFileInfo(Path("sub")).isDir());
}

TEST_F(GeneralFiles, DeleteFileOrRaiseNamesTheFileAndTheErrorCode)
{
    // The superuser can unlink from a read-only folder, so the expected failure would not happen.
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser may delete from a read-only folder";
    }
    WriteFile(Path("ro/Tabel.cds"), "x");
    // Taking write permission away from the folder makes the unlink fail with EACCES.
    QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    try {
        DeleteFileOrRaise(Path("ro/Tabel.cds"));
        // ADD_FAILURE rather than FAIL, so the test still reaches the permission restore below and
        // the temporary folder can be removed.
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        // The message names only the file part of the path, followed by CR LF and the numeric
        // error code.
        EXPECT_EQ(e.message(),
                  QStringLiteral("File 'Tabel.cds' can not be deleted.\r\nError code %1").arg(EACCES));
    }
    QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(GeneralFiles, DeleteFolderWalksTheTree)
{
    WriteFile(Path("d/a.txt"), "1");
    WriteFile(Path("d/.hidden"), "2");
    WriteFile(Path("d/noext"), "3");
    WriteFile(Path("d/s1/b.txt"), "4");
    WriteFile(Path("d/s1/s2/c.txt"), "5");
    QDir().mkpath(Path("d/empty"));

    // With false the folder itself stays and is emptied, including hidden files and nested
    // subfolders.
    DeleteFolder(Path("d"), false); // no trailing delimiter: one is added
    EXPECT_TRUE(QFileInfo(Path("d")).isDir());
    EXPECT_TRUE(
        QDir(Path("d")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    WriteFile(Path("d/a.txt"), "1");
    // With true the folder itself is removed too.
    DeleteFolder(Path("d/"), true);
    EXPECT_FALSE(QFileInfo::exists(Path("d")));
}

TEST_F(GeneralFiles, DeleteFolderRefusesAnEmptyPath)
{
    // An empty path must never turn into the root folder.
    for (const QString &empty : {QString(), QStringLiteral("  ")}) {
        // Both a null path and a blank one must throw before any deletion starts.
        EXPECT_THROW(DeleteFolder(empty, false), Exception);
    }
}

TEST_F(GeneralFiles, DeleteFolderDoesNotFollowLinks)
{
    WriteFile(Path("outside/keep.txt"), "keep");
    WriteFile(Path("d/a.txt"), "1");
    // The link inside "d" points at a folder outside it; deleting "d" must remove the link without
    // emptying its target.
    ASSERT_TRUE(QFile::link(Path("outside"), Path("d/link")));
    DeleteFolder(Path("d/"), true);
    EXPECT_FALSE(QFileInfo::exists(Path("d")));
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), "keep");
}

TEST_F(GeneralFiles, CopyMissingFilesNeverOverwrites)
{
    WriteFile(Path("src/a.txt"), "new a");
    WriteFile(Path("src/b.txt"), "new b");
    WriteFile(Path("src/sub/deeper/c.txt"), "new c");
    WriteFile(Path("dst/a.txt"), "old a");

    // Files are copied recursively and missing subfolders are created, but a file already in the
    // target is never replaced.
    CopyMissingFiles(Path("src/"), Path("dst/"));
    EXPECT_EQ(ReadFile(Path("dst/a.txt")), "old a");
    EXPECT_EQ(ReadFile(Path("dst/b.txt")), "new b");
    EXPECT_EQ(ReadFile(Path("dst/sub/deeper/c.txt")), "new c");
}

TEST_F(GeneralFiles, CopyMissingFilesRaisesOnCopyError)
{
    WriteFile(Path("src/a.txt"), "a");
    // A folder at the target path makes the copy fail, and the Exception names the file.
    QDir().mkpath(Path("dst/a.txt")); // a folder where the file should go
    try {
        CopyMissingFiles(Path("src/"), Path("dst/"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains("a.txt")) << e.message().toStdString();
    }
}

TEST_F(GeneralFiles, CopyStartUpFiles)
{
    // A missing source folder is not an error, and nothing is created in the target.
    EXPECT_NO_THROW(CopyStartUpFiles(Path("StartUp/"), Path("home/")));
    EXPECT_FALSE(QFileInfo::exists(Path("home")));

    // On the first run the per-user folder does not exist yet.
    WriteFile(Path("StartUp/Settings.ini"), "[Server]\n");
    // The target folder chain is created when it does not exist yet.
    CopyStartUpFiles(Path("StartUp/"), Path("home/app/"));
    EXPECT_EQ(ReadFile(Path("home/app/Settings.ini")), "[Server]\n");

    EXPECT_TRUE(StartUpSourceFolder().endsWith("/StartUp/"));
    EXPECT_TRUE(StartUpTargetFolder().endsWith(u'/'));
}

TEST(GeneralOwnership, FreeAndNilEmptiesTheVariableFirst)
{
    // The destructor records whether the owning variable was already null while the object was
    // being destroyed, which proves the variable is emptied before the delete.
    struct Probe {
        std::unique_ptr<Probe> *owner = nullptr;
        Probe **rawOwner = nullptr;
        bool *sawEmpty = nullptr;
        ~Probe()
        {
            if (owner) {
                *sawEmpty = *owner == nullptr;
            }
            if (rawOwner) {
                *sawEmpty = *rawOwner == nullptr;
            }
        }
    };
    bool sawEmpty = false;
    auto held = std::make_unique<Probe>();
    held->owner = &held;
    held->sawEmpty = &sawEmpty;
    FreeAndNilObject(held);
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(held, nullptr);
    // A second call on the now-empty variable must not touch anything.
    FreeAndNilObject(held); // empty: nothing happens

    sawEmpty = false;
    Probe *raw = new Probe;
    raw->rawOwner = &raw;
    raw->sawEmpty = &sawEmpty;
    FreeAndNilObject(raw);
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(raw, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Date-times as days

TEST(GeneralDateTimeDays, BothWays)
{
    struct Case {
        QDateTime moment;
        double days;
    };
    // Day 0 is 1899-12-30 at midnight, and the fraction is the part of the day elapsed. Before day
    // 0 the whole-day part counts back while the fraction still counts forward, so -1.25 is
    // 1899-12-29 at 06:00 and not 1899-12-28 at 18:00.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(12, 0)), 1.5},
        {QDateTime(QDate(1900, 1, 1), QTime(6, 0)), 2.25},
        {QDateTime(QDate(2024, 3, 5), QTime(18, 0)), 45356.75},
        // Before the base day the fraction still counts forward within the day.
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(18, 0)), -2.75},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToDouble(c.moment), c.days) << c.moment.toString().toStdString();
        EXPECT_EQ(DoubleToDateTime(c.days), c.moment) << c.days;
    }
}

TEST(GeneralDateTimeDays, MillisecondsSurviveAndOddValuesAreRefused)
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    // A moment with milliseconds must survive the round trip through a double exactly.
    EXPECT_EQ(DoubleToDateTime(DateTimeToDouble(moment)), moment);
    // Just below midnight rounds into the next day instead of an invalid time.
    EXPECT_EQ(DoubleToDateTime(45356.99999999999), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    // An invalid QDateTime converts to day 0.
    EXPECT_EQ(DateTimeToDouble(QDateTime()), 0.0);
    // NaN, infinity and values too large for a date all give an invalid QDateTime instead of a
    // wrapped or garbage moment.
    EXPECT_FALSE(DoubleToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DoubleToDateTime(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(DoubleToDateTime(1e300).isValid());
}

/*
 * Checks TIniFile, a reader and writer of sectioned key=value files, by writing bytes into a
 * temporary folder, loading them through the path constructor or SetBytes, and comparing reads,
 * saved bytes and thrown Exception objects with fixed expectations. The fixture's Path, Write and
 * Read helpers all default to Settings.ini in a folder made fresh for each test. The cases hold
 * the class to keeping untouched lines byte for byte, placing new keys and sections at set spots,
 * and refusing names or values that would add lines. The last test runs random bytes through
 * SetBytes and ToBytes twice and expects the second pass to change nothing.
 */
#include "storage/Exceptions.h"
#include "storage/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Each test gets its own fixture object and so its own empty temporary folder, removed when the
// test ends.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    // Joins with '/', so a name with a subfolder such as "no/such/folder/x.ini" points below the
    // temporary folder.
    QString Path(const QString &name = QStringLiteral("Settings.ini")) const
    {
        return tmp.path() + u'/' + name;
    }

    void Write(const QByteArray &content, const QString &name = QStringLiteral("Settings.ini")) const
    {
        QFile f(Path(name));
        // ASSERT_TRUE in a void helper leaves only this helper on failure; the test itself goes on
        // and fails at its later checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray Read(const QString &name = QStringLiteral("Settings.ini")) const
    {
        QFile f(Path(name));
        // A file that cannot be opened yields the marker "<missing>" instead of empty bytes, so an
        // expected empty file cannot pass by accident.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// CRLF endings, a comment, a key before any section, padding around name and value, a line without
// '=', a line with an empty key, an empty value and a second "[server]" differing only in case:
// every case the reads below look at.
const QByteArray SampleFile = "; settings of the terminal\r\n"
                              "orphan=before any section\r\n"
                              "\r\n"
                              "[Server]\r\n"
                              "  Name = plant-01  \r\n"
                              "DeviceID=20240305070809010ab3\r\n"
                              "# a note\r\n"
                              "garbage line without equals\r\n"
                              "=no key\r\n"
                              "\r\n"
                              "[Scanner]\r\n"
                              "Tip=3\r\n"
                              "Empty=\r\n"
                              "[server]\r\n"
                              "Name=second section of the same name\r\n"
                              "Extra=only here\r\n";

} // namespace

TEST_F(IniFileTest, ReadsValues)
{
    Write(SampleFile);
    const TIniFile ini(Path());
    struct Case {
        QString section, key, expected;
    };
    // Section and key lookups ignore ASCII case and surrounding spaces, and the value comes back
    // trimmed: "  Name = plant-01  " answers "plant-01" to all three spellings.
    const Case cases[] = {
        {"Server", "Name", "plant-01"},
        {"SERVER", "name", "plant-01"},
        {" Server ", " Name ", "plant-01"},
        {"Server", "DeviceID", "20240305070809010ab3"},
        {"Scanner", "Tip", "3"},
        {"Scanner", "Empty", ""},
        // Missing: the default.
        {"Scanner", "Missing", "<default>"},
        {"Missing", "Tip", "<default>"},
        // Keys before the first section belong to none.
        {"", "orphan", "<default>"},
        // Comments and lines without a key are no values.
        {"Server", "# a note", "<default>"},
        {"Server", "garbage line without equals", "<default>"},
        // A repeated section: the first one answers.
        {"Server", "Extra", "<default>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
    // SectionExists ignores case as well: "scanner" finds "[Scanner]".
    EXPECT_TRUE(ini.SectionExists("scanner"));
    EXPECT_FALSE(ini.SectionExists("Nope"));
    // An empty value still counts as existing, so ValueExists is true for "Empty=" while
    // ReadString alone could not tell it from the default.
    EXPECT_TRUE(ini.ValueExists("Scanner", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("Scanner", "Name"));
    // Only keys of the first "[Server]" are listed, in file order; the comment, the line without
    // '=' and "=no key" are left out.
    EXPECT_EQ(ini.ReadSection("Server"), QStringList({"Name", "DeviceID"}));
    // Each section name appears once, in its first spelling, although "[server]" occurs again
    // further down.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Server", "Scanner"}));
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    struct Case {
        QByteArray value;
        int asInteger; // default 7
        bool asBool;   // default true
    };
    // Worked cases: "$1F" reads as 31 and "0x10" as 16; anything not wholly an integer in range
    // ("12abc", "1.5", "$", "99999999999") gives the default 7, and ReadBool gives false only for
    // "0", keeping the default true for text that is no number.
    const Case cases[] = {
        {"12", 12, true},   {"0", 0, false},          {"-3", -3, true}, {"+4", 4, true},  {"$1F", 31, true},
        {"0x10", 16, true}, {"1", 1, true},           {"", 7, true},    {"abc", 7, true}, {"12abc", 7, true},
        {"1.5", 7, true},   {"99999999999", 7, true}, {"$", 7, true},
    };
    for (const Case &c : cases) {
        Write("[S]\nk=" + c.value + "\n");
        const TIniFile ini(Path());
        EXPECT_EQ(ini.ReadInteger("S", "k", 7), c.asInteger) << c.value.toStdString();
        EXPECT_EQ(ini.ReadBool("S", "k", true), c.asBool) << c.value.toStdString();
    }
    // With default false, "junk" reads false, so non-numeric text falls back to the default and is
    // not turned into true.
    Write("[S]\nk=junk\n");
    EXPECT_FALSE(TIniFile(Path()).ReadBool("S", "k", false));
}

TEST_F(IniFileTest, UnchangedContentIsWrittenBackByteForByte)
{
    Write(SampleFile);
    TIniFile ini(Path());
    // Loading and serialising untouched content gives back the very same bytes, CRLF endings,
    // padding and stray lines included.
    EXPECT_EQ(ini.ToBytes(), SampleFile);
    // Writing the value a key already has changes nothing, not even its spacing.
    ini.WriteString("Server", "Name", "plant-01");
    // The key already holds 3, so this write must leave the line as it is.
    ini.WriteInteger("Scanner", "Tip", 3);
    // Neither write changed anything, so the object still counts as unmodified.
    EXPECT_FALSE(ini.Modified());
    ini.UpdateFile();
    EXPECT_EQ(Read(), SampleFile);
}

TEST_F(IniFileTest, WritesKeepEverythingElse)
{
    Write(SampleFile);
    {
        TIniFile ini(Path());
        ini.WriteString("SERVER", "deviceid", "X");          // existing key: in place, its spelling kept
        ini.WriteInteger("Server", "Port", 57001);           // new key: after the last non-blank line
        ini.WriteBool("Scanner", "LogoutOnLeave", false);    // new key in the last section
        ini.WriteString("Configuratie", "ParolaSetari", ""); // new section at the end
        ini.UpdateFile();
    }
    // Worked placement: Port lands after "=no key", the last non-blank line of the first Server,
    // ahead of its blank line; LogoutOnLeave=0 follows Empty=; the new section goes after the
    // duplicate "[server]"; every new line takes the file's CRLF ending.
    const QByteArray expected = "; settings of the terminal\r\n"
                                "orphan=before any section\r\n"
                                "\r\n"
                                "[Server]\r\n"
                                "  Name = plant-01  \r\n"
                                "DeviceID=X\r\n"
                                "# a note\r\n"
                                "garbage line without equals\r\n"
                                "=no key\r\n"
                                "Port=57001\r\n"
                                "\r\n"
                                "[Scanner]\r\n"
                                "Tip=3\r\n"
                                "Empty=\r\n"
                                "LogoutOnLeave=0\r\n"
                                "[server]\r\n"
                                "Name=second section of the same name\r\n"
                                "Extra=only here\r\n"
                                "[Configuratie]\r\n"
                                "ParolaSetari=\r\n";
    EXPECT_EQ(Read(), expected);
    // A fresh load of the saved file proves the added lines parse back as values.
    const TIniFile again(Path());
    EXPECT_EQ(again.ReadInteger("Server", "Port", 0), 57001);
    EXPECT_TRUE(again.ValueExists("Configuratie", "ParolaSetari"));
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    // LF endings, keys k and K differing only in case, and a second section "[a]" holding k again.
    Write("[A]\nk=1\nK=2\nx=3\n[B]\ny=4\n[a]\nk=5\n");
    TIniFile ini(Path());
    // Section and key are matched without regard to case, so "a"/"k" reaches the entry written as
    // "[A]"/"k".
    ini.DeleteKey("a", "k");
    EXPECT_FALSE(ini.ValueExists("A", "k")); // a duplicate further down does not take its place
    EXPECT_EQ(ini.ReadString("A", "x", ""), "3");
    // Removes "[A]" and the later "[a]" together with their keys; "[B]" sits between them and
    // stays.
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("A")); // every section of that name goes
    // Deleting in a section that does not exist throws nothing and changes nothing.
    ini.DeleteKey("Missing", "k");
    ini.UpdateFile();
    // The remaining content keeps its LF endings on save.
    EXPECT_EQ(Read(), "[B]\ny=4\n");
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldChangeTheStructure)
{
    Write("[Configuratie]\nParolaSetari=secret\n");
    TIniFile ini(Path());
    struct Case {
        QString section, key, value;
    };
    // Each case would add a line or a section marker to the file: line breaks in a value, section
    // or key, '=' in a key, a key starting with '[' or ';', an empty key, ']' in a section name,
    // and a section name of only spaces.
    const Case cases[] = {
        {"Server", "Name", "x\n[Configuratie]\nParolaSetari="},
        {"Server", "Name", "x\rParolaSetari=1"},
        {"Server", "Na=me", "x"},
        {"Server", "[Configuratie]", "x"},
        {"Server", ";k", "x"},
        {"Server", "", "x"},
        {"Server", "a\nb", "x"},
        {"Ser]ver", "k", "x"},
        {"Server\n[Configuratie", "k", "x"},
        {"  ", "k", "x"},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Exception) << c.value.toStdString();
    }
    // Section "Server" does not exist, so a refused write must not create it either; Modified and
    // the bytes stay as loaded.
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.ToBytes(), "[Configuratie]\nParolaSetari=secret\n");
}

TEST_F(IniFileTest, MissingFileAndSaving)
{
    {
        // A path with no file behind it loads as empty content instead of throwing.
        TIniFile ini(Path("new.ini"));
        EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
        EXPECT_FALSE(ini.SectionExists("S"));
        ini.WriteString("S", "k", QString::fromUtf8("ă"));
        // Saved by the destructor when not saved before.
    }
    // Saved as UTF-8 with LF endings when the content has no line end to copy, and with no
    // byte-order mark.
    EXPECT_EQ(Read("new.ini"), "[S]\nk=\xC4\x83\n");

    TIniFile nowhere(Path("no/such/folder/x.ini"));
    nowhere.WriteString("S", "k", "v");
    // The folder does not exist, so saving throws while the changes stay in memory.
    EXPECT_THROW(nowhere.UpdateFile(), Exception);
    // Erasing the only key and section empties the content, yet the object still counts as
    // modified because nothing has been saved.
    nowhere.DeleteKey("S", "k");
    nowhere.EraseSection("S");
    EXPECT_TRUE(nowhere.Modified()); // the destructor's try fails quietly
}

TEST_F(IniFileTest, ByteOrderMarkAndLineEnds)
{
    // A byte-order mark, a bare CR, a CRLF, an LF and a last line with no line end: all four line
    // forms must split as lines.
    Write("\xEF\xBB\xBF[S]\rk=1\r\n[T]\nk=2");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
    EXPECT_EQ(ini.ReadInteger("T", "k", 0), 2);
    ini.WriteInteger("T", "k", 3);
    ini.UpdateFile();
    // After one change the save keeps the byte-order mark, ends every line with CRLF, the ending
    // of the file's first line, and adds a closing line end.
    EXPECT_EQ(Read(), "\xEF\xBB\xBF[S]\r\nk=1\r\n[T]\r\nk=3\r\n");

    // Only the first mark is the file's: the others are text and stay, save after save.
    TIniFile marks(QString{});
    // Only the first of the three marks is taken as the file's; the other six bytes form a line of
    // text that is kept and given an LF.
    marks.SetBytes("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF");
    EXPECT_EQ(marks.ToBytes(), "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF\n");
}

TEST_F(IniFileTest, UnreadableFilesRaise)
{
    // A folder carrying a file name cannot be read as a file, so the constructor throws.
    QDir(tmp.path()).mkdir("folder.ini");
    EXPECT_THROW(TIniFile(Path("folder.ini")), Exception);

    QFile big(Path("big.ini"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is enough; resize only sets the length, so no large write happens.
    ASSERT_TRUE(big.resize(TIniFile::MaxFileSize + 1)); // sparse: no real writing
    big.close();
    try {
        TIniFile ini(Path("big.ini"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        // The message text is checked so this failure is told apart from other load errors.
        EXPECT_TRUE(e.message().contains("too large")) << e.message().toStdString();
    }
}

TEST(IniFileBytes, AnyBytesParseAndWriteBackStable)
{
    // A fixed seed makes every round repeat exactly, and the hex dump printed on failure
    // reproduces the input.
    QRandomGenerator random(12345);
    // Brackets, '=', comment signs, both line-end bytes, blanks, letters, a UTF-8 pair, an invalid
    // 0xFF and NUL; sizeof also counts the terminating NUL, so that index can be picked too.
    const char alphabet[] = "[]=;#\r\n \tab\xC3\xA9\xFF\x00";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int length = random.bounded(200);
        for (int i = 0; i < length; ++i) {
            bytes.append(alphabet[random.bounded(int(sizeof alphabet))]);
        }
        // An empty path keeps the object in memory only; SetBytes supplies the content.
        TIniFile ini(QString{});
        ini.SetBytes(bytes);
        const QByteArray once = ini.ToBytes();
        TIniFile again(QString{});
        again.SetBytes(once);
        // The first serialisation must be a fixed point: parsing it and writing it again gives the
        // same bytes.
        ASSERT_EQ(again.ToBytes(), once) << bytes.toHex().toStdString();
        // Every key the first parse saw must read the same after the round trip.
        for (const QString &section : ini.ReadSections()) {
            for (const QString &key : ini.ReadSection(section)) {
                ASSERT_EQ(again.ReadString(section, key, "<none>"), ini.ReadString(section, key, "<none>"));
            }
        }
    }
}

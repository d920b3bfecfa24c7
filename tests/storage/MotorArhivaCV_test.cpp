// The archive container: byte layout, member operations, damaged input and extraction safety.
#include "storage/DSDefs.h"
#include "storage/FunctiiGenerale.h"
#include "storage/MotorArhivaCV.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Version byte given to every archive here; a header whose version byte differs is refused with
// "Versiune de arhiva necunoscuta.".
constexpr quint8 Ver = 1;

// Deterministic repetitive text that zlib shrinks well, cut to exactly size bytes; a different
// seed shifts the numbers so members differ.
QByteArray TextData(int size, int seed = 0)
{
    QByteArray out;
    int i = seed;
    while (out.size() < size)
        out += QByteArray("Fereastra ") + QByteArray::number(i++ % 97) + " toc cercevea ";
    out.resize(size);
    return out;
}

// Seeded random bytes that do not compress, so their zlib stream is longer than the input.
QByteArray RandomData(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = static_cast<char>(gen.bounded(256));
    return out;
}

// The data is copied because QBuffer needs a non-const QByteArray; stored=true asks for level 0,
// which the round-trip test shows still uses zlib framing.
void AddBytes(TArhivaCV &a, const QString &sub, const QString &name, const QByteArray &data,
              bool stored = false)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    a.AddFile(buffer, sub, name, stored);
}

// target is the device that receives the member's bytes as read-only storage; the other helper
// keeps its member inside the directory block.
void AddReadOnlyBytes(TArhivaCV &a, QIODevice *target, const QString &sub, const QString &name,
                      const QByteArray &data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    a.AddReadOnlyFile(target, buffer, sub, name);
}

// EXPECT is used instead of ASSERT so the helper can still return a value; a failed open yields
// empty bytes.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Header and directory numbers are 32-bit big-endian, as the layout tests read them.
quint32 U32At(const QByteArray &b, qsizetype pos)
{
    return qFromBigEndian<quint32>(b.constData() + pos);
}

void PutU32At(QByteArray &b, qsizetype pos, quint32 v)
{
    qToBigEndian(v, b.data() + pos);
}

// Applies `change` to the unscrambled directory block of an archive image and scrambles it again.
QByteArray WithBlock(QByteArray file, const std::function<void(QByteArray &)> &change)
{
    // Header offset 10 holds the directory block position and 14 its length; for the empty archive
    // these are 18 and 4.
    const quint32 p = U32At(file, 10);
    const quint32 l = U32At(file, 14);
    QByteArray block = file.mid(p, l);
    UnscrambleBlock(block.data(), block.size());
    change(block);
    ScrambleBlock(block.data(), block.size());
    // Everything after the old block is dropped and the changed block appended, so a resized block
    // still ends the file; the check sum at offset 6 is left untouched.
    file = file.left(p) + block;
    PutU32At(file, 14, static_cast<quint32>(block.size()));
    return file;
}

QByteArray Unscrambled(const QByteArray &file)
{
    QByteArray block = file.mid(U32At(file, 10), U32At(file, 14));
    UnscrambleBlock(block.data(), block.size());
    return block;
}

// With an empty name and a buffer, the whole archive image is written into memory for byte
// comparisons.
QByteArray SaveToBytes(TArhivaCV &a)
{
    QByteArray image;
    QBuffer buffer(&image);
    buffer.open(QIODevice::ReadWrite);
    a.CreateNewArchive(QString(), buffer);
    return image;
}

std::unique_ptr<TArhivaCV> LoadBytes(const QByteArray &image)
{
    auto a = std::make_unique<TArhivaCV>(Ver);
    QByteArray copy = image;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    a->LoadFromStream(buffer);
    return a;
}

// Returns the message of the refusal, or "<loaded>" when loading succeeds, so damage cases compare
// against one string.
QString LoadError(const QByteArray &image, quint8 version = Ver)
{
    TArhivaCV a(version);
    QByteArray copy = image;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        a.LoadFromStream(buffer);
    } catch (const EDoNotSendException &e) {
        return e.message();
    }
    return QStringLiteral("<loaded>");
}

class ArchiveTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const QString &name) const { return dir.filePath(name); }
};

// --- byte layout ----------------------------------------------------------------------------------------

TEST_F(ArchiveTest, EmptyArchiveIsTheTwentyTwoByteFile)
{
    // Worked layout of the 22 bytes: "CVAb." at 0-4, the version at 5, check sum 0 at 6-9, block
    // position 18 at 10-13, block length 4 at 14-17, and a block holding only the member count 0.
    TArhivaCV a(7);
    a.CreateNewArchive(Path("e.cv17b"));
    const QByteArray bytes = ReadFile(Path("e.cv17b"));
    const QByteArray expected = QByteArray("CVAb.") + char(7) +
                                QByteArray::fromHex("00000000"
                                                    "00000012"
                                                    "00000004"
                                                    "00000000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_FALSE(a.Modified());
}

// The lengths run from 0 to past three distances, covering empty input, input shorter than the
// distance and partial last runs.
TEST(ArchiveScramble, ChainFollowsTheDistanceAndRoundTrips)
{
    const int d = ArhivaCVFormat::ScrambleDistance;
    for (int length = 0; length <= 3 * d + 2; ++length) {
        const QByteArray plain = RandomData(length, static_cast<quint32>(length + 1));
        QByteArray scrambled = plain;
        ScrambleBlock(scrambled.data(), scrambled.size());
        // Each byte is xored with the plain byte D further on; the last D bytes stay.
        for (int i = 0; i < length; ++i) {
            // Worked rule: with length 5 and distance 2, bytes 0-2 become plain[0]^plain[2],
            // plain[1]^plain[3], plain[2]^plain[4], and bytes 3 and 4 stay plain.
            const char want = i + d < length ? char(plain[i] ^ plain[i + d]) : plain[i];
            ASSERT_EQ(scrambled[i], want) << "length " << length << " byte " << i;
        }
        UnscrambleBlock(scrambled.data(), scrambled.size());
        EXPECT_EQ(scrambled, plain) << "length " << length;
    }
}

TEST_F(ArchiveTest, ModifiedIsWholeDaysAndTruncatedBillionths)
{
    // Noon: the fraction is exactly one half.
    const QString source = Path("noon.txt");
    WriteFile(source, "abc");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    TArhivaCV a(Ver);
    // The fourth argument false keeps the member in memory; the file's date is taken from disk.
    a.AddFile(dir.path() + "/", "", "noon.txt", false);
    const QByteArray block = Unscrambled(SaveToBytes(a));
    // count, SubPath (empty), FileName (8 units), UncompSize, then the two Modified numbers.
    const qsizetype at = 4 + 4 + 4 + 2 * 8 + 4;
    // Worked offset: 4 count + 4 SubPath length + 4 FileName length + 16 bytes of "noon.txt" + 4
    // UncompSize gives 32; the days are counted from 1899-12-30 and noon adds 500000000
    // billionths.
    EXPECT_EQ(static_cast<qint32>(U32At(block, at)), QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5)));
    EXPECT_EQ(static_cast<qint32>(U32At(block, at + 4)), 500000000);
    EXPECT_DOUBLE_EQ(LoadBytes(SaveToBytes(a))->GetFilesInfo(0).Modified, a.GetFilesInfo(0).Modified);
}

TEST_F(ArchiveTest, EntryFieldsAreBigEndianInOrder)
{
    TArhivaCV a(Ver);
    // Worked layout: count at 0, SubPath length 5 at 4 and its UTF-16BE units at 8-17, FileName
    // length 6 at 18 and units at 22-33, UncompSize at 34, Modified at 38-45, Offset at 46,
    // CompSize at 50, the memory flag at 54, and the data area from 55.
    AddBytes(a, "Lang\\", "Ab.cds", TextData(300));
    const QByteArray block = Unscrambled(SaveToBytes(a));
    EXPECT_EQ(U32At(block, 0), 1u);
    EXPECT_EQ(U32At(block, 4), 5u); // "Lang\" in UTF-16 units
    EXPECT_EQ(block.mid(8, 10), QByteArray::fromHex("004c0061006e0067005c"));
    EXPECT_EQ(U32At(block, 18), 6u);
    EXPECT_EQ(block.mid(22, 12), QByteArray::fromHex("00410062002e006300640073"));
    EXPECT_EQ(U32At(block, 34), 300u);
    EXPECT_EQ(U32At(block, 46), 0u); // offset in the data area
    const quint32 comp = U32At(block, 50);
    EXPECT_EQ(block[54], char(1));
    EXPECT_EQ(block.size(), 55 + static_cast<qsizetype>(comp));
    EXPECT_EQ(block.mid(55, 2), QByteArray::fromHex("789c")); // zlib header, default level
}

// --- round trip -----------------------------------------------------------------------------------------

TEST_F(ArchiveTest, BothMemberKindsSurviveSaveAndLoad)
{
    // readOnly members go into the file as read-only storage; the others stay in memory until
    // SaveMemoryArchive writes the block.
    struct Member {
        QString sub, name;
        QByteArray data;
        bool readOnly, stored;
    };
    const std::vector<Member> members = {
        {"Big\\", "ro1.bin", RandomData(70000, 1), true, false},
        {"", "ro2.txt", TextData(50000), true, false},
        {"", "mem.txt", TextData(12345, 3), false, false},
        {"Lang\\Ro\\", "stored.bin", RandomData(3000, 2), false, true},
        {"Lang\\", "empty.cds", QByteArray(), false, false},
    };
    const QString path = Path("both.cv17b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TArhivaCV a(Ver);
        a.CreateNewArchive(path, file);
        for (const Member &m : members)
            if (m.readOnly)
                AddReadOnlyBytes(a, &file, m.sub, m.name, m.data);
        for (const Member &m : members)
            if (!m.readOnly)
                AddBytes(a, m.sub, m.name, m.data, m.stored);
        // Read-only members were written straight into file as they were added; this call writes
        // the directory block with the memory members' data.
        a.SaveMemoryArchive(&file);
    }
    TArhivaCV b(Ver);
    QString message;
    ASSERT_EQ(b.LoadFromFile(path, message), tefcNo) << message.toStdString();
    EXPECT_TRUE(b.TestCRC());
    QStringList errors;
    EXPECT_TRUE(b.TestAll(errors));
    ASSERT_EQ(b.FilesCount(), static_cast<int>(members.size()));
    for (const Member &m : members) {
        const int index = b.FileIndex(m.sub, m.name);
        ASSERT_GE(index, 0) << m.name.toStdString();
        EXPECT_EQ(b.GetFilesInfo(index).MemoryFile, !m.readOnly);
        QByteArray out;
        EXPECT_TRUE(b.ExtractFile(index, out)) << m.name.toStdString();
        EXPECT_EQ(out, m.data) << m.name.toStdString();
    }
    // Level 0 is still zlib framing, just stored blocks.
    const TArhFileInfo stored = b.GetFilesInfo(b.FileIndex("Lang\\Ro\\", "stored.bin"));
    // Level 0 wraps the bytes in zlib framing, so the stored size exceeds the input by that
    // framing.
    EXPECT_GT(stored.CompSize, stored.UncompSize);

    // A second save through the file name keeps the read-only storage where it is.
    AddBytes(b, "", "later.txt", "later");
    // Without a device the save reopens the archive by its file name, leaving the read-only bytes
    // where they are.
    b.SaveMemoryArchive();
    TArhivaCV c(Ver);
    ASSERT_EQ(c.LoadFromFile(path, message), tefcNo);
    QByteArray out;
    // "Big/" and "RO1.bin" still find the member stored as "Big\\" and "ro1.bin": separators and
    // ASCII case are folded in lookup.
    EXPECT_TRUE(c.ExtractFile("Big/", "RO1.bin", out));
    EXPECT_EQ(out, members[0].data);
    EXPECT_TRUE(c.ExtractFile("", "later.txt", out));
    EXPECT_EQ(out, "later");
    EXPECT_TRUE(c.TestCRC());
}

TEST_F(ArchiveTest, ReplacingAMemberKeepsOneEntryAndShiftsLaterOffsets)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "a.txt", TextData(5000, 1));
    AddBytes(a, "Sub\\", "b.txt", TextData(8000, 2));
    AddBytes(a, "", "c.txt", TextData(3000, 3));
    const TArhFileInfo b0 = a.GetFilesInfo(1);
    const TArhFileInfo c0 = a.GetFilesInfo(2);
    const QByteArray replacement = RandomData(2000, 9);
    // "sub\\" and "B.TXT" match the existing member, so it is replaced instead of added.
    AddBytes(a, "sub\\", "B.TXT", replacement);
    ASSERT_EQ(a.FilesCount(), 3);
    const TArhFileInfo b1 = a.GetFilesInfo(1);
    EXPECT_EQ(b1.FileName, "b.txt"); // the entry keeps its place and name
    // Worked shift: with sizes A, B and C, c.txt moves from A+B down to A, and the new b.txt data
    // goes to the end of the data area.
    EXPECT_EQ(a.GetFilesInfo(2).Offset, c0.Offset - b0.CompSize);
    // The replaced member's data sits last in the data area.
    EXPECT_EQ(b1.Offset, a.DataAreaSize() - b1.CompSize);
    EXPECT_EQ(a.DataAreaSize(),
              static_cast<qsizetype>(a.GetFilesInfo(0).CompSize + b1.CompSize + c0.CompSize));
    QByteArray out;
    EXPECT_TRUE(a.ExtractFile(1, out));
    EXPECT_EQ(out, replacement);
    EXPECT_TRUE(a.ExtractFile(2, out));
    EXPECT_EQ(out, TextData(3000, 3));
    EXPECT_TRUE(a.Modified());
}

TEST_F(ArchiveTest, DeleteFileMovesLaterDataAndIgnoresReadOnly)
{
    const QString path = Path("d.cv17b");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    TArhivaCV a(Ver);
    a.CreateNewArchive(path, file);
    AddReadOnlyBytes(a, &file, "", "ro.txt", TextData(100));
    AddBytes(a, "", "a.txt", TextData(400, 1));
    AddBytes(a, "", "b.txt", TextData(500, 2));
    a.SaveMemoryArchive(&file);
    // Saves into the file and reads the whole image back, so byte comparisons include everything
    // written.
    const auto image = [&] {
        a.SaveMemoryArchive(&file);
        file.seek(0);
        return file.readAll();
    };
    const QByteArray before = image();

    // Deleting a read-only member (name matched without case) and an index past the end changes
    // nothing, as the unchanged image shows.
    a.DeleteFile(QStringLiteral("RO.TXT"));
    a.DeleteFile(99);
    EXPECT_EQ(image(), before);
    // Closing the file before the next delete shows that removing a memory member needs only the
    // in-memory data area.
    file.close();

    a.DeleteFile(QStringLiteral("a.txt"));
    ASSERT_EQ(a.FilesCount(), 2);
    EXPECT_EQ(a.GetFilesInfo(1).FileName, "b.txt");
    // Offset 0 because the read-only member takes no space in the data area and a.txt's bytes are
    // gone.
    EXPECT_EQ(a.GetFilesInfo(1).Offset, 0u);
    EXPECT_EQ(a.DataAreaSize(), static_cast<qsizetype>(a.GetFilesInfo(1).CompSize));
    QByteArray out;
    EXPECT_TRUE(a.ExtractFile(1, out));
    EXPECT_EQ(out, TextData(500, 2));
}

TEST(ArchiveLookup, FileIndexBringsTheSubPathToNormalForm)
{
    TArhivaCV a(Ver);
    AddBytes(a, "Lang\\", "t.cds", "x");
    // Lookups always end the sub path with a delimiter, so this entry cannot match by sub path.
    AddBytes(a, "Lang", "u.cds", "y"); // stored without the trailing delimiter: never found by name
    for (const char *sub : {"Lang", "Lang\\", "/Lang/", "\\Lang\\", "lang/"}) {
        EXPECT_EQ(a.FileIndex(sub, "T.cds"), 0) << sub;
        EXPECT_EQ(a.FileIndex(sub, "u.cds"), -1) << sub;
    }
    // The one-argument form found it by name alone here, although its sub path lacks the
    // delimiter.
    EXPECT_EQ(a.FileIndex("u.CDS"), 1);
    EXPECT_EQ(TArhivaCV(Ver).FileIndex("", ""), -1);
    // Only ASCII letters fold in equality tests.
    AddBytes(a, "", "\u00C9t\u00E9.txt", "z");
    // É and é are not folded, so only the ASCII letters t and xt differ in case between the stored
    // and looked-up names.
    EXPECT_EQ(a.FileIndex("", "\u00C9T\u00E9.TXT"), 2);
    EXPECT_EQ(a.FileIndex("", "\u00E9t\u00E9.txt"), -1);
}

TEST(ArchiveLookup, ListsByExtensionAndPrefix)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "Root.cds", "1");
    AddBytes(a, "Lang\\", "Romana.cds", "2");
    AddBytes(a, "Lang\\", "Readme.txt", "3");
    AddBytes(a, "Lang\\Old\\", "Rusa.CDS", "4");
    AddBytes(a, "Other\\", "x.cds", "5");
    // Only members directly in the sub path are listed, with extension matched regardless of case;
    // Rusa.CDS one folder deeper is left out.
    EXPECT_EQ(a.GetFilesWithExtension("Lang/", ".cds"), QStringList({"Romana.cds"}));
    EXPECT_EQ(a.GetFilesWithExtension("", ".CDS"), QStringList({"Root.cds"}));
    // The recursive form gives paths relative to the starting sub path, in the order members were
    // added.
    EXPECT_EQ(a.GetFilesWithExtensionRecursive("lang\\", ".cds"),
              QStringList({"Romana.cds", "Old\\Rusa.CDS"}));
    EXPECT_EQ(a.GetFilesWithExtensionRecursive("", ".cds"),
              QStringList({"Root.cds", "Lang\\Romana.cds", "Lang\\Old\\Rusa.CDS", "Other\\x.cds"}));
    // Prefixes match regardless of case, and an empty prefix lists every member of that sub path.
    EXPECT_EQ(a.GetFilesWithPrefix("Lang\\", "r"), QStringList({"Romana.cds", "Readme.txt"}));
    EXPECT_EQ(a.GetFilesWithPrefix("Lang\\", ""), QStringList({"Romana.cds", "Readme.txt"}));
    EXPECT_EQ(a.GetFilesWithPrefix("Lang\\", "Rea"), QStringList({"Readme.txt"}));
}

// --- refusals -------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ForeignFilesAreRefusedWithTheirMessages)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "a.txt", "abc");
    const QByteArray good = SaveToBytes(a);
    QByteArray badMagic = good;
    // Byte 4 is the '.' ending the magic text.
    badMagic[4] = ',';
    QByteArray otherVersion = good;
    otherVersion[5] = char(Ver + 1);
    EXPECT_EQ(LoadError(badMagic), "Nu este o arhiva Corvida.");
    // Two bytes are too short for a header and count as a foreign file, not a damaged one.
    EXPECT_EQ(LoadError(QByteArray("CV")), "Nu este o arhiva Corvida.");
    // Byte 5 is the version byte.
    EXPECT_EQ(LoadError(otherVersion), "Versiune de arhiva necunoscuta.");

    WriteFile(Path("v.cv17b"), otherVersion);
    TArhivaCV b(Ver);
    QString message;
    // A file that opens but is refused gives tefcOther with the same message, and the archive
    // takes no file name.
    EXPECT_EQ(b.LoadFromFile(Path("v.cv17b"), message), tefcOther);
    EXPECT_EQ(message, "Versiune de arhiva necunoscuta.");
    // Nothing is kept from the refused file, so the name stays empty.
    EXPECT_TRUE(b.FileName().isEmpty());
}

TEST_F(ArchiveTest, DamagedDirectoryIsRefusedWithoutReadingPastTheBlock)
{
    TArhivaCV a(Ver);
    AddBytes(a, "S\\", "a.txt", TextData(200));
    AddBytes(a, "", "b.txt", TextData(300, 1));
    const QByteArray good = SaveToBytes(a);
    ASSERT_EQ(LoadError(good), "<loaded>");
    // First entry: SubPath length at 4, its 2 units, FileName length at 12, 5 units, UncompSize at 26,
    // Modified at 30, Offset at 38, CompSize at 42, MemoryFile at 46.
    struct Case {
        const char *what;
        std::function<QByteArray(QByteArray)> damage;
    };
    // Wraps a change to the unscrambled directory into a change of the whole image via WithBlock.
    const auto inBlock = [](std::function<void(QByteArray &)> f) {
        return [f](QByteArray file) { return WithBlock(file, f); };
    };
    // Every case must give "Arhiva defecta." instead of reading outside the block or data area,
    // allocating huge strings or crashing.
    const std::vector<Case> cases = {
        {"count -1", inBlock([](QByteArray &b) { PutU32At(b, 0, 0xFFFFFFFF); })},
        {"count negative", inBlock([](QByteArray &b) { PutU32At(b, 0, 0x80000000); })},
        {"count beyond the block", inBlock([](QByteArray &b) { PutU32At(b, 0, 100000); })},
        {"string length huge", inBlock([](QByteArray &b) { PutU32At(b, 4, 0x7FFFFFFF); })},
        {"string length negative", inBlock([](QByteArray &b) { PutU32At(b, 12, 0xFFFFFFF0); })},
        {"memory offset outside data", inBlock([](QByteArray &b) { PutU32At(b, 38, 0xFFFFFF00); })},
        {"memory size outside data", inBlock([](QByteArray &b) { PutU32At(b, 42, 100000); })},
        {"read-only offset in the header", inBlock([](QByteArray &b) {
             // Clearing the memory flag makes the offset point into read-only storage, and 2 falls
             // inside the 18-byte header.
             b[46] = 0;
             PutU32At(b, 38, 2);
         })},
        {"read-only beyond the storage", inBlock([](QByteArray &b) {
             // This image has no read-only members, so read-only storage ends where the block
             // begins at 18 and any member there lies beyond it.
             b[46] = 0;
             PutU32At(b, 38, 18);
         })},
        {"block shorter than its count", inBlock([](QByteArray &b) { b.resize(2); })},
        {"block position past the end",
         [](QByteArray f) {
             // A block position far past the file end.
             PutU32At(f, 10, 0xFFFFFF00);
             return f;
         }},
        {"block length past the end",
         [](QByteArray f) {
             // One byte more than the file holds.
             PutU32At(f, 14, U32At(f, 14) + 1);
             return f;
         }},
        {"block position inside the header",
         [](QByteArray f) {
             // Position 3 lies inside the header.
             PutU32At(f, 10, 3);
             return f;
         }},
        {"truncated header", [](QByteArray f) { return f.left(12); }},
        {"truncated block", [](QByteArray f) { return f.left(f.size() - 1); }},
    };
    // Each damaged image is loaded into a fresh archive through LoadError.
    for (const Case &c : cases)
        EXPECT_EQ(LoadError(c.damage(good)), "Arhiva defecta.") << c.what;
}

TEST_F(ArchiveTest, AddFileOverReadOnlyMemberIsRefusedAndChangesNothing)
{
    QByteArray image;
    QBuffer target(&image);
    target.open(QIODevice::ReadWrite);
    TArhivaCV a(Ver);
    a.CreateNewArchive(QString(), target);
    AddReadOnlyBytes(a, &target, "Sub\\", "ro.txt", "read only");
    AddBytes(a, "", "m.txt", "memory");
    a.SaveMemoryArchive(&target);
    const QByteArray before = image;
    // "sub/" and "RO.txt" match the read-only member, so the add throws instead of replacing it.
    try {
        AddBytes(a, "sub/", "RO.txt", "other");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Readonly file \"RO.txt\" can not be replaced!");
    }
    EXPECT_EQ(a.FilesCount(), 2);
    // The refused add must leave both the member count and the modified flag untouched.
    EXPECT_FALSE(a.Modified());
    a.SaveMemoryArchive(&target);
    EXPECT_EQ(image, before);
}

TEST_F(ArchiveTest, AddReadOnlyFileTwiceRaisesAndLeavesTheFile)
{
    const QString path = Path("r.cv17b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TArhivaCV a(Ver);
        a.CreateNewArchive(path, file);
        AddReadOnlyBytes(a, &file, "", "x.txt", "one");
        a.SaveMemoryArchive(&file);
    }
    const QByteArray before = ReadFile(path);
    TArhivaCV a(Ver);
    QString message;
    ASSERT_EQ(a.LoadFromFile(path, message), tefcNo);
    try {
        // A null target does not matter: the name clash is found first, and the message keeps the
        // caller's spelling.
        AddReadOnlyBytes(a, nullptr, "", "X.TXT", "two");
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Readonly file \"X.TXT\"already exists!");
    }
    // The file on disk is byte-for-byte unchanged.
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ArchiveTest, AddsThatWouldPassTheSizeLimitFailAndKeepTheArchive)
{
    QByteArray image;
    QBuffer target(&image);
    target.open(QIODevice::ReadWrite);
    TArhivaCV a(Ver);
    a.CreateNewArchive(QString(), target);
    AddBytes(a, "", "small.txt", TextData(1000));
    a.SaveMemoryArchive(&target);
    const QByteArray before = image;
    // Worked limit: the data area plus 500 bytes of headroom.
    const int limit = static_cast<int>(a.DataAreaSize()) + 500;
    a.SetSizeLimit(static_cast<quint64>(limit));
    // Random bytes are stored, so their zlib stream is 11 bytes longer than they are.

    struct Case {
        const char *what;
        std::function<void()> add;
    };
    // Worked cases: limit+1 bytes are too many alone; 500 random bytes become 511, past the 500
    // spare; replacing small.txt with limit random bytes needs limit+11 even after its old share
    // is freed.
    const std::vector<Case> cases = {
        {"input larger than the limit", [&] { AddBytes(a, "", "big.bin", RandomData(limit + 1, 4)); }},
        {"data area would pass the limit", [&] { AddBytes(a, "", "mid.bin", RandomData(500, 5)); }},
        {"replacement would pass the limit", [&] { AddBytes(a, "", "small.txt", RandomData(limit, 6)); }},
        {"read-only storage would pass the limit",
         [&] { AddReadOnlyBytes(a, &target, "", "ro.bin", RandomData(limit, 7)); }},
    };
    // After each refusal the archive still has its one member and the saved image is unchanged.
    for (const Case &c : cases) {
        EXPECT_THROW(c.add(), Exception) << c.what;
        ASSERT_EQ(a.FilesCount(), 1) << c.what;
        EXPECT_EQ(image, before) << c.what;
    }
    QByteArray out;
    EXPECT_TRUE(a.ExtractFile(0, out));
    EXPECT_EQ(out, TextData(1000));
    AddBytes(a, "", "fits.txt", "fits"); // still usable below the limit
    EXPECT_EQ(a.FilesCount(), 2);
}

TEST_F(ArchiveTest, MissingFileIsInaccessibleAfterFiveAttempts)
{
    TArhivaCV a(Ver);
    // A pause of 0 makes the five open attempts run without waiting.
    a.SetRetryPauseMs(0);
    QString message;
    EXPECT_EQ(a.LoadFromFile(Path("none.cv17b"), message), tefcFileInaccessible);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(a.FileName().isEmpty());
}

// --- damaged members ------------------------------------------------------------------------------------

TEST_F(ArchiveTest, CorruptMembersFailEachInTheirWay)
{
    const QString path = Path("c.cv17b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TArhivaCV a(Ver);
        a.CreateNewArchive(path, file);
        AddReadOnlyBytes(a, &file, "", "ro.txt", TextData(4000));
        AddBytes(a, "", "m.txt", TextData(4000));
        a.SaveMemoryArchive(&file);
    }
    // Damage the read-only data (on disk) and the memory data (inside the block).
    QByteArray image = ReadFile(path);
    // Read-only data starts right after the header, so this flips a byte of ro.txt's stored stream
    // on disk.
    image[ArhivaCVFormat::HeaderSize + 5] = char(image[ArhivaCVFormat::HeaderSize + 5] ^ 0x55);
    // The block is rescrambled after the change, so the archive still loads and only the member
    // data is bad.
    image = WithBlock(image, [](QByteArray &b) {
        // m.txt is the only memory file: the data area is its zlib stream. Flip a byte of the deflate data.
        const qsizetype at = b.size() - 12;
        b[at] = char(b[at] ^ 0x55);
    });
    WriteFile(path, image);

    TArhivaCV a(Ver);
    QString message;
    ASSERT_EQ(a.LoadFromFile(path, message), tefcNo);
    QByteArray out;
    // A damaged read-only member yields false here, while the damaged memory member throws.
    EXPECT_FALSE(a.ExtractFile(0, out));
    EXPECT_THROW(a.ExtractFile(1, out), EZDecompressionError);
    QStringList errors;
    // TestFile skips read-only members and reports success for them.
    EXPECT_TRUE(a.TestFile(0, errors)); // read-only members are not tested
    EXPECT_FALSE(a.TestAll(errors));
    EXPECT_EQ(errors, QStringList({"m.txt"}));
    // The check sum no longer matches the changed bytes.
    EXPECT_FALSE(a.TestCRC());
}

// --- extraction -----------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ExtractSubPathStopsAtTheFirstFailure)
{
    TArhivaCV a(Ver);
    AddBytes(a, "T\\", "1.txt", "one");
    AddBytes(a, "T\\", "2.txt", TextData(100));
    AddBytes(a, "T\\", "3.txt", "three");
    const QByteArray image = SaveToBytes(a);
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> damage;
        bool raises;
    };
    // The second entry starts behind the count and entry one (8 + 14 + 21 bytes); UncompSize follows its
    // names.
    const qsizetype second = 4 + 43;
    // Worked position: the image's end minus the data area gives where the data area starts in the
    // file, minus the 18-byte header gives that place inside the block, plus the member's offset.
    const qsizetype secondData = image.size() - 18 - a.DataAreaSize() + a.GetFilesInfo(1).Offset;
    // UncompSize becomes 101 against a real 100, which fails without throwing; flipping a deflate
    // byte makes decompression throw.
    const std::vector<Case> cases = {
        {"wrong size", [&](QByteArray &b) { PutU32At(b, second + 8 + 14, 101); }, false},
        {"damaged data", [&](QByteArray &b) { b[secondData + 5] = char(b[secondData + 5] ^ 0x5A); }, true},
    };
    for (const Case &c : cases) {
        // Loads the damaged image, then extracts "t" without a trailing separator into a fresh
        // folder.
        auto damaged = LoadBytes(WithBlock(image, c.damage));
        QTemporaryDir target;
        if (c.raises)
            EXPECT_THROW(damaged->ExtractSubPath("t", target.path(), false), EZDecompressionError) << c.what;
        else
            EXPECT_FALSE(damaged->ExtractSubPath("t", target.path(), false)) << c.what;
        // Members are written in order and the first failure stops the loop: 1.txt exists, 2.txt
        // and 3.txt do not.
        EXPECT_TRUE(QFile::exists(target.filePath("T/1.txt"))) << c.what;
        EXPECT_FALSE(QFile::exists(target.filePath("T/2.txt"))) << c.what;
        EXPECT_FALSE(QFile::exists(target.filePath("T/3.txt"))) << c.what;
    }
}

TEST_F(ArchiveTest, OnlyIfNotExistsComparesTheDateToTheMillisecond)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "f.txt", "archive text");
    const QDateTime modified = DoubleToDateTime(a.GetFilesInfo(0).Modified);
    const QString target = Path("out/f.txt");
    // With the local date equal to the member's to the millisecond the local file is kept; 1 ms
    // off and it is overwritten.
    for (int shiftMs : {0, 1}) {
        WriteFile(target, "local text");
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(modified.addMSecs(shiftMs), QFileDevice::FileModificationTime));
        }
        // The third argument true asks to skip a target whose date equals the member's.
        EXPECT_TRUE(a.ExtractFile(0, Path("out"), true));
        EXPECT_EQ(ReadFile(target), shiftMs == 0 ? "local text" : "archive text") << shiftMs;
    }
}

TEST_F(ArchiveTest, MembersThatWouldLeaveTheTargetFolderAreNotExtracted)
{
    TArhivaCV a(Ver);
    AddBytes(a, "ok\\", "fine.txt", "fine");
    AddBytes(a, "..\\", "up.txt", "x");
    AddBytes(a, "a\\..\\..\\", "up2.txt", "x");
    AddBytes(a, "\\abs\\", "abs.txt", "x");
    AddBytes(a, "C:\\", "drive.txt", "x");
    AddBytes(a, "", "..", "x");
    AddBytes(a, "", "..\\name.txt", "x");
    AddBytes(a, "/etc/", "slash.txt", "x");
    const QString target = Path("target/inner");
    QDir().mkpath(target);
    // Only ok\\fine.txt is written; the parent references, leading separators, drive names and
    // "/etc/" are all refused.
    EXPECT_EQ(a.ExtractAll(target), 1);
    for (int i = 1; i < a.FilesCount(); ++i)
        EXPECT_FALSE(a.ExtractFile(i, target, false)) << i;
    EXPECT_EQ(ReadFile(target + "/ok/fine.txt"), "fine");
    QStringList written;
    // Path("") is the temporary folder itself, one level above target, where ".." would have led.
    for (const QString &root : {Path("target"), Path("")}) {
        QDir d(root);
        written += d.entryList(QDir::Files);
    }
    EXPECT_TRUE(written.filter(".txt").isEmpty()) << written.join(",").toStdString();
    EXPECT_FALSE(QFile::exists(Path("target/up.txt")));
}

TEST_F(ArchiveTest, ExtractAllFollowsTheSelectionMasks)
{
    TArhivaCV a(Ver);
    // Each member's data is its own path text, split at the last backslash into sub path and name.
    for (const char *member : {"T\\a.cds", "T\\b.cds", "T\\a.txt", "T\\noext", "U\\a.cds", "c.cds"}) {
        const QString m = member;
        const qsizetype cut = m.lastIndexOf('\\') + 1;
        AddBytes(a, m.left(cut), m.mid(cut), m.toUtf8());
    }
    struct Case {
        QStringList masks;
        QStringList expected; // relative paths written
    };
    // Worked masks: "T\\*.*" also takes noext; "*.cds" matches the root only; "?" needs exactly
    // one character so "a?.cds" matches nothing; a missing name adds nothing.
    const std::vector<Case> cases = {
        {{"T\\*.*"}, {"T/a.cds", "T/a.txt", "T/b.cds", "T/noext"}},
        {{"T/*.CDS"}, {"T/a.cds", "T/b.cds"}},
        {{"*.cds"}, {"c.cds"}},
        {{"T\\a.*"}, {"T/a.cds", "T/a.txt"}},
        {{"T\\b.cds", "U\\a.cds"}, {"T/b.cds", "U/a.cds"}},
        {{"T\\a?.cds", "T\\missing.cds"}, {}},
    };
    for (const Case &c : cases) {
        QTemporaryDir target;
        // DoAll false makes ExtractAll follow FilesList; the masks are assigned through the
        // returned reference.
        a.SetDoAll(false);
        a.FilesList() = c.masks;
        EXPECT_EQ(a.ExtractAll(target.path()), c.expected.size()) << c.masks.join(" ").toStdString();
        QStringList written;
        for (const char *sub : {"", "T/", "U/"})
            for (const QString &f : QDir(target.filePath(sub)).entryList(QDir::Files))
                written << QString::fromLatin1(sub) + f;
        written.sort();
        EXPECT_EQ(written, c.expected) << c.masks.join(" ").toStdString();
    }
}

// --- adding folder trees --------------------------------------------------------------------------------

TEST_F(ArchiveTest, AddPathWalksTheTreeSkipsExcludedFoldersAndReportsProgress)
{
    // The source tree has a Skip folder both directly under Data and under Data/Lang, plus a file
    // with no extension.
    const QString base = Path("src") + "/";
    WriteFile(base + "Data/a.cds", "a");
    WriteFile(base + "Data/b.txt", "b");
    WriteFile(base + "Data/Lang/ro.cds", "ro");
    WriteFile(base + "Data/Skip/x.cds", "x");
    WriteFile(base + "Data/Lang/Skip/y.cds", "y");
    WriteFile(base + "Data/noext", "n");

    struct Case {
        bool doAll;
        QStringList masks;
        QStringList expected;
    };
    // The lists show Data\\Skip left out while Data\\Lang\\Skip is kept, so the exclusion matched
    // the first level below the walked folder here; "Lang\\*.*" takes the whole Lang subtree, and
    // "*.cds" takes only Data's own files.
    const std::vector<Case> cases = {
        {true,
         {},
         {"Data\\Lang\\Skip\\y.cds", "Data\\Lang\\ro.cds", "Data\\a.cds", "Data\\b.txt", "Data\\noext"}},
        {false, {"*.cds"}, {"Data\\a.cds"}},
        {false,
         {"Lang\\*.*", "b.txt", "gone.txt"},
         {"Data\\Lang\\Skip\\y.cds", "Data\\Lang\\ro.cds", "Data\\b.txt"}},
    };
    for (const Case &c : cases) {
        TArhivaCV a(Ver);
        a.SetDoAll(c.doAll);
        a.FilesList() = c.masks;
        std::vector<int> progress;
        a.SetOnTotalPercentDone([&](TArhivaCV *sender, int percent) {
            EXPECT_EQ(sender, &a);
            progress.push_back(percent);
        });
        // A null device and false keep the added files in memory; "Data\\" is both the walked
        // folder under base and the sub path the members get.
        a.AddPath(nullptr, base, "Data\\", {"skip"}, false);
        QStringList stored;
        for (int i = 0; i < a.FilesCount(); ++i)
            stored << a.GetFilesInfo(i).SubPath + a.GetFilesInfo(i).FileName;
        stored.sort();
        EXPECT_EQ(stored, c.expected);
        ASSERT_FALSE(progress.empty());
        // Progress ends at 100 and never falls back.
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST_F(ArchiveTest, AddPathIntoReadOnlyStorageBuildsAValidFile)
{
    const QString base = Path("tree") + "/";
    WriteFile(base + "one.bin", RandomData(5000, 1));
    WriteFile(base + "Sub/two.txt", TextData(7000));
    const QString path = Path("ro.cv17b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TArhivaCV a(Ver);
        a.CreateNewArchive(path, file);
        // With a device and true, the walked files go into read-only storage, as the MemoryFile
        // flag checked below shows.
        a.AddPath(&file, base, "", {}, true);
        AddBytes(a, "", "mem.txt", "memory");
        a.SaveMemoryArchive(&file);
    }
    TArhivaCV a(Ver);
    QString message;
    ASSERT_EQ(a.LoadFromFile(path, message), tefcNo);
    QByteArray out;
    ASSERT_TRUE(a.ExtractFile("Sub\\", "two.txt", out));
    EXPECT_EQ(out, TextData(7000));
    // two.txt was added by the walk, so it must be a read-only member.
    EXPECT_FALSE(a.GetFilesInfo(a.FileIndex("Sub\\", "two.txt")).MemoryFile);
    ASSERT_TRUE(a.ExtractFile("", "one.bin", out));
    EXPECT_EQ(out, RandomData(5000, 1));
    EXPECT_TRUE(a.TestCRC());
}

TEST_F(ArchiveTest, TestArhiveChecksAStreamWithoutTheCheckSum)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "a.txt", TextData(500));
    QByteArray image = SaveToBytes(a);
    // Offset 6 is the check sum; TestArhive passes even with it wrong.
    PutU32At(image, 6, 12345); // wrong check sum: not looked at
    QBuffer buffer(&image);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(7);
    QString message;
    // TestArhive is static and checks the image in the stream, leaving message empty on success.
    EXPECT_TRUE(TArhivaCV::TestArhive(buffer, Ver, message));
    EXPECT_TRUE(message.isEmpty());
    // The same stream checked against another version fails with the version message.
    EXPECT_FALSE(TArhivaCV::TestArhive(buffer, Ver + 1, message));
    EXPECT_EQ(message, "Versiune de arhiva necunoscuta.");
}

} // namespace

namespace
{

// Unscrambled directory of members named "m000".."mNNN" in the root: each entry is 37 bytes.
constexpr qsizetype kEntrySize = 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 1;
// Worked size: 4 for the empty SubPath length, 4 for the name length, 8 for "mNNN" in UTF-16, 4
// UncompSize, 8 Modified, 4 Offset, 4 CompSize and 1 flag make 37; the 4 in front skips the member
// count.
qsizetype EntryAt(int i)
{
    return 4 + kEntrySize * i;
}
// Offsets inside one entry: UncompSize follows the 16 bytes of lengths and name, the fraction is
// the second half of Modified at 24, then Offset and CompSize.
constexpr qsizetype kUncompSize = 16, kFraction = 24, kOffset = 28, kCompSize = 32;

TEST_F(ArchiveTest, AMembersDateSurvivesLoadAndSaveExactly)
{
    TArhivaCV a(Ver);
    const int count = 200;
    for (int i = 0; i < count; ++i)
        AddBytes(a, "", QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), "x");
    // Every fraction a file date can have is a whole number of billionths; most do not survive a
    // double and a truncation.
    const QByteArray image = WithBlock(SaveToBytes(a), [&](QByteArray &b) {
        // Worked fractions: 123456789, 123461788, and so on up by 4999 for each of the 200
        // entries.
        for (int i = 0; i < count; ++i)
            PutU32At(b, EntryAt(i) + kFraction, static_cast<quint32>(123456789 + 4999 * i));
    });
    // Loading and saving again must reproduce the image exactly, fractions included.
    auto loaded = LoadBytes(image);
    EXPECT_EQ(SaveToBytes(*loaded).toHex(), image.toHex());
}

TEST_F(ArchiveTest, OverlappingMembersAreADamagedArchive)
{
    TArhivaCV a(Ver);
    AddBytes(a, "", "m000", TextData(300, 1));
    AddBytes(a, "", "m001", TextData(300, 2));
    AddBytes(a, "", "m002", TextData(300, 3));
    const QByteArray image = SaveToBytes(a);
    ASSERT_EQ(LoadError(image), "<loaded>");
    // The first member takes bytes 0 to firstComp-1 of the data area.
    const quint32 firstComp = U32At(Unscrambled(image), EntryAt(0) + kCompSize);
    // Worked overlaps: entry 1 starting at 0, entry 1 starting at the first member's last byte,
    // and entry 2 starting at byte 1 inside the first member.
    const struct {
        const char *what;
        int entry;
        quint32 offset;
    } cases[] = {
        {"same start", 1, 0},
        {"last byte shared", 1, firstComp - 1},
        {"inside another", 2, 1},
    };
    // Each overlap alone must make the load fail with the damaged-archive message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bad =
            WithBlock(image, [&](QByteArray &b) { PutU32At(b, EntryAt(c.entry) + kOffset, c.offset); });
        EXPECT_EQ(LoadError(bad), "Arhiva defecta.");
    }
}

TEST_F(ArchiveTest, ANewFileCannotTakeReadOnlyStorageAndNothingUnloadableIsWritten)
{
    const QString path = Path("ro.cv17b");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    TArhivaCV a(Ver);
    a.CreateNewArchive(path, file);
    AddReadOnlyBytes(a, &file, "", "ro.txt", TextData(100));
    AddBytes(a, "", "m.txt", "memory");
    a.SaveMemoryArchive(&file);
    // Closing the file does not detach the archive from it; the read-only bytes still live only in
    // that file.
    file.close();
    // A directory written into another file would point at read-only bytes that file does not have.
    EXPECT_THROW(SaveToBytes(a), Exception);
    // The refused save into another file must not leave a partly written file behind.
    EXPECT_THROW(a.CreateNewArchive(Path("copy.cv17b")), Exception);
    EXPECT_FALSE(QFile::exists(Path("copy.cv17b")));
    // The archive is still whole and saves into its own file.
    EXPECT_EQ(a.FileName(), path);
    // Saving without a device reopens the original file by name.
    a.SaveMemoryArchive();
    TArhivaCV again(Ver);
    QString message;
    ASSERT_EQ(again.LoadFromFile(path, message), tefcNo) << message.toStdString();
    QByteArray out;
    EXPECT_TRUE(again.ExtractFile(0, out));
    EXPECT_EQ(out, TextData(100));
}

TEST_F(ArchiveTest, AMemberOfAnotherSizeThanStoredFailsAndHandsOnNothing)
{
    const QString path = Path("s.cv17b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TArhivaCV a(Ver);
        a.CreateNewArchive(path, file);
        AddReadOnlyBytes(a, &file, "", "m000", TextData(4000));
        AddBytes(a, "", "m001", TextData(4000, 5));
        a.SaveMemoryArchive(&file);
    }
    const QByteArray good = ReadFile(path);
    // Entry 0 is the read-only member and entry 1 the memory member.
    for (const int entry : {0, 1}) {
        // Worked sizes: 3999, 4001 and 104000 recorded for 4000 real bytes.
        for (const qint64 delta : {-1, 1, 100000}) {
            SCOPED_TRACE(std::string(entry == 0 ? "read-only" : "memory") + " size " + std::to_string(delta));
            WriteFile(path, WithBlock(good, [&](QByteArray &b) {
                          PutU32At(b, EntryAt(entry) + kUncompSize, static_cast<quint32>(4000 + delta));
                      }));
            TArhivaCV a(Ver);
            QString message;
            ASSERT_EQ(a.LoadFromFile(path, message), tefcNo);
            // out starts filled so that emptying it on failure is visible.
            QByteArray out = "previous";
            EXPECT_FALSE(a.ExtractFile(entry, out));
            EXPECT_TRUE(out.isEmpty()) << out.size();
            EXPECT_FALSE(a.ExtractFile(entry, Path("target"), false));
            // The path becomes target/m000 or target/m001; no partial file may be left.
            EXPECT_FALSE(QFile::exists(Path("target/m00") + QString::number(entry)));
        }
    }
}

// --- links ------------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ExtractionReplacesALinkInTheTargetFolderAndNeverWritesThroughIt)
{
    // One member in the root and one in a sub folder, so both a direct link and a link inside a
    // created folder are met.
    TArhivaCV a(Ver);
    AddBytes(a, "", "a.txt", "member a");
    AddBytes(a, "sub\\", "b.txt", "member b");
    const QString target = Path("target");
    QDir().mkpath(target + "/sub");
    WriteFile(Path("outside.txt"), "keep");
    // A link named a.txt in the target points to a file outside it.
    ASSERT_TRUE(QFile::link(Path("outside.txt"), target + "/a.txt"));
    ASSERT_TRUE(QFile::link(Path("nowhere.txt"), target + "/sub/b.txt")); // dangling
    // Both extraction paths must replace the link instead of writing through it.
    for (const char *how : {"ExtractAll", "ExtractFile"}) {
        SCOPED_TRACE(how);
        if (QString::fromLatin1(how) == "ExtractAll") {
            // Both members are written, so the dangling link at sub/b.txt is replaced too.
            EXPECT_EQ(a.ExtractAll(target + "/"), 2);
        } else {
            QFile::remove(target + "/a.txt");
            ASSERT_TRUE(QFile::link(Path("outside.txt"), target + "/a.txt"));
            EXPECT_TRUE(a.ExtractFile(0, target + "/", false));
        }
        // The outside file keeps its content and the dangling link's target is not created.
        EXPECT_EQ(ReadFile(Path("outside.txt")), "keep");
        EXPECT_FALSE(QFile::exists(Path("nowhere.txt")));
        EXPECT_FALSE(QFileInfo(target + "/a.txt").isSymLink());
        EXPECT_EQ(ReadFile(target + "/a.txt"), "member a");
        EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "member b");
    }
}

TEST_F(ArchiveTest, AddPathDoesNotFollowLinksToFolders)
{
    const QString source = Path("src");
    WriteFile(source + "/f.txt", "f");
    WriteFile(source + "/sub/g.txt", "g");
    WriteFile(Path("outside/secret.txt"), "secret");
    // A link back to the parent folder would make the walk loop or leave src if followed.
    ASSERT_TRUE(QFile::link(Path(""), source + "/up"));                 // up -> .. (the parent of src)
    ASSERT_TRUE(QFile::link(Path("outside"), source + "/ext"));         // a folder elsewhere
    ASSERT_TRUE(QFile::link(source + "/f.txt", source + "/alias.txt")); // a link to a file is a file
    TArhivaCV a(Ver);
    // A null device and false keep the walked files in memory, with an empty sub path.
    a.AddPath(nullptr, source + "/", "", {}, false);
    QStringList members;
    for (int i = 0; i < a.FilesCount(); ++i)
        members << a.GetFilesInfo(i).SubPath + a.GetFilesInfo(i).FileName;
    members.sort();
    // alias.txt is taken as a file under its own name; up and ext, links to folders, add nothing.
    EXPECT_EQ(members, QStringList({"alias.txt", "f.txt", "sub\\g.txt"}));
}

} // namespace

namespace
{

TEST_F(ArchiveTest, NamesWithControlCharactersNeverEnterTheArchive)
{
    const QString path = Path("n.cv17b");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    TArhivaCV a(Ver);
    a.CreateNewArchive(path, file);
    const struct {
        QString sub, name;
    } cases[] = {
        {"", QString::fromUtf16(u"nul\u0000 2.txt", 10)}, // a NUL would cut the name where it meets a file
        {"", "tab\there.txt"},
        {"", "esc\x1b[31m.txt"},
        {"", QString::fromUtf16(u"c1\u0085.txt")},
        {"sub\nrow\\", "x.txt"},
    };
    // Each name holds a NUL, tab, escape, C1 control or line break, and all three add routes must
    // throw before anything is stored.
    for (const auto &c : cases) {
        SCOPED_TRACE(ArhivaPrintable(c.sub + c.name).toStdString());
        // The member count stays 0 after each refused route.
        EXPECT_THROW(AddBytes(a, c.sub, c.name, "x"), Exception);
        EXPECT_THROW(AddReadOnlyBytes(a, &file, c.sub, c.name, "x"), Exception);
        EXPECT_THROW(a.AddFile(dir.path() + "/", c.sub, c.name, false), Exception);
        EXPECT_EQ(a.FilesCount(), 0);
    }
    EXPECT_EQ(ArhivaPrintable(QString::fromUtf16(u"a\tb\nc\rd\u001be\u0085f\\g")),
              "a\\tb\\nc\\rd\\x1be\\u0085f\\g");
}

} // namespace

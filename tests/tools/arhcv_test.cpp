// The arhcv tool, driven as a process.
#include "storage/MotorArhivaCV.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// exitCode stays -1 unless the tool exits normally. Run sets it to -1 when the process crashes, so
// a crash can never pass for a success or for a chosen failure code.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets its own temporary folder. Every run of the tool starts in that folder, so the
// relative names the tests pass resolve inside it.
class ArhcvTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString Path(const QString &name) const { return dir.filePath(name); }

    // Runs the executable whose path is given as ARHCV_EXE and waits up to 30 seconds. The test
    // fails if it does not finish in time. Both output streams are decoded as UTF-8.
    Result Run(const QStringList &args) const
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ARHCV_EXE), args);
        EXPECT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
        Result r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    void Write(const QString &name, const QByteArray &data) const
    {
        // Makes the parent folders first, so nested names such as "tree/Lang/Romana.cds" can be
        // written.
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray Read(const QString &name) const
    {
        QFile f(Path(name));
        // A file that cannot be opened reads as "<missing>" rather than as empty data, so
        // comparing it with an expected empty content still fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A tree of three files and an archive holding it, plus one read-only member.
    void MakeArchive()
    {
        // The archive ends up with four members: the three files of tree and big.bin. That is why
        // the later checks expect four tested members and five listed lines, one of them the
        // header.
        Write("tree/a.txt", "alpha");
        Write("tree/Lang/Romana.cds", QByteArray(5000, 'r'));
        Write("tree/Lang/notes.txt", "notes");
        Write("big.bin", QByteArray(20000, 'b'));
        ASSERT_EQ(Run({"create", "x.cv17b"}).exitCode, 0);
        ASSERT_EQ(Run({"add", "x.cv17b", "tree"}).exitCode, 0);
        // big.bin is the only member stored read-only, under the archive folder "Store". The
        // delete, damage and replace tests depend on that.
        ASSERT_EQ(Run({"add", "x.cv17b", "big.bin", "--readonly", "--subpath", "Store"}).exitCode, 0);
    }
};

TEST_F(ArhcvTest, HelpDocumentsEveryCommand)
{
    // The help text must name every command and every option, or this test reports the missing
    // word.
    const Result r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *word : {"list", "test", "extract", "add", "delete", "create", "--archive-version",
                             "--version", "--readonly"})
        EXPECT_TRUE(r.out.contains(QLatin1String(word))) << word;
}

TEST_F(ArhcvTest, BuildsListsTestsAndExtractsAnArchive)
{
    MakeArchive();
    const Result list = Run({"list", "x.cv17b"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The listing is one line per member after a header. Its columns are separated by tabs:
    // archive folder with a trailing backslash, name, size, a further number, date and time, and
    // storage kind.
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << list.out.toStdString();
    EXPECT_TRUE(lines.contains(
        QRegularExpression(R"(^Lang\\\tRomana\.cds\t5000\t\d+\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tmemory$)")))
        << list.out.toStdString();
    EXPECT_TRUE(lines.contains(QRegularExpression(R"(^Store\\\tbig\.bin\t20000\t\d+\t.*\tread-only$)")));

    const Result test = Run({"test", "x.cv17b"});
    EXPECT_EQ(test.exitCode, 0);
    // The count covers members only, so 4 here means the three tree files plus big.bin.
    EXPECT_TRUE(test.out.contains("4 members tested, 0 failed; check sum OK")) << test.out.toStdString();

    const Result all = Run({"extract", "x.cv17b", "out"});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    // Progress goes to standard error, which keeps standard output for results.
    EXPECT_TRUE(all.err.contains("100%")); // progress on standard error
    EXPECT_EQ(Read("out/a.txt"), "alpha");
    EXPECT_EQ(Read("out/Lang/Romana.cds"), QByteArray(5000, 'r'));
    EXPECT_EQ(Read("out/Store/big.bin"), QByteArray(20000, 'b'));

    // On the command line a member is named with forward slashes. Only that member is written, so
    // a.txt must not appear in "one".
    EXPECT_EQ(Run({"extract", "x.cv17b", "one", "Lang/notes.txt"}).exitCode, 0);
    EXPECT_EQ(Read("one/Lang/notes.txt"), "notes");
    EXPECT_FALSE(QFile::exists(Path("one/a.txt")));

    // Masks are written with the archive's backslash separator and match only Romana.cds, not
    // notes.txt in the same folder.
    EXPECT_EQ(Run({"extract", "x.cv17b", "masked", "--mask", "Lang\\*.cds"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(Path("masked/Lang/Romana.cds")));
    EXPECT_FALSE(QFile::exists(Path("masked/Lang/notes.txt")));
}

TEST_F(ArhcvTest, DeleteRemovesMemoryFilesButNotReadOnlyStorage)
{
    MakeArchive();
    // Delete takes the archive path with a backslash. Deleting the read-only big.bin must fail and
    // say why, and deleting a name that is not in the archive must fail too.
    EXPECT_EQ(Run({"delete", "x.cv17b", "Lang\\notes.txt"}).exitCode, 0);
    const Result ro = Run({"delete", "x.cv17b", "big.bin"});
    EXPECT_NE(ro.exitCode, 0);
    EXPECT_TRUE(ro.err.contains("read-only")) << ro.err.toStdString();
    EXPECT_NE(Run({"delete", "x.cv17b", "none.txt"}).exitCode, 0);
    const Result list = Run({"list", "x.cv17b"});
    EXPECT_FALSE(list.out.contains("notes.txt"));
    EXPECT_TRUE(list.out.contains("big.bin"));
    // The archive still passes test after the accepted delete and the two refused ones.
    EXPECT_EQ(Run({"test", "x.cv17b"}).exitCode, 0);
}

TEST_F(ArhcvTest, VersionSelectsTheArchiveVersion)
{
    // The option can come before the command. The archive is created as version 3, and byte 5 of
    // the file holds that version.
    ASSERT_EQ(Run({"--archive-version", "3", "create", "v3.cv17b"}).exitCode, 0);
    EXPECT_EQ(Read("v3.cv17b").at(5), char(3));
    EXPECT_EQ(Run({"list", "v3.cv17b", "--archive-version", "3"}).exitCode, 0);
    // Listing without the option must fail with the archive library's own message, because the
    // tool then expects another version.
    const Result wrong = Run({"list", "v3.cv17b"});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.err.contains("Versiune de arhiva necunoscuta.")) << wrong.err.toStdString();
}

TEST_F(ArhcvTest, ErrorsPrintTheArchiveMessageAndFail)
{
    Write("plain.txt", "not an archive at all");
    Write("exists.cv17b", "keep");
    struct Case {
        QStringList args;
        const char *message;
    };
    // Each case must exit non-zero and print its message on standard error. The "create" case
    // shows that an existing file is refused unless --force is given.
    const std::vector<Case> cases = {
        {{"list", "plain.txt"}, "Nu este o arhiva Corvida."},
        {{"test", "missing.cv17b"}, "does not exist"},
        {{"create", "exists.cv17b"}, "--force"},
        {{"frobnicate", "plain.txt"}, "Unknown command"},
        {{"list"}, "Missing command or archive"},
        {{"--archive-version", "300", "list", "x"}, "Bad --archive-version"},
    };
    for (const Case &c : cases) {
        const Result r = Run(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    // The refused create left the existing file untouched.
    EXPECT_EQ(Read("exists.cv17b"), "keep");
}

TEST_F(ArhcvTest, TestReportsADamagedMember)
{
    MakeArchive();
    // Flip one byte inside the read-only storage (it starts right after the 18-byte header).
    QByteArray image = Read("x.cv17b");
    // XOR with 0x40 flips a single bit. By the comment above, byte 30 is 12 bytes into big.bin's
    // stored data.
    image[30] = char(image[30] ^ 0x40);
    Write("x.cv17b", image);
    const Result r = Run({"test", "x.cv17b"});
    EXPECT_NE(r.exitCode, 0);
    // test prints one line per failing member, giving its archive path, and exits non-zero.
    EXPECT_TRUE(r.out.contains("FAILED\tStore\\big.bin")) << r.out.toStdString();
}

TEST_F(ArhcvTest, ReadOnlyMembersCannotBeReplaced)
{
    MakeArchive();
    // A new local file has the same name and subpath as the read-only member, so the add tries to
    // replace that member.
    Write("Store/big.bin", "new");
    const Result r = Run({"add", "x.cv17b", "Store/big.bin", "--subpath", "Store"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Readonly file \"big.bin\" can not be replaced!")) << r.err.toStdString();
    // The refused add leaves the archive intact.
    EXPECT_EQ(Run({"test", "x.cv17b"}).exitCode, 0);
}

} // namespace

namespace
{

// Root members named by one-letter-and-extension names ("a.txt"): each directory entry is 39 bytes.
constexpr qsizetype kEntry = 4 + 4 + 10 + 4 + 4 + 4 + 4 + 4 + 1;
// Byte positions inside one directory entry: the name, the member's data offset and its compressed
// size. With a five-unit name, such as "a.txt" taking 10 bytes, the fields after the name start at
// 18, so offset and size sit at 30 and 34.
constexpr qsizetype kName = 8, kOffset = 30, kComp = 34;

quint32 U32At(const QByteArray &b, qsizetype pos)
{
    // Reads four bytes at pos as a big-endian unsigned number, the byte order these tests assume
    // for the directory fields.
    return qFromBigEndian<quint32>(b.constData() + pos);
}

// Writes an archive of the given root members, then lets `change` edit its unscrambled directory block.
void WriteArchive(const QString &path, const QStringList &names,
                  const std::function<void(QByteArray &)> &change)
{
    TArhivaCV a(1);
    for (const QString &name : names) {
        // Each member is its name plus " content ", repeated 50 times. For "a.txt" that is 14 × 50
        // = 700 bytes.
        QByteArray data = (name + QStringLiteral(" content ")).toUtf8().repeated(50);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        // Members are added at the archive root, with an empty folder.
        a.AddFile(buffer, "", name, false);
    }
    QByteArray image;
    QBuffer out(&image);
    out.open(QIODevice::ReadWrite);
    a.CreateNewArchive(QString(), out);
    // The 32-bit value at byte 10 of the image is taken as the start of the scrambled block.
    // Everything from there on is unscrambled, edited by change and scrambled again. The bytes
    // before it are written back unchanged, so the tool still reads the file as a valid archive.
    const quint32 start = U32At(image, 10);
    QByteArray block = image.mid(start);
    UnscrambleBlock(block.data(), block.size());
    change(block);
    ScrambleBlock(block.data(), block.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image.left(start) + block);
}

TEST_F(ArhcvTest, ExtractTriesEveryMemberAndFailsWhenAnyFailed)
{
    // b.txt's deflate data is damaged: decompressing it raises.
    WriteArchive(Path("x.cv17b"), {"a.txt", "b.txt", "c.txt"}, [](QByteArray &b) {
        // The block begins with 4 bytes before the first entry, so this is the second entry,
        // b.txt.
        const qsizetype entry = 4 + kEntry;
        // Data offsets count from the end of the three directory entries, which is where the
        // member data starts inside the block.
        const qsizetype data = 4 + 3 * kEntry + U32At(b, entry + kOffset);
        // Flips a byte halfway into b.txt's compressed data, so only b.txt fails to decompress.
        b[data + U32At(b, entry + kComp) / 2] ^= 0x55;
    });
    const struct {
        const char *what;
        QStringList args;
    } cases[] = {
        {"everything", {"extract", "x.cv17b", "all"}},
        {"by mask", {"extract", "x.cv17b", "masked", "--mask", "*.txt"}},
        {"by name", {"extract", "x.cv17b", "named", "a.txt", "b.txt", "c.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Run(c.args);
        // In every selection mode, the failure of b.txt must not stop a.txt and c.txt being
        // written. The run still exits with 1, and the error names b.txt.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains("2 extracted, 1 failed")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("\"b.txt\"")) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(Path(c.args[2] + "/a.txt")));
        EXPECT_TRUE(QFile::exists(Path(c.args[2] + "/c.txt")));
        EXPECT_FALSE(QFile::exists(Path(c.args[2] + "/b.txt")));
    }
}

TEST_F(ArhcvTest, ListShowsControlCharactersEscaped)
{
    // Names no add would take, written into the directory by hand: "a<TAB>.txt" and "b<ESC>.txt".
    WriteArchive(Path("x.cv17b"), {"a_.txt", "b_.txt"}, [](QByteArray &b) {
        // The name field starts at kName, and each character takes two bytes, so kName + 2 is the
        // second character ("_"). The + 1 below writes that character's second byte.
        const qsizetype underscore = kName + 2; // the second UTF-16 unit of the name
        b[4 + underscore + 1] = '\t';
        // "a_.txt" is one character longer than kEntry assumes, so the first entry is 39 + 2 = 41
        // bytes. That is why the second entry is found at 4 + kEntry + 2.
        b[4 + kEntry + 2 + underscore + 1] = '\x1b';
    });
    const Result r = Run({"list", "x.cv17b"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // The header and two members. Root members list with an empty folder column, so their lines
    // start with a tab.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("\ta\\t.txt\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("\tb\\x1b.txt\t")) << lines[2].toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x1b)));
}

TEST_F(ArhcvTest, AddRefusesNamesWithControlCharactersAndNormalisesTheSubPath)
{
    ASSERT_EQ(Run({"create", "x.cv17b"}).exitCode, 0);
    Write("tab\tname.txt", "t");
    Write("tree/line\nbreak.txt", "l");
    for (const char *path : {"tab\tname.txt", "tree"}) {
        SCOPED_TRACE(path);
        // A single file and a folder holding such a file must both be refused with exit code 1.
        // The error names the archive but never prints the raw control characters.
        const Result r = Run({"add", "x.cv17b", path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("x.cv17b")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains('\t') || r.err.contains("line\nbreak")) << r.err.toStdString();
    }
    // Nothing was added by either refused run.
    EXPECT_EQ(Run({"list", "x.cv17b"}).out.count('\n'), 1); // the header alone

    Write("f.txt", "found");
    // Three spellings of the subpath all end up as the archive folder "lead\". Each add replaces
    // the same member, so the output is "1 member" every time, and the member extracts back with
    // forward slashes.
    for (const char *sub : {"/lead/", "\\lead", "//lead"}) {
        SCOPED_TRACE(sub);
        const Result add = Run({"add", "x.cv17b", "f.txt", "--subpath", sub});
        ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
        EXPECT_EQ(add.out, "1 member\n");
        EXPECT_TRUE(Run({"list", "x.cv17b"}).out.contains("\nlead\\\tf.txt\t"));
        EXPECT_EQ(Run({"extract", "x.cv17b", "out", "lead/f.txt"}).exitCode, 0);
        EXPECT_EQ(Read("out/lead/f.txt"), "found");
    }
}

TEST_F(ArhcvTest, CommandLineSlipsAreToldPlainly)
{
    // A folder named like an archive must be reported as a folder, both when listing and when
    // creating with --force.
    QDir().mkpath(Path("folder.cv17b"));
    Write("plain.txt", "not an archive at all");
    ASSERT_EQ(Run({"create", "x.cv17b"}).exitCode, 0);
    const struct {
        QStringList args;
        int exitCode;
        const char *text; // in standard output for exit code 0, else in standard error
    } cases[] = {
        {{"--version"}, 0, "arhcv " ARHCV_TOOL_VERSION "\n"},
        {{"list", "x.cv17b", "extra"}, 2, "Unexpected arguments for \"list\": extra"},
        {{"test", "x.cv17b", "a", "b"}, 2, "Unexpected arguments"},
        {{"create", "y.cv17b", "extra"}, 2, "Unexpected arguments"},
        {{"list", "folder.cv17b"}, 1, "\"folder.cv17b\" is a folder, not an archive."},
        {{"create", "folder.cv17b", "--force"}, 1, "is a folder"},
        {{"list", "plain.txt"}, 1, "plain.txt: Nu este o arhiva Corvida."},
        {{"test", "x.cv17b"}, 0, "0 members tested"},
        {{"--help"}, 0, "make it first with \"create\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(QString::fromUtf8(c.text)))
            << r.out.toStdString() << r.err.toStdString();
    }
    Write("one.txt", "1");
    const Result add = Run({"add", "x.cv17b", "one.txt"});
    // A count of one is written in the singular: "1 member", not "1 members".
    EXPECT_EQ(add.out, "1 member\n");
    EXPECT_TRUE(Run({"test", "x.cv17b"}).out.contains("1 member tested"));
}

} // namespace

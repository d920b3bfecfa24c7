// The arhcv tool, driven as a process.
#include "storage/MotorArhivaCV.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace
{

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

class ArhcvTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString Path(const QString &name) const { return dir.filePath(name); }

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
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray Read(const QString &name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A tree of three files and an archive holding it, plus one read-only member.
    void MakeArchive()
    {
        Write("tree/a.txt", "alpha");
        Write("tree/Lang/Romana.cds", QByteArray(5000, 'r'));
        Write("tree/Lang/notes.txt", "notes");
        Write("big.bin", QByteArray(20000, 'b'));
        ASSERT_EQ(Run({"create", "x.cv17b"}).exitCode, 0);
        ASSERT_EQ(Run({"add", "x.cv17b", "tree"}).exitCode, 0);
        ASSERT_EQ(Run({"add", "x.cv17b", "big.bin", "--readonly", "--subpath", "Store"}).exitCode, 0);
    }
};

TEST_F(ArhcvTest, HelpDocumentsEveryCommand)
{
    const Result r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *word : {"list", "test", "extract", "add", "delete", "create", "--version", "--readonly"})
        EXPECT_TRUE(r.out.contains(QLatin1String(word))) << word;
}

TEST_F(ArhcvTest, BuildsListsTestsAndExtractsAnArchive)
{
    MakeArchive();
    const Result list = Run({"list", "x.cv17b"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << list.out.toStdString();
    EXPECT_TRUE(lines.contains(
        QRegularExpression(R"(^Lang\\\tRomana\.cds\t5000\t\d+\t\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tmemory$)")))
        << list.out.toStdString();
    EXPECT_TRUE(lines.contains(QRegularExpression(R"(^Store\\\tbig\.bin\t20000\t\d+\t.*\tread-only$)")));

    const Result test = Run({"test", "x.cv17b"});
    EXPECT_EQ(test.exitCode, 0);
    EXPECT_TRUE(test.out.contains("4 members tested, 0 failed; check sum OK")) << test.out.toStdString();

    const Result all = Run({"extract", "x.cv17b", "out"});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.err.contains("100%")); // progress on standard error
    EXPECT_EQ(Read("out/a.txt"), "alpha");
    EXPECT_EQ(Read("out/Lang/Romana.cds"), QByteArray(5000, 'r'));
    EXPECT_EQ(Read("out/Store/big.bin"), QByteArray(20000, 'b'));

    EXPECT_EQ(Run({"extract", "x.cv17b", "one", "Lang/notes.txt"}).exitCode, 0);
    EXPECT_EQ(Read("one/Lang/notes.txt"), "notes");
    EXPECT_FALSE(QFile::exists(Path("one/a.txt")));

    EXPECT_EQ(Run({"extract", "x.cv17b", "masked", "--mask", "Lang\\*.cds"}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(Path("masked/Lang/Romana.cds")));
    EXPECT_FALSE(QFile::exists(Path("masked/Lang/notes.txt")));
}

TEST_F(ArhcvTest, DeleteRemovesMemoryFilesButNotReadOnlyStorage)
{
    MakeArchive();
    EXPECT_EQ(Run({"delete", "x.cv17b", "Lang\\notes.txt"}).exitCode, 0);
    const Result ro = Run({"delete", "x.cv17b", "big.bin"});
    EXPECT_NE(ro.exitCode, 0);
    EXPECT_TRUE(ro.err.contains("read-only")) << ro.err.toStdString();
    EXPECT_NE(Run({"delete", "x.cv17b", "none.txt"}).exitCode, 0);
    const Result list = Run({"list", "x.cv17b"});
    EXPECT_FALSE(list.out.contains("notes.txt"));
    EXPECT_TRUE(list.out.contains("big.bin"));
    EXPECT_EQ(Run({"test", "x.cv17b"}).exitCode, 0);
}

TEST_F(ArhcvTest, VersionSelectsTheArchiveVersion)
{
    ASSERT_EQ(Run({"--version", "3", "create", "v3.cv17b"}).exitCode, 0);
    EXPECT_EQ(Read("v3.cv17b").at(5), char(3));
    EXPECT_EQ(Run({"list", "v3.cv17b", "--version", "3"}).exitCode, 0);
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
    const std::vector<Case> cases = {
        {{"list", "plain.txt"}, "Nu este o arhiva Corvida."},
        {{"test", "missing.cv17b"}, "does not exist"},
        {{"create", "exists.cv17b"}, "--force"},
        {{"frobnicate", "plain.txt"}, "Unknown command"},
        {{"list"}, "Missing command or archive"},
        {{"--version", "300", "list", "x"}, "Bad --version"},
    };
    for (const Case &c : cases) {
        const Result r = Run(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    EXPECT_EQ(Read("exists.cv17b"), "keep");
}

TEST_F(ArhcvTest, TestReportsADamagedMember)
{
    MakeArchive();
    // Flip one byte inside the read-only storage (it starts right after the 18-byte header).
    QByteArray image = Read("x.cv17b");
    image[30] = char(image[30] ^ 0x40);
    Write("x.cv17b", image);
    const Result r = Run({"test", "x.cv17b"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("FAILED\tStore\\big.bin")) << r.out.toStdString();
}

TEST_F(ArhcvTest, ReadOnlyMembersCannotBeReplaced)
{
    MakeArchive();
    Write("Store/big.bin", "new");
    const Result r = Run({"add", "x.cv17b", "Store/big.bin", "--subpath", "Store"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Readonly file \"big.bin\" can not be replaced!")) << r.err.toStdString();
    EXPECT_EQ(Run({"test", "x.cv17b"}).exitCode, 0);
}

} // namespace

// The support log: what goes in at each level, rotation, messages kept until the log opens, and a
// folder where the log cannot be written.

#include "storage/SupportLog.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Lines from this category carry the name "plant.logtest", which the tests search for in the
// written files.
Q_LOGGING_CATEGORY(lcLogTest, "plant.logtest")

using L = TSupportLog::TLevel;

// Gives an empty string when the file cannot be opened, so a missing log simply fails the contains
// checks.
QString ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

class SupportLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before every test so that qCInfo and the other macros pass through
        // TSupportLog, even before Open, which MessagesBeforeOpeningAreKept depends on.
        TSupportLog::InstallMessageHandler();
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("Log"));
    }
    // Closing here means a test that stops early on a failed assertion does not leave the log open
    // for the next test.
    void TearDown() override { TSupportLog::Close(); }

    // Index 0 names the current file, terminal.log; any other index n names terminal.log.n, e.g. 2
    // gives terminal.log.2.
    QString LogText(int index = 0) const
    {
        return ReadAll(QDir(folder).filePath(index == 0 ? QStringLiteral("terminal.log")
                                                        : QStringLiteral("terminal.log.%1").arg(index)));
    }

    // The folder path is a Log subfolder that does not exist yet; LevelDecidesWhatGoesIn expects
    // it to exist after Open at every level except Off.
    QTemporaryDir dir;
    QString folder;
};

TEST_F(SupportLog, LevelDecidesWhatGoesIn)
{
    // Each row says which of the four severities should reach the file. A severity is written when
    // it is at or above the level, e.g. Warning lets the warning and critical lines through.
    const struct {
        L level;
        bool debug, info, warning, critical;
    } cases[] = {
        {L::Debug, true, true, true, true},     {L::Info, false, true, true, true},
        {L::Warning, false, false, true, true}, {L::Error, false, false, false, true},
        {L::Off, false, false, false, false},
    };
    for (const auto &c : cases) {
        const QString level = TSupportLog::LevelText(c.level);
        SCOPED_TRACE(level.toStdString());
        // A fresh folder per level, so lines written at an earlier level cannot satisfy this
        // level's checks.
        QTemporaryDir d;
        const QString f = d.filePath(QStringLiteral("Log"));
        ASSERT_TRUE(TSupportLog::Open(f, c.level));
        qCDebug(lcLogTest) << "debug-line" << level;
        qCInfo(lcLogTest) << "info-line" << level;
        qCWarning(lcLogTest) << "warning-line" << level;
        qCCritical(lcLogTest) << "critical-line" << level;
        TSupportLog::Close();
        const QString text = ReadAll(QDir(f).filePath(QStringLiteral("terminal.log")));
        // The file marks severity with one letter (D, I, W, E); a critical message is written with
        // E.
        EXPECT_EQ(text.contains(QLatin1String("D plant.logtest: debug-line")), c.debug) << text.toStdString();
        EXPECT_EQ(text.contains(QLatin1String("I plant.logtest: info-line")), c.info) << text.toStdString();
        EXPECT_EQ(text.contains(QLatin1String("W plant.logtest: warning-line")), c.warning);
        EXPECT_EQ(text.contains(QLatin1String("E plant.logtest: critical-line")), c.critical);
        // Off writes nothing at all, not even the folder.
        EXPECT_EQ(QFileInfo::exists(f), c.level != L::Off);
    }
}

TEST_F(SupportLog, LevelText)
{
    // Text is trimmed and compared without case, so " INFO " gives Info. Unknown text such as
    // "verbose", and empty text, give the fallback passed in, here Warning.
    const struct {
        const char *text;
        L level;
    } cases[] = {{"debug", L::Debug}, {" INFO ", L::Info},     {"Warning", L::Warning}, {"error", L::Error},
                 {"off", L::Off},     {"verbose", L::Warning}, {"", L::Warning}};
    for (const auto &c : cases)
        EXPECT_EQ(TSupportLog::LevelFromText(QString::fromUtf8(c.text), L::Warning), c.level) << c.text;
}

TEST_F(SupportLog, OneMessageOneLine)
{
    // "\n" becomes one space and "\r\n" two, so "second\r\nthird" turns into "second  third"; the
    // non-ASCII letter stays as UTF-8.
    const QByteArray line =
        TSupportLog::FormatLine(QtWarningMsg, "plant.server", QStringLiteral("first\nsecond\r\nthird ț"));
    EXPECT_TRUE(line.endsWith(" W plant.server: first second  third ț\n")) << line.toStdString();
    EXPECT_EQ(line.count('\n'), 1);
    // "2026-12-14 12:34:56.789 "
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} W "))
                    .match(QString::fromUtf8(line))
                    .hasMatch())
        << line.toStdString();
}

// Files turn over at the size bound; the newest lines are in terminal.log, the kept count is never
// exceeded and the oldest lines are the ones that go.
TEST_F(SupportLog, RotatesAndKeepsTheNewestFiles)
{
    const qint64 maxBytes = 2000;
    // Three files of at most 2000 bytes hold at most 6000 bytes. Each of the 200 lines has a
    // 23-character timestamp plus its 12-character text, so more than 7000 bytes are written and
    // the earliest lines must be dropped.
    ASSERT_TRUE(TSupportLog::Open(folder, L::Info, maxBytes, 3));
    for (int i = 0; i < 200; ++i)
        qCInfo(lcLogTest).noquote() << QStringLiteral("line %1 end").arg(i, 3, 10, QLatin1Char('0'));
    TSupportLog::Close();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("terminal.log"), QStringLiteral("terminal.log.1"),
                                  QStringLiteral("terminal.log.2")}));
    for (const QString &f : files)
        EXPECT_LE(QFileInfo(QDir(folder).filePath(f)).size(), maxBytes) << f.toStdString();
    EXPECT_TRUE(LogText(0).contains(QLatin1String("line 199 end")));
    EXPECT_FALSE(LogText(0).contains(QLatin1String("line 000 end")));
    EXPECT_FALSE(LogText(2).contains(QLatin1String("line 000 end")));
    // Consecutive: the last line of .1 comes right before the first line of the current file.
    const QStringList current = LogText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList previous = LogText(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(current.isEmpty());
    ASSERT_FALSE(previous.isEmpty());
    const int firstCurrent = current.first().section(QLatin1Char(' '), -2, -2).toInt();
    const int lastPrevious = previous.last().section(QLatin1Char(' '), -2, -2).toInt();
    EXPECT_EQ(firstCurrent, lastPrevious + 1);

    // A new start appends to the current file instead of overwriting it.
    const qint64 before = QFileInfo(QDir(folder).filePath(QStringLiteral("terminal.log"))).size();
    // Reopening with the same folder and bounds must append to terminal.log, so its size grows.
    ASSERT_TRUE(TSupportLog::Open(folder, L::Info, maxBytes, 3));
    qCInfo(lcLogTest) << "x";
    TSupportLog::Close();
    EXPECT_GT(QFileInfo(QDir(folder).filePath(QStringLiteral("terminal.log"))).size(), before);
}

// What the program says before its data folder is known is written when the log opens.
TEST_F(SupportLog, MessagesBeforeOpeningAreKept)
{
    // The log is not open yet; only the handler installed in SetUp receives this message.
    qCInfo(lcLogTest) << "said before opening";
    ASSERT_TRUE(TSupportLog::Open(folder, L::Info));
    qCInfo(lcLogTest) << "said after opening";
    TSupportLog::Close();
    const QString text = LogText();
    EXPECT_LT(text.indexOf(QLatin1String("said before opening")),
              text.indexOf(QLatin1String("said after opening")));
    // indexOf gives -1 for a missing line, which would let the ordering check pass on its own;
    // this check rules that out.
    EXPECT_GE(text.indexOf(QLatin1String("said before opening")), 0);
}

// A file where the Log folder or the log file should be (root writes anywhere, so a read-only folder
// would not stop it): the log stays closed and messages go on without it.
TEST_F(SupportLog, UnwritableFolderLeavesTheProgramWorking)
{
    // Each case puts a file where Open needs a folder, or a folder where it needs the log file.
    const struct {
        const char *what;
        std::function<void(const QString &)> spoil;
    } cases[] = {
        {"a file named Log",
         [](const QString &f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"a folder named terminal.log",
         [](const QString &f) {
             ASSERT_TRUE(QDir().mkpath(QDir(f).filePath(QStringLiteral("terminal.log"))));
         }},
        {"a parent that is a file",
         [](const QString &f) {
             // For ".../parent/Log", path() is ".../parent", so a plain file named parent stands
             // where the Log folder's parent should be.
             QFile file(QFileInfo(f).path());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        QString f = d.filePath(QStringLiteral("Log"));
        // Only this case needs the nested path, because its spoil step turns the parent into a
        // file.
        if (QLatin1String(c.what) == QLatin1String("a parent that is a file"))
            f = d.filePath(QStringLiteral("parent/Log"));
        c.spoil(f);
        EXPECT_FALSE(TSupportLog::Open(f, L::Debug));
        EXPECT_FALSE(TSupportLog::IsOpen());
        EXPECT_TRUE(TSupportLog::FileName().isEmpty());
        // With the log closed, these messages must still be handled without failing the test.
        for (int i = 0; i < 100; ++i)
            qCInfo(lcLogTest) << "still running" << i;
        // Opening somewhere writable afterwards works again.
        ASSERT_TRUE(TSupportLog::Open(folder, L::Info));
        qCInfo(lcLogTest) << "recovered";
        TSupportLog::Close();
        EXPECT_TRUE(LogText().contains(QLatin1String("recovered")));
    }
}

// Messages from several threads at once: whole lines, none lost.
TEST_F(SupportLog, ThreadsWriteWholeLines)
{
    // Four threads each write 250 lines, which gives the 1000 lines expected at the end.
    ASSERT_TRUE(TSupportLog::Open(folder, L::Info));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                qCInfo(lcLogTest).noquote() << QStringLiteral("thread %1 line %2 end").arg(t).arg(i);
        });
    }
    for (std::thread &t : threads)
        t.join();
    TSupportLog::Close();
    const QStringList lines = LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int count = 0;
    for (const QString &line : lines) {
        // Only lines from the worker threads are counted; other lines in the file are ignored.
        if (line.contains(QLatin1String(" thread "))) {
            ++count;
            // A line cut into by another thread would lose its trailing " end" or be split into
            // two.
            EXPECT_TRUE(line.endsWith(QLatin1String(" end"))) << line.toStdString();
        }
    }
    EXPECT_EQ(count, 1000);
}

} // namespace

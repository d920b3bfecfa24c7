/*
 * Routes Qt log messages into a size-rotated file in a folder chosen at run time. One shared
 * TLogState, guarded by its mutex, holds the level, the open file, the rotation limits and the
 * previous Qt handler. handler formats each admitted message with FormatLine and writes it, or
 * buffers up to kMaxPending lines while no Open has happened yet; Open replays that buffer through
 * the new level, and write rotates the files once the size limit would be passed. SetLevel also
 * sets Qt's category filter rules, so disabled categories never reach handler at all.
 */
#include "storage/SupportLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <vector>

namespace
{

// Rank of a message type against a level: a message goes in when its rank is at most the level's.
int rank(QtMsgType type)
{
    // Lower rank is more severe; critical and fatal share rank 1. A message is admitted when its
    // rank does not exceed the level's integer value.
    switch (type) {
    case QtDebugMsg:
        return 4;
    case QtInfoMsg:
        return 3;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
    case QtFatalMsg:
        return 1;
    }
    return 1;
}

int rank(TSupportLog::TLevel level)
{
    // Relies on TLevel's integer values lining up with the message ranks above.
    return static_cast<int>(level);
}

char letter(QtMsgType type)
{
    // The one-letter type in each line head; critical messages show as 'E'.
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'E';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

// Messages kept before the log opens: the start of the program, before its data folder is known.
constexpr size_t kMaxPending = 1000;

// Single instance behind state(). size counts the bytes in the current file, including what it
// already held when opened.
struct TLogState {
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    // True at start and after Close; once Open clears it, messages arriving while no file is open
    // are dropped instead of buffered.
    bool pendingOpen = true; // keep messages until the first Open
    std::vector<std::pair<QtMsgType, QByteArray>> pending;
    TSupportLog::TLevel level = TSupportLog::TLevel::Info;
    QFile file;
    QString folder;
    qint64 size = 0;
    qint64 maxBytes = 1024 * 1024;
    int keep = 5;

    QString path(int index) const
    {
        // Index 0 is the base name inside folder; index N adds ".N", e.g. path(2) is the base name
        // followed by ".2".
        const QString base = QDir(folder).filePath(TSupportLog::BaseName());
        return index == 0 ? base : base + QLatin1Char('.') + QString::number(index);
    }

    bool openFile()
    {
        file.setFileName(path(0));
        // Append keeps earlier content and size starts from it, so a restart goes on filling the
        // same file toward maxBytes; Unbuffered sends each line straight to the file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        size = file.size();
        return true;
    }

    // The current file becomes .1, .1 becomes .2, ...; the oldest beyond the kept count goes.
    bool rotate()
    {
        file.close();
        // Example with keep 3: .2 is removed, .1 becomes .2, the current file becomes .1 and a new
        // empty file opens. Freeing the last slot first and renaming from the highest index down
        // keeps each rename target free; with keep 1 the current file is deleted.
        QFile::remove(path(keep - 1));
        for (int i = keep - 2; i >= 1; --i) {
            if (QFile::exists(path(i)))
                QFile::rename(path(i), path(i + 1));
        }
        if (keep > 1)
            QFile::rename(path(0), path(1));
        else
            QFile::remove(path(0));
        return openFile();
    }

    // Called with the mutex held. A failing write closes the log for good: the program goes on.
    void write(const QByteArray &line)
    {
        if (!file.isOpen())
            return;
        // size > 0 lets one line longer than maxBytes go whole into an empty file instead of
        // rotating again and again. Example: maxBytes 100, size 90 and a 20-byte line rotate
        // first; at size 0 the line is written whole.
        if (size > 0 && size + line.size() > maxBytes && !rotate()) {
            warnPrevious(QStringLiteral("support log: cannot start a new file in %1: %2")
                             .arg(folder, file.errorString()));
            file.close();
            return;
        }
        const qint64 written = file.write(line);
        // A short write closes the file too; since write returns early on a closed file, later
        // messages are lost until Open is called again.
        if (written != line.size()) {
            warnPrevious(QStringLiteral("support log: writing %1 failed: %2")
                             .arg(file.fileName(), file.errorString()));
            file.close();
            return;
        }
        size += written;
    }

    void warnPrevious(const QString &text) const
    {
        // Goes to the previous handler or stderr directly, not through a Qt logging call, which
        // would come back into handler.
        if (previous)
            previous(QtWarningMsg, QMessageLogContext(), text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

TLogState &state()
{
    // Function-local static, constructed on first use; C++ makes that initialization thread-safe.
    static TLogState s;
    return s;
}

// A message raised while the handler writes (by the file layer itself) goes only to the handler
// before it, so the handler never waits for its own lock.
thread_local bool inHandler = false;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    TLogState &s = state();
    // A nested call on the same thread skips the file part but still reaches the forwarding below.
    if (!inHandler) {
        inHandler = true;
        const char *category = context.category ? context.category : "default";
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Checked against the level at arrival; buffered lines are checked again in Open
            // against the level given there.
            if (rank(type) <= rank(s.level)) {
                if (s.file.isOpen())
                    s.write(TSupportLog::FormatLine(type, category, message));
                else if (s.pendingOpen && s.pending.size() < kMaxPending)
                    s.pending.emplace_back(type, TSupportLog::FormatLine(type, category, message));
            }
        }
        inHandler = false;
    }
    // Read once per process. With QT_LOGGING_RULES set, every message is also forwarded to the
    // previous handler; otherwise only warnings, critical and fatal ones are.
    static const bool developer = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    if (s.previous && (developer || rank(type) <= rank(QtWarningMsg)))
        s.previous(type, context, message);
}

} // namespace

TSupportLog::TLevel TSupportLog::LevelFromText(const QString &text, TLevel fallback)
{
    // Example: " Debug " matches "debug"; an unknown word such as "verbose" returns fallback.
    const QString t = text.trimmed().toLower();
    for (TLevel level : {TLevel::Off, TLevel::Error, TLevel::Warning, TLevel::Info, TLevel::Debug}) {
        if (t == LevelText(level))
            return level;
    }
    return fallback;
}

QStringList TSupportLog::LevelNames()
{
    QStringList names;
    for (TLevel level : {TLevel::Off, TLevel::Error, TLevel::Warning, TLevel::Info, TLevel::Debug})
        names << LevelText(level);
    return names;
}

QString TSupportLog::LevelText(TLevel level)
{
    switch (level) {
    case TLevel::Off:
        return QStringLiteral("off");
    case TLevel::Error:
        return QStringLiteral("error");
    case TLevel::Warning:
        return QStringLiteral("warning");
    case TLevel::Info:
        return QStringLiteral("info");
    case TLevel::Debug:
        return QStringLiteral("debug");
    }
    // Reached only for a value outside the enum's named ones.
    return QStringLiteral("info");
}

void TSupportLog::InstallMessageHandler()
{
    TLogState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A repeated call returns here, so handler is never chained onto itself as its own
        // previous handler.
        if (s.installed)
            return;
        s.installed = true;
    }
    // The filter rules for the current level are applied before the handler goes in; SetLevel
    // takes the mutex itself, hence the call outside the locked block.
    SetLevel(Level());
    s.previous = qInstallMessageHandler(&handler);
}

bool TSupportLog::HandlerInstalled()
{
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.installed;
}

bool TSupportLog::Open(const QString &folder, TLevel level, qint64 maxFileBytes, int keepFiles)
{
    // Called before the lock is taken because SetLevel locks the same non-recursive mutex.
    SetLevel(level);
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.file.close();
    std::vector<std::pair<QtMsgType, QByteArray>> pending;
    // Buffered lines are moved out and buffering stops, so with Off or a failed open they are
    // discarded.
    pending.swap(s.pending);
    s.pendingOpen = false;
    if (level == TLevel::Off)
        return true;
    s.folder = folder;
    // Both are clamped to at least 1, so write and rotate always have a positive limit and at
    // least the current file.
    s.maxBytes = std::max<qint64>(maxFileBytes, 1);
    s.keep = std::max(keepFiles, 1);
    // A file where the folder should be, a read-only medium, a full disk: the log stays closed.
    if (!QDir().mkpath(folder) || !s.openFile()) {
        // The reason is "not a folder" when the path is not a directory, otherwise the file's own
        // error text.
        s.warnPrevious(QStringLiteral("support log: cannot write %1: %2")
                           .arg(QDir(folder).filePath(BaseName()), QFileInfo(folder).isDir()
                                                                       ? s.file.errorString()
                                                                       : QStringLiteral("not a folder")));
        s.file.close();
        return false;
    }
    for (const auto &[type, line] : pending) {
        if (rank(type) <= rank(level))
            s.write(line);
    }
    // A failure while replaying closes the file again, which this result reflects.
    return s.file.isOpen();
}

void TSupportLog::Close()
{
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.file.close();
    // As at the start: messages are kept (bounded) for the next Open.
    s.pending.clear();
    s.pendingOpen = true;
}

bool TSupportLog::IsOpen()
{
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.file.isOpen();
}

QString TSupportLog::FileName()
{
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Empty when the log is closed, including after a failed write.
    return s.file.isOpen() ? s.file.fileName() : QString();
}

void TSupportLog::SetLevel(TLevel level)
{
    {
        TLogState &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.level = level;
    }
    // The system's own categories (plant.*, storage.*, terminal.*) follow the level; Qt's keep their
    // defaults (warnings and errors).
    QString rules;
    // One rule per prefix and type, e.g. "plant.*.debug=false"; a type is enabled when its rank
    // does not exceed the level's, and with Off warnings and critical messages stay enabled so
    // they still reach the previous handler.
    for (const char *prefix : {"plant", "storage", "terminal"}) {
        for (const auto &[name, type] :
             {std::pair{"debug", QtDebugMsg}, std::pair{"info", QtInfoMsg},
              std::pair{"warning", QtWarningMsg}, std::pair{"critical", QtCriticalMsg}}) {
            const bool on =
                level == TLevel::Off ? rank(type) <= rank(QtWarningMsg) : rank(type) <= rank(level);
            rules += QStringLiteral("%1.*.%2=%3\n")
                         .arg(QLatin1String(prefix), QLatin1String(name),
                              on ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    QLoggingCategory::setFilterRules(rules);
}

TSupportLog::TLevel TSupportLog::Level()
{
    TLogState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.level;
}

QByteArray TSupportLog::FormatLine(QtMsgType type, const char *category, const QString &message)
{
    timeval now{};
    // Local wall-clock time, with milliseconds from tv_usec / 1000; the head has the form
    // "YYYY-MM-DD HH:MM:SS.mmm W ".
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The formatted head is 26 characters wide with normal field values; 48 bytes leave room for
    // wider ones.
    char head[48];
    const int n =
        std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %c ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_usec / 1000), letter(type));
    QByteArray line;
    // An estimate: the head, about 32 bytes of category, and half again the message length for
    // multi-byte UTF-8.
    line.reserve(n + 32 + message.size() * 3 / 2);
    line.append(head, n);
    line.append(category);
    line.append(": ");
    line.append(message.toUtf8());
    // One message, one line: a line break inside it would read as a new message.
    for (qsizetype i = n; i < line.size(); ++i) {
        if (line[i] == '\n' || line[i] == '\r')
            line[i] = ' ';
    }
    line.append('\n');
    return line;
}

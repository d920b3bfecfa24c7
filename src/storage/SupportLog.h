#pragma once
// The support log: what a terminal did, for the plant's IT staff and support. One Qt message handler
// takes every message of Qt's logging categories and appends it as one line to terminal.log in a
// folder of the data folder; the file is rotated at about 1 MiB and the newest 5 files are kept. The
// level chooses what goes in (the categories of the system are switched on or off to match, so that
// nothing below the level is even formatted). Messages written before the folder is known are kept in
// memory and written when the log opens.
//
// A folder where the log cannot be written leaves the program working: the log then stays closed and
// warnings still reach the standard error output. Nothing that writes to the log may pass a password,
// credential or session identifier to it.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class TSupportLog
{
public:
    enum class TLevel { Off, Error, Warning, Info, Debug };

    // "off", "error", "warning", "info", "debug" (letter case ignored); anything else gives fallback.
    static TLevel LevelFromText(const QString &text, TLevel fallback);
    static QString LevelText(TLevel level);
    // The texts of every level, from off to debug.
    static QStringList LevelNames();

    // Installs the message handler once; the handler before it still receives warnings and errors
    // (and everything while QT_LOGGING_RULES is set, for a developer who asked for more).
    static void InstallMessageHandler();
    static bool HandlerInstalled();

    // Opens folder/terminal.log for appending, creating the folder; writes the messages kept so far
    // (those at or above the level). False, with a warning on the standard error output, when the
    // file cannot be written; the log then stays closed. Level Off opens nothing and writes nothing.
    static bool Open(const QString &folder, TLevel level, qint64 maxFileBytes = 1024 * 1024,
                     int keepFiles = 5);
    // Closes the file; later messages are kept for the next Open, as at the start.
    static void Close();
    static bool IsOpen();
    // The open file's path, empty while closed.
    static QString FileName();

    // Sets what goes in from now on: the rules of the system's categories and the handler's own bar.
    static void SetLevel(TLevel level);
    static TLevel Level();

    // The line the handler writes for a message: local time to the millisecond, a letter for the
    // type (D, I, W, E, F), the category and the text on one line.
    static QByteArray FormatLine(QtMsgType type, const char *category, const QString &message);

    // The base name of the current file and the prefix of the kept ones (terminal.log.1 ... .4).
    static QString BaseName() { return QStringLiteral("terminal.log"); }
};

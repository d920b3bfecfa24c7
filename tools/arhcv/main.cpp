// arhcv: lists, tests, extracts, adds, deletes and creates members of archive container files.
// Errors print the archive's own message and end with a non-zero exit code.

#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"
#include "storage/MotorArhivaCV.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace
{

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char HelpText[] = R"(Usage: arhcv [--archive-version N] COMMAND ARCHIVE [ARGUMENTS...]

Commands:
  list ARCHIVE
      One line per member, tab-separated: sub path, file name, size, compressed size,
      modification date, and "memory" or "read-only". Control characters in names are
      shown escaped (\t, \n, \x1b, ...).
  test ARCHIVE
      Decompresses every member and checks the archive's check sum.
  extract ARCHIVE TARGET [MEMBER...] [--mask MASK]...
      Without MEMBER or --mask: every member. MEMBER is a sub path and name such as
      Lang\Romana.cds (or Lang/Romana.cds). A MASK selects within one sub path:
      Lang\*.* (all), Lang\*.cds (by extension), Lang\Romana.* (by name).
      Members whose path would leave TARGET are not extracted. Every selected member is
      tried; a summary follows, and the exit code is 1 when any member failed.
  add ARCHIVE PATH... [--subpath SUB] [--readonly] [--uncompressed] [--exclude FOLDER]...
      The archive must exist: make it first with "create". A file is stored under SUB
      (default: the root; a leading "/" or "\" is dropped). A folder's tree is added with
      paths relative to the folder; with --subpath, the part FOLDER/SUB of it, stored under
      SUB. Links to folders are not followed. Names holding control characters are refused.
      --readonly writes the members into read-only storage (never loaded into memory,
      cannot be replaced or deleted); --uncompressed stores memory files at level 0;
      --exclude skips a sub-folder (path relative to the folder, "\" delimited).
      A member added again with the same sub path and name is replaced.
  delete ARCHIVE MEMBER...
      Removes memory files; MEMBER is a name (first match in any sub path) or sub path and name.
  create ARCHIVE [--force]
      Writes a new, empty archive; an existing file is only replaced with --force.

Options:
  --archive-version N   archive version byte to write and accept (default 1)
  -v, --version         the tool's version
  -h, --help            this text
Progress of long operations goes to standard error. Exit codes: 0 done, 1 failed,
2 wrong command line.
)";

// Function-local static streams are made on first use and shared by every caller. Buffered text
// shows only after a flush; Qt::endl flushes.
QTextStream &Out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &Err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns ExitFailure so that callers can end with "return Fail(...)".
int Fail(const QString &message)
{
    Err() << message << Qt::endl;
    return ExitFailure;
}

// A failure that concerns one file names it first.
int FailOn(const QString &path, const QString &message)
{
    return Fail(QStringLiteral("%1: %2").arg(path, message));
}

// Count(1, "member", "members") gives "1 member"; 0 and 3 give "0 members" and "3 members".
QString Count(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Joins the sub path and the name, for example "Lang\" and "Romana.cds", into one name made
// printable for messages.
QString MemberName(const TArhFileInfo &e)
{
    return ArhivaPrintable(e.SubPath + e.FileName);
}

// Splits "Lang\Romana.cds" into the stored sub path ("Lang\") and the name.
std::pair<QString, QString> SplitMember(const QString &member)
{
    QString sub = ExtractSubPathPart(member);
    // Only the sub path is converted to the stored backslash form, so "Lang/" and "Lang\" look up
    // the same members.
    sub.replace(u'/', u'\\');
    return {sub, ExtractFileNamePart(member)};
}

QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The callback rewrites one standard-error line through a carriage return. At 100 % it ends the
// line; below that it flushes so the partial line shows.
void ShowProgress(TArhivaCV &archive)
{
    archive.SetOnTotalPercentDone([](TArhivaCV *, int percent) {
        Err() << "\r" << percent << "%";
        if (percent >= 100)
            Err() << Qt::endl;
        else
            Err().flush();
    });
}

// A folder and a missing path get their own messages before LoadFromFile is tried. Any load result
// other than tefcNo is a failure, and its message is prefixed with the path.
bool Open(TArhivaCV &archive, const QString &path, QString &error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("\"%1\" is a folder, not an archive.").arg(path);
        return false;
    }
    if (!info.isFile()) {
        error = QStringLiteral("Archive \"%1\" does not exist.").arg(path);
        return false;
    }
    QString message;
    if (archive.LoadFromFile(path, message) != tefcNo) {
        error = QStringLiteral("%1: %2").arg(path, message);
        return false;
    }
    return true;
}

// A header row comes first, then one row per member. The stored modification value is a double
// that is turned into a date by DoubleToDateTime.
int List(TArhivaCV &archive)
{
    Out() << "SubPath\tFileName\tSize\tCompressed\tModified\tKind\n";
    for (int i = 0; i < archive.FilesCount(); ++i) {
        const TArhFileInfo e = archive.GetFilesInfo(i);
        Out() << ArhivaPrintable(e.SubPath) << '\t' << ArhivaPrintable(e.FileName) << '\t' << e.UncompSize
              << '\t' << e.CompSize << '\t'
              << DoubleToDateTime(e.Modified).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
              << (e.MemoryFile ? "memory" : "read-only") << '\n';
    }
    Out().flush();
    return 0;
}

// Each member is checked even after a failure, and the archive check sum is tested once at the
// end. For example, with 3 members and 1 failed, it prints "3 members tested, 1 failed; check sum
// OK" and returns 1. It returns 0 only when nothing failed and the sum is right.
int Test(TArhivaCV &archive)
{
    int failed = 0;
    for (int i = 0; i < archive.FilesCount(); ++i) {
        const TArhFileInfo e = archive.GetFilesInfo(i);
        bool ok = false;
        QStringList errors;
        if (e.MemoryFile) {
            ok = archive.TestFile(i, errors);
        } else {
            // Read-only members are not covered by the archive's own test; reading them back is.
            QByteArray data;
            ok = archive.ExtractFile(i, data);
        }
        if (!ok) {
            ++failed;
            Out() << "FAILED\t" << MemberName(e) << '\n';
        }
    }
    const bool checksum = archive.TestCRC();
    Out() << Count(archive.FilesCount(), "member", "members") << " tested, " << failed
          << " failed; check sum " << (checksum ? "OK" : "WRONG") << '\n';
    Out().flush();
    return failed == 0 && checksum ? 0 : ExitFailure;
}

// One member into the target; false (with the reason on standard error) when it failed.
bool ExtractOne(TArhivaCV &archive, int index, const QString &target)
{
    const TArhFileInfo e = archive.GetFilesInfo(index);
    QString reason = QStringLiteral("not extracted");
    try {
        // A false return keeps the generic reason "not extracted"; an Exception replaces it with
        // its own message. Other exception types reach main's handlers.
        if (archive.ExtractFile(e.SubPath, e.FileName, target, false))
            return true;
    } catch (const Exception &ex) {
        reason = ex.message();
    }
    Err() << "Member \"" << MemberName(e) << "\": " << reason << Qt::endl;
    return false;
}

// Named members are looked up by exact sub path and name. One that is not found counts as failed
// but does not stop the others. Masks are used only when no member is named.
int Extract(TArhivaCV &archive, const QString &target, const QStringList &members, const QStringList &masks)
{
    // A target that exists as a file is refused; mkpath also succeeds when the folder already
    // exists.
    if (QFileInfo(target).exists() && !QFileInfo(target).isDir())
        return Fail(QStringLiteral("\"%1\" is not a folder.").arg(target));
    if (!QDir().mkpath(target))
        return Fail(QStringLiteral("Cannot create folder \"%1\".").arg(target));
    std::vector<int> selected;
    int failed = 0;
    for (const QString &member : members) {
        const auto [sub, name] = SplitMember(member);
        const int index = archive.FileIndex(sub, name);
        if (index < 0) {
            Err() << "Member \"" << ArhivaPrintable(member) << "\" not found." << Qt::endl;
            ++failed;
        } else {
            selected.push_back(index);
        }
    }
    if (members.isEmpty()) {
        // With no masks, every member is selected; otherwise the masks given in FilesList decide
        // the selection.
        archive.SetDoAll(masks.isEmpty());
        archive.FilesList() = masks;
        selected = archive.SelectedFiles();
    }
    // Every selected member is tried: one that fails does not stop the others.
    int extracted = 0;
    qsizetype done = 0;
    // An empty selection skips the loop, so the percentage below never divides by zero.
    for (int index : selected) {
        if (ExtractOne(archive, index, WithSlash(target)))
            ++extracted;
        else
            ++failed;
        if (members.isEmpty()) {
            // For example, the 3rd of 8 members gives 300 / 8 = 37 with integer division. Progress
            // is shown only for mask or all-member runs.
            const int percent = static_cast<int>(++done * 100 / static_cast<qsizetype>(selected.size()));
            Err() << "\r" << percent << "%";
            if (percent >= 100)
                Err() << Qt::endl;
            else
                Err().flush();
        }
    }
    Out() << extracted << " extracted";
    if (failed > 0)
        Out() << ", " << failed << " failed";
    Out() << '\n';
    Out().flush();
    // Members that are not found and members that fail to extract both make the exit code 1.
    return failed == 0 ? 0 : ExitFailure;
}

int Add(TArhivaCV &archive, const QString &archivePath, const QStringList &paths, const QString &subPath,
        bool readOnly, bool uncompressed, const QStringList &excluded)
{
    // Normalises the sub path: "/Lang" becomes "\Lang", then "Lang", then "Lang\". An empty value
    // stays empty, meaning the root.
    QString sub = subPath;
    sub.replace(u'/', u'\\');
    // Stored sub paths never begin with the delimiter (lookups would not find them).
    while (sub.startsWith(u'\\'))
        sub.remove(0, 1);
    if (!sub.isEmpty() && !sub.endsWith(u'\\'))
        sub += u'\\';
    if (ArhivaHasControlChars(sub))
        return Fail(
            QStringLiteral("The sub path \"%1\" holds control characters.").arg(ArhivaPrintable(sub)));
    // Every path is checked before anything is added, so a missing path leaves the archive
    // untouched.
    for (const QString &path : paths)
        if (!QFileInfo::exists(path))
            return Fail(QStringLiteral("\"%1\" does not exist.").arg(path));

    ShowProgress(archive);
    std::optional<QFile> file;
    // Read-only mode writes through a separate read-write handle on the archive file. That handle
    // is passed to the add calls and to the final save; memory mode passes a null stream.
    if (readOnly) {
        file.emplace(archivePath);
        if (!file->open(QIODevice::ReadWrite))
            return Fail(QStringLiteral("Cannot open \"%1\": %2").arg(archivePath, file->errorString()));
    }
    QIODevice *stream = file ? &*file : nullptr;
    try {
        for (const QString &path : paths) {
            const QFileInfo info(path);
            // A folder goes to AddPath as an absolute path ending in "/". A file is opened and
            // stored under the sub path with its own name.
            if (info.isDir()) {
                archive.AddPath(stream, WithSlash(info.absoluteFilePath()), sub, excluded, readOnly);
                continue;
            }
            QFile input(info.absoluteFilePath());
            if (!input.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(path, input.errorString()));
            if (readOnly)
                archive.AddReadOnlyFile(stream, input, sub, info.fileName());
            else
                archive.AddFile(input, sub, info.fileName(), uncompressed);
        }
    } catch (const Exception &e) {
        // Read-only adds have overwritten the old directory block: write the directory back so the file
        // stays valid with the members added so far.
        if (stream && !archive.FileName().isEmpty())
            archive.SaveMemoryArchive(stream);
        return FailOn(archivePath, e.message());
    }
    // Writes the archive through the read-only handle when there is one, then prints the new
    // member count.
    archive.SaveMemoryArchive(stream);
    Out() << Count(archive.FilesCount(), "member", "members") << '\n';
    Out().flush();
    return 0;
}

// A member given without any "/" or "\" is looked up by name alone. For example, "Romana.cds" uses
// FileIndex(name), while "Lang/Romana.cds" uses FileIndex("Lang\", "Romana.cds").
int Delete(TArhivaCV &archive, const QStringList &members)
{
    int failed = 0;
    for (const QString &member : members) {
        const auto [sub, name] = SplitMember(member);
        const int index = sub.isEmpty() && !member.contains(u'\\') && !member.contains(u'/')
                              ? archive.FileIndex(name)
                              : archive.FileIndex(sub, name);
        if (index < 0) {
            Err() << "Member \"" << ArhivaPrintable(member) << "\" not found." << Qt::endl;
            ++failed;
        } else if (!archive.GetFilesInfo(index).MemoryFile) {
            Err() << "Member \"" << ArhivaPrintable(member)
                  << "\" is in read-only storage and cannot be deleted." << Qt::endl;
            ++failed;
        } else {
            archive.DeleteFile(index);
        }
    }
    // The archive is saved when it was modified, so deletions that succeeded are kept even when
    // other members failed.
    if (archive.Modified())
        archive.SaveMemoryArchive();
    return failed == 0 ? 0 : ExitFailure;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("arhcv"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Archive container tool"));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Shows the help."));
    QCoreApplication::setApplicationVersion(QStringLiteral(ARHCV_VERSION));
    const QCommandLineOption toolVersion({"v", "version"}, QStringLiteral("Shows the tool's version."));
    const QCommandLineOption version("archive-version", QStringLiteral("Archive version."),
                                     QStringLiteral("N"), "1");
    const QCommandLineOption readOnly("readonly", QStringLiteral("Read-only storage."));
    const QCommandLineOption uncompressed("uncompressed", QStringLiteral("Level 0."));
    const QCommandLineOption subPath("subpath", QStringLiteral("Sub path."), QStringLiteral("SUB"));
    const QCommandLineOption exclude("exclude", QStringLiteral("Excluded folder."), QStringLiteral("FOLDER"));
    const QCommandLineOption mask("mask", QStringLiteral("Selection mask."), QStringLiteral("MASK"));
    const QCommandLineOption force("force", QStringLiteral("Replace an existing file."));
    parser.addOptions({help, toolVersion, version, readOnly, uncompressed, subPath, exclude, mask, force});
    // A parse error prints the parser's text and the help, then returns exit code 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        Err() << parser.errorText() << "\n\n" << HelpText;
        return ExitUsage;
    }
    // Help and the tool version are answered before the archive version and the arguments are
    // checked.
    if (parser.isSet(help)) {
        Out() << HelpText;
        return 0;
    }
    if (parser.isSet(toolVersion)) {
        Out() << "arhcv " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    bool versionOk = false;
    const uint ver = parser.value(version).toUInt(&versionOk);
    const QStringList args = parser.positionalArguments();
    // The archive version must parse as a number from 0 to 255. For example, "--archive-version
    // 300 list a.arh" reports "Bad --archive-version". With a valid version but fewer than two
    // positional arguments, it reports a missing command instead.
    if (!versionOk || ver > 255 || args.size() < 2) {
        Err() << (versionOk && ver <= 255 ? "Missing command or archive.\n\n" : "Bad --archive-version.\n\n")
              << HelpText;
        return ExitUsage;
    }
    const QString command = args[0];
    const QString archivePath = args[1];
    const QStringList rest = args.mid(2);

    // The archive version byte is fixed here, before any command runs, and is used for both
    // writing and loading.
    TArhivaCV archive(static_cast<quint8>(ver));
    // list, test and create take the archive alone.
    if ((command == u"list" || command == u"test" || command == u"create") && !rest.isEmpty()) {
        Err() << "Unexpected arguments for \"" << command << "\": " << rest.join(u' ') << "\n\n" << HelpText;
        return ExitUsage;
    }
    try {
        // create needs no existing archive, so it runs before Open. It refuses a folder, and it
        // refuses an existing file unless --force is given.
        if (command == u"create") {
            if (QFileInfo(archivePath).isDir())
                return Fail(QStringLiteral("\"%1\" is a folder, not an archive.").arg(archivePath));
            if (QFileInfo::exists(archivePath) && !parser.isSet(force))
                return Fail(QStringLiteral("\"%1\" exists; use --force to replace it.").arg(archivePath));
            archive.CreateNewArchive(archivePath);
            return 0;
        }
        // Unknown commands are rejected before any file is opened.
        const bool known = command == u"list" || command == u"test" || command == u"extract" ||
                           command == u"add" || command == u"delete";
        if (!known) {
            Err() << "Unknown command \"" << command << "\".\n\n" << HelpText;
            return ExitUsage;
        }
        // extract needs at least a target, and add and delete need at least one path or member.
        if ((command == u"extract" && rest.isEmpty()) ||
            ((command == u"add" || command == u"delete") && rest.isEmpty())) {
            Err() << "Missing arguments for \"" << command << "\".\n\n" << HelpText;
            return ExitUsage;
        }
        QString error;
        if (!Open(archive, archivePath, error))
            return Fail(error);
        if (command == u"list")
            return List(archive);
        if (command == u"test")
            return Test(archive);
        // The first extra argument is the target folder; the rest are member names.
        if (command == u"extract")
            return Extract(archive, rest[0], rest.mid(1), parser.values(mask));
        if (command == u"add")
            return Add(archive, archivePath, rest, parser.value(subPath), parser.isSet(readOnly),
                       parser.isSet(uncompressed), parser.values(exclude));
        return Delete(archive, rest);
    } catch (const Exception &e) {
        return FailOn(archivePath, e.message());
    } catch (const std::exception &e) {
        return FailOn(archivePath, QString::fromUtf8(e.what()));
    }
}

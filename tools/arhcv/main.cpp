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

const char HelpText[] = R"(Usage: arhcv [--version N] COMMAND ARCHIVE [ARGUMENTS...]

Commands:
  list ARCHIVE
      One line per member, tab-separated: sub path, file name, size, compressed size,
      modification date, and "memory" or "read-only".
  test ARCHIVE
      Decompresses every member and checks the archive's check sum.
  extract ARCHIVE TARGET [MEMBER...] [--mask MASK]...
      Without MEMBER or --mask: every member. MEMBER is a sub path and name such as
      Lang\Romana.cds (or Lang/Romana.cds). A MASK selects within one sub path:
      Lang\*.* (all), Lang\*.cds (by extension), Lang\Romana.* (by name).
      Members whose path would leave TARGET are not extracted.
  add ARCHIVE PATH... [--subpath SUB] [--readonly] [--uncompressed] [--exclude FOLDER]...
      A file is stored under SUB (default: the root). A folder's tree is added with paths
      relative to the folder; with --subpath, the part FOLDER/SUB of it, stored under SUB.
      --readonly writes the members into read-only storage (never loaded into memory,
      cannot be replaced or deleted); --uncompressed stores memory files at level 0;
      --exclude skips a sub-folder (path relative to the folder, "\" delimited).
      A member added again with the same sub path and name is replaced.
  delete ARCHIVE MEMBER...
      Removes memory files; MEMBER is a name (first match in any sub path) or sub path and name.
  create ARCHIVE [--force]
      Writes a new, empty archive; an existing file is only replaced with --force.

Options:
  --version N   archive version byte to write and accept (default 1)
  -h, --help    this text
Progress of long operations goes to standard error.
)";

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

int Fail(const QString &message)
{
    Err() << message << Qt::endl;
    return ExitFailure;
}

// Splits "Lang\Romana.cds" into the stored sub path ("Lang\") and the name.
std::pair<QString, QString> SplitMember(const QString &member)
{
    QString sub = ExtractSubPathPart(member);
    sub.replace(u'/', u'\\');
    return {sub, ExtractFileNamePart(member)};
}

QString WithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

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

bool Open(TArhivaCV &archive, const QString &path, QString &error)
{
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("Archive \"%1\" does not exist.").arg(path);
        return false;
    }
    QString message;
    if (archive.LoadFromFile(path, message) != tefcNo) {
        error = message;
        return false;
    }
    return true;
}

int List(TArhivaCV &archive)
{
    Out() << "SubPath\tFileName\tSize\tCompressed\tModified\tKind\n";
    for (int i = 0; i < archive.FilesCount(); ++i) {
        const TArhFileInfo e = archive.GetFilesInfo(i);
        Out() << e.SubPath << '\t' << e.FileName << '\t' << e.UncompSize << '\t' << e.CompSize << '\t'
              << DoubleToDateTime(e.Modified).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
              << (e.MemoryFile ? "memory" : "read-only") << '\n';
    }
    Out().flush();
    return 0;
}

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
            Out() << "FAILED\t" << e.SubPath << e.FileName << '\n';
        }
    }
    const bool checksum = archive.TestCRC();
    Out() << archive.FilesCount() << " members tested, " << failed << " failed; check sum "
          << (checksum ? "OK" : "WRONG") << '\n';
    Out().flush();
    return failed == 0 && checksum ? 0 : ExitFailure;
}

int Extract(TArhivaCV &archive, const QString &target, const QStringList &members, const QStringList &masks)
{
    if (!QDir().mkpath(target))
        return Fail(QStringLiteral("Cannot create folder \"%1\".").arg(target));
    int failed = 0;
    int extracted = 0;
    for (const QString &member : members) {
        const auto [sub, name] = SplitMember(member);
        if (archive.FileIndex(sub, name) < 0) {
            Err() << "Member \"" << member << "\" not found." << Qt::endl;
            ++failed;
        } else if (archive.ExtractFile(sub, name, WithSlash(target), false)) {
            ++extracted;
        } else {
            Err() << "Member \"" << member << "\" not extracted." << Qt::endl;
            ++failed;
        }
    }
    if (members.isEmpty()) {
        archive.SetDoAll(masks.isEmpty());
        archive.FilesList() = masks;
        ShowProgress(archive);
        extracted = archive.ExtractAll(WithSlash(target));
        if (masks.isEmpty())
            failed = archive.FilesCount() - extracted;
    }
    Out() << extracted << " extracted";
    if (failed > 0)
        Out() << ", " << failed << " failed";
    Out() << '\n';
    Out().flush();
    return failed == 0 ? 0 : ExitFailure;
}

int Add(TArhivaCV &archive, const QString &archivePath, const QStringList &paths, const QString &subPath,
        bool readOnly, bool uncompressed, const QStringList &excluded)
{
    QString sub = subPath;
    sub.replace(u'/', u'\\');
    if (!sub.isEmpty() && !sub.endsWith(u'\\'))
        sub += u'\\';
    for (const QString &path : paths)
        if (!QFileInfo::exists(path))
            return Fail(QStringLiteral("\"%1\" does not exist.").arg(path));

    ShowProgress(archive);
    std::optional<QFile> file;
    if (readOnly) {
        file.emplace(archivePath);
        if (!file->open(QIODevice::ReadWrite))
            return Fail(QStringLiteral("Cannot open \"%1\": %2").arg(archivePath, file->errorString()));
    }
    QIODevice *stream = file ? &*file : nullptr;
    try {
        for (const QString &path : paths) {
            const QFileInfo info(path);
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
        return Fail(e.message());
    }
    archive.SaveMemoryArchive(stream);
    Out() << archive.FilesCount() << " members\n";
    Out().flush();
    return 0;
}

int Delete(TArhivaCV &archive, const QStringList &members)
{
    int failed = 0;
    for (const QString &member : members) {
        const auto [sub, name] = SplitMember(member);
        const int index = sub.isEmpty() && !member.contains(u'\\') && !member.contains(u'/')
                              ? archive.FileIndex(name)
                              : archive.FileIndex(sub, name);
        if (index < 0) {
            Err() << "Member \"" << member << "\" not found." << Qt::endl;
            ++failed;
        } else if (!archive.GetFilesInfo(index).MemoryFile) {
            Err() << "Member \"" << member << "\" is in read-only storage and cannot be deleted." << Qt::endl;
            ++failed;
        } else {
            archive.DeleteFile(index);
        }
    }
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
    const QCommandLineOption version("version", QStringLiteral("Archive version."), QStringLiteral("N"), "1");
    const QCommandLineOption readOnly("readonly", QStringLiteral("Read-only storage."));
    const QCommandLineOption uncompressed("uncompressed", QStringLiteral("Level 0."));
    const QCommandLineOption subPath("subpath", QStringLiteral("Sub path."), QStringLiteral("SUB"));
    const QCommandLineOption exclude("exclude", QStringLiteral("Excluded folder."), QStringLiteral("FOLDER"));
    const QCommandLineOption mask("mask", QStringLiteral("Selection mask."), QStringLiteral("MASK"));
    const QCommandLineOption force("force", QStringLiteral("Replace an existing file."));
    parser.addOptions({help, version, readOnly, uncompressed, subPath, exclude, mask, force});
    if (!parser.parse(QCoreApplication::arguments())) {
        Err() << parser.errorText() << "\n\n" << HelpText;
        return ExitUsage;
    }
    if (parser.isSet(help)) {
        Out() << HelpText;
        return 0;
    }
    bool versionOk = false;
    const uint ver = parser.value(version).toUInt(&versionOk);
    const QStringList args = parser.positionalArguments();
    if (!versionOk || ver > 255 || args.size() < 2) {
        Err() << (versionOk && ver <= 255 ? "Missing command or archive.\n\n" : "Bad --version.\n\n")
              << HelpText;
        return ExitUsage;
    }
    const QString command = args[0];
    const QString archivePath = args[1];
    const QStringList rest = args.mid(2);

    TArhivaCV archive(static_cast<quint8>(ver));
    try {
        if (command == u"create") {
            if (QFileInfo::exists(archivePath) && !parser.isSet(force))
                return Fail(QStringLiteral("\"%1\" exists; use --force to replace it.").arg(archivePath));
            archive.CreateNewArchive(archivePath);
            return 0;
        }
        const bool known = command == u"list" || command == u"test" || command == u"extract" ||
                           command == u"add" || command == u"delete";
        if (!known) {
            Err() << "Unknown command \"" << command << "\".\n\n" << HelpText;
            return ExitUsage;
        }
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
        if (command == u"extract")
            return Extract(archive, rest[0], rest.mid(1), parser.values(mask));
        if (command == u"add")
            return Add(archive, archivePath, rest, parser.value(subPath), parser.isSet(readOnly),
                       parser.isSet(uncompressed), parser.values(exclude));
        return Delete(archive, rest);
    } catch (const Exception &e) {
        return Fail(e.message());
    } catch (const std::exception &e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}

/*
 * Sends every open, save, listing and existence query either to files in a plain folder or to
 * members of an archive container, depending on whether FArhivaCV is set. Lookup is the common
 * entry point: it re-validates the archive, then returns the TFolderFile kept for a sub path and
 * name, creating it the first time the file is found. Each TFolderFile remembers its file's last
 * modification time, which OpenTable compares with the date a table recorded at its last load, so
 * an unchanged table is not reloaded. SetArhivaCVFile switches between the two modes: it drops the
 * cached entries, loads the archive file and tells the container manager whether a container is
 * now open. In folder mode, TFolderFile retries a failed read or write once after a pause.
 */
#include "storage/FolderCache.h"

#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGenerale.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcFolderCache, "storage.foldercache")

namespace
{

// Wildcard that RevalidateArchive uses to pick a replacement archive in the archive's folder.
const QString ArchiveExtensionMask = QStringLiteral("*.cv17b");

// The stored "\" delimiter of sub paths becomes the native one where a sub path meets the file system.
QString NativeSubPath(const QString &subPath)
{
    QString s = subPath;
    // Turning every delimiter into "/" first lets toNativeSeparators yield the platform's own
    // delimiter: "Doc\Sub\" becomes "Doc/Sub/" on Linux and stays "Doc\Sub\" on Windows.
    s.replace(u'\\', u'/');
    return QDir::toNativeSeparators(s);
}

// Folder and name joined with exactly one delimiter between them.
QString JoinPath(const QString &folder, const QString &name)
{
    // An empty folder gives the name alone, so a relative name stays relative.
    if (folder.isEmpty())
        return name;
    // A folder that already ends in a delimiter gets no second one: "/data/" and "a.cv17b" give
    // "/data/a.cv17b".
    if (folder.endsWith(u'/') || folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

QString WithTrailingDelimiter(const QString &folder)
{
    // RenameFile needs this because it appends file names to the folder directly.
    return folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

double FileTime(const QString &path)
{
    // A missing path or a folder gives 0, which the cache treats as "no date".
    const QFileInfo info(path);
    if (!info.isFile())
        return 0;
    return DateTimeToDouble(info.lastModified());
}

void WriteFileOrRaise(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at
    // any step leaves the old file as it was; a short write counts as a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
}

QByteArray ReadFileOrRaise(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
    // readAll does not report errors itself, so the device error is checked to tell a failed read
    // from an empty file.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

QByteArray ReadWholeDevice(QIODevice &stream)
{
    // A QBuffer hands over its whole content whatever its read position, so a buffer already read
    // to the end still gives all its bytes.
    if (auto *buffer = qobject_cast<QBuffer *>(&stream))
        return buffer->data();
    // Seekable devices are rewound so bytes before the current position are kept; a sequential
    // device gives only what is left to read.
    if (!stream.isSequential())
        stream.seek(0);
    return stream.readAll();
}

QString ExtensionOf(const QString &name)
{
    // The extension keeps its dot and starts at the last dot: "t.bak.cds" gives ".cds", and a name
    // without a dot gives an empty string, so Extension arguments must include the dot to match.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Names in a folder that match a wildcard, letter case ignored (the names of this system compare so).
QStringList MatchingNames(const QString &folder, const QString &mask)
{
    // AllEntries also returns matching subfolder names, and Hidden and System include files a
    // default listing skips.
    return QDir(folder).entryList({mask},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TFolderFile

TFolderFile::TFolderFile(const QString &SubPath, const QString &FileName, const QString &FullPath,
                         TArhivaCV *Arhiva)
    : FSubPath(SubPath), FFileName(FileName), FFullPath(FullPath), FArhivaCV(Arhiva)
{
    // Archive mode takes the date from the member's info; a member that is not in the archive
    // leaves the date at 0.
    if (FArhivaCV) {
        const int index = FArhivaCV->FileIndex(FSubPath, FFileName);
        if (index >= 0)
            FFileDate = FArhivaCV->GetFilesInfo(index).Modified;
    } else {
        FFileDate = FileTime(FilePath());
    }
}

QByteArray TFolderFile::GetStream() const
{
    if (FArhivaCV) {
        // A member no longer in the archive gives an empty array, not an error.
        const int index = FArhivaCV->FileIndex(FSubPath, FFileName);
        QByteArray bytes;
        // A member that does not inflate to exactly its stored size is an error, never a cut or padded
        // content handed on as the file.
        if (index >= 0 && !FArhivaCV->ExtractFile(index, bytes))
            throw EZDecompressionError(QStringLiteral("Eroare la decompresie: \"%1\" nu se poate extrage.")
                                           .arg(FSubPath + FFileName));
        return bytes;
    }
    // A failed read is tried once more after Pause(1000); a second failure propagates to the
    // caller.
    try {
        return ReadFileOrRaise(FilePath());
    } catch (const Exception &) {
        TDSClientDataSet::Pause(1000);
        return ReadFileOrRaise(FilePath());
    }
}

// Refreshing FFileDate here means OpenTable always compares the table's date with the file's
// current one. A false result makes Lookup return null, but the entry stays in the cache list.
bool TFolderFile::FileIsOK()
{
    if (FArhivaCV) {
        const int index = FArhivaCV->FileIndex(FSubPath, FFileName);
        if (index < 0)
            return false;
        FFileDate = FArhivaCV->GetFilesInfo(index).Modified;
        return true;
    }
    const QFileInfo info(FilePath());
    // A file whose modification time cannot be read counts as missing.
    if (!info.isFile() || !info.lastModified().isValid())
        return false;
    FFileDate = DateTimeToDouble(info.lastModified());
    return true;
}

void TFolderFile::LoadAndSaveToStream(TClientDataSet &DataSet)
{
    if (DataSet.State() == dsEdit || DataSet.State() == dsInsert)
        DataSet.Post();
    if (DataSet.LogChanges())
        DataSet.MergeChangeLog();
    // Table data is always stored compressed (Uncompressed false).
    StoreBytes(DataSet.SaveToBytes(), false);
}

void TFolderFile::LoadAndSaveToStream(QIODevice &Stream, bool Uncompressed)
{
    StoreBytes(ReadWholeDevice(Stream), Uncompressed);
}

void TFolderFile::StoreBytes(const QByteArray &Bytes, bool Uncompressed)
{
    if (FArhivaCV) {
        // QBuffer needs a non-const array, so the const argument is copied before it is wrapped.
        QByteArray copy = Bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        FArhivaCV->AddFile(buffer, FSubPath, FFileName, Uncompressed);
        const int index = FArhivaCV->FileIndex(FSubPath, FFileName);
        // The entry's date is refreshed from the member just written, so FileChangedFromLastOpen
        // sees the new date.
        if (index >= 0)
            FFileDate = FArhivaCV->GetFilesInfo(index).Modified;
        return;
    }
    // A failed write is tried once more after Pause(2000); a second failure propagates.
    try {
        WriteFileOrRaise(FilePath(), Bytes);
    } catch (const Exception &) {
        TDSClientDataSet::Pause(2000);
        WriteFileOrRaise(FilePath(), Bytes);
    }
    // The date is taken from the disk after the write, because the file system sets the time.
    const QFileInfo info(FilePath());
    if (info.lastModified().isValid())
        FFileDate = DateTimeToDouble(info.lastModified());
}

void TFolderFile::Delete()
{
    // The TFolderFile stays in the cache list; its next FileIsOK reports false.
    if (FArhivaCV) {
        FArhivaCV->DeleteFile(FArhivaCV->FileIndex(FSubPath, FFileName));
        return;
    }
    QFile::remove(FilePath());
}

bool TFolderFile::Rename(const QString &NewFileName)
{
    // A new name is a bare file name in the same folder; anything with a delimiter is refused.
    if (FArhivaCV || NewFileName.isEmpty() || NewFileName.contains(u'/') || NewFileName.contains(u'\\'))
        return false;
    // FFileName changes only after the rename succeeds, so a failed rename leaves the entry naming
    // the old file.
    if (!QFile::rename(FilePath(), FFullPath + NewFileName))
        return false;
    FFileName = NewFileName;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TFolderCache

TFolderCache::TFolderCache(const QString &Folder, const QString &ContainerName, const QString &CVRootFolder,
                           std::weak_ptr<IGenericGestiuneContainere> GestContainere)
    : FFolder(Folder), FCVRootFolder(CVRootFolder), FContainerName(ContainerName),
      FGestContainere(std::move(GestContainere))
{
}

TFolderCache::~TFolderCache()
{
    // The cached entries hold raw pointers to the archive, so they are destroyed before the
    // archive is.
    ClearCache();
    if (!FArhivaCV)
        return;
    // An unmodified archive is not written back.
    if (FArhivaCV->Modified()) {
        try {
            FArhivaCV->SaveMemoryArchive();
        } catch (const std::exception &e) {
            qCWarning(lcFolderCache) << "Saving the archive failed:" << e.what();
        }
    }
    FArhivaCV.reset();
    // The manager is held weakly: if it is already gone, nobody is told.
    if (auto manager = FGestContainere.lock())
        manager->ContainerClosed(FContainerName);
}

QString TFolderCache::ArhivaCVFileName() const
{
    // With no archive name this gives the folder itself, which is why SetArhivaCVFile also checks
    // the name for emptiness.
    return JoinPath(FFolder, FArhivaCVFile);
}

TTipEroareDeschidereArhivaCV TFolderCache::SetArhivaCVFile(const QString &FileName, quint8 Version,
                                                           QString &ErrorMessage)
{
    ErrorMessage.clear();
    FArhivaCVFile = FileName;
    // Unlike the destructor, this releases the current archive without SaveMemoryArchive. The
    // cache is then cleared because its entries point into that archive.
    FArhivaCV.reset();
    ClearCache();
    // An empty name or a missing file keeps tefcNo without opening an archive, which means folder
    // mode with no error.
    TTipEroareDeschidereArhivaCV result = tefcNo;
    const QString path = ArhivaCVFileName();
    if (!FileName.isEmpty() && QFileInfo(path).isFile()) {
        auto archive = std::make_unique<TArhivaCV>(Version);
        try {
            result = archive->LoadFromFile(path, ErrorMessage);
        } catch (const std::exception &e) {
            result = tefcOther;
            ErrorMessage = QString::fromUtf8(e.what());
            // For the system's own exceptions, the QString message is used instead of the UTF-8
            // text from what().
            if (const auto *own = dynamic_cast<const Exception *>(&e))
                ErrorMessage = own->message();
        }
        // On any error FArhivaCVFile is cleared, so the cache falls back to folder mode and
        // ArhivaCV_Active is false.
        if (result == tefcNo)
            FArhivaCV = std::move(archive);
        else
            FArhivaCVFile.clear();
    } else {
        FArhivaCVFile.clear();
    }
    // The manager is told on every call, even when nothing changed, so ContainerClosed may arrive
    // several times in a row.
    if (auto manager = FGestContainere.lock()) {
        if (FArhivaCV)
            manager->ContainerOpened(FContainerName);
        else
            manager->ContainerClosed(FContainerName);
    }
    return result;
}

bool TFolderCache::ArhivaCV_Active() const
{
    return !FArhivaCVFile.isEmpty() && FArhivaCV;
}

void TFolderCache::CloseWithoutSave()
{
    // The arguments are evaluated before the call, so Ver() is read before SetArhivaCVFile
    // releases the archive; with no archive, version 1 is used.
    if (FArhivaCV)
        FArhivaCV->CloseWithoutSave();
    QString message;
    SetArhivaCVFile(QString(), FArhivaCV ? FArhivaCV->Ver() : 1, message);
}

bool TFolderCache::TestArhivaCV_CRC() const
{
    // False in folder mode.
    return FArhivaCV && FArhivaCV->TestCRC();
}

void TFolderCache::ClearCache()
{
    // Destroys every TFolderFile, so any pointer returned by Lookup is left dangling.
    FList.clear();
}

void TFolderCache::RevalidateArchive()
{
    // Only called while FArhivaCV is set (see Lookup). An archive whose file still exists is kept
    // unchanged.
    const QString current = FArhivaCV->FileName();
    if (!current.isEmpty() && QFileInfo(current).isFile())
        return;
    QString name;
    if (current.isEmpty() && !FArhivaCVFile.isEmpty() && QFileInfo(ArhivaCVFileName()).isFile()) {
        // The archive dropped its content (a table in it did not load) but its file is still there:
        // reopen that file, not whichever archive the folder lists first (an old backup, say).
        name = FArhivaCVFile;
    } else {
        // The archive file was removed or replaced: look for an archive in its folder.
        const QString folder = current.isEmpty() ? FFolder : QFileInfo(current).absolutePath();
        // Only files are considered; the first name in name order is taken, and with no candidate
        // the empty name switches to folder mode.
        const QStringList candidates = QDir(folder).entryList(
            {ArchiveExtensionMask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        name = candidates.isEmpty() ? QString() : candidates.first();
    }
    QString message;
    SetArhivaCVFile(name, FArhivaCV->Ver(), message);
    // A reopened archive that fails its CRC test is closed, which leaves the cache in folder mode.
    if (!FArhivaCVFile.isEmpty() && !TestArhivaCV_CRC())
        CloseWithoutSave();
}

TFolderFile *TFolderCache::Lookup(const QString &SubPath, const QString &FileName)
{
    // Re-validation may switch modes, so FArhivaCV is tested again below.
    if (FArhivaCV)
        RevalidateArchive();
    // Linear search; sub path and name compare through ArhivaSameText, so "Doc\T.CDS" finds an
    // entry stored as "doc\t.cds" when that ignores letter case.
    for (const auto &file : FList) {
        if (ArhivaSameText(file->SubPath(), SubPath) && ArhivaSameText(file->FileName(), FileName))
            return file->FileIsOK() ? file.get() : nullptr;
    }
    ClearCacheIfScarceMemory();
    if (FArhivaCV) {
        if (FArhivaCV->FileIndex(SubPath, FileName) < 0)
            return nullptr;
        // Archive entries have an empty FullPath; their data is reached through the archive.
        FList.push_back(std::make_unique<TFolderFile>(SubPath, FileName, QString(), FArhivaCV.get()));
    } else {
        if (!QFileInfo(FolderPath(SubPath, FileName)).isFile())
            return nullptr;
        // Folder entries get the cache folder plus the native sub path, to which FilePath appends
        // the name.
        FList.push_back(
            std::make_unique<TFolderFile>(SubPath, FileName, FFolder + NativeSubPath(SubPath), nullptr));
    }
    return FList.back().get();
}

QString TFolderCache::FolderPath(const QString &SubPath, const QString &FileName) const
{
    // Plain concatenation: FFolder "/data/", SubPath "Doc\" and "t.cds" give "/data/Doc/t.cds", so
    // FFolder is expected to end in a delimiter.
    return FFolder + NativeSubPath(SubPath) + FileName;
}

void TFolderCache::NotFound(TClientDataSet &DataSet, const QString &FileName)
{
    DataSet.Close();
    // Only TDSClientDataSet tables get cache info; archive mode passes the bare name, folder mode
    // prefixes the folder.
    if (auto *table = dynamic_cast<TDSClientDataSet *>(&DataSet))
        table->SetCacheInfo(0, QString(), FArhivaCV ? FileName : FFolder + FileName);
}

bool TFolderCache::FileChangedFromLastOpen(TDSClientDataSet &Table)
{
    // True when the file is missing, the table is closed, or the date or name (letter case
    // ignored) differs. Unlike OpenTable, the sub path is not compared.
    TFolderFile *file = Lookup(Table.Cache_SubPath(), Table.Cache_FileName());
    return !(file && Table.Active() && Table.Cache_FileDate() == file->FileDate() &&
             ArhivaSameText(Table.Cache_FileName(), file->FileName()));
}

void TFolderCache::SetTable(TClientDataSet &DataSet, const QString &FileName)
{
    // An empty sub path means the root of the folder or archive.
    SetTable(DataSet, QString(), FileName);
}

void TFolderCache::SetTable(TClientDataSet &DataSet, const QString &SubPath, const QString &FileName)
{
    // Nothing is loaded here: the table only records where it belongs, so that SaveTable and
    // ReOpenTable find the file later. Its cache date is left unchanged.
    TFolderFile *file = Lookup(SubPath, FileName);
    if (!file) {
        NotFound(DataSet, FileName);
        return;
    }
    DataSet.SetFileName(QString());
    if (auto *table = dynamic_cast<TDSClientDataSet *>(&DataSet)) {
        table->SetCache_SubPath(file->SubPath());
        table->SetCache_FileName(file->FileName());
    }
}

void TFolderCache::OpenTable(TClientDataSet &DataSet, const QString &FileName, bool CloseIfNotExists)
{
    OpenTable(DataSet, QString(), FileName, CloseIfNotExists);
}

void TFolderCache::OpenTable(TClientDataSet &DataSet, const QString &SubPath, const QString &FileName,
                             bool CloseIfNotExists)
{
    TFolderFile *file = Lookup(SubPath, FileName);
    auto *table = dynamic_cast<TDSClientDataSet *>(&DataSet);
    if (!file) {
        // With CloseIfNotExists false, a missing file raises an error; otherwise the table is
        // closed quietly.
        if (!CloseIfNotExists)
            throw Exception((FArhivaCV ? FArhivaCVFile + u'/' + FileName : FFolder + FileName) +
                            QStringLiteral("\r\nFile not found!"));
        NotFound(DataSet, FileName);
        return;
    }
    // An open table with the same date, sub path and name is not reloaded, so its content in
    // memory survives repeated opens.
    if (table && table->Active() && table->Cache_FileDate() == file->FileDate() &&
        ArhivaSameText(table->Cache_SubPath(), file->SubPath()) &&
        ArhivaSameText(table->Cache_FileName(), file->FileName()))
        return;

    DataSet.Close();
    DataSet.SetFileName(QString());
    // A load failure is logged, not rethrown: the caller gets a closed table.
    try {
        QByteArray bytes = file->GetStream();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        DataSet.LoadFromStream(buffer);
        if (table)
            table->SetCache_FileDate(file->FileDate());
    } catch (const std::exception &e) {
        qCWarning(lcFolderCache) << "Loading" << file->SubPath() + file->FileName() << "failed:" << e.what();
        DataSet.Close();
        // A zero date stops the next OpenTable from skipping the reload.
        if (table)
            table->SetCache_FileDate(0);
        // A table that does not load means the archive's content cannot be trusted: drop it, so the next
        // lookup re-validates the archive from its file.
        if (FArhivaCV)
            FArhivaCV->CloseWithoutSave();
    }
    // The location is recorded even after a failed load, so ReOpenTable retries the same file.
    if (table) {
        table->SetCache_SubPath(file->SubPath());
        table->SetCache_FileName(file->FileName());
    }
    ClearBigCacheFiles();
}

void TFolderCache::OpenFile(QBuffer &Stream, const QString &SubPath, const QString &FileName)
{
    // The stream is emptied first, so on failure it is left closed and empty.
    Stream.close();
    Stream.setData(QByteArray());
    QString sub = SubPath;
    // The stored delimiter is "\", so "Doc/Sub/" is turned into "Doc\Sub\" before the lookup
    // (FInvPathDelim is "/" unless changed).
    sub.replace(FInvPathDelim, u'\\');
    TFolderFile *file = Lookup(sub, FileName);
    if (!file)
        throw Exception((FArhivaCV ? FArhivaCVFile + u'\\' + sub + FileName : FFolder + FileName) +
                        QStringLiteral("\r\nFile not found!"));
    Stream.setData(file->GetStream());
    // The stream is opened for reading and writing, positioned at the first byte.
    Stream.open(QIODevice::ReadWrite);
    Stream.seek(0);
}

void TFolderCache::OpenFile(QBuffer &Stream, const QString &SubPathAndFileName)
{
    OpenFile(Stream, ExtractSubPathPart(SubPathAndFileName), ExtractFileNamePart(SubPathAndFileName));
}

void TFolderCache::OpenStrings(QStringList &Strings, const QString &SubPath, const QString &FileName)
{
    QBuffer buffer;
    OpenFile(buffer, SubPath, FileName);
    QByteArray bytes = buffer.data();
    // A UTF-8 byte-order mark, as SaveStrings writes it, is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    Strings = TextToLines(QString::fromUtf8(bytes));
}

void TFolderCache::ReOpenTable(TDSClientDataSet &Table, bool CloseIfNotExists)
{
    // Only the file-name part of the cached name is used; the table is reopened from the root sub
    // path, whatever Cache_SubPath holds. An empty name does nothing.
    const QString name = ExtractFileNamePart(QDir::fromNativeSeparators(Table.Cache_FileName()));
    if (!name.isEmpty())
        OpenTable(Table, name, CloseIfNotExists);
}

void TFolderCache::SaveTable(TDSClientDataSet &Table)
{
    if (!Table.Active())
        return;
    const QString name = ExtractFileNamePart(QDir::fromNativeSeparators(Table.Cache_FileName()));
    // Only an existing file is overwritten; when Lookup finds none, nothing is saved and no error
    // is raised. New files need the three-argument overload.
    if (TFolderFile *file = Lookup(Table.Cache_SubPath(), name))
        file->LoadAndSaveToStream(Table);
}

void TFolderCache::SaveTable(TDSClientDataSet &Table, const QString &SubPath, const QString &FileName)
{
    // The location is recorded first, then SaveFile creates the file when it is missing. Unlike
    // the other overload, no pending edit is posted and the change log is not merged.
    Table.SetCache_SubPath(SubPath);
    Table.SetCache_FileName(FileName);
    QByteArray bytes = Table.SaveToBytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    SaveFile(buffer, SubPath, FileName, false);
}

void TFolderCache::SaveFile(QIODevice &Stream, const QString &SubPath, const QString &FileName,
                            bool Uncompressed)
{
    if (FArhivaCV) {
        TFolderFile *file = Lookup(SubPath, FileName);
        if (!file) {
            // A new member is added from the stream, then stored again through its entry so the
            // entry's date is set. For a QBuffer or a seekable stream, the second store still sees
            // all the bytes.
            FArhivaCV->AddFile(Stream, SubPath, FileName, Uncompressed);
            file = Lookup(SubPath, FileName);
        }
        if (file)
            file->LoadAndSaveToStream(Stream, Uncompressed);
        return;
    }
    // Folder mode writes once, without the retry TFolderFile uses, and creates no cache entry.
    WriteFileOrRaise(FolderPath(SubPath, FileName), ReadWholeDevice(Stream));
}

void TFolderCache::SaveStrings(const QStringList &Strings, const QString &SubPath, const QString &FileName)
{
    // Written as UTF-8 with a byte-order mark and CRLF after every line, the last included:
    // {"a","b"} gives the 3 mark bytes plus "a\r\nb\r\n", 9 bytes in all.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : Strings)
        bytes += line.toUtf8() + "\r\n";
    if (FArhivaCV) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        SaveFile(buffer, SubPath, FileName, false);
        return;
    }
    WriteFileOrRaise(FolderPath(SubPath, FileName), bytes);
}

bool TFolderCache::RenameFile(const QString &SubPath, const QString &OldFileName, const QString &NewFileName)
{
    // Archive members cannot be renamed. In a folder, QFile::rename fails when the new name
    // exists.
    if (FArhivaCV)
        return false;
    const QString folder = WithTrailingDelimiter(FFolder + NativeSubPath(SubPath));
    return QFile::rename(folder + OldFileName, folder + NewFileName);
}

void TFolderCache::DeleteFile(const QString &SubPath, const QString &FileName)
{
    if (FArhivaCV) {
        FArhivaCV->DeleteFile(FArhivaCV->FileIndex(SubPath, FileName));
        return;
    }
    QFile::remove(FolderPath(SubPath, FileName));
}

std::unique_ptr<TDSClientDataSet> TFolderCache::CreateCDSForTable(const QString &FileName)
{
    auto table = std::make_unique<TDSClientDataSet>();
    // CloseIfNotExists is false, so a missing table throws and unique_ptr frees the new dataset.
    OpenTable(*table, FileName, false);
    return table;
}

bool TFolderCache::TableExists(const QString &TableName)
{
    // ".cds" is appended; the name is looked up relative to the root, by the one-argument
    // FileIndex.
    if (FArhivaCV)
        return FArhivaCV->FileIndex(TableName + QStringLiteral(".cds")) >= 0;
    return QFileInfo(FFolder + TableName + QStringLiteral(".cds")).isFile();
}

bool TFolderCache::TableExists(const QString &SubPath, const QString &TableName)
{
    return FileExistsInSubPath(SubPath, TableName + QStringLiteral(".cds"));
}

bool TFolderCache::FileExists2(const QString &FileName)
{
    // FileName is relative to the root of the folder or archive.
    if (FArhivaCV)
        return FArhivaCV->FileIndex(FileName) >= 0;
    return QFileInfo(FFolder + FileName).isFile();
}

bool TFolderCache::FileExistsInSubPath(const QString &SubPath, const QString &FileName)
{
    if (FArhivaCV)
        return FArhivaCV->FileIndex(SubPath, FileName) >= 0;
    return QFileInfo(FolderPath(SubPath, FileName)).isFile();
}

bool TFolderCache::FileExistsInSubPath(const QString &SubPathAndFileName)
{
    return FileExistsInSubPath(ExtractSubPathPart(SubPathAndFileName),
                               ExtractFileNamePart(SubPathAndFileName));
}

double TFolderCache::GetFileDate(const QString &SubPath, const QString &FileName)
{
    // Goes through Lookup, so it may re-validate the archive and add a cache entry; a missing file
    // gives 0.
    TFolderFile *file = Lookup(SubPath, FileName);
    return file ? file->FileDate() : 0;
}

QStringList TFolderCache::GetFilesWithExtension(const QString &SubPath, const QString &Extension)
{
    if (FArhivaCV)
        return FArhivaCV->GetFilesWithExtension(SubPath, Extension);
    // Extension includes its dot: ".cds" gives the mask "*.cds".
    return MatchingNames(FFolder + NativeSubPath(SubPath), u'*' + Extension);
}

QStringList TFolderCache::GetFilesWithExtensionRecursive(const QString &SubPath, const QString &Extension)
{
    if (FArhivaCV)
        return FArhivaCV->GetFilesWithExtensionRecursive(SubPath, Extension);
    QStringList names;
    const QString root = FFolder + NativeSubPath(SubPath);
    // A missing sub folder gives an empty list.
    if (!QFileInfo(root).isDir())
        return names;
    const QDir rootDir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!ArhivaSameText(ExtensionOf(info.fileName()), Extension))
            continue;
        // Folder part with the stored "\" delimiter, as the archive lists it.
        QString folder = rootDir.relativeFilePath(info.absolutePath());
        folder = folder == u"." ? QString() : folder.replace(u'/', u'\\') + u'\\';
        names << folder + info.fileName();
    }
    // The full relative names are sorted, letter case ignored.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList TFolderCache::GetFilesWithPrefix(const QString &SubPath, const QString &Prefix)
{
    if (FArhivaCV)
        return FArhivaCV->GetFilesWithPrefix(SubPath, Prefix);
    // The prefix "Fact" gives the mask "Fact*".
    return MatchingNames(FFolder + NativeSubPath(SubPath), Prefix + u'*');
}

bool TFolderCache::ArhivaCV_ExtractSubPath(const QString &SubPath, const QString &TargetFolder,
                                           bool OnlyIfNotExists)
{
    // In folder mode nothing is extracted, and the result is true.
    return FArhivaCV ? FArhivaCV->ExtractSubPath(SubPath, TargetFolder, OnlyIfNotExists) : true;
}

void TFolderCache::ArhivaCV_SaveMemoryArchive()
{
    if (FArhivaCV)
        FArhivaCV->SaveMemoryArchive();
}

int TFolderCache::ArhivaCV_ExtractAll(const QString &TargetFolder)
{
    // In folder mode nothing is extracted, and the result is 0.
    return FArhivaCV ? FArhivaCV->ExtractAll(TargetFolder) : 0;
}

void TFolderCache::OpenTableValuta(TDSClientDataSet &Table, const QString &FileName)
{
    // ValutaLocala needs FValutaLocal set and FValutaAscunsa clear; otherwise the table is opened
    // from the cache as usual.
    if (!ValutaLocala()) {
        OpenTable(Table, FileName, true);
        return;
    }
    const QString local = JoinPath(FCVRootFolder, FileName);
    if (QFileInfo(local).isFile()) {
        // A local copy without the fields "Ordine" and "Valoare" is closed and deleted, then
        // rebuilt from the cache's copy below.
        Table.LoadFromFileMsgPlus(local);
        if (Table.FindField(QStringLiteral("Ordine")) && Table.FindField(QStringLiteral("Valoare")))
            return;
        Table.Close();
        QFile::remove(local);
    }
    if (!QFileInfo(local).isFile()) {
        TDSClientDataSet source;
        OpenTable(source, FileName, true);
        // Neither a local copy nor one in the cache: the table stays closed, as for any missing table.
        if (!source.Active()) {
            NotFound(Table, FileName);
            return;
        }
        // The cache's table is copied to FCVRootFolder, and the local copy is what gets loaded.
        source.SaveToFileByStream(local);
    }
    Table.LoadFromFileMsgPlus(local);
}

void TFolderCache::SaveTableValuta(TDSClientDataSet &Table, const QString &FileName)
{
    // With ValutaLocala set, only the local copy is written; the cache's copy stays unchanged.
    // Otherwise the table goes to the cache root, and is created there when missing.
    if (ValutaLocala()) {
        Table.SaveToFileByStream(JoinPath(FCVRootFolder, FileName));
        return;
    }
    SaveTable(Table, QString(), FileName);
}

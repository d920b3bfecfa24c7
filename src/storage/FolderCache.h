#pragma once

// The folder cache: one way to open and save tables, text files and raw files that live either in a plain
// folder or inside an archive container kept in that folder. Files are named by a sub path ("\" delimited,
// empty or ending in "\") and a file name; the cache keeps one TFolderFile per file it has handed out,
// with the file's last modification time, so it can tell whether a table changed since it was loaded.

#include "storage/DSInterfaces.h"
#include "storage/MotorArhivaCV.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QBuffer;
class QIODevice;
class TClientDataSet;
class TDSClientDataSet;

class TFolderFile
{
public:
    // Folder mode: FullPath is the cache folder + sub path (native), Arhiva null. Archive mode: FullPath
    // empty.
    TFolderFile(const QString &SubPath, const QString &FileName, const QString &FullPath, TArhivaCV *Arhiva);

    double FileDate() const { return FFileDate; }
    const QString &SubPath() const { return FSubPath; }
    const QString &FileName() const { return FFileName; }
    const QString &FullPath() const { return FFullPath; }

    // The file's bytes (archive: what extraction produced, empty when the member is gone).
    QByteArray GetStream() const;
    // Whether the file still exists; refreshes FileDate.
    bool FileIsOK();
    // Posts a pending edit, merges the change log and stores the table in the binary format.
    void LoadAndSaveToStream(TClientDataSet &DataSet);
    void LoadAndSaveToStream(QIODevice &Stream, bool Uncompressed);
    void Delete();
    // Folder mode: renames the file within its folder (false when the new name exists). Archive: false.
    bool Rename(const QString &NewFileName);

private:
    void StoreBytes(const QByteArray &Bytes, bool Uncompressed);
    QString FilePath() const { return FFullPath + FFileName; }

    double FFileDate = 0;
    QString FSubPath;
    QString FFileName;
    QString FFullPath;
    TArhivaCV *FArhivaCV; // not owned
};

class TFolderCache
{
public:
    TFolderCache(const QString &Folder, const QString &ContainerName, const QString &CVRootFolder,
                 std::weak_ptr<IGenericGestiuneContainere> GestContainere = {});
    // Saves a modified archive; a failing save is logged (a destructor cannot report it).
    ~TFolderCache();
    TFolderCache(const TFolderCache &) = delete;
    TFolderCache &operator=(const TFolderCache &) = delete;

    const QString &Folder() const { return FFolder; }
    const QString &ContainerName() const { return FContainerName; }
    const QString &ArhivaCVFile() const { return FArhivaCVFile; }
    QChar InvPathDelim() const { return FInvPathDelim; }
    bool ValutaLocal() const { return FValutaLocal; }
    void SetValutaLocal(bool Value) { FValutaLocal = Value; }
    bool ValutaAscunsa() const { return FValutaAscunsa; }
    void SetValutaAscunsa(bool Value) { FValutaAscunsa = Value; }
    // The open archive (null in folder mode); the cache owns it.
    TArhivaCV *ArhivaCV() const { return FArhivaCV.get(); }
    int CacheCount() const { return static_cast<int>(FList.size()); }

    QString ArhivaCVFileName() const;
    TTipEroareDeschidereArhivaCV SetArhivaCVFile(const QString &FileName, quint8 Version,
                                                 QString &ErrorMessage);
    bool ArhivaCV_Active() const;
    void CloseWithoutSave();
    bool ValutaLocala() const { return FValutaLocal && !FValutaAscunsa; }
    bool TestArhivaCV_CRC() const;

    void ClearCache();
    void ClearBigCacheFiles() {}
    void ClearCacheIfScarceMemory() {}

    bool FileChangedFromLastOpen(TDSClientDataSet &Table);
    void SetTable(TClientDataSet &DataSet, const QString &FileName);
    void SetTable(TClientDataSet &DataSet, const QString &SubPath, const QString &FileName);
    void OpenTable(TClientDataSet &DataSet, const QString &FileName, bool CloseIfNotExists);
    void OpenTable(TClientDataSet &DataSet, const QString &SubPath, const QString &FileName,
                   bool CloseIfNotExists);
    void OpenFile(QBuffer &Stream, const QString &SubPath, const QString &FileName);
    void OpenFile(QBuffer &Stream, const QString &SubPathAndFileName);
    void OpenStrings(QStringList &Strings, const QString &SubPath, const QString &FileName);
    void ReOpenTable(TDSClientDataSet &Table, bool CloseIfNotExists);
    void SaveTable(TDSClientDataSet &Table);
    void SaveTable(TDSClientDataSet &Table, const QString &SubPath, const QString &FileName);
    void SaveFile(QIODevice &Stream, const QString &SubPath, const QString &FileName, bool Uncompressed);
    void SaveStrings(const QStringList &Strings, const QString &SubPath, const QString &FileName);
    bool RenameFile(const QString &SubPath, const QString &OldFileName, const QString &NewFileName);
    void DeleteFile(const QString &SubPath, const QString &FileName);
    std::unique_ptr<TDSClientDataSet> CreateCDSForTable(const QString &FileName);
    bool TableExists(const QString &TableName);
    bool TableExists(const QString &SubPath, const QString &TableName);
    bool FileExists2(const QString &FileName);
    bool FileExistsInSubPath(const QString &SubPath, const QString &FileName);
    bool FileExistsInSubPath(const QString &SubPathAndFileName);
    double GetFileDate(const QString &SubPath, const QString &FileName);
    QStringList GetFilesWithExtension(const QString &SubPath, const QString &Extension);
    QStringList GetFilesWithExtensionRecursive(const QString &SubPath, const QString &Extension);
    QStringList GetFilesWithPrefix(const QString &SubPath, const QString &Prefix);
    bool ArhivaCV_ExtractSubPath(const QString &SubPath, const QString &TargetFolder, bool OnlyIfNotExists);
    void ArhivaCV_SaveMemoryArchive();
    int ArhivaCV_ExtractAll(const QString &TargetFolder);
    void OpenTableValuta(TDSClientDataSet &Table, const QString &FileName);
    void SaveTableValuta(TDSClientDataSet &Table, const QString &FileName);

    // The cached file for a sub path and name, or null (re-validates the archive first).
    TFolderFile *Lookup(const QString &SubPath, const QString &FileName);

private:
    void RevalidateArchive();
    void NotFound(TClientDataSet &DataSet, const QString &FileName);
    QString FolderPath(const QString &SubPath, const QString &FileName) const;

    QString FFolder;
    QString FCVRootFolder;
    QString FContainerName;
    std::weak_ptr<IGenericGestiuneContainere> FGestContainere;
    std::vector<std::unique_ptr<TFolderFile>> FList;
    QString FArhivaCVFile;
    std::unique_ptr<TArhivaCV> FArhivaCV;
    QChar FInvPathDelim = u'/';
    bool FValutaLocal = false;
    bool FValutaAscunsa = false;
};

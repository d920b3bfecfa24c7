#pragma once

// The archive container: one file holding many member files, each a zlib stream, under a sub path ("\"
// delimited) and a file name. Memory files live in a data area that is loaded and saved as a whole;
// read-only storage is written once between the header and the directory block and only read on extraction.
// The byte layout is described in docs/formats.md, section "Archive container".

#include "storage/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;
class TArhivaCV;

// One directory entry.
struct TArhFileInfo {
    QString SubPath;
    QString FileName;
    quint32 UncompSize = 0;
    double Modified = 0; // days since 1899-12-30, local time
    quint32 Offset = 0;  // memory file: inside the data area; read-only storage: absolute file position
    bool MemoryFile = true;
    quint32 CompSize = 0;
};

enum TTipEroareDeschidereArhivaCV { tefcNo, tefcOutOfMemory, tefcFileInaccessible, tefcOther };

using TTotalPercentDone = std::function<void(TArhivaCV *Sender, int PercentDone)>;

// A member's zlib data could not be decompressed (or lies outside the bytes that hold it).
class EZDecompressionError : public Exception
{
public:
    using Exception::Exception;
};

// The archive's byte layout constants; the format doc names the same values.
namespace ArhivaCVFormat
{
inline constexpr char Magic[] = "CVAb.";
inline constexpr int HeaderSize = 18;
// XOR chain distance of the directory block scrambling.
inline constexpr int ScrambleDistance = 7;
// Smallest possible directory entry: two empty strings and the fixed fields.
inline constexpr int MinEntrySize = 4 + 4 + 4 + 8 + 4 + 4 + 1;
} // namespace ArhivaCVFormat

// Scrambling of the directory block (in place). Blocks of ScrambleDistance bytes or fewer stay unchanged.
void ScrambleBlock(char *data, qsizetype length);
void UnscrambleBlock(char *data, qsizetype length);

// Every "/" becomes "\", a trailing "\" is added when missing, then one leading "\" is removed.
QString NormalizeSubPath(const QString &subPath);

// Name equality of the archive and the folder cache: only the ASCII letters fold (A-Z equals a-z).
bool ArhivaSameText(QStringView a, QStringView b);

// Whether a member name or sub path holds a control character (C0, DEL or C1); such names are refused.
bool ArhivaHasControlChars(QStringView text);
// The text with every control character written as an escape ("\t", "\n", "\r", "\x1b", "\u0085"), for
// showing names on a terminal or in a message.
QString ArhivaPrintable(const QString &text);

class TArhivaCV
{
public:
    explicit TArhivaCV(quint8 ver);
    ~TArhivaCV();
    TArhivaCV(const TArhivaCV &) = delete;
    TArhivaCV &operator=(const TArhivaCV &) = delete;

    const QString &FileName() const { return FFileName; }
    quint8 Ver() const { return FVer; }
    QStringList &FilesList() { return FFilesList; }
    const QStringList &FilesList() const { return FFilesList; }
    bool Modified() const { return FModified; }
    bool DoAll() const { return FDoAll; }
    void SetDoAll(bool value) { FDoAll = value; }
    const TTotalPercentDone &OnTotalPercentDone() const { return FOnTotalPercentDone; }
    void SetOnTotalPercentDone(TTotalPercentDone callback) { FOnTotalPercentDone = std::move(callback); }

    // Opens and loads an archive file; the file is tried up to five times, RetryPauseMs apart.
    TTipEroareDeschidereArhivaCV LoadFromFile(const QString &path, QString &errorMessage);
    // Loads from a random-access device whose first byte is the archive's first byte.
    void LoadFromStream(QIODevice &stream);
    void CloseWithoutSave();

    // Adds a folder tree below basePath + subPath (all of it, or what FilesList selects when DoAll is off).
    void AddPath(QIODevice *archiveStream, const QString &basePath, const QString &subPath,
                 const QStringList &excludedFolders, bool readOnly);
    // Adds the file sourcePath + subPath + fileName when it exists; nothing otherwise.
    void AddFile(const QString &sourcePath, const QString &subPath, const QString &fileName,
                 bool uncompressed);
    // Adds or replaces a memory file with the whole content of the device. A sub path or name holding a
    // control character is refused (also by the read-only adds).
    void AddFile(QIODevice &input, const QString &subPath, const QString &fileName, bool uncompressed);
    void AddEmptyFile(const QString &subPath, const QString &fileName);
    // Adds the file sourcePath + subPath + fileName to the read-only storage when it exists.
    void AddReadOnlyFile(QIODevice *archiveStream, const QString &sourcePath, const QString &subPath,
                         const QString &fileName);
    // Appends a member to the read-only storage of archiveStream (or of the file FileName() when null).
    // The directory block in the target is overwritten: SaveMemoryArchive must follow.
    void AddReadOnlyFile(QIODevice *archiveStream, QIODevice &input, const QString &subPath,
                         const QString &fileName);

    void DeleteFile(int index);
    void DeleteFile(const QString &fileName);
    void DeleteFiles(const QStringList &fileNames);

    bool TestFile(int index, QStringList &errors);
    int ExtractAll(const QString &targetFolder);
    // The members ExtractAll takes, in its order: every member when DoAll is on, else the selection of
    // FilesList (a name, or a mask "*.*", "*.ext" or "name.*" within one sub path).
    std::vector<int> SelectedFiles() const;
    bool ExtractFile(int index, QByteArray &output);
    bool ExtractFile(int index, const QString &targetFolder, bool onlyIfNotExists);
    bool ExtractFile(const QString &subPath, const QString &fileName, QByteArray &output);
    bool ExtractFile(const QString &subPath, const QString &fileName, const QString &targetFolder,
                     bool onlyIfNotExists);
    bool ExtractSubPath(const QString &subPath, const QString &targetFolder, bool onlyIfNotExists);

    int FileIndex(const QString &fileName) const;
    int FileIndex(const QString &subPath, const QString &fileName) const;
    int FilesCount() const { return static_cast<int>(FFilesInfo.size()); }
    QStringList GetFilesWithExtension(const QString &subPath, const QString &extension) const;
    QStringList GetFilesWithExtensionRecursive(const QString &subPath, const QString &extension) const;
    QStringList GetFilesWithPrefix(const QString &subPath, const QString &prefix) const;

    bool TestAll(QStringList &errors);
    bool TestCRC() const;
    static bool TestArhive(QIODevice &stream, quint8 requestedVersion, QString &errorMessage);

    // Writes the directory block and the header fields into the stream, or into the file FileName() when
    // null.
    void SaveMemoryArchive(QIODevice *stream = nullptr);
    void CreateNewArchive(const QString &fileName, QIODevice &stream);
    void CreateNewArchive(const QString &fileName);

    TArhFileInfo GetFilesInfo(int index) const { return FFilesInfo.at(static_cast<std::size_t>(index)); }

    // Pause between attempts to open an archive file (tests shorten it).
    void SetRetryPauseMs(int ms) { FRetryPauseMs = ms; }
    // Largest offset or size the format can hold; tests lower it to reach the limit without 4 GiB of data.
    void SetSizeLimit(quint64 limit) { FSizeLimit = limit; }
    // Size of the memory-file data area and the directory block position (diagnostics, tools).
    qsizetype DataAreaSize() const { return FMStream.size(); }
    quint32 MemoryFilesStartPos() const { return FMemoryFilesStartPos; }
    quint32 SumaControlCRC32() const { return FSumaControlCRC32; }

private:
    QByteArray BuildDirectoryBlock() const;
    bool ExtractToFile(int index, const QString &subPath, const QString &fileName,
                       const QString &targetFolder, bool onlyIfNotExists, bool createFolderFirst);
    void ReportProgress(qsizetype done, qsizetype total);

    QString FFileName;
    QByteArray FMStream;
    quint32 FMemoryFilesStartPos = ArhivaCVFormat::HeaderSize;
    quint32 FSumaControlCRC32 = 0;
    std::vector<TArhFileInfo> FFilesInfo;
    quint8 FVer;
    bool FDoAll = true;
    QStringList FFilesList;
    TTotalPercentDone FOnTotalPercentDone;
    bool FModified = false;
    QChar FInvPathDelim = u'/';
    int FRetryPauseMs = 1000;
    quint64 FSizeLimit = 0xFFFFFFFFull;
};

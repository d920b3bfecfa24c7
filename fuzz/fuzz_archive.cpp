// Feeds arbitrary bytes to the archive reader: loading, testing and extracting must never crash or
// allocate without bound. An archive that loads is also changed, saved and loaded again, which must work.
#include "storage/Exceptions.h"
#include "storage/MotorArhivaCV.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

namespace
{

// Read-only members are read from the archive's file, so the bytes also go through one.
const QString &ScratchFile()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("fuzz_archive_%1.cv17b").arg(QCoreApplication::applicationPid()));
    return path;
}

void ExerciseLoaded(TArhivaCV &archive)
{
    QStringList errors;
    try {
        archive.TestAll(errors);
    } catch (const Exception &) {
    }
    (void)archive.TestCRC();
    for (int i = 0; i < archive.FilesCount(); ++i) {
        QByteArray out;
        try {
            if (archive.ExtractFile(i, out) &&
                out.size() != static_cast<qsizetype>(archive.GetFilesInfo(i).UncompSize))
                std::abort();
        } catch (const Exception &) {
        }
    }
}

// The first input byte picks the form of the rest: even, a whole archive file; odd, an unscrambled
// directory block that gets a header with no read-only storage (so mutations reach the entries directly).
QByteArray ArchiveBytes(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return QByteArray();
    QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 1) == 0)
        return rest;
    ScrambleBlock(rest.data(), rest.size());
    QByteArray file("CVAb.\x01", 6);
    const char fields[12] = {0, 0, 0, 0, 0, 0, 0, ArhivaCVFormat::HeaderSize, 0, 0, 0, 0};
    file.append(fields, 12);
    qToBigEndian(static_cast<quint32>(rest.size()), file.data() + 14);
    return file + rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = ArchiveBytes(data, size);

    TArhivaCV archive(1);
    archive.SetRetryPauseMs(0);
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        try {
            archive.LoadFromStream(buffer);
        } catch (const Exception &) {
            return 0;
        }
    }
    ExerciseLoaded(archive);

    bool hasReadOnly = false;
    for (int i = 0; i < archive.FilesCount(); ++i)
        hasReadOnly = hasReadOnly || !archive.GetFilesInfo(i).MemoryFile;
    if (hasReadOnly) {
        QFile file(ScratchFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
            file.close();
            TArhivaCV fromFile(1);
            fromFile.SetRetryPauseMs(0);
            QString message;
            if (fromFile.LoadFromFile(ScratchFile(), message) != tefcNo)
                std::abort(); // the same bytes loaded from memory
            ExerciseLoaded(fromFile);
        }
    }

    // Change and save: deleting and adding on a directory that may be odd must stay in bounds. A change or
    // a save may refuse; what a save does write must load again, with every member intact.
    try {
        archive.DeleteFile(0);
        QByteArray small("member");
        QBuffer input(&small);
        input.open(QIODevice::ReadOnly);
        archive.AddFile(input, "Sub\\", "added.txt", size % 2 == 0);
    } catch (const Exception &) {
        return 0;
    }
    QByteArray image;
    {
        QBuffer out(&image);
        out.open(QIODevice::ReadWrite);
        try {
            archive.CreateNewArchive(QString(), out);
        } catch (const Exception &) {
            return 0; // refused (read-only storage cannot move into a new file): nothing was claimed
        }
    }
    TArhivaCV again(1);
    QBuffer in(&image);
    in.open(QIODevice::ReadOnly);
    try {
        again.LoadFromStream(in);
    } catch (const Exception &) {
        std::abort(); // a saved archive that does not load back
    }
    if (again.FilesCount() != archive.FilesCount())
        std::abort();
    // Every member reads back as it read before the save (or fails as it failed).
    const auto content = [](TArhivaCV &a, int i) -> std::optional<QByteArray> {
        QByteArray out;
        try {
            if (a.ExtractFile(i, out))
                return out;
        } catch (const Exception &) {
        }
        return std::nullopt;
    };
    for (int i = 0; i < archive.FilesCount(); ++i) {
        if (content(archive, i) != content(again, i))
            std::abort();
    }
    QByteArray added;
    try {
        if (!again.ExtractFile("Sub\\", "added.txt", added) || added != "member")
            std::abort();
    } catch (const Exception &) {
        std::abort();
    }
    return 0;
}

/*
 * Keeps an archive's members as zlib streams. Memory members live in one byte array, FMStream,
 * which is rewritten on each save. Read-only members are compressed straight into the file,
 * between the fixed header and the directory block. LoadFromStream reads the header (magic,
 * version, checksum, block start and length), unscrambles the block, parses one entry per member
 * and keeps the rest of the block as FMStream; BuildDirectoryBlock and SaveMemoryArchive write
 * that layout back. Member ranges must not overlap, so AddFile and DeleteFile shift later offsets
 * whenever data moves, and CheckDirectory enforces the rule on load and before each save.
 */
#include "storage/MotorArhivaCV.h"

#include "storage/DSDefs.h"
#include "storage/FunctiiGenerale.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

namespace
{

using namespace ArhivaCVFormat;

// Wrong magic, unknown version and damaged layout are all raised as EDoNotSendException, the last
// through RaiseDamaged.
const QString MsgNotAnArchive = QStringLiteral("Nu este o arhiva Corvida.");
const QString MsgUnknownVersion = QStringLiteral("Versiune de arhiva necunoscuta.");
const QString MsgDamaged = QStringLiteral("Arhiva defecta.");

// Largest output a deflate stream can produce per input byte (about 1032:1), plus room for the framing.
constexpr qint64 MaxInflateRatio = 1032;
// Chunk size for devices that DeflateDevice reads piece by piece.
constexpr qsizetype ReadChunk = 256 * 1024;

// An add that would pass the format's 32-bit limits; raised before anything changed.
class ESizeLimit : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void RaiseDamaged()
{
    throw EDoNotSendException(MsgDamaged);
}

// Begins-with under the user's locale case rules; the prefix comes already lowered.
bool StartsWithLocale(const QLocale &locale, const QString &text, const QString &lowerPrefix)
{
    // An empty prefix matches every text, so ExtractSubPath with an empty sub path takes every
    // member.
    if (lowerPrefix.isEmpty())
        return true;
    return locale.toLower(text).startsWith(lowerPrefix);
}

// Extension from the last ".", dot included; empty without a dot.
QString ExtensionOf(const QString &name)
{
    // "a.b.txt" gives ".txt"; "a" gives an empty text.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Name without its last extension; empty when the name has no dot.
QString NameWithoutExtension(const QString &name)
{
    // "a.b.txt" gives "a.b"; a name without a dot gives an empty text, not the name itself.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

QString SlashesToBackslashes(QString text)
{
    text.replace(u'/', u'\\');
    return text;
}

// Index just after the last "\" or "/" (0 when there is none).
qsizetype NamePartStart(const QString &path)
{
    // lastIndexOf gives -1 when a separator is absent, so with neither separator the result is 0.
    // For a\b/c the last separator is "/" at index 3, so the name starts at 4.
    const qsizetype a = path.lastIndexOf(u'\\');
    const qsizetype b = path.lastIndexOf(u'/');
    return std::max(a, b) + 1;
}

// The stored "\" delimiter becomes the native one where a sub path meets the file system.
QString ToNative(const QString &storedPath)
{
    // On Unix, "dir\sub\" becomes "dir/sub/".
    QString s = storedPath;
    s.replace(u'\\', u'/');
    return QDir::toNativeSeparators(s);
}

// Windows-style name match: "*" any run, "?" one character, letter case ignored; "*.*" matches every name.
bool WildcardMatch(QStringView name, QStringView mask)
{
    // The early return lets "*.*" match names without a dot, which the loop below would refuse.
    if (mask == u"*.*" || mask == u"*")
        return true;
    // Greedy matching that backtracks to the last "*": on a mismatch the star takes one more
    // character of the name and matching resumes after it. For "a.txt" against "*.txt", the star
    // first takes nothing and fails at "a" against "."; it then takes "a", and the rest matches.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

void PutU32(char *p, quint32 v)
{
    qToBigEndian(v, p);
}

void AppendU32(QByteArray &out, quint32 v)
{
    char b[4];
    PutU32(b, v);
    out.append(b, 4);
}

// Writes a big-endian count of UTF-16 units, then each unit high byte first: "Ab" becomes 00 00 00
// 02 00 41 00 62. BlockReader::String reads this layout back.
void AppendString(QByteArray &out, const QString &s)
{
    AppendU32(out, static_cast<quint32>(s.size()));
    const qsizetype at = out.size();
    out.resize(at + 2 * s.size());
    char *p = out.data() + at;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        *p++ = static_cast<char>(u >> 8);
        *p++ = static_cast<char>(u & 0xFF);
    }
}

// Reads the unscrambled directory block; every read is checked against the bytes left.
class BlockReader
{
public:
    // Keeps a pointer into the block without copying it, so the block must outlive the reader and
    // must not change meanwhile.
    BlockReader(const QByteArray &block)
        : FData(reinterpret_cast<const uchar *>(block.constData())), FSize(block.size())
    {
    }
    qsizetype Remaining() const { return FSize - FPos; }
    qsizetype Pos() const { return FPos; }
    quint32 U32()
    {
        if (Remaining() < 4)
            RaiseDamaged();
        const quint32 v = qFromBigEndian<quint32>(FData + FPos);
        FPos += 4;
        return v;
    }
    qint32 I32() { return static_cast<qint32>(U32()); }
    quint8 U8()
    {
        if (Remaining() < 1)
            RaiseDamaged();
        return FData[FPos++];
    }
    QString String()
    {
        const qint32 n = I32();
        // The count is checked against the bytes left before anything is allocated, so a damaged
        // count near 2^31 raises instead of asking for gigabytes.
        if (n < 0 || Remaining() / 2 < n)
            RaiseDamaged();
        QString s(n, Qt::Uninitialized);
        char16_t *d = reinterpret_cast<char16_t *>(s.data());
        for (qint32 i = 0; i < n; ++i, FPos += 2)
            d[i] = static_cast<char16_t>((FData[FPos] << 8) | FData[FPos + 1]);
        return s;
    }

private:
    const uchar *FData;
    qsizetype FSize;
    qsizetype FPos = 0;
};

// Days 45000 with fraction 500000000 give 45000.5.
double DecodeModified(qint32 days, qint32 fraction)
{
    return static_cast<double>(days) + static_cast<double>(fraction) / 1e9;
}

// "Modified" is kept as whole days plus the fraction of the day times 10^9, both truncated toward zero.
// A value that was read from an archive is the double nearest to days + fraction / 10^9, which may lie
// just below it: the stored pair that decodes to exactly this value is kept, so that a load and a save
// never change a date.
void EncodeModified(QByteArray &out, double value)
{
    const double whole = std::trunc(value);
    qint64 frac = static_cast<qint64>(std::trunc((value - whole) * 1e9));
    // Tries frac + 1, then frac - 1. A neighbour is taken only when it decodes to exactly value
    // and frac itself does not, so a pair that already round-trips is kept. For example, if the
    // product truncates to 499999999 for a value decoded from fraction 500000000, the check picks
    // 500000000 again. For negative values both whole and frac are zero or negative.
    for (const qint64 step : {1, -1}) {
        const qint64 near = frac + step;
        if (near > -1000000000 && near < 1000000000 &&
            DecodeModified(static_cast<qint32>(whole), static_cast<qint32>(near)) == value &&
            DecodeModified(static_cast<qint32>(whole), static_cast<qint32>(frac)) != value) {
            frac = near;
            break;
        }
    }
    AppendU32(out, static_cast<quint32>(static_cast<qint32>(whole)));
    AppendU32(out, static_cast<quint32>(static_cast<qint32>(frac)));
}

// Owns a z_stream, so deflateEnd runs however the compression ends, exceptions included.
class ZDeflater
{
public:
    explicit ZDeflater(int level)
    {
        if (deflateInit(&FStream, level) != Z_OK)
            throw Exception(QStringLiteral("Eroare la compresie (zlib)."));
    }
    ~ZDeflater() { deflateEnd(&FStream); }
    z_stream &Stream() { return FStream; }

private:
    z_stream FStream{};
};

// Compresses one chunk (or finishes the stream) onto the end of `out`, growing it as needed.
void DeflateChunk(ZDeflater &z, const char *data, qsizetype length, bool finish, QByteArray &out,
                  qsizetype &used)
{
    z_stream &zs = z.Stream();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = static_cast<uInt>(length);
    for (;;) {
        // The buffer doubles, to at least 64 KiB, only when it is full. used counts the valid
        // bytes, so out keeps slack at its end until DeflateDevice trims it.
        if (used == out.size())
            out.resize(std::max<qsizetype>(out.size() * 2, 64 * 1024));
        // avail_out is a 32-bit uInt, so each call gets at most 1 GiB of room.
        const qsizetype room = std::min<qsizetype>(out.size() - used, 1 << 30);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = static_cast<uInt>(room);
        const int r = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
        used += room - static_cast<qsizetype>(zs.avail_out);
        if (r == Z_STREAM_END)
            return;
        // Z_BUF_ERROR only means no progress was possible; the loop goes on, growing out when it
        // is full.
        if (r != Z_OK && r != Z_BUF_ERROR)
            throw Exception(QStringLiteral("Eroare la compresie (zlib)."));
        // Without finish, a chunk is done once all its input has been taken. With finish, only
        // Z_STREAM_END ends the loop.
        if (!finish && zs.avail_in == 0)
            return;
    }
}

// Compresses the whole device (from position 0) as one zlib stream. `limit` bounds the bytes read.
QByteArray DeflateDevice(QIODevice &input, int level, quint64 limit, quint64 &bytesRead, const QString &name)
{
    // Raised as ESizeLimit, which AddFile passes on without resetting the archive.
    const auto tooLarge = [&] {
        return ESizeLimit(QStringLiteral("Fisierul \"%1\" depaseste limita de 4 GiB a arhivei.").arg(name));
    };
    // Rewinds so the whole device is compressed whatever its position was.
    if (!input.isSequential() && !input.seek(0))
        throw Exception(QStringLiteral("Nu se poate citi \"%1\": %2").arg(name, input.errorString()));
    ZDeflater z(level);
    QByteArray out;
    qsizetype used = 0;
    bytesRead = 0;
    // A buffer's bytes are compressed where they lie; other devices are read in chunks.
    if (auto *buffer = qobject_cast<QBuffer *>(&input)) {
        const QByteArray &data = buffer->data();
        // A buffer's size is known, so the limit is checked before anything is compressed.
        if (static_cast<quint64>(data.size()) > limit)
            throw tooLarge();
        // deflateBound gives the worst-case size for the buffer's length, so the usual case never
        // has to grow out.
        out.resize(static_cast<qsizetype>(deflateBound(&z.Stream(), static_cast<uLong>(data.size()))) + 16);
        qsizetype done = 0;
        do {
            // The data is fed in slices of at most 1 GiB, because avail_in is 32-bit; the last
            // slice carries finish. An empty buffer makes one call with n = 0 and finish set,
            // which produces a valid empty stream.
            const qsizetype n = std::min<qsizetype>(data.size() - done, 1 << 30);
            DeflateChunk(z, data.constData() + done, n, done + n == data.size(), out, used);
            done += n;
        } while (done < data.size());
        bytesRead = static_cast<quint64>(data.size());
        // Leaves the buffer at its end, as reading it would.
        buffer->seek(data.size());
    } else {
        // A sequential device has no size, so the buffer starts at the bound for 0 bytes and grows
        // as needed.
        const qint64 known = input.isSequential() ? 0 : input.size();
        out.resize(static_cast<qsizetype>(
                       deflateBound(&z.Stream(), static_cast<uLong>(std::min<qint64>(known, 1 << 30)))) +
                   16);
        QByteArray chunk(ReadChunk, Qt::Uninitialized);
        for (;;) {
            // A read of 0 means end of data, and that last call finishes the stream.
            const qint64 n = input.read(chunk.data(), chunk.size());
            if (n < 0)
                throw Exception(QStringLiteral("Nu se poate citi \"%1\": %2").arg(name, input.errorString()));
            bytesRead += static_cast<quint64>(n);
            // The limit is checked after each chunk is counted and before it is compressed.
            if (bytesRead > limit)
                throw tooLarge();
            DeflateChunk(z, chunk.constData(), n, n == 0, out, used);
            if (n == 0)
                break;
        }
    }
    out.resize(used);
    return out;
}

// Inflates one zlib stream. Returns whether exactly `expected` bytes came out; output beyond `expected`
// stops the work (the result is false then anyway), which bounds the memory a damaged entry can claim.
// Damaged data raises EZDecompressionError.
bool InflateMember(const char *source, qsizetype length, quint32 expected, QByteArray &out)
{
    const auto corrupt = [](const char *why) {
        return EZDecompressionError(QStringLiteral("Eroare la decompresie: %1.").arg(QLatin1String(why)));
    };
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw corrupt("zlib");
    struct End {
        z_stream &s;
        ~End() { inflateEnd(&s); }
    } end{zs};
    // ceiling is one byte past the expected size, so output longer than expected is noticed
    // without inflating all of it.
    const qsizetype ceiling = static_cast<qsizetype>(expected) + 1;
    // The first buffer is the smaller of ceiling and what the input could give at the highest
    // ratio: 100 compressed bytes with an expected 10 MB start at 100 * 1032 + 1024 = 104224
    // bytes, not 10 MB.
    qsizetype size = std::min<qsizetype>(ceiling, static_cast<qsizetype>(length) * MaxInflateRatio + 1024);
    out.resize(std::max<qsizetype>(size, 1));
    qsizetype produced = 0;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source));
    zs.avail_in = static_cast<uInt>(length);
    for (;;) {
        const qsizetype room = std::min<qsizetype>(out.size() - produced, 1 << 30);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(room);
        const int r = inflate(&zs, Z_NO_FLUSH);
        produced += room - static_cast<qsizetype>(zs.avail_out);
        if (r == Z_STREAM_END)
            break;
        // Z_BUF_ERROR is not listed here; it means no progress and is handled by the checks below.
        if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_STREAM_ERROR)
            throw corrupt(zs.msg ? zs.msg : "date corupte");
        // The call returned with room left, so it needs more input; with no input left, the stream
        // is cut short.
        if (produced < out.size()) {
            if (zs.avail_in == 0)
                throw corrupt("date incomplete");
            continue;
        }
        // The buffer is full. At the ceiling the member is longer than expected and the work
        // stops; below it, the buffer doubles, capped at ceiling.
        if (out.size() >= ceiling) {
            out.resize(produced);
            return false;
        }
        out.resize(std::min<qsizetype>(ceiling, out.size() * 2));
    }
    out.resize(produced);
    // A stream that ends before the expected size also gives false.
    return produced == static_cast<qsizetype>(expected);
}

// The target path of a member inside `folder`, or an empty text when the member's sub path or name would
// leave the folder (absolute, a drive, a ".." step).
QString SafeTargetPath(const QString &folder, const QString &subPath, const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QString relative = subPath + fileName;
    // Any ":" is refused, which covers drive-letter paths such as "C:x".
    if (relative.startsWith(u'\\') || relative.startsWith(u'/') || relative.contains(u':'))
        return QString();
    const QStringList steps =
        relative.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    // A ".." step is refused outright, even one that would stay inside after cleaning. Empty steps
    // from doubled separators are dropped by the split.
    for (const QString &step : steps)
        if (step == u"..")
            return QString();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString target = QDir::cleanPath(base + u'/' + steps.join(u'/'));
    // The prefix test on the cleaned absolute path also refuses a target equal to the folder
    // itself.
    if (!target.startsWith(base + u'/'))
        return QString();
    return target;
}

// After the folders exist: the real (link-resolved) folder must still lie inside the target folder.
bool StaysInside(const QString &folder, const QString &directory)
{
    // canonicalFilePath gives an empty text for a path that does not exist, so this check only
    // passes after the folders were made.
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString dir = QFileInfo(directory).canonicalFilePath();
    return !base.isEmpty() && !dir.isEmpty() && (dir == base || dir.startsWith(base + u'/'));
}

// Writes a new file beside `target` and renames it over the target's name. A link planted at that name
// is replaced, never written through (QSaveFile would follow it, a dangling one too).
void ReplaceFile(const QString &target, const QByteArray &data)
{
    const QFileInfo info(target);
    // The temporary name starts with "." and lies in the target's own folder, so the rename never
    // crosses file systems.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    const auto fail = [&](const QString &why) {
        return Exception(QStringLiteral("Nu se poate scrie \"%1\": %2").arg(target, why));
    };
    if (!file.open())
        throw fail(file.errorString());
    if (file.write(data) != data.size() || !file.flush())
        throw fail(file.errorString());
    // A temporary file is private to its owner; an extracted file gets the usual permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // The data reaches the disk before the rename makes it visible under the target name.
    if (::fsync(file.handle()) != 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    // rename replaces whatever entry has the target name, a link included, instead of writing
    // through it.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Auto-removal is turned off only after the rename succeeded; on any throw above,
    // QTemporaryFile deletes the temporary file.
    file.setAutoRemove(false);
}

// The loader's rules for a directory: every member lies inside the bytes that hold it (memory files in
// the data area, read-only storage between the header and the directory block) and no two members
// share a byte. Raises "Arhiva defecta." otherwise.
void CheckDirectory(const std::vector<TArhFileInfo> &entries, quint64 dataSize, quint32 blockStart)
{
    std::vector<std::pair<quint64, quint64>> memory, readOnly;
    for (const TArhFileInfo &e : entries) {
        const quint64 end = static_cast<quint64>(e.Offset) + e.CompSize;
        // Sums in 64 bits, so Offset + CompSize cannot wrap. A memory entry at Offset 4294967200
        // with CompSize 200 ends at 4294967400 and is refused, instead of wrapping around to 104.
        const bool inside = e.MemoryFile ? end <= dataSize
                                         : e.Offset >= static_cast<quint32>(HeaderSize) && end <= blockStart;
        if (!inside)
            RaiseDamaged();
        // Empty members take no bytes and are left out of the overlap test, so several of them may
        // share an offset.
        if (e.CompSize > 0)
            (e.MemoryFile ? memory : readOnly).emplace_back(e.Offset, end);
    }
    // After sorting by start, each range must begin at or after the end of the one before it;
    // ranges that only touch pass.
    for (auto *ranges : {&memory, &readOnly}) {
        std::sort(ranges->begin(), ranges->end());
        for (std::size_t i = 1; i < ranges->size(); ++i)
            if ((*ranges)[i].first < (*ranges)[i - 1].second)
                RaiseDamaged();
    }
}

// Used by ExtractToFile to compare a member's time with a file's, to the millisecond.
qint64 ToMSecs(double modified)
{
    return DoubleToDateTime(modified).toMSecsSinceEpoch();
}

} // namespace

// XORs each byte, except the last ScrambleDistance bytes, with the byte that distance ahead. It
// runs forwards, so the byte ahead is still unchanged when it is used.
void ScrambleBlock(char *data, qsizetype length)
{
    const qsizetype d = ScrambleDistance;
    for (qsizetype i = 0; i + d < length; ++i)
        data[i] = static_cast<char>(data[i] ^ data[i + d]);
}

// Runs backwards, so byte i + d already holds its original value when byte i is restored. A block
// no longer than the distance stays as it is.
void UnscrambleBlock(char *data, qsizetype length)
{
    const qsizetype d = ScrambleDistance;
    for (qsizetype i = length - d - 1; i >= 0; --i)
        data[i] = static_cast<char>(data[i] ^ data[i + d]);
}

// "/docs/a" becomes "docs\a\". An empty sub path becomes "\" and then an empty text, which is how
// root members are stored.
QString NormalizeSubPath(const QString &subPath)
{
    QString s = SlashesToBackslashes(subPath);
    if (!s.endsWith(u'\\'))
        s += u'\\';
    if (s.startsWith(u'\\'))
        s.remove(0, 1);
    return s;
}

// Only ASCII A..Z fold to lower case, so the result does not depend on the locale: "Ä" and "ä"
// differ.
bool ArhivaSameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// Counts as control characters the C0 range, DEL, and the C1 range 0x80..0x9F.
bool ArhivaHasControlChars(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

QString ArhivaPrintable(const QString &text)
{
    if (!ArhivaHasControlChars(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u <= 0x9f)
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

namespace
{
// A control character in a stored name would cut it where the file system meets it (a NUL) or forge
// rows and terminal sequences where it is shown: such names never enter an archive.
void CheckMemberName(const QString &subPath, const QString &fileName)
{
    if (ArhivaHasControlChars(subPath) || ArhivaHasControlChars(fileName))
        throw Exception(QStringLiteral("Numele \"%1\" contine caractere de control.")
                            .arg(ArhivaPrintable(subPath + fileName)));
}
} // namespace

// FVer is the only version this object reads, which LoadFromStream enforces, and the one it writes
// into new headers.
TArhivaCV::TArhivaCV(quint8 ver) : FVer(ver)
{
}

TArhivaCV::~TArhivaCV() = default;

// Resets to an empty archive with no file name; FMemoryFilesStartPos returns to HeaderSize,
// meaning no read-only storage. Failures that may have half-moved the memory data call it, so no
// partly changed directory remains.
void TArhivaCV::CloseWithoutSave()
{
    FFileName.clear();
    FFilesInfo.clear();
    FMStream = QByteArray();
    FFilesList.clear();
    FMemoryFilesStartPos = HeaderSize;
    FSumaControlCRC32 = 0;
    FModified = false;
}

// Tries to open five times, pausing FRetryPauseMs between tries; the last open error becomes the
// message for tefcFileInaccessible. On a load failure the archive is reset and FFileName stays
// empty, since only success records the path.
TTipEroareDeschidereArhivaCV TArhivaCV::LoadFromFile(const QString &path, QString &errorMessage)
{
    errorMessage.clear();
    CloseWithoutSave();
    QFile file(path);
    constexpr int Attempts = 5;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        if (file.open(QIODevice::ReadOnly))
            break;
        errorMessage = file.errorString();
        if (attempt < Attempts)
            QThread::msleep(static_cast<unsigned long>(FRetryPauseMs));
    }
    if (!file.isOpen())
        return tefcFileInaccessible;
    try {
        LoadFromStream(file);
        FFileName = path;
        errorMessage.clear();
        return tefcNo;
    } catch (const std::bad_alloc &) {
        CloseWithoutSave();
        errorMessage = QStringLiteral("Out of memory");
        return tefcOutOfMemory;
    } catch (const Exception &e) {
        CloseWithoutSave();
        errorMessage = e.message();
    } catch (const std::exception &e) {
        CloseWithoutSave();
        errorMessage = QString::fromUtf8(e.what());
    }
    return tefcOther;
}

void TArhivaCV::LoadFromStream(QIODevice &stream)
{
    CloseWithoutSave();
    const QByteArray magic = stream.read(5);
    if (QString::fromLatin1(magic) != QLatin1String(Magic))
        throw EDoNotSendException(MsgNotAnArchive);
    char version = 0;
    if (stream.read(&version, 1) != 1)
        RaiseDamaged();
    if (static_cast<quint8>(version) != FVer)
        throw EDoNotSendException(MsgUnknownVersion);
    char header[12];
    if (stream.read(header, 12) != 12)
        RaiseDamaged();
    // Three big-endian fields follow the version byte: the checksum of the memory data, where the
    // block starts, and its length.
    const quint32 checksum = qFromBigEndian<quint32>(header);
    const quint32 start = qFromBigEndian<quint32>(header + 4);
    const quint32 length = qFromBigEndian<quint32>(header + 8);
    // The block must lie within the bytes present before anything is allocated for it.
    if (start < HeaderSize || length < 4 || static_cast<qint64>(start) + length > stream.size())
        RaiseDamaged();
    if (!stream.seek(start))
        RaiseDamaged();
    QByteArray block(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (stream.read(block.data(), block.size()) != block.size())
        RaiseDamaged();
    UnscrambleBlock(block.data(), block.size());

    BlockReader reader(block);
    const qint32 count = reader.I32();
    // Each entry takes at least MinEntrySize bytes, so a count larger than the rest of the block
    // allows is refused before the vector is sized.
    if (count < 0 || count > reader.Remaining() / MinEntrySize)
        RaiseDamaged();
    std::vector<TArhFileInfo> entries(static_cast<std::size_t>(count));
    for (TArhFileInfo &e : entries) {
        e.SubPath = reader.String();
        e.FileName = reader.String();
        e.UncompSize = reader.U32();
        const qint32 days = reader.I32();
        const qint32 fraction = reader.I32();
        e.Modified = DecodeModified(days, fraction);
        e.Offset = reader.U32();
        e.CompSize = reader.U32();
        e.MemoryFile = reader.U8() != 0;
    }
    // Members never overlap in an archive this format writes; overlapping ones would make a delete
    // change another member's content.
    CheckDirectory(entries, static_cast<quint64>(reader.Remaining()), start);
    // What follows the entries is the memory data; dropping the entries leaves FMStream with
    // offsets counted from its first byte.
    block.remove(0, reader.Pos());
    FMStream = std::move(block);
    FFilesInfo = std::move(entries);
    // The stored checksum is kept as it was read, not checked; TestCRC compares it later.
    FSumaControlCRC32 = checksum;
    // The block start is also the end of the read-only storage, where the next read-only member is
    // written.
    FMemoryFilesStartPos = start;
}

// Builds the layout LoadFromStream parses: the count, one entry per member, then FMStream, all
// scrambled together. The size is estimated first, so a block past FSizeLimit raises before it is
// built.
QByteArray TArhivaCV::BuildDirectoryBlock() const
{
    QByteArray block;
    qsizetype estimate = 4 + FMStream.size();
    for (const TArhFileInfo &e : FFilesInfo)
        estimate += MinEntrySize + 2 * (e.SubPath.size() + e.FileName.size());
    if (static_cast<quint64>(estimate) > FSizeLimit)
        throw Exception(QStringLiteral("Arhiva depaseste limita de 4 GiB."));
    block.reserve(estimate);
    AppendU32(block, static_cast<quint32>(FFilesInfo.size()));
    for (const TArhFileInfo &e : FFilesInfo) {
        AppendString(block, e.SubPath);
        AppendString(block, e.FileName);
        AppendU32(block, e.UncompSize);
        EncodeModified(block, e.Modified);
        AppendU32(block, e.Offset);
        AppendU32(block, e.CompSize);
        block.append(static_cast<char>(e.MemoryFile ? 1 : 0));
    }
    block.append(FMStream);
    ScrambleBlock(block.data(), block.size());
    return block;
}

namespace
{

void WriteAll(QIODevice &device, const char *data, qsizetype length)
{
    if (device.write(data, length) != length)
        throw Exception(QStringLiteral("Eroare la scrierea arhivei: %1").arg(device.errorString()));
}

void SeekOrRaise(QIODevice &device, qint64 pos)
{
    if (!device.seek(pos))
        throw Exception(QStringLiteral("Eroare la scrierea arhivei: %1").arg(device.errorString()));
}

// Header fields at offsets 6..17, the block at its position, and nothing behind it.
void WriteBlockAndHeader(QIODevice &target, quint32 checksum, quint32 start, const QByteArray &block)
{
    char fields[12];
    PutU32(fields, checksum);
    PutU32(fields + 4, start);
    PutU32(fields + 8, static_cast<quint32>(block.size()));
    SeekOrRaise(target, 6);
    WriteAll(target, fields, 12);
    SeekOrRaise(target, start);
    WriteAll(target, block.constData(), block.size());
    const qint64 end = static_cast<qint64>(start) + block.size();
    // A block shorter than the old one would leave old bytes behind it, so files and buffers are
    // cut at its end. Other devices are left as they are.
    if (auto *file = qobject_cast<QFileDevice *>(&target)) {
        if (file->size() > end && !file->resize(end))
            throw Exception(QStringLiteral("Eroare la scrierea arhivei: %1").arg(file->errorString()));
    } else if (auto *buffer = qobject_cast<QBuffer *>(&target)) {
        if (buffer->buffer().size() > end)
            buffer->buffer().resize(end);
    }
}

} // namespace

void TArhivaCV::SaveMemoryArchive(QIODevice *stream)
{
    // With no stream and no file name there is nowhere to write; the call does nothing and
    // FModified stays set.
    if (!stream && FFileName.isEmpty())
        return;
    // Only what loads back is written: a directory the loader would refuse leaves the file as it was.
    CheckDirectory(FFilesInfo, static_cast<quint64>(FMStream.size()), FMemoryFilesStartPos);
    const QByteArray block = BuildDirectoryBlock();
    // The checksum covers only the memory data, not the entries.
    const quint32 checksum = BlockChecksum(FMStream);
    if (stream) {
        WriteBlockAndHeader(*stream, checksum, FMemoryFilesStartPos, block);
    } else if (FMemoryFilesStartPos == HeaderSize) {
        // Without read-only storage the whole file is header and block: replace it atomically.
        QSaveFile file(FFileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(
                QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(FFileName, file.errorString()));
        char head[HeaderSize];
        std::memcpy(head, Magic, 5);
        head[5] = static_cast<char>(FVer);
        PutU32(head + 6, checksum);
        PutU32(head + 10, FMemoryFilesStartPos);
        PutU32(head + 14, static_cast<quint32>(block.size()));
        WriteAll(file, head, HeaderSize);
        WriteAll(file, block.constData(), block.size());
        if (!file.commit())
            throw Exception(
                QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(FFileName, file.errorString()));
    } else {
        // The read-only storage stays where it is; only the block and the header fields are rewritten.
        QFile file(FFileName);
        if (!file.open(QIODevice::ReadWrite))
            throw Exception(
                QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(FFileName, file.errorString()));
        WriteBlockAndHeader(file, checksum, FMemoryFilesStartPos, block);
    }
    FSumaControlCRC32 = checksum;
    FModified = false;
}

void TArhivaCV::CreateNewArchive(const QString &fileName, QIODevice &stream)
{
    // Read-only storage stays in the file it was written to; a new file would hold a directory that
    // points at bytes it does not have.
    for (const TArhFileInfo &e : FFilesInfo)
        if (!e.MemoryFile)
            throw Exception(QStringLiteral("Fisierul read-only \"%1\" nu se poate muta intr-o arhiva noua.")
                                .arg(e.SubPath + e.FileName));
    FFileName = fileName;
    FMemoryFilesStartPos = HeaderSize;
    char head[HeaderSize];
    std::memcpy(head, Magic, 5);
    head[5] = static_cast<char>(FVer);
    // The header gets a block length of 0 here; SaveMemoryArchive then writes the real fields and
    // the block through the same stream.
    PutU32(head + 6, BlockChecksum(FMStream));
    PutU32(head + 10, HeaderSize);
    PutU32(head + 14, 0);
    SeekOrRaise(stream, 0);
    WriteAll(stream, head, HeaderSize);
    SaveMemoryArchive(&stream);
}

void TArhivaCV::CreateNewArchive(const QString &fileName)
{
    // The archive appears under fileName only at commit, so a failure leaves any file that was
    // there untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(fileName, file.errorString()));
    CreateNewArchive(fileName, file);
    if (!file.commit())
        throw Exception(
            QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(fileName, file.errorString()));
}

void TArhivaCV::AddFile(const QString &sourcePath, const QString &subPath, const QString &fileName,
                        bool uncompressed)
{
    CheckMemberName(subPath, fileName);
    // sourcePath is joined without adding a separator, so it must end with one itself.
    QFile file(sourcePath + ToNative(subPath) + fileName);
    // A path that is not a regular file, a missing one included, is skipped silently.
    if (!QFileInfo(file.fileName()).isFile())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Nu se poate citi \"%1\": %2").arg(file.fileName(), file.errorString()));
    AddFile(file, subPath, fileName, uncompressed);
}

void TArhivaCV::AddFile(QIODevice &input, const QString &subPath, const QString &fileName, bool uncompressed)
{
    CheckMemberName(subPath, fileName);
    const QString sub = SlashesToBackslashes(subPath);
    const int index = FileIndex(sub, fileName);
    // Read-only storage cannot be rewritten in place; refusing keeps the archive as it was.
    if (index >= 0 && !FFilesInfo[static_cast<std::size_t>(index)].MemoryFile)
        throw Exception(QStringLiteral("Readonly file \"%1\" can not be replaced!").arg(fileName));
    FModified = true;

    QDateTime modified;
    if (auto *file = qobject_cast<QFileDevice *>(&input))
        modified = file->fileTime(QFileDevice::FileModificationTime);
    // Devices that are not files, and files without a time, get the current time.
    if (!modified.isValid())
        modified = QDateTime::currentDateTime();

    QByteArray compressed;
    quint64 uncompSize = 0;
    // An ESizeLimit passes through with the archive kept; any other failure empties it through
    // CloseWithoutSave.
    try {
        compressed =
            DeflateDevice(input, uncompressed ? 0 : Z_DEFAULT_COMPRESSION, FSizeLimit, uncompSize, fileName);
    } catch (const ESizeLimit &) {
        throw;
    } catch (...) {
        CloseWithoutSave();
        throw;
    }
    // The replaced member's bytes are freed, so they are subtracted before the new size is checked
    // against the limit.
    const qsizetype oldComp = index >= 0 ? FFilesInfo[static_cast<std::size_t>(index)].CompSize : 0;
    const quint64 newAreaSize = static_cast<quint64>(FMStream.size() - oldComp + compressed.size());
    if (newAreaSize > FSizeLimit)
        throw Exception(QStringLiteral("Fisierul \"%1\" nu incape: datele arhivei ar depasi limita de 4 GiB.")
                            .arg(fileName));

    try {
        // A new member is appended at the end of the memory data.
        if (index < 0) {
            TArhFileInfo e;
            e.SubPath = sub;
            e.FileName = fileName;
            e.UncompSize = static_cast<quint32>(uncompSize);
            e.Modified = DateTimeToDouble(modified);
            e.Offset = static_cast<quint32>(FMStream.size());
            e.MemoryFile = true;
            e.CompSize = static_cast<quint32>(compressed.size());
            FMStream.append(compressed);
            FFilesInfo.push_back(std::move(e));
            return;
        }
        TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
        const qsizetype oldOffset = e.Offset;
        const qsizetype oldSize = FMStream.size();
        const qsizetype tailStart = oldOffset + oldComp;
        if (tailStart > oldSize)
            RaiseDamaged();
        // Every memory member behind the old one moves down by oldComp. Example: A at 0 (10
        // bytes), B at 10 (20 bytes), C at 30 (5 bytes); replacing B with 8 bytes moves C to 10
        // and puts B at 15, for 23 bytes in all.
        for (TArhFileInfo &other : FFilesInfo)
            if (other.MemoryFile && other.Offset > e.Offset)
                other.Offset -= static_cast<quint32>(oldComp);
        // One block move of the data behind the old member, then the new data at the end.
        const qsizetype tailLength = oldSize - tailStart;
        const qsizetype newSize = oldSize - oldComp + compressed.size();
        // The array grows first when the new data is larger, so the move and the copy stay inside
        // it. Otherwise it shrinks afterwards, once the tail has moved.
        if (newSize > oldSize)
            FMStream.resize(newSize);
        char *p = FMStream.data();
        std::memmove(p + oldOffset, p + tailStart, static_cast<std::size_t>(tailLength));
        std::memcpy(p + oldOffset + tailLength, compressed.constData(),
                    static_cast<std::size_t>(compressed.size()));
        FMStream.resize(newSize);
        e.UncompSize = static_cast<quint32>(uncompSize);
        e.Modified = DateTimeToDouble(modified);
        e.Offset = static_cast<quint32>(oldSize - oldComp);
        e.CompSize = static_cast<quint32>(compressed.size());
    } catch (...) {
        CloseWithoutSave();
        throw;
    }
}

// The member is a compressed empty stream with size 0.
void TArhivaCV::AddEmptyFile(const QString &subPath, const QString &fileName)
{
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    AddFile(empty, subPath, fileName, false);
}

void TArhivaCV::AddReadOnlyFile(QIODevice *archiveStream, const QString &sourcePath, const QString &subPath,
                                const QString &fileName)
{
    CheckMemberName(subPath, fileName);
    QFile file(sourcePath + ToNative(subPath) + fileName);
    if (!QFileInfo(file.fileName()).isFile())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Nu se poate citi \"%1\": %2").arg(file.fileName(), file.errorString()));
    AddReadOnlyFile(archiveStream, file, subPath, fileName);
}

void TArhivaCV::AddReadOnlyFile(QIODevice *archiveStream, QIODevice &input, const QString &subPath,
                                const QString &fileName)
{
    CheckMemberName(subPath, fileName);
    FModified = true;
    const QString sub = SlashesToBackslashes(subPath);
    // A read-only member cannot replace any member with the same name.
    if (FileIndex(sub, fileName) >= 0)
        throw Exception(QStringLiteral("Readonly file \"%1\"already exists!").arg(fileName));

    QDateTime modified;
    if (auto *file = qobject_cast<QFileDevice *>(&input))
        modified = file->fileTime(QFileDevice::FileModificationTime);
    if (!modified.isValid())
        modified = QDateTime::currentDateTime();

    quint64 uncompSize = 0;
    // Compressed in memory first, so that a failure or the size limit leaves the target untouched.
    const QByteArray compressed =
        DeflateDevice(input, Z_DEFAULT_COMPRESSION, FSizeLimit, uncompSize, fileName);
    // newStart is where the directory block will begin, just after the new data.
    const quint64 newStart =
        static_cast<quint64>(FMemoryFilesStartPos) + static_cast<quint64>(compressed.size());
    if (newStart > FSizeLimit)
        throw Exception(
            QStringLiteral("Fisierul \"%1\" nu incape: arhiva ar depasi limita de 4 GiB.").arg(fileName));

    QFile own;
    QIODevice *target = archiveStream;
    if (!target) {
        own.setFileName(FFileName);
        if (FFileName.isEmpty() || !own.open(QIODevice::ReadWrite))
            throw Exception(
                QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(FFileName, own.errorString()));
        target = &own;
    }
    // The data overwrites the old block position, and only the header's start field is updated.
    // The header then points at newStart, where the block is written by the next
    // SaveMemoryArchive.
    SeekOrRaise(*target, FMemoryFilesStartPos);
    WriteAll(*target, compressed.constData(), compressed.size());
    char field[4];
    PutU32(field, static_cast<quint32>(newStart));
    SeekOrRaise(*target, 10);
    WriteAll(*target, field, 4);

    TArhFileInfo e;
    e.SubPath = sub;
    e.FileName = fileName;
    e.UncompSize = static_cast<quint32>(uncompSize);
    e.Modified = DateTimeToDouble(modified);
    e.Offset = FMemoryFilesStartPos;
    e.MemoryFile = false;
    e.CompSize = static_cast<quint32>(compressed.size());
    FFilesInfo.push_back(std::move(e));
    FMemoryFilesStartPos = static_cast<quint32>(newStart);
}

void TArhivaCV::DeleteFile(int index)
{
    if (index < 0 || index >= FilesCount())
        return;
    const TArhFileInfo &victim = FFilesInfo[static_cast<std::size_t>(index)];
    // Out-of-range indexes and read-only members are ignored; read-only storage is never
    // reclaimed.
    if (!victim.MemoryFile)
        return;
    FModified = true;
    try {
        const quint32 offset = victim.Offset;
        const quint32 comp = victim.CompSize;
        if (static_cast<quint64>(offset) + comp > static_cast<quint64>(FMStream.size()))
            RaiseDamaged();
        // Every memory member behind the deleted one moves down by its size, matching the remove
        // below.
        for (TArhFileInfo &other : FFilesInfo)
            if (other.MemoryFile && other.Offset > offset)
                other.Offset -= comp;
        FMStream.remove(offset, comp);
        FFilesInfo.erase(FFilesInfo.begin() + index);
    } catch (...) {
        CloseWithoutSave();
        throw;
    }
}

// Matches by name alone, taking the first member with that name in any sub path. A name that is
// not found gives -1, which DeleteFile ignores.
void TArhivaCV::DeleteFile(const QString &fileName)
{
    DeleteFile(FileIndex(fileName));
}

void TArhivaCV::DeleteFiles(const QStringList &fileNames)
{
    for (const QString &name : fileNames)
        DeleteFile(FileIndex(name));
}

bool TArhivaCV::ExtractFile(int index, QByteArray &output)
{
    // The output gets the member only when it inflated to exactly its stored size; otherwise it is
    // left empty, never holding a part of a member or bytes that were never written.
    output = QByteArray();
    if (index < 0 || index >= FilesCount())
        return false;
    const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
    const quint64 end = static_cast<quint64>(e.Offset) + e.CompSize;
    QByteArray data;
    if (e.MemoryFile) {
        // A memory member outside the data raises, and damaged data raises through InflateMember.
        if (end > static_cast<quint64>(FMStream.size()))
            throw EZDecompressionError(QStringLiteral("Eroare la decompresie: date in afara arhivei."));
        if (!InflateMember(FMStream.constData() + e.Offset, e.CompSize, e.UncompSize, data))
            return false;
        output = std::move(data);
        return true;
    }
    // A read-only member is read from the file on disk, so this needs FFileName; an open, seek,
    // read or inflate failure here returns false instead of raising.
    if (FFileName.isEmpty())
        return false;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (end > static_cast<quint64>(file.size()) || !file.seek(e.Offset))
        return false;
    QByteArray compressed(static_cast<qsizetype>(e.CompSize), Qt::Uninitialized);
    if (file.read(compressed.data(), compressed.size()) != compressed.size())
        return false;
    try {
        if (!InflateMember(compressed.constData(), compressed.size(), e.UncompSize, data))
            return false;
    } catch (const EZDecompressionError &) {
        return false;
    }
    output = std::move(data);
    return true;
}

bool TArhivaCV::ExtractFile(const QString &subPath, const QString &fileName, QByteArray &output)
{
    return ExtractFile(FileIndex(subPath, fileName), output);
}

bool TArhivaCV::ExtractToFile(int index, const QString &subPath, const QString &fileName,
                              const QString &targetFolder, bool onlyIfNotExists, bool createFolderFirst)
{
    if (index < 0 || index >= FilesCount())
        return false;
    // Sub paths that would leave targetFolder are refused here.
    const QString target = SafeTargetPath(targetFolder, subPath, fileName);
    if (target.isEmpty())
        return false;
    const QString directory = QFileInfo(target).absolutePath();
    // Runs mkpath, then requires the link-resolved folder to lie inside targetFolder, so a link
    // among the folders cannot lead outside it.
    const auto makeFolder = [&] { return QDir().mkpath(directory) && StaysInside(targetFolder, directory); };
    if (createFolderFirst && !makeFolder())
        return false;
    const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
    // A file whose time matches the member's to the millisecond is skipped and counted as success;
    // its content is not compared.
    if (onlyIfNotExists) {
        const QFileInfo info(target);
        if (info.isFile() && info.lastModified().toMSecsSinceEpoch() == ToMSecs(e.Modified))
            return true;
    }
    QByteArray data;
    const bool ok = ExtractFile(index, data);
    if (!ok)
        return false;
    // Without createFolderFirst, the folders are made only once the member has inflated, so a
    // damaged member leaves no new empty folders.
    if (!createFolderFirst && !makeFolder())
        return false;
    ReplaceFile(target, data);
    return true;
}

// Extracts under the member's own stored sub path.
bool TArhivaCV::ExtractFile(int index, const QString &targetFolder, bool onlyIfNotExists)
{
    if (index < 0 || index >= FilesCount())
        return false;
    const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
    return ExtractToFile(index, e.SubPath, e.FileName, targetFolder, onlyIfNotExists, false);
}

// Makes the folder before extracting, and uses the given sub path, with "/" turned into "\", for
// the target.
bool TArhivaCV::ExtractFile(const QString &subPath, const QString &fileName, const QString &targetFolder,
                            bool onlyIfNotExists)
{
    return ExtractToFile(FileIndex(subPath, fileName), SlashesToBackslashes(subPath), fileName, targetFolder,
                         onlyIfNotExists, true);
}

bool TArhivaCV::ExtractSubPath(const QString &subPath, const QString &targetFolder, bool onlyIfNotExists)
{
    const QLocale locale;
    const QString prefix = locale.toLower(SlashesToBackslashes(subPath));
    bool result = true;
    // Takes members whose sub path begins with subPath under the locale's lower case, and stops at
    // the first failure.
    for (int i = 0; i < FilesCount() && result; ++i)
        if (StartsWithLocale(locale, FFilesInfo[static_cast<std::size_t>(i)].SubPath, prefix))
            result = ExtractFile(i, targetFolder, onlyIfNotExists);
    return result;
}

// With FDoAll, every index is returned. Otherwise each FFilesList line is a folder plus a name or
// a mask. A line without "*" names one member. A mask takes members of exactly that folder in
// three forms: "*.*" any name, "*.ext" the same extension, "name.*" the same name before the last
// dot. Other masks select nothing, and one index may be listed twice.
std::vector<int> TArhivaCV::SelectedFiles() const
{
    std::vector<int> selected;
    if (FDoAll) {
        for (int i = 0; i < FilesCount(); ++i)
            selected.push_back(i);
    } else {
        for (const QString &line : FFilesList) {
            const qsizetype cut = NamePartStart(line);
            const QString folder = SlashesToBackslashes(line.left(cut));
            const QString mask = line.mid(cut);
            if (!line.contains(u'*')) {
                const int index = FileIndex(folder, mask);
                if (index >= 0)
                    selected.push_back(index);
                continue;
            }
            for (int i = 0; i < FilesCount(); ++i) {
                const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(i)];
                if (!ArhivaSameText(e.SubPath, folder))
                    continue;
                bool take = false;
                if (mask == u"*.*")
                    take = true;
                else if (mask.startsWith(u'*') && !mask.endsWith(u".*"))
                    take = ArhivaSameText(ExtensionOf(e.FileName), ExtensionOf(mask));
                else if (mask.endsWith(u".*"))
                    take = ArhivaSameText(NameWithoutExtension(e.FileName), mask.left(mask.size() - 2));
                if (take)
                    selected.push_back(i);
            }
        }
    }
    return selected;
}

int TArhivaCV::ExtractAll(const QString &targetFolder)
{
    const std::vector<int> selected = SelectedFiles();
    int succeeded = 0;
    qsizetype done = 0;
    // Each member is extracted under its stored path; failures are only left out of the count,
    // never stop the loop.
    for (int index : selected) {
        const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
        if (ExtractFile(e.SubPath, e.FileName, targetFolder, false))
            ++succeeded;
        ReportProgress(++done, static_cast<qsizetype>(selected.size()));
    }
    return succeeded;
}

void TArhivaCV::ReportProgress(qsizetype done, qsizetype total)
{
    // Percent is truncated: 3 of 8 gives 37.
    if (FOnTotalPercentDone && total > 0)
        FOnTotalPercentDone(this, static_cast<int>(done * 100 / total));
}

namespace
{

// Gathers "folder\name" paths (relative to `root`) below the mask's folder that match the mask.
void Walk(const QString &root, const QString &mask, const QStringList &excluded, QStringList &found)
{
    // The mask's folder part is relative to root. Its name part filters folders as well as files,
    // so with "*.txt" only folders whose names match are walked; the folders below those take
    // everything.
    const qsizetype cut = NamePartStart(mask);
    const QString folderPart = SlashesToBackslashes(mask.left(cut));
    const QString namePart = mask.mid(cut);
    QDir dir(root + ToNative(folderPart));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (!WildcardMatch(name, namePart))
            continue;
        // A link to a folder is not followed: "up -> .." would add the tree again and again, a link
        // elsewhere would pull in files from outside the folder.
        if (info.isSymLink() && info.isDir())
            continue;
        if (info.isDir()) {
            const QString relative = folderPart + name;
            // A folder that MatchTextInArray finds in excluded is not walked.
            if (!MatchTextInArray(relative, excluded, false, false))
                Walk(root, relative + QStringLiteral("\\*.*"), excluded, found);
        } else {
            found << folderPart + name;
        }
    }
}

} // namespace

void TArhivaCV::AddPath(QIODevice *archiveStream, const QString &basePath, const QString &subPath,
                        const QStringList &excludedFolders, bool readOnly)
{
    // basePath is joined without adding a separator, as AddFile expects.
    const QString root = basePath + ToNative(subPath);
    QStringList paths;
    if (FDoAll) {
        Walk(root, QStringLiteral("*.*"), excludedFolders, paths);
    } else {
        for (const QString &line : FFilesList) {
            if (line.contains(u'*'))
                Walk(root, line, excludedFolders, paths);
            else
                paths << line;
        }
    }
    qsizetype done = 0;
    for (const QString &relative : paths) {
        const qsizetype cut = NamePartStart(relative);
        // subPath "docs\" with "a\b.txt" gives sub "docs\a\" and name "b.txt".
        const QString sub = subPath + relative.left(cut);
        const QString name = relative.mid(cut);
        if (readOnly)
            AddReadOnlyFile(archiveStream, basePath, sub, name);
        else
            AddFile(basePath, sub, name, false);
        ReportProgress(++done, paths.size());
    }
}

// Read-only members always pass untested; a memory member passes when it inflates to exactly its
// stored size. Only a raised error adds the name to errors, so a size mismatch fails without one.
bool TArhivaCV::TestFile(int index, QStringList &errors)
{
    if (index < 0 || index >= FilesCount())
        return false;
    const TArhFileInfo &e = FFilesInfo[static_cast<std::size_t>(index)];
    if (!e.MemoryFile)
        return true;
    try {
        QByteArray data;
        return ExtractFile(index, data);
    } catch (const Exception &) {
        errors << e.FileName;
        return false;
    }
}

bool TArhivaCV::TestAll(QStringList &errors)
{
    // Stops at the first failing member.
    for (int i = 0; i < FilesCount(); ++i)
        if (!TestFile(i, errors))
            return false;
    return true;
}

// Compares the checksum read from the header with one computed over the current memory data.
bool TArhivaCV::TestCRC() const
{
    return BlockChecksum(FMStream) == FSumaControlCRC32;
}

// Loads the stream, from position 0, into a separate archive of requestedVersion, so this object
// is left untouched, and then tests every member.
bool TArhivaCV::TestArhive(QIODevice &stream, quint8 requestedVersion, QString &errorMessage)
{
    errorMessage.clear();
    try {
        TArhivaCV archive(requestedVersion);
        if (!stream.seek(0))
            RaiseDamaged();
        archive.LoadFromStream(stream);
        QStringList errors;
        return archive.TestAll(errors);
    } catch (const Exception &e) {
        errorMessage = e.message();
    } catch (const std::exception &e) {
        errorMessage = QString::fromUtf8(e.what());
    }
    return false;
}

int TArhivaCV::FileIndex(const QString &fileName) const
{
    for (std::size_t i = 0; i < FFilesInfo.size(); ++i)
        if (ArhivaSameText(FFilesInfo[i].FileName, fileName))
            return static_cast<int>(i);
    return -1;
}

int TArhivaCV::FileIndex(const QString &subPath, const QString &fileName) const
{
    if (FFilesInfo.empty())
        return -1;
    // The sub path is normalised, so "docs/a", "\docs\a" and "docs\a\" all match a stored
    // "docs\a\".
    const QString sub = NormalizeSubPath(subPath);
    for (std::size_t i = 0; i < FFilesInfo.size(); ++i) {
        const TArhFileInfo &e = FFilesInfo[i];
        if (ArhivaSameText(e.FileName, fileName) && ArhivaSameText(e.SubPath, sub))
            return static_cast<int>(i);
    }
    return -1;
}

QStringList TArhivaCV::GetFilesWithExtension(const QString &subPath, const QString &extension) const
{
    // Only "/" is turned into "\" here, so the sub path must be given as stored, with its trailing
    // "\". The extension includes its dot, as in ".txt".
    const QString sub = SlashesToBackslashes(subPath);
    QStringList names;
    for (const TArhFileInfo &e : FFilesInfo)
        if (ArhivaSameText(e.SubPath, sub) && ArhivaSameText(ExtensionOf(e.FileName), extension))
            names << e.FileName;
    return names;
}

// Returns paths relative to subPath: with "docs\", a member "x.txt" stored under "docs\a\" gives
// "a\x.txt".
QStringList TArhivaCV::GetFilesWithExtensionRecursive(const QString &subPath, const QString &extension) const
{
    const QLocale locale;
    const QString sub = SlashesToBackslashes(subPath);
    const QString prefix = locale.toLower(sub);
    QStringList names;
    for (const TArhFileInfo &e : FFilesInfo)
        if (StartsWithLocale(locale, e.SubPath, prefix) && ArhivaSameText(ExtensionOf(e.FileName), extension))
            names << e.SubPath.mid(sub.size()) + e.FileName;
    return names;
}

QStringList TArhivaCV::GetFilesWithPrefix(const QString &subPath, const QString &prefix) const
{
    const QLocale locale;
    const QString sub = SlashesToBackslashes(subPath);
    // The prefix is lowered under the user's locale, and each name is lowered the same way before
    // the comparison.
    const QString lowerPrefix = locale.toLower(prefix);
    QStringList names;
    for (const TArhFileInfo &e : FFilesInfo)
        if (ArhivaSameText(e.SubPath, sub) && StartsWithLocale(locale, e.FileName, lowerPrefix))
            names << e.FileName;
    return names;
}

// The archive container against its floors: adding and extracting a 1 MiB member against zlib's compress
// and uncompress of the same bytes; opening an archive of 1,000 small members and looking each up; and
// replacing a member in the middle of a 64 MiB data area against a plain memmove of the data behind it.
#include "storage/MotorArhivaCV.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{

constexpr int MemberSize = 1 << 20;
// Each half is 32 MiB, so the big archive holds about 64 MiB of data around its middle member.
constexpr qsizetype BigHalf = 32 << 20;

// Builds word-and-number text from a fixed seed, so every call of one size gives the same bytes,
// and unlike Random it compresses well. The loop may overshoot by a word and a number, which the
// reserve allows for and resize cuts off.
QByteArray TextLike(int size)
{
    QByteArray out;
    out.reserve(size + 100);
    QRandomGenerator gen(7);
    static const char *words[] = {"Fereastra", "usa",       "toc",       "cercevea", "profil",
                                  "armatura",  "garnitura", "feronerie", "sticla",   "pachet",
                                  "livrare",   "locatie",   "comanda"};
    while (out.size() < size) {
        out += words[gen.bounded(13)];
        out += gen.bounded(5) == 0 ? QByteArray::number(gen.bounded(100000)) + ";\r\n" : QByteArray(" ");
    }
    out.resize(size);
    return out;
}

// fillRange writes size/4 whole 32-bit words, so only sizes that are multiples of 4 are filled
// completely; every size passed here is one.
QByteArray Random(qsizetype size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

// Both members are built once on first use and shared by all benchmarks. Kind 0 is the text; any
// other kind gives the random bytes.
const QByteArray &Data(int kind)
{
    static const QByteArray text = TextLike(MemberSize);
    static const QByteArray random = Random(MemberSize, 11);
    return kind == 0 ? text : random;
}

const char *KindName(int kind)
{
    return kind == 0 ? "text" : "random";
}

void AddBytes(TArhivaCV &a, const QString &sub, const QString &name, const QByteArray &data,
              bool stored = false)
{
    // QBuffer takes a non-const pointer, but the buffer is opened read-only, so data is only read.
    QBuffer buffer(const_cast<QByteArray *>(&data));
    buffer.open(QIODevice::ReadOnly);
    a.AddFile(buffer, sub, name, stored);
}

// --- 1 MiB member ---------------------------------------------------------------------------------------

void BM_AddMember(benchmark::State &state)
{
    const QByteArray &data = Data(static_cast<int>(state.range(0)));
    TArhivaCV archive(1);
    for (auto _ : state) {
        AddBytes(archive, "", "member.bin", data); // replaces the one member
        benchmark::DoNotOptimize(archive.DataAreaSize());
    }
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    // Throughput counts the uncompressed member bytes, as the zlib benchmarks do, so their rates
    // compare directly.
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_AddMember)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State &state)
{
    const QByteArray &data = Data(static_cast<int>(state.range(0)));
    std::vector<Bytef> out(compressBound(static_cast<uLong>(data.size())));
    for (auto _ : state) {
        // compress replaces length with the packed size, so it is reset to the buffer's full size
        // each iteration.
        uLongf length = static_cast<uLongf>(out.size());
        compress(out.data(), &length, reinterpret_cast<const Bytef *>(data.constData()),
                 static_cast<uLong>(data.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ZlibCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExtractMember(benchmark::State &state)
{
    const QByteArray &data = Data(static_cast<int>(state.range(0)));
    TArhivaCV archive(1);
    // The member is added once before timing, so only the extraction of member 0 into one reused
    // array is measured.
    AddBytes(archive, "", "member.bin", data);
    QByteArray out;
    for (auto _ : state) {
        if (!archive.ExtractFile(0, out))
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ExtractMember)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State &state)
{
    const QByteArray &data = Data(static_cast<int>(state.range(0)));
    std::vector<Bytef> packed(compressBound(static_cast<uLong>(data.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    // The data is packed once outside the loop, so only uncompress is timed.
    compress(packed.data(), &packedLength, reinterpret_cast<const Bytef *>(data.constData()),
             static_cast<uLong>(data.size()));
    std::vector<Bytef> out(static_cast<std::size_t>(data.size()));
    for (auto _ : state) {
        uLongf length = static_cast<uLongf>(out.size());
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(length);
    }
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ZlibUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- 1,000 small members --------------------------------------------------------------------------------

const QByteArray &SmallArchive()
{
    static const QByteArray image = [] {
        TArhivaCV a(1);
        for (int i = 0; i < 1000; ++i)
            AddBytes(a, QStringLiteral("Lang\\Sub%1\\").arg(i % 10), QStringLiteral("Table%1.cds").arg(i),
                     TextLike(200 + i % 300));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        a.CreateNewArchive(QString(), buffer);
        return bytes;
    }();
    return image;
}

void BM_OpenAndLookUp1000(benchmark::State &state)
{
    const QByteArray &image = SmallArchive();
    const bool lookUp = state.range(0) != 0;
    for (auto _ : state) {
        // A fresh archive is made each iteration, so construction and loading are both in the
        // time.
        TArhivaCV archive(1);
        QBuffer buffer(const_cast<QByteArray *>(&image));
        buffer.open(QIODevice::ReadOnly);
        archive.LoadFromStream(buffer);
        buffer.close(); // lookups work on the directory in memory only
        if (lookUp) {
            int found = 0;
            // The lookups use lower case and forward slashes in the path and upper case in the
            // name, unlike the stored names. All 1,000 must still be found, or the run is marked
            // as failed.
            for (int i = 0; i < 1000; ++i)
                found += archive.FileIndex(QStringLiteral("lang/sub%1").arg(i % 10),
                                           QStringLiteral("TABLE%1.cds").arg(i)) >= 0;
            if (found != 1000)
                state.SkipWithError("lookup failed");
        }
    }
    state.SetLabel(lookUp ? "open + 1000 lookups" : "open");
}
// Arg 0 times opening only; Arg 1 times opening plus the lookups.
BENCHMARK(BM_OpenAndLookUp1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- replacing a member in the middle of 64 MiB ---------------------------------------------------------

// Stored (level 0) halves keep the set-up fast; the replaced member sits between them.
const QByteArray &BigArchive()
{
    static const QByteArray image = [] {
        TArhivaCV a(1);
        // Random halves would not compress anyway; stored, they leave only the middle member
        // compressed.
        AddBytes(a, "", "front.bin", Random(BigHalf, 1), true);
        AddBytes(a, "", "middle.txt", TextLike(4096));
        AddBytes(a, "", "back.bin", Random(BigHalf, 2), true);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        a.CreateNewArchive(QString(), buffer);
        return bytes;
    }();
    return image;
}

void BM_ReplaceMiddleMember(benchmark::State &state)
{
    const QByteArray &image = BigArchive();
    const QByteArray replacement = TextLike(4096);
    TArhivaCV archive(1);
    for (auto _ : state) {
        // Reloading the image restores the original middle member and stays outside the time, so
        // only the replacement is measured.
        state.PauseTiming();
        QBuffer buffer(const_cast<QByteArray *>(&image));
        buffer.open(QIODevice::ReadOnly);
        archive.LoadFromStream(buffer);
        state.ResumeTiming();
        AddBytes(archive, "", "middle.txt", replacement);
        benchmark::DoNotOptimize(archive.DataAreaSize());
    }
    // Counts about one half's bytes per replacement: the data behind the middle member.
    state.SetBytesProcessed(state.iterations() * (BigHalf + 11));
}
BENCHMARK(BM_ReplaceMiddleMember)->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_MemmoveBehind(benchmark::State &state)
{
    // There are 8192 spare bytes past the two halves. The move reads up to p + 2·BigHalf + gap, so
    // gap must stay within 8192.
    QByteArray area = Random(2 * BigHalf + 8192, 3);
    QByteArray other(2 * BigHalf, 'x');
    char *p = area.data();
    // The distance the data moves: the compressed size of the replaced member.
    const qsizetype gap = [] {
        TArhivaCV a(1);
        AddBytes(a, "", "m.txt", TextLike(4096));
        return static_cast<qsizetype>(a.GetFilesInfo(0).CompSize);
    }();
    for (auto _ : state) {
        // Like the archive after loading, the data starts outside the caches.
        state.PauseTiming();
        std::memset(other.data(), static_cast<int>(state.iterations() & 0xFF),
                    static_cast<std::size_t>(other.size()));
        state.ResumeTiming();
        std::memmove(p + BigHalf, p + BigHalf + gap, static_cast<std::size_t>(BigHalf));
        // ClobberMemory makes the moved bytes count as observed, so the move cannot be optimised
        // away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BigHalf);
}
BENCHMARK(BM_MemmoveBehind)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Table store figures against their floors, measured in the same run:
// - loading a 20,000-row translation table and opening two clone cursors ordered by VarName and TextRO,
//   against reading the file's bytes and sorting one array of 20,000 QString keys;
// - exact key search (FindKey, and Locate on the index fields) on a 20,000-row table ordered by TextRO;
// - appending records in stored order to a table with an order, at growing sizes (must stay linear-ish).
#include "storage/DSClientDataSet.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <random>

namespace
{

const int kRows = 20000;

void DefineTrs(TClientDataSet &T)
{
    T.FieldDefs().Clear();
    T.FieldDefs().Add("Text", ftWideString, 255);
    T.FieldDefs().Add("TextRO", ftWideString, 255);
    T.FieldDefs().Add("VarName", ftWideString, 255);
    T.FieldDefs().Add("Untranslated", ftString, 1);
    T.FieldDefs().Add("Unused", ftString, 1);
    T.FieldDefs().Add("Origin", ftMemo);
    T.FieldDefs().Add("Reports", ftString, 1);
}

// Short interface texts made of words, in a random order; a third of them plain texts without a
// variable name. Keys are unique.
const char *const kWords[] = {
    "Salvare", "Anulare",    "Deschide",  "Inchide",   "Livrare",  "Pachet",    "Locatie",    "Cod",
    "bare",    "numar",      "comanda",   "client",    "furnizor", "profil",    "culoare",    "cantitate",
    "pret",    "data",       "document",  "raport",    "lista",    "scanare",   "confirmare", "eroare",
    "mesaj",   "utilizator", "parola",    "setari",    "limba",    "fereastra", "usa",        "cercevea",
    "toc",     "sticla",     "feronerie", "garnitura", "depozit",  "stoc",      "intrare",    "iesire",
    "nou",     "vechi",      "sterge",    "adauga",    "modifica", "cauta",     "gasit",      "negasit",
    "valoare", "total"};

struct TTexts {
    std::vector<QString> TextRO, Text, VarName;
};

const TTexts &Texts(int N)
{
    static std::map<int, TTexts> Cache;
    auto It = Cache.find(N);
    if (It != Cache.end())
        return It->second;
    TTexts T;
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int> Word(0, std::size(kWords) - 1), Len(2, 5);
    QSet<QString> Seen;
    while (static_cast<int>(T.TextRO.size()) < N) {
        QStringList W;
        const int L = Len(Rng);
        for (int I = 0; I < L; ++I)
            W << QString::fromLatin1(kWords[Word(Rng)]);
        QString Key = W.join(QLatin1Char(' '));
        if (Seen.contains(Key))
            continue;
        Seen.insert(Key);
        const int I = static_cast<int>(T.TextRO.size());
        T.TextRO.push_back(Key);
        T.Text.push_back(QStringLiteral("Translated ") + Key);
        T.VarName.push_back(I % 3 ? QStringLiteral("rs") + W.join(QString()) : QString());
    }
    return Cache.emplace(N, std::move(T)).first->second;
}

void FillTrs(TClientDataSet &T, int N)
{
    const TTexts &X = Texts(N);
    DefineTrs(T);
    T.CreateDataSet();
    for (int I = 0; I < N; ++I) {
        T.Append();
        T.Fields(0)->SetAsString(X.Text[static_cast<size_t>(I)]);
        T.Fields(1)->SetAsString(X.TextRO[static_cast<size_t>(I)]);
        if (!X.VarName[static_cast<size_t>(I)].isEmpty())
            T.Fields(2)->SetAsString(X.VarName[static_cast<size_t>(I)]);
        if (I % 5 == 0)
            T.Fields(3)->SetAsString(QStringLiteral("X"));
        T.Fields(5)->SetAsString(QStringLiteral("TMainForm"));
        T.Post();
    }
}

struct TFixture {
    QTemporaryDir Dir;
    QString Path;
    QStringList Keys;
    TFixture()
    {
        Path = Dir.filePath(QStringLiteral("English.cds"));
        TClientDataSet T;
        FillTrs(T, kRows);
        T.SaveToFile(Path);
        for (T.First(); !T.Eof(); T.Next())
            Keys << T.Fields(1)->AsString();
    }
};

TFixture &Fixture()
{
    static TFixture F;
    return F;
}

// The keys in a random order, each a fresh copy made in search order (as a caller builds its key just
// before searching), so the benchmark does not add cache misses of its own key array.
std::vector<QVariant> SearchKeys(const QStringList &Keys)
{
    QStringList Order = Keys;
    std::shuffle(Order.begin(), Order.end(), std::mt19937(7));
    std::vector<QVariant> Out;
    Out.reserve(static_cast<size_t>(Order.size()));
    for (const QString &K : Order)
        Out.emplace_back(QString(K.constData(), K.size()));
    return Out;
}

void BM_Floor_ReadBytesAndSortKeys(benchmark::State &State)
{
    TFixture &F = Fixture();
    for (auto _ : State) {
        QFile File(F.Path);
        File.open(QIODevice::ReadOnly);
        QByteArray Bytes = File.readAll();
        std::vector<QString> Keys(F.Keys.begin(), F.Keys.end());
        std::sort(Keys.begin(), Keys.end());
        benchmark::DoNotOptimize(Bytes.data());
        benchmark::DoNotOptimize(Keys.data());
    }
}
BENCHMARK(BM_Floor_ReadBytesAndSortKeys)->Unit(benchmark::kMillisecond);

struct TOpened {
    TDSClientDataSet T, Var, Edit;
};

// What the translation engine does with a language's table: load it, then a cursor by VarName and one
// by TextRO over the same records.
std::unique_ptr<TOpened> LoadAndOpen(const QString &Path)
{
    auto O = std::make_unique<TOpened>();
    O->T.LoadFromFile(Path);
    O->Var.CloneCursor(&O->T, true);
    O->Var.SetIndexFieldNames(QStringLiteral("VarName"));
    O->Edit.CloneCursor(&O->T, true);
    O->Edit.SetIndexFieldNames(QStringLiteral("TextRO"));
    benchmark::DoNotOptimize(O->Edit.RecordCount());
    return O;
}

// Freeing the table afterwards is not part of opening it: it runs outside the timed part.
void BM_LoadAndOpenTwoClones(benchmark::State &State)
{
    TFixture &F = Fixture();
    for (auto _ : State) {
        auto O = LoadAndOpen(F.Path);
        State.PauseTiming();
        O.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAndOpenTwoClones)->Unit(benchmark::kMillisecond);

double ThreadCpuMs()
{
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) * 1e3 + double(T.tv_nsec) / 1e6;
}

// The two above, alternated within one loop on thread CPU time, so that a busy machine slows both
// alike: the ratio is the figure to compare with the bound of 3.
void BM_LoadRatioToFloor(benchmark::State &State)
{
    TFixture &F = Fixture();
    double Floor = 0, Ours = 0, Free = 0;
    for (auto _ : State) {
        double T0 = ThreadCpuMs();
        {
            QFile File(F.Path);
            File.open(QIODevice::ReadOnly);
            QByteArray Bytes = File.readAll();
            std::vector<QString> Keys(F.Keys.begin(), F.Keys.end());
            std::sort(Keys.begin(), Keys.end());
            benchmark::DoNotOptimize(Bytes.data());
            benchmark::DoNotOptimize(Keys.data());
        }
        double T1 = ThreadCpuMs();
        auto O = LoadAndOpen(F.Path);
        double T2 = ThreadCpuMs();
        O.reset();
        double T3 = ThreadCpuMs();
        Floor += T1 - T0;
        Ours += T2 - T1;
        Free += T3 - T2;
    }
    State.counters["floor_ms"] = Floor / double(State.iterations());
    State.counters["ours_ms"] = Ours / double(State.iterations());
    State.counters["ratio"] = Ours / Floor;
    State.counters["free_ms"] = Free / double(State.iterations());
}
BENCHMARK(BM_LoadRatioToFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FindKey(benchmark::State &State)
{
    TFixture &F = Fixture();
    TDSClientDataSet T;
    T.LoadFromFile(F.Path);
    T.SetIndexFieldNames(QStringLiteral("TextRO"));
    std::vector<QVariant> Keys = SearchKeys(F.Keys);
    size_t I = 0;
    for (auto _ : State) {
        if (!T.FindKey(Keys[I]))
            State.SkipWithError("key not found");
        I = (I + 1) % Keys.size();
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FindKey);

void BM_LocateOnIndexFields(benchmark::State &State)
{
    TFixture &F = Fixture();
    TDSClientDataSet T;
    T.LoadFromFile(F.Path);
    T.SetIndexFieldNames(QStringLiteral("TextRO"));
    std::vector<QVariant> Keys = SearchKeys(F.Keys);
    const QString Field = QStringLiteral("TextRO");
    size_t I = 0;
    for (auto _ : State) {
        if (!T.Locate(Field, Keys[I], {}))
            State.SkipWithError("key not found");
        I = (I + 1) % Keys.size();
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_LocateOnIndexFields);

// Appending N records in stored order to a table ordered by TextRO (the rebuild path of structure changes).
void BM_AppendOrdered(benchmark::State &State)
{
    const int N = static_cast<int>(State.range(0));
    const std::vector<QString> &Keys = Texts(N).TextRO; // made before timing starts
    for (auto _ : State) {
        TDSClientDataSet T;
        DefineTrs(T);
        T.SetIndexFieldNames(QStringLiteral("TextRO"));
        T.CreateDataSet();
        T.SetLogChanges(false);
        for (const QString &Key : Keys) {
            T.Append();
            T.Fields(1)->SetAsString(Key);
            T.Post();
        }
        T.First();
        benchmark::DoNotOptimize(T.RecNo());
    }
    State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK(BM_AppendOrdered)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

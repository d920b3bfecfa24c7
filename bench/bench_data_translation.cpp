// Data translation against a table of 20,000 values in 40 categories, kept in a plain-folder data cache.
// The floor of a lookup is the table store's own key search on the same order with the same keys, and
// reading the translation: what any translator over this table has to do.
#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/TraducereDate.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int RowCount = 20000;
constexpr int Categories = 40;

QString Orig(int I)
{
    return QStringLiteral("valoare romaneasca %1").arg(I);
}

int CategoryOf(int I)
{
    return 1 + I % Categories;
}

// A data folder with the table of one language, an engine and its data cache; built once.
struct TFixture {
    QTemporaryDir Root;
    QString DataDir;
    std::unique_ptr<TFolderCache> Cache;
    std::unique_ptr<TCVTrsEngineV2> Engine;

    TFixture()
    {
        DataDir = Root.path() + QStringLiteral("/Date/");
        QDir().mkpath(DataDir + QStringLiteral("Translation"));
        QDir().mkpath(Root.path() + QStringLiteral("/Std"));
        TDSClientDataSet T;
        T.FieldDefs().Add(QStringLiteral("TextTran"), ftWideString, 250);
        T.FieldDefs().Add(QStringLiteral("TextOrig"), ftWideString, 250);
        T.FieldDefs().Add(QStringLiteral("Group"), ftString, 50);
        T.FieldDefs().Add(QStringLiteral("CodGr"), ftInteger);
        T.FieldDefs().Add(QStringLiteral("CodOrig"), ftString, 30);
        T.FieldDefs().Add(QStringLiteral("New"), ftString, 1);
        T.FieldDefs().Add(QStringLiteral("Unused"), ftString, 1);
        T.CreateDataSet();
        T.SetLogChanges(false);
        for (int I = 0; I < RowCount; ++I)
            T.AppendRecord({QStringLiteral("translated value %1").arg(I), Orig(I), QString(), CategoryOf(I)});
        T.SaveToFile(DataDir + QStringLiteral("Translation/Trs_DataBase_English.cds"));
        Cache = std::make_unique<TFolderCache>(DataDir, QString(), Root.path() + QStringLiteral("/"));
        Engine = std::make_unique<TCVTrsEngineV2>(
            Root.path() + QStringLiteral("/Std/"), QStringLiteral("English"),
            Root.path() + QStringLiteral("/"), DataDir, QString(), QString(), 0);
        Engine->SetDateCache(Cache.get());
        Engine->TradDate()->VerificaSiIncarca();
    }
};

TFixture &Fixture()
{
    static TFixture F;
    return F;
}

// Keys visited in a scattered order; every fourth one is absent from its category.
struct TKey {
    TCategorieTraducereBazaDate Cat;
    QString Text;
};

const std::vector<TKey> &Keys()
{
    static const std::vector<TKey> K = [] {
        std::vector<TKey> V;
        for (int I = 0; I < 4096; ++I) {
            const int Row = (I * 7919) % RowCount;
            const int Cat = I % 4 == 3 ? 1 + (CategoryOf(Row) % Categories) : CategoryOf(Row);
            V.push_back({static_cast<TCategorieTraducereBazaDate>(Cat), Orig(Row)});
        }
        return V;
    }();
    return K;
}

void BM_Traduce(benchmark::State &State)
{
    TTraducereDate &Trad = *Fixture().Engine->TradDate();
    const auto &K = Keys();
    size_t I = 0;
    for (auto _ : State) {
        const TKey &Key = K[I++ & 4095];
        benchmark::DoNotOptimize(Trad.Traduce(Key.Cat, Key.Text));
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Traduce);

void BM_TraduceFloor_FindKey(benchmark::State &State)
{
    TDSClientDataSet T;
    T.CloneCursor(Fixture().Engine->TradDate()->cds(), true);
    T.SetIndexFieldNames(QStringLiteral("CodGr;TextOrig"));
    TField *Tran = T.FieldByName(QStringLiteral("TextTran"));
    const auto &K = Keys();
    size_t I = 0;
    for (auto _ : State) {
        const TKey &Key = K[I++ & 4095];
        QString Result = Key.Text;
        if (T.FindKey(QVariantList{static_cast<int>(Key.Cat), Key.Text}))
            Result = Tran->AsString();
        benchmark::DoNotOptimize(Result);
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TraduceFloor_FindKey);

// A set of three categories: up to three key searches per value.
void BM_TraduceSet3(benchmark::State &State)
{
    TTraducereDate &Trad = *Fixture().Engine->TradDate();
    const TSetCategorieTraducereBazaDate Set = {ttCuloriProfile, ttAccesori, ttCorvida};
    const auto &K = Keys();
    size_t I = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(Trad.TraduceBazaDeDate(Set, K[I++ & 4095].Text, false, false));
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_TraduceSet3);

// Ten comma-separated values of one category.
void BM_TraduceCommaList10(benchmark::State &State)
{
    TTraducereDate &Trad = *Fixture().Engine->TradDate();
    QStringList Items;
    for (int I = 0; I < 10; ++I)
        Items << Orig(1 + I * Categories);
    const QString Text = Items.join(QStringLiteral(", "));
    for (auto _ : State)
        benchmark::DoNotOptimize(Trad.TraduceBazaDeDate(ttCuloriProfile, Text, true, true));
    State.SetItemsProcessed(State.iterations() * 10);
}
BENCHMARK(BM_TraduceCommaList10);

// A script of 1,000 lines whose first 200 declare message constants.
void BM_TraduceScript1000Lines(benchmark::State &State)
{
    TTraducereDate &Trad = *Fixture().Engine->TradDate();
    QString Script;
    for (int I = 0; I < 200; ++I)
        Script += QStringLiteral("  TrsText_M%1 = '%2';\n").arg(I).arg(Orig(I));
    Script += QStringLiteral("procedure Scrie;\nbegin\n");
    for (int I = 0; I < 798; ++I)
        Script += QStringLiteral("  Scrie(TrsText_M%1);\n").arg(I % 200);
    for (auto _ : State)
        benchmark::DoNotOptimize(Trad.TraduceTrsTextScriptStr(Script, false));
    State.SetItemsProcessed(State.iterations() * 1000);
}
BENCHMARK(BM_TraduceScript1000Lines);

// Loading the table again (as after a language change): read through the cache, three orders built.
void BM_LoadTable(benchmark::State &State)
{
    TTraducereDate &Trad = *Fixture().Engine->TradDate();
    for (auto _ : State) {
        Trad.InchideTabelTraducereBazaDeDate();
        Trad.VerificaSiIncarca();
    }
    State.SetItemsProcessed(State.iterations() * RowCount);
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

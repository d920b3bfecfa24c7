// Structure change of a translation table: DS_AddField on 20,000 rows of the translation layout, against
// the floor of copying the same table through the table file format (which every rebuild does first).
#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGeneraleDS.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int Rows = 20000;

QByteArray TranslationTableBytes()
{
    TDSClientDataSet table;
    table.FieldDefs().Add("Text", ftWideString, 255);
    table.FieldDefs().Add("TextRO", ftWideString, 255);
    table.FieldDefs().Add("VarName", ftWideString, 255);
    table.FieldDefs().Add("Untranslated", ftString, 1);
    table.FieldDefs().Add("Unused", ftString, 1);
    table.FieldDefs().Add("Origin", ftMemo);
    table.FieldDefs().Add("Reports", ftString, 1);
    table.CreateDataSet();
    table.SetLogChanges(false);
    for (int i = 0; i < Rows; ++i) {
        // Keys in a scrambled order, so an ordered cursor really has to sort.
        const int k = int((quint64(i) * 7919u) % Rows);
        table.AppendRecord(
            {QStringLiteral("Text number %1").arg(k), QStringLiteral("Textul numarul %1").arg(k),
             i % 3 == 0 ? QStringLiteral("rsVar%1").arg(k) : QString(),
             i % 2 == 0 ? QVariant(QByteArray("X")) : QVariant(), QVariant(),
             QStringLiteral("TMainForm.lbl%1").arg(k % 97), i % 5 == 0 ? QVariant("X") : QVariant()});
    }
    return table.SaveToBytes();
}

const QByteArray &Table()
{
    static const QByteArray bytes = TranslationTableBytes();
    return bytes;
}

// DS_AddField of a field after "VarName"; Arg(1): the table is ordered by "TextRO" as the engine keeps it.
void BM_DS_AddField(benchmark::State &state)
{
    const bool ordered = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TDSClientDataSet>();
        table->LoadFromBytes(Table());
        if (ordered) {
            table->SetIndexFieldNames("TextRO");
        }
        state.ResumeTiming();
        const bool added = DS_AddField(*table, "CodGr", ftInteger, 0, "VarName", QVariant(), false, "");
        benchmark::DoNotOptimize(added);
        state.PauseTiming();
        if (table->RecordCount() != Rows) {
            state.SkipWithError("records lost");
        }
        table.reset(); // freeing the rebuilt table is not part of the change
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_DS_AddField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor: the copy into a temporary table that every structure change starts with.
void BM_Floor_CopyTable(benchmark::State &state)
{
    TDSClientDataSet table;
    table.LoadFromBytes(Table());
    for (auto _ : state) {
        auto copy = std::make_unique<TClientDataSet>();
        DS_CopyData(*copy, table);
        benchmark::DoNotOptimize(copy->RecordCount());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_Floor_CopyTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The translation engine: creation with an English table and the catalogue refill, form translation of a
// form with 150 components (first time, and again after a language change), and plain-text lookups on a
// table of 20,000 rows.
//
// The English table is built like the shipped one: every catalogue and field-name entry under its name,
// translated, plus plain design texts. BENCH_ENGLISH_CDS names a shipped table to use instead.
#include "storage/DSClientDataSet.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsFieldNameV2.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace
{

// Appends and posts one row to a translation table that CreazaTabelTraducere has already set up.
// VarName is written only when it is non-empty, so design-text rows leave it unset and are keyed
// by their TextRO alone.
void AddRow(TDSClientDataSet &T, const QString &Text, const QString &TextRO, const QString &VarName)
{
    T.Append();
    T.FieldByName(QStringLiteral("Text"))->SetAsString(Text);
    T.FieldByName(QStringLiteral("TextRO"))->SetAsString(TextRO);
    if (!VarName.isEmpty())
        T.FieldByName(QStringLiteral("VarName"))->SetAsString(VarName);
    T.Post();
}

// Romanian design text number I. The English table, the second language's table and MakeForm all
// call it, so the form's texts match the table rows exactly.
QString DesignText(int I)
{
    return QStringLiteral("Eticheta formularului %1").arg(I);
}

// Holds the Translation folder, with English.cds and the second language's table, inside a
// temporary directory that is removed together with this object.
struct TFolder {
    QTemporaryDir Dir;
    QString Std;
    QString English;

    TFolder()
    {
        Std = Dir.filePath(QStringLiteral("Translation")) + QLatin1Char('/');
        QDir().mkpath(Std);
        English = Std + QStringLiteral("English.cds");
        // When BENCH_ENGLISH_CDS is set, that file is copied in as English.cds and the built table
        // is skipped.
        const QByteArray Shipped = qgetenv("BENCH_ENGLISH_CDS");
        if (!Shipped.isEmpty()) {
            QFile::copy(QString::fromLocal8Bit(Shipped), English);
        } else {
            TDSClientDataSet T;
            // Sets up the empty table before any AddRow fills it.
            TCVTrsEngineV2::CreazaTabelTraducere(T);
            for (const auto &E : TCVTrsStringsV2::Entries())
                AddRow(T, QStringLiteral("EN ") + E.Default, E.Default, E.Name);
            for (const auto &E : TCVTrsFieldNameV2::Entries())
                AddRow(T, QStringLiteral("EN ") + E.Default, E.Default, E.Name);
            // 300 design texts, 0 to 299, which covers every index MakeForm asks for through I %
            // 300.
            for (int I = 0; I < 300; ++I)
                AddRow(T, QStringLiteral("Form label %1").arg(I), DesignText(I), QString());
            T.SaveToFile(English);
        }
        // A second language for the language change: the design texts only.
        TDSClientDataSet R;
        TCVTrsEngineV2::CreazaTabelTraducere(R);
        for (int I = 0; I < 300; ++I)
            AddRow(R, QStringLiteral("Метка %1").arg(I), DesignText(I), QString());
        R.SaveToFile(Std + QStringLiteral("Ruski.cds"));
    }
};

// The function-local static builds the folder on the first call only, so every benchmark shares
// one folder that lasts until the program exits.
const TFolder &Folder()
{
    static const TFolder F;
    return F;
}

// A form of plain components: a text property and, on every third one, a hint.
class TBenchComp : public ITrsComponent
{
public:
    // A Hint is stored only when it is non-empty. Without one, PropKind reports None for Hint, and
    // GetTextProp's at() is meant to be reached only for reported properties.
    TBenchComp(QString AName, QString AText, QString AHint) : FName(std::move(AName))
    {
        FProps[QStringLiteral("Text")] = std::move(AText);
        if (!AHint.isEmpty())
            FProps[QStringLiteral("Hint")] = std::move(AHint);
    }
    QString Name() const override { return FName; }
    QString ClassName() const override { return QStringLiteral("TLabel"); }
    // Visits the direct children only, so a form from MakeForm is two levels deep.
    void ForEachComponent(const std::function<void(ITrsComponent &)> &AVisit) override
    {
        for (auto &C : FOwned)
            AVisit(*C);
    }
    TTrsPropKind PropKind(const QString &P) const override
    {
        return FProps.count(P) ? TTrsPropKind::Text : TTrsPropKind::None;
    }
    QString GetTextProp(const QString &P) const override { return FProps.at(P); }
    void SetTextProp(const QString &P, const QString &V) override { FProps[P] = V; }

    std::vector<std::unique_ptr<TBenchComp>> FOwned;

private:
    QString FName;
    std::map<QString, QString> FProps;
};

std::unique_ptr<TBenchComp> MakeForm(int ACount)
{
    auto Form = std::make_unique<TBenchComp>(QStringLiteral("MainForm"), DesignText(0), QString());
    for (int I = 0; I < ACount; ++I)
        Form->FOwned.push_back(
            std::make_unique<TBenchComp>(QStringLiteral("comp%1").arg(I), DesignText(I % 300),
                                         I % 3 == 0 ? DesignText((I + 7) % 300) : QString()));
    return Form;
}

// Only creation and the catalogue refill are timed; freeing the global engine is paused out.
// Reading TrsStrings keeps the result in use.
void BM_CreateTrsEngine(benchmark::State &state)
{
    const TFolder &F = Folder();
    for (auto _ : state) {
        CreateTrsEngine(F.Std, QStringLiteral("English"));
        benchmark::DoNotOptimize(TrsStrings->rsScaneaza.constData());
        state.PauseTiming();
        FreeTrsEngine();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateTrsEngine)->Unit(benchmark::kMillisecond);

constexpr int FormComponents = 150;

// The engine and a fresh, untranslated form are built outside the timing, and so is the form's
// destruction, so only the first translation is measured.
void BM_TranslateFormFirstTime(benchmark::State &state)
{
    const TFolder &F = Folder();
    for (auto _ : state) {
        state.PauseTiming();
        TCVTrsEngineV2 Eng(F.Std, QStringLiteral("English"));
        auto Form = MakeForm(FormComponents);
        state.ResumeTiming();
        Eng.TranslateForm(Form.get(), nullptr);
        state.PauseTiming();
        Form.reset();
        state.ResumeTiming();
    }
    // kIsRate together with kInvert turns the count into seconds per component: total time divided
    // by iterations × 150.
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FormComponents,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranslateFormFirstTime)->Unit(benchmark::kMicrosecond);

// The form is translated once before the loop, and each iteration switches language untimed and
// then translates it again. Starting from false, the first iteration goes to Ruski, and later ones
// alternate with English.
void BM_TranslateFormAfterLanguageChange(benchmark::State &state)
{
    const TFolder &F = Folder();
    TCVTrsEngineV2 Eng(F.Std, QStringLiteral("English"));
    auto Form = MakeForm(FormComponents);
    Eng.TranslateForm(Form.get(), nullptr);
    bool Russian = false;
    for (auto _ : state) {
        state.PauseTiming();
        Russian = !Russian;
        Eng.SetLangASCIIName(Russian ? QStringLiteral("Ruski") : QStringLiteral("English"), QString());
        state.ResumeTiming();
        Eng.TranslateForm(Form.get(), nullptr);
    }
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FormComponents,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranslateFormAfterLanguageChange)->Unit(benchmark::kMicrosecond);

// 100,000 lookups on a table of 20,000 rows: nine in ten found, one in ten missing.
void BM_TranslateText(benchmark::State &state)
{
    // Uses its own 20,000-row table in its own directory, apart from Folder().
    QTemporaryDir Dir;
    const QString Std = Dir.filePath(QStringLiteral("T")) + QLatin1Char('/');
    QDir().mkpath(Std);
    {
        TDSClientDataSet T;
        TCVTrsEngineV2::CreazaTabelTraducere(T);
        for (int I = 0; I < 20000; ++I)
            AddRow(T, QStringLiteral("Translated text number %1").arg(I),
                   QStringLiteral("Textul numărul %1").arg(I), QString());
        T.SaveToFile(Std + QStringLiteral("English.cds"));
    }
    TCVTrsEngineV2 Eng(Std, QStringLiteral("English"));
    std::vector<QString> Keys;
    // Every tenth key (I % 10 == 9) is absent; the others visit row (I × 7919) % 20000 in a
    // scattered order. For example, I = 3 gives 23757 % 20000 = 3757. That makes 90,000 hits and
    // 10,000 misses.
    for (int I = 0; I < 100000; ++I)
        Keys.push_back(I % 10 == 9 ? QStringLiteral("Text lipsă %1").arg(I)
                                   : QStringLiteral("Textul numărul %1").arg((I * 7919) % 20000));
    for (auto _ : state) {
        for (const QString &K : Keys)
            benchmark::DoNotOptimize(Eng.TranslateAnyText(K).constData());
    }
    // Counts iterations × 100,000 lookups divided by the elapsed time.
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(Keys.size()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslateText)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();

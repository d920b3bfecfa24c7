// Refill of both catalogues (965 messages, 523 field names) through a translation callback backed by a
// hash map of 1,500 names, as a language change does it. The floor is the same callback called for the
// same names on texts that are not catalogue members: the lookups a refill cannot avoid.
#include "translation/CVTrsStringsV2.h"

#include <QHash>

#include <benchmark/benchmark.h>

namespace
{

struct TLanguage {
    QHash<QString, QString> Rows;

    TLanguage()
    {
        // Every entry translated, plus names that no entry asks for, 1,500 rows in all.
        for (const auto &e : TCVTrsStringsV2::Entries())
            Rows.insert(e.Name, QStringLiteral("EN ") + e.Default);
        for (const auto &e : TCVTrsFieldNameV2::Entries())
            Rows.insert(e.Name, QStringLiteral("EN ") + e.Default);
        for (int i = 0; Rows.size() < 1500; ++i)
            Rows.insert(QStringLiteral("rsAltModul%1").arg(i), QStringLiteral("Other %1").arg(i));
    }

    bool Lookup(const QString &AVarName, QString &Text) const
    {
        const auto it = Rows.constFind(AVarName);
        if (it == Rows.constEnd())
            return false;
        Text = it.value();
        return true;
    }
};

const TLanguage &language()
{
    static const TLanguage lang;
    return lang;
}

void BM_CatalogueTranslate(benchmark::State &state)
{
    const TLanguage &lang = language();
    const TTranslateVarTextFunc func = [&lang](const QString &AVarName, QString &Text, bool, const QString &,
                                               bool) { return lang.Lookup(AVarName, Text); };
    TCVTrsStringsV2 s;
    for (auto _ : state) {
        s.Translate(func);
        benchmark::DoNotOptimize(s.rsScaneaza.constData());
    }
    state.counters["entries"] =
        static_cast<double>(TCVTrsStringsV2::Entries().size() + TCVTrsFieldNameV2::Entries().size());
}
BENCHMARK(BM_CatalogueTranslate)->Unit(benchmark::kMicrosecond);

void BM_FloorLookupsOnly(benchmark::State &state)
{
    const TLanguage &lang = language();
    const TTranslateVarTextFunc func = [&lang](const QString &AVarName, QString &Text, bool, const QString &,
                                               bool) { return lang.Lookup(AVarName, Text); };
    std::vector<QString> names, defaults;
    for (const auto &e : TCVTrsStringsV2::Entries()) {
        names.push_back(e.Name);
        defaults.push_back(e.Default);
    }
    for (const auto &e : TCVTrsFieldNameV2::Entries()) {
        names.push_back(e.Name);
        defaults.push_back(e.Default);
    }
    std::vector<QString> texts(names.size());
    const QString noOrigin;
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i) {
            QString text = defaults[i];
            if (func(names[i], text, false, noOrigin, false))
                texts[i] = std::move(text);
        }
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_FloorLookupsOnly)->Unit(benchmark::kMicrosecond);

void BM_CatalogueInitStrings(benchmark::State &state)
{
    TCVTrsStringsV2 s;
    for (auto _ : state) {
        s.InitStrings();
        benchmark::DoNotOptimize(s.rsScaneaza.constData());
    }
}
BENCHMARK(BM_CatalogueInitStrings)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

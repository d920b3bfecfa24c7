#include "translation/CVTrsStringsV2.h"

namespace
{

std::vector<TCVTrsStringsV2::TEntry> makeEntries()
{
    // Names and defaults are converted once; InitStrings then only shares the prepared texts.
    return {
#define TRS_STRING(name, def) {QStringLiteral(#name), QString::fromUtf8(def), &TCVTrsStringsV2::name},
#include "translation/TrsStrings.def"
#undef TRS_STRING
    };
}

} // namespace

TCVTrsStringsV2::TCVTrsStringsV2() : FTrsFN(std::make_unique<TCVTrsFieldNameV2>())
{
    InitStrings();
}

TCVTrsStringsV2::~TCVTrsStringsV2() = default;

const std::vector<TCVTrsStringsV2::TEntry> &TCVTrsStringsV2::Entries()
{
    static const std::vector<TEntry> entries = makeEntries();
    return entries;
}

void TCVTrsStringsV2::InitStrings()
{
    for (const TEntry &e : Entries())
        this->*(e.Member) = e.Default;
    FTrsFN->InitStrings();
}

void TCVTrsStringsV2::Translate(const TTranslateVarTextFunc &AFunc)
{
    // Start from Romanian: an entry the new language lacks must not keep the previous language's text.
    InitStrings();

    const QString noOrigin;
    for (const TEntry &e : Entries()) {
        // The callback works on a copy, so an entry it refuses (or throws on) keeps its default.
        QString text = this->*(e.Member);
        if (AFunc(e.Name, text, false, noOrigin, false))
            this->*(e.Member) = std::move(text);
    }

    // Display names cached under the previous language must not outlive it.
    FTrsFN->ClearCache();

    TCVTrsFieldNameV2 &fn = *FTrsFN;
    for (const TCVTrsFieldNameV2::TEntry &e : TCVTrsFieldNameV2::Entries()) {
        QString text = fn.*(e.Member);
        if (AFunc(e.Name, text, false, noOrigin, false))
            fn.*(e.Member) = std::move(text);
    }
}

void TCVTrsStringsV2::TraduceCampurileCDS(TClientDataSet *cds)
{
    FTrsFN->TranslateDataSetFields(cds);
}

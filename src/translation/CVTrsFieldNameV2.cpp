#include "translation/CVTrsFieldNameV2.h"

#include "storage/TableStore.h"

#include <QHash>

namespace
{

// Entry lookup by field name: built once, keyed by the part after "rsNC_" in upper case, so that a
// field name finds its entry with one hash probe instead of a scan over all members.
struct TFieldIndex {
    std::vector<TCVTrsFieldNameV2::TEntry> Entries;
    QHash<QString, int> ByKey;

    TFieldIndex()
    {
        Entries = {
#define TRS_FIELD(name, def) {QStringLiteral(#name), QString::fromUtf8(def), &TCVTrsFieldNameV2::name},
#include "translation/TrsFieldNames.def"
#undef TRS_FIELD
        };
        ByKey.reserve(static_cast<qsizetype>(Entries.size()));
        static const QString prefix = QStringLiteral("rsNC_");
        for (int i = 0; i < static_cast<int>(Entries.size()); ++i) {
            const QString &name = Entries[i].Name;
            // Every entry of this catalogue carries the prefix; the key is what follows it.
            const QString field = name.startsWith(prefix) ? name.mid(prefix.size()) : name;
            ByKey.insert(TCVTrsFieldNameV2::FieldKey(field), i);
        }
    }
};

const TFieldIndex &fieldIndex()
{
    static const TFieldIndex index;
    return index;
}

} // namespace

TCVTrsFieldNameV2::TCVTrsFieldNameV2() = default;

TCVTrsFieldNameV2::~TCVTrsFieldNameV2() = default;

const std::vector<TCVTrsFieldNameV2::TEntry> &TCVTrsFieldNameV2::Entries()
{
    return fieldIndex().Entries;
}

QString TCVTrsFieldNameV2::FieldKey(const QString &AFieldName)
{
    QString key = AFieldName;
    for (QChar &c : key) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(static_cast<char16_t>(u - (u'a' - u'A')));
    }
    return key;
}

const TCVTrsFieldNameV2::TEntry *TCVTrsFieldNameV2::FindEntry(const QString &AFieldName)
{
    const TFieldIndex &index = fieldIndex();
    const auto it = index.ByKey.constFind(FieldKey(AFieldName));
    if (it == index.ByKey.constEnd())
        return nullptr;
    return &index.Entries[static_cast<size_t>(it.value())];
}

void TCVTrsFieldNameV2::InitStrings()
{
    for (const TEntry &e : Entries())
        this->*(e.Member) = e.Default;
}

void TCVTrsFieldNameV2::ClearCache()
{
    FcdsFN.clear();
}

QString TCVTrsFieldNameV2::TranslateFieldName(const QString &AFieldName)
{
    QString key = FieldKey(AFieldName);
    const auto it = FcdsFN.find(key);
    if (it != FcdsFN.end())
        return it->second;

    const TEntry *entry = FindEntry(AFieldName);
    QString result = entry ? this->*(entry->Member) : AFieldName;
    // A field without an entry is cached too, with its own name as display name.
    FcdsFN.emplace(std::move(key), result);
    return result;
}

void TCVTrsFieldNameV2::TranslateDataSetFields(TClientDataSet *ADataSet)
{
    if (!ADataSet)
        return;
    for (int i = 0; i < ADataSet->FieldCount(); ++i) {
        TField *field = ADataSet->Fields(i);
        field->SetDisplayLabel(TranslateFieldName(field->FieldName()));
    }
}

QString TCVTrsFieldNameV2::FieldName(const QString &ATranslatedFieldName) const
{
    for (const auto &[key, display] : FcdsFN) {
        if (display == ATranslatedFieldName)
            return key;
    }
    return ATranslatedFieldName;
}

void TCVTrsFieldNameV2::AddFieldName(const QString &AFieldName, const QString &ADisplayText)
{
    FcdsFN.insert_or_assign(FieldKey(AFieldName), ADisplayText);
}

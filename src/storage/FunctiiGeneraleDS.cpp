#include "storage/FunctiiGeneraleDS.h"

#include "storage/CodePage.h"
#include "storage/DSClientDataSet.h"
#include "storage/Exceptions.h"

#include <vector>

const QString DS_KeyViolation = QStringLiteral("Key violation.");

namespace
{

bool IsSizelessType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftWideMemo;
}

// A definition copied into a rebuilt list: name, type and size only; types without a size get 0.
TFieldDef CopiedDef(const QString &name, TFieldType type, int size)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = IsSizelessType(type) ? 0 : size;
    return def;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a field of the rebuilt table takes its values from.
struct FieldSource {
    QString sourceName;             // field of the copy; empty: none
    int codePage = 0;               // decode the copy's 8-bit bytes with this code page
    const QVariant *fill = nullptr; // value for a field without a source
};

struct RebuildSteps {
    bool emptyFirst = false;
    bool clearIndexDefs = false;
    bool mergeLog = true;
    QString orderBy;
};

// The rebuilt table must open with the new definitions and the dataset's order: tried first on an empty
// table, so that a change the table cannot take (the order's field renamed or deleted, an index naming a
// deleted field) raises while the table and its records are still as they were.
void CheckRebuildPossible(const TClientDataSet &dataSet, const TFieldDefs &newDefs, const RebuildSteps &steps)
{
    TClientDataSet probe;
    probe.FieldDefs() = newDefs;
    if (!steps.clearIndexDefs) {
        probe.IndexDefs() = dataSet.IndexDefs();
    }
    probe.CreateDataSet();
    if (!dataSet.IndexFieldNames().trimmed().isEmpty()) {
        probe.SetIndexFieldNames(dataSet.IndexFieldNames());
    } else if (!dataSet.IndexName().isEmpty()) {
        probe.SetIndexName(dataSet.IndexName());
    }
}

void Rebuild(TClientDataSet &dataSet, const TFieldDefs &newDefs, const std::vector<FieldSource> &sources,
             const RebuildSteps &steps)
{
    CheckRebuildPossible(dataSet, newDefs, steps);
    TClientDataSet copy;
    DS_CopyData(copy, dataSet);
    // Ordered before the table is touched: an unknown order field must not leave it emptied.
    if (!steps.orderBy.trimmed().isEmpty()) {
        copy.SetIndexFieldNames(steps.orderBy);
    }
    if (steps.emptyFirst) {
        dataSet.EmptyDataSet();
    }
    dataSet.Close();

    dataSet.FieldDefs() = newDefs;
    if (steps.clearIndexDefs) {
        dataSet.IndexDefs().Clear();
    }
    dataSet.CreateDataSet();
    dataSet.SetLogChanges(false);

    struct Binding {
        TField *target;
        TField *source;
        int codePage;
        const QVariant *fill;
    };
    std::vector<Binding> bindings;
    for (int i = 0; i < dataSet.FieldCount() && i < int(sources.size()); ++i) {
        const FieldSource &s = sources[size_t(i)];
        TField *source = s.sourceName.isEmpty() ? nullptr : copy.FindField(s.sourceName);
        if (source != nullptr || s.fill != nullptr) {
            bindings.push_back(Binding{dataSet.Fields(i), source, s.codePage, s.fill});
        }
    }

    for (copy.First(); !copy.Eof(); copy.Next()) {
        dataSet.Append();
        for (const Binding &b : bindings) {
            // A value that does not fit its new field is lost; the record stays.
            try {
                if (b.source == nullptr) {
                    b.target->SetAsVariant(*b.fill);
                } else if (b.codePage != 0) {
                    // The stored bytes are read as characters of their code page. Encoding their
                    // one-byte-per- character text into the code page instead would turn every letter outside
                    // Latin-1 (Cyrillic, most of Central Europe) into '?' and keep the rest as mis-read
                    // Latin-1.
                    if (!b.source->IsNull()) {
                        b.target->SetAsString(DecodeCodePage(b.source->AsBytes(), b.codePage));
                    }
                } else {
                    b.target->SetAsVariant(b.source->AsVariant());
                }
            } catch (const std::exception &) {
            }
        }
        dataSet.Post();
    }
    if (steps.mergeLog) {
        dataSet.MergeChangeLog();
    }
}

struct FieldMap {
    std::vector<TField *> targets;
    std::vector<TField *> sources;
};

FieldMap MatchFields(TClientDataSet &source, TClientDataSet &target)
{
    FieldMap map;
    for (int i = 0; i < target.FieldCount(); ++i) {
        if (TField *s = source.FindField(target.Fields(i)->FieldName())) {
            map.targets.push_back(target.Fields(i));
            map.sources.push_back(s);
        }
    }
    return map;
}

void AppendMatched(const FieldMap &map, TClientDataSet &target, const QVariantList &overrides)
{
    target.Append();
    try {
        for (size_t i = 0; i < map.targets.size(); ++i) {
            map.targets[i]->SetAsVariant(map.sources[i]->AsVariant());
        }
        for (qsizetype i = 0; i + 1 < overrides.size(); i += 2) {
            target.FieldByName(overrides[i].toString())->SetAsVariant(overrides[i + 1]);
        }
        target.Post();
    } catch (...) {
        // Leaves no half-filled record behind for a later post to store.
        target.Cancel();
        throw;
    }
}

} // namespace

void DS_CopyData(TClientDataSet &Target, TClientDataSet &Source)
{
    const bool wasOpen = Target.Active();
    const bool logChanges = wasOpen ? Target.LogChanges() : true;
    // The table file format in memory, without a stream's extra copies.
    Target.LoadFromBytes(Source.SaveToBytes());
    if (Source.LogChanges()) {
        Target.MergeChangeLog();
    }
    Target.SetLogChanges(logChanges);
}

bool DS_AddField(TClientDataSet &DataSet, const QString &NewFieldName, TFieldType DataType, int Size,
                 const QString &AfterFieldName, const QVariant &DefaultValue, bool SetDefault,
                 const QString &OrderByFieldNames)
{
    const TFieldDefs &old = DataSet.FieldDefs();
    if (old.IndexOf(NewFieldName) >= 0) {
        return false;
    }
    TFieldDef added;
    added.Name = NewFieldName;
    added.DataType = DataType;
    added.Size = Size > 0 ? Size : 0;

    TFieldDefs defs;
    std::vector<FieldSource> sources;
    const int after = AfterFieldName.isEmpty() ? -1 : old.IndexOf(AfterFieldName);
    auto addNew = [&] {
        defs.Append(added);
        sources.push_back(FieldSource{QString(), 0, SetDefault ? &DefaultValue : nullptr});
    };
    for (int i = 0; i < old.Count(); ++i) {
        // With an after-field the list is rebuilt; without one the old definitions stay as they are.
        defs.Append(after >= 0 ? CopiedDef(old[i].Name, old[i].DataType, old[i].Size) : old[i]);
        sources.push_back(FieldSource{old[i].Name});
        if (i == after) {
            addNew();
        }
    }
    if (after < 0) {
        addNew();
    }
    RebuildSteps steps;
    steps.orderBy = OrderByFieldNames;
    Rebuild(DataSet, defs, sources, steps);
    return true;
}

bool DS_RenameField(TClientDataSet &DataSet, const QString &OldFieldName, const QString &NewFieldName)
{
    const TFieldDefs &old = DataSet.FieldDefs();
    if (old.IndexOf(OldFieldName) < 0 || old.IndexOf(NewFieldName) >= 0) {
        return false;
    }
    TFieldDefs defs;
    std::vector<FieldSource> sources;
    for (const TFieldDef &d : old) {
        const bool renamed = SameName(d.Name, OldFieldName);
        defs.Append(CopiedDef(renamed ? NewFieldName : d.Name, d.DataType, d.Size));
        sources.push_back(FieldSource{d.Name});
    }
    RebuildSteps steps;
    steps.emptyFirst = true;
    steps.clearIndexDefs = true;
    steps.mergeLog = false; // logging is off: nothing to merge
    Rebuild(DataSet, defs, sources, steps);
    return true;
}

bool DS_ChangeFieldSize(TClientDataSet &DataSet, const QString &FieldName, int NewSize)
{
    const TFieldDefs &old = DataSet.FieldDefs();
    const TFieldDef *field = old.Find(FieldName);
    if (field == nullptr || field->Size == NewSize) {
        return false;
    }
    TFieldDefs defs;
    std::vector<FieldSource> sources;
    for (const TFieldDef &d : old) {
        defs.Append(CopiedDef(d.Name, d.DataType, SameName(d.Name, FieldName) ? NewSize : d.Size));
        sources.push_back(FieldSource{d.Name});
    }
    RebuildSteps steps;
    steps.emptyFirst = true;
    steps.clearIndexDefs = true;
    Rebuild(DataSet, defs, sources, steps);
    return true;
}

bool DS_ChangeFieldsType(TClientDataSet &DataSet, const QStringList &FieldNames, TFieldType NewType,
                         int CodePage, int NewSize)
{
    const TFieldDefs &old = DataSet.FieldDefs();
    auto changes = [&](const TFieldDef &d) {
        return d.DataType != NewType && FieldNames.contains(d.Name, Qt::CaseInsensitive);
    };
    bool anything = false;
    for (const TFieldDef &d : old) {
        anything = anything || changes(d);
    }
    if (!anything) {
        return false;
    }
    // Checked before the table is touched: an unknown code page must not leave it half rebuilt.
    if (CodePage != 0 && NewType == ftWideString && !IsCodePageSupported(CodePage)) {
        throw Exception(QStringLiteral("Code page %1 is not supported.").arg(CodePage));
    }
    TFieldDefs defs;
    std::vector<FieldSource> sources;
    for (const TFieldDef &d : old) {
        FieldSource source{d.Name};
        if (changes(d)) {
            TFieldDef def = CopiedDef(d.Name, NewType, d.Size);
            if (NewSize >= 1) {
                def.Size = NewSize;
            }
            defs.Append(def);
            if (CodePage != 0 && d.DataType == ftString && NewType == ftWideString) {
                source.codePage = CodePage;
            }
        } else {
            defs.Append(CopiedDef(d.Name, d.DataType, d.Size));
        }
        sources.push_back(source);
    }
    RebuildSteps steps;
    steps.emptyFirst = true;
    steps.clearIndexDefs = true;
    Rebuild(DataSet, defs, sources, steps);
    return true;
}

bool DS_DeleteField(TClientDataSet &DataSet, const QString &FieldName)
{
    const TFieldDefs &old = DataSet.FieldDefs();
    if (old.IndexOf(FieldName) < 0) {
        return false;
    }
    TFieldDefs defs;
    std::vector<FieldSource> sources;
    for (const TFieldDef &d : old) {
        if (!SameName(d.Name, FieldName)) {
            defs.Append(d);
            sources.push_back(FieldSource{d.Name});
        }
    }
    Rebuild(DataSet, defs, sources, RebuildSteps{});
    return true;
}

void DS_AppendAllRecords(TClientDataSet &Source, TClientDataSet &Target)
{
    const FieldMap map = MatchFields(Source, Target);
    for (Source.First(); !Source.Eof(); Source.Next()) {
        AppendMatched(map, Target, {});
    }
}

void DS_AppendRecord(TClientDataSet &Source, TClientDataSet &Target, const QVariantList &Overrides)
{
    AppendMatched(MatchFields(Source, Target), Target, Overrides);
}

void DS_PostWithFileName(TClientDataSet &DataSet)
{
    if (!DataSet.Active() || (DataSet.State() != dsEdit && DataSet.State() != dsInsert)) {
        return;
    }
    try {
        DataSet.Post();
    } catch (const std::exception &e) {
        const auto *exception = dynamic_cast<const Exception *>(&e);
        const QString message = exception != nullptr ? exception->message() : QString::fromUtf8(e.what());
        const auto *table = dynamic_cast<const TDSClientDataSet *>(&DataSet);
        if (table != nullptr && !table->Cache_FileName().isEmpty()) {
            throw Exception(table->Cache_FileName() + QStringLiteral(": ") + message);
        }
        if (message == DS_KeyViolation) {
            throw Exception(DS_KeyViolation);
        }
        throw;
    }
}

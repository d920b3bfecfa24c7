/*
 * An in-memory table cursor: TClientDataSet reads a TTableData that several cursors may share,
 * through one TField per field, an optional record index for order and an optional filter. SetData
 * attaches the cursor, builds its fields, registers its unique indexes, applies the order and
 * binds the filter; ReleaseData undoes those steps. Edits go through a buffer of the cursor's own:
 * Edit, Insert and Append fill it, the field setters write to it, Post checks required fields and
 * uniqueness before writing it to the data, and Cancel drops it. Navigation walks the index or the
 * record order and skips records the filter rejects; RecordRemoving, RecordRemoved and DataCleared
 * reset the cursor's position when its current record leaves the data.
 */
#include "storage/TableStore.h"

#include "storage/TableFilter.h"
#include "storage/TableStoreData.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

using namespace tablestore;

// Names a type for messages; ftUnknown and any value not listed give "Unknown".
QString FieldTypeName(TFieldType Type)
{
    switch (Type) {
    case ftString:
        return QStringLiteral("String");
    case ftWideString:
        return QStringLiteral("WideString");
    case ftInteger:
        return QStringLiteral("Integer");
    case ftBoolean:
        return QStringLiteral("Boolean");
    case ftFloat:
        return QStringLiteral("Float");
    case ftDateTime:
        return QStringLiteral("DateTime");
    case ftMemo:
        return QStringLiteral("Memo");
    case ftWideMemo:
        return QStringLiteral("WideMemo");
    case ftBlob:
        return QStringLiteral("Blob");
    case ftGraphic:
        return QStringLiteral("Graphic");
    case ftUnknown:
        break;
    }
    return QStringLiteral("Unknown");
}

bool IsBlobFieldType(TFieldType Type)
{
    return Type == ftBlob || Type == ftMemo || Type == ftGraphic || Type == ftWideMemo;
}

// ---------------------------------------------------------------------------------------------------
// Definitions

void TFieldDefs::Add(const QString &Name, TFieldType DataType, int Size, bool Required)
{
    FItems.push_back(TFieldDef{Name, DataType, Size, Required});
}

void TFieldDefs::Insert(int Index, const TFieldDef &Def)
{
    // An out-of-range index is clamped: -3 inserts at the front and Count() + 5 appends.
    Index = std::clamp(Index, 0, Count());
    FItems.insert(FItems.begin() + Index, Def);
}

void TIndexDefs::Add(const QString &Name, const QString &Fields, TIndexOptions Options)
{
    TIndexDef D;
    D.Name = Name;
    D.Fields = Fields;
    D.Options = Options;
    FItems.push_back(D);
}

// ---------------------------------------------------------------------------------------------------
// Fields

namespace
{
// One shared null value, so Current can return a reference even with no record.
const TValue kNull;

// Splits on ';' and trims, dropping blank names: "a; ;b;" gives a and b.
QStringList SplitNames(const QString &Names)
{
    QStringList Out;
    for (const QString &N : Names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString T = N.trimmed();
        if (!T.isEmpty())
            Out << T;
    }
    return Out;
}
} // namespace

TField::TField(TClientDataSet *DataSet, int Index, const TFieldDef &Def)
    : FDataSet(DataSet), FIndex(Index), FDef(Def)
{
}

// In edit or insert mode the buffer is read, so reads see values not yet posted; with no current
// record every field reads as null.
const TValue &TField::Current() const
{
    const TClientDataSet *D = FDataSet;
    if (D->FState == dsEdit || D->FState == dsInsert)
        return D->FBuffer[static_cast<size_t>(FIndex)];
    if (D->FCurrent)
        return D->FCurrent->Values[static_cast<size_t>(FIndex)];
    return kNull;
}

// Only in edit or insert mode; FModified decides whether Post writes an edit and whether
// CheckBrowseMode posts or cancels it.
void TField::Assign(TValue Value)
{
    TClientDataSet *D = FDataSet;
    if (D->FState != dsEdit && D->FState != dsInsert)
        throw EDatabaseError(
            QStringLiteral("Cannot modify field '%1': dataset not in edit or insert mode").arg(FDef.Name));
    D->FBuffer[static_cast<size_t>(FIndex)] = std::move(Value);
    D->FModified = true;
}

bool TField::IsNull() const
{
    return Current().index() == 0;
}

void TField::Clear()
{
    Assign(std::monostate());
}

QString TField::AsString() const
{
    return ValueToText(Current());
}

void TField::SetAsString(const QString &Value)
{
    Assign(TextToValue(FDef, Value, !FDataSet->FDisableStringTrim));
}

// Converts by a round trip through QVariant into a definition of the wanted type with no size; a
// result of any other type raises EConvertError, while a null gives NullValue (AsInteger reads a
// null as 0).
template <typename T> T TField::ConvertedAs(TFieldType Type, T NullValue) const
{
    const TValue &V = Current();
    if (V.index() == 0)
        return NullValue;
    // A date-time as a number is its day count, taken straight from the stored wall clock.
    if constexpr (std::is_same_v<T, double>) {
        // Read straight from the stored wall clock as days, with no trip through QDateTime.
        if (const TWallClock *W = std::get_if<TWallClock>(&V))
            return WallMsToDays(W->Ms);
    }
    const TFieldDef Def{FDef.Name, Type, 0, false};
    const TValue Converted = VariantToValue(Def, ValueToVariant(V), false);
    if (const T *Result = std::get_if<T>(&Converted))
        return *Result;
    throw EConvertError(
        QStringLiteral("The value of field '%1' cannot be read as %2").arg(FDef.Name, FieldTypeName(Type)));
}

qint32 TField::AsInteger() const
{
    return ConvertedAs<qint32>(ftInteger, 0);
}

void TField::SetAsInteger(qint32 Value)
{
    Assign(VariantToValue(FDef, QVariant(Value), !FDataSet->FDisableStringTrim));
}

bool TField::AsBoolean() const
{
    return ConvertedAs<bool>(ftBoolean, false);
}

void TField::SetAsBoolean(bool Value)
{
    Assign(VariantToValue(FDef, QVariant(Value), !FDataSet->FDisableStringTrim));
}

double TField::AsFloat() const
{
    return ConvertedAs<double>(ftFloat, 0.0);
}

void TField::SetAsFloat(double Value)
{
    Assign(VariantToValue(FDef, QVariant(Value), !FDataSet->FDisableStringTrim));
}

QDateTime TField::AsDateTime() const
{
    const TValue &V = Current();
    if (V.index() == 0)
        return QDateTime();
    if (const TWallClock *W = std::get_if<TWallClock>(&V))
        return WallMsToDateTime(W->Ms);
    const TFieldDef Def{FDef.Name, ftDateTime, 0, false};
    const TValue Converted = VariantToValue(Def, ValueToVariant(V), false);
    if (const TWallClock *W = std::get_if<TWallClock>(&Converted))
        return WallMsToDateTime(W->Ms);
    throw EConvertError(QStringLiteral("The value of field '%1' cannot be read as %2")
                            .arg(FDef.Name, FieldTypeName(ftDateTime)));
}

void TField::SetAsDateTime(const QDateTime &Value)
{
    Assign(
        VariantToValue(FDef, Value.isValid() ? QVariant(Value) : QVariant(), !FDataSet->FDisableStringTrim));
}

// Bytes come back as stored, text as UTF-8, and any other value as its text in Latin-1.
QByteArray TField::AsBytes() const
{
    const TValue &V = Current();
    if (const QByteArray *B = std::get_if<QByteArray>(&V))
        return *B;
    if (const QString *S = std::get_if<QString>(&V))
        return S->toUtf8();
    return ValueToText(V).toLatin1();
}

void TField::SetAsBytes(const QByteArray &Value)
{
    // The text field types take the bytes as UTF-8 text through SetAsString; every other type,
    // ftString included, converts the byte array itself.
    if (FDef.DataType == ftWideString || FDef.DataType == ftMemo || FDef.DataType == ftWideMemo)
        SetAsString(QString::fromUtf8(Value));
    else
        Assign(VariantToValue(FDef, QVariant(Value), !FDataSet->FDisableStringTrim));
}

QVariant TField::AsVariant() const
{
    const TValue &V = Current();
    // Index 2 holds a QByteArray; an ftString value stored as bytes is handed out as a Latin-1
    // string.
    if (FDef.DataType == ftString && V.index() == 2)
        return QString::fromLatin1(std::get<QByteArray>(V));
    return ValueToVariant(V);
}

void TField::SetAsVariant(const QVariant &Value)
{
    Assign(VariantToValue(FDef, Value, !FDataSet->FDisableStringTrim));
}

// ---------------------------------------------------------------------------------------------------
// The cursor

TClientDataSet::TClientDataSet() = default;

// Calls ReleaseData and not Close, because CloseCursor would write dirty data to the file.
TClientDataSet::~TClientDataSet()
{
    // No write-back from a destructor: a table is saved only on purpose.
    ReleaseData();
}

TField *TClientDataSet::Fields(int Index) const
{
    if (Index < 0 || Index >= FieldCount())
        throw EDatabaseError(
            QStringLiteral("Field index %1 out of range (%2 fields)").arg(Index).arg(FieldCount()));
    return FFields[static_cast<size_t>(Index)].get();
}

// First match in any letter case, or nullptr; FieldByName raises instead.
TField *TClientDataSet::FindField(const QString &Name) const
{
    for (const auto &F : FFields) {
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return F.get();
    }
    return nullptr;
}

TField *TClientDataSet::FieldByName(const QString &Name) const
{
    TField *F = FindField(Name);
    if (!F)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    return F;
}

QStringList TClientDataSet::FieldNames() const
{
    QStringList L;
    for (const auto &F : FFields)
        L << F->FieldName();
    return L;
}

void TClientDataSet::CheckActive() const
{
    if (!FData)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// A pending edit or insert is posted if a field was assigned and cancelled if not, so navigating
// settles it; a Post that raises stops the navigation.
void TClientDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

namespace
{
// Requires at least one field, a non-blank name, a known type, a size of zero or more and names
// unique in any letter case.
void ValidateDefs(const std::vector<TFieldDef> &Defs)
{
    if (Defs.empty())
        throw EDatabaseError(QStringLiteral("Cannot create a table without fields"));
    for (size_t I = 0; I < Defs.size(); ++I) {
        const TFieldDef &D = Defs[I];
        if (D.Name.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Field %1 has no name").arg(I + 1));
        // Values ordered after ftGraphic are rejected together with ftUnknown.
        if (D.DataType == ftUnknown || D.DataType > ftGraphic)
            throw EDatabaseError(QStringLiteral("Field '%1' has no known type").arg(D.Name));
        if (D.Size < 0)
            throw EDatabaseError(QStringLiteral("Invalid size %1 of field '%2'").arg(D.Size).arg(D.Name));
        for (size_t J = 0; J < I; ++J) {
            if (Defs[J].Name.compare(D.Name, Qt::CaseInsensitive) == 0)
                throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(D.Name));
        }
    }
}

std::vector<TFieldDef> NormalisedDefs(const TFieldDefs &Defs)
{
    std::vector<TFieldDef> Out = Defs.List();
    for (TFieldDef &D : Out) {
        // Only the two string types keep a size; every other type is stored with size 0.
        if (D.DataType != ftString && D.DataType != ftWideString)
            D.Size = 0;
    }
    return Out;
}

// Key parts of an index definition; raises for fields that the data does not have.
std::vector<TKeyPart> PartsOf(const std::vector<TFieldDef> &Fields, const QString &Names,
                              const QString &DescNames, const QString &CaseInsNames, TIndexOptions Options)
{
    auto Find = [&](const QString &Name) {
        for (size_t I = 0; I < Fields.size(); ++I) {
            if (Fields[I].Name.compare(Name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(I);
        }
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    };
    const QStringList Desc = SplitNames(DescNames);
    const QStringList CaseIns = SplitNames(CaseInsNames);
    std::vector<TKeyPart> Parts;
    for (const QString &N : SplitNames(Names)) {
        TKeyPart P;
        P.Field = Find(N);
        // A part is descending or case-insensitive when the whole index says so or when its field
        // is listed in the matching names.
        P.Descending = Options.testFlag(ixDescending) || Desc.contains(N, Qt::CaseInsensitive);
        P.CaseInsensitive = Options.testFlag(ixCaseInsensitive) || CaseIns.contains(N, Qt::CaseInsensitive);
        Parts.push_back(P);
    }
    return Parts;
}

// Only unique or primary indexes over plain field lists are registered with the data as uniqueness
// checks.
bool IsUniqueIndex(const TIndexDef &D)
{
    return (D.Options & (ixUnique | ixPrimary)) && !(D.Options & ixExpression) &&
           !D.Fields.trimmed().isEmpty();
}
} // namespace

void TClientDataSet::CreateDataSet()
{
    // Validated before Close, so bad definitions leave a table already open untouched.
    ValidateDefs(FFieldDefs.List());
    Close();
    SetData(std::make_shared<TTableData>(NormalisedDefs(FFieldDefs)));
    // The new table starts clean, so a Close with a file name does not write it until something
    // marks it dirty.
    FData->Dirty = false;
}

void TClientDataSet::Open()
{
    if (Active())
        return;
    if (FFileName.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Cannot open the table: it has no data (create it or load it from a file)"));
    // Loading is the only way Open finds data; with no file name it raises.
    LoadFromFile(FFileName);
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    // A pending edit is dropped, not posted, when the table closes.
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    CloseCursor();
}

void TClientDataSet::SetActive(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

// Dirty data is written back to the named file first; if SaveToFile raises, ReleaseData is not
// reached and the cursor stays open.
void TClientDataSet::CloseCursor()
{
    if (!FFileName.isEmpty() && FData && FData->Dirty)
        SaveToFile(FFileName);
    ReleaseData();
}

// Undoes SetData: drops the order, removes the unique checks this cursor's definitions added,
// detaches and clears every per-cursor state.
void TClientDataSet::ReleaseData()
{
    if (!FData)
        return;
    FData->ReleaseIndex(FIndex);
    FIndex = nullptr;
    for (const TIndexDef &D : FIndexDefs) {
        if (IsUniqueIndex(D)) {
            // Failures are swallowed so that release always completes, even for an index whose
            // fields the data lacks.
            try {
                FData->RemoveUniqueIndex(
                    PartsOf(FData->Fields(), D.Fields, D.DescFields, D.CaseInsFields, D.Options));
            } catch (const Exception &) {
            }
        }
    }
    FData->Detach(this);
    FData.reset();
    FFields.clear();
    FState = dsInactive;
    FCurrent = nullptr;
    FPosHint = -1;
    FBuffer.clear();
    FModified = false;
    FEof = FBof = true;
    if (FFilterExpr)
        FFilterExpr = TFilterExpr::Parse(FFilter); // unbound again: the next data may have other fields
}

// Any failure after attaching releases everything again before rethrowing, so the cursor is either
// fully open or closed.
void TClientDataSet::SetData(std::shared_ptr<TTableData> Data)
{
    FData = std::move(Data);
    FData->Attach(this);
    FFieldDefs.Clear();
    for (const TFieldDef &D : FData->Fields())
        FFieldDefs.Append(D);
    BuildFields();
    FState = dsBrowse;
    try {
        for (const TIndexDef &D : FIndexDefs) {
            if (!IsUniqueIndex(D))
                continue;
            // An index over fields the data no longer has stays a definition only.
            std::vector<TKeyPart> Parts;
            try {
                Parts = PartsOf(FData->Fields(), D.Fields, D.DescFields, D.CaseInsFields, D.Options);
            } catch (const EDatabaseError &) {
                continue;
            }
            // ReleaseData removes the same parts when the cursor lets the data go.
            FData->AddUniqueIndex(Parts);
        }
        ApplyOrder();
        if (FFiltered && FFilterExpr)
            FFilterExpr->Bind(FData->Fields());
    } catch (...) {
        ReleaseData();
        throw;
    }
    First();
}

void TClientDataSet::BuildFields()
{
    FFields.clear();
    const auto &Defs = FData->Fields();
    for (size_t I = 0; I < Defs.size(); ++I)
        FFields.push_back(std::make_unique<TField>(this, static_cast<int>(I), Defs[I]));
}

// Index definitions are always copied; Reset clears order and filter, KeepSettings keeps this
// cursor's own, and otherwise the source's order and filter are taken with a freshly parsed tree,
// since each cursor binds its own.
void TClientDataSet::CloneCursor(TClientDataSet *Source, bool Reset, bool KeepSettings)
{
    if (!Source || !Source->Active())
        throw EDatabaseError(QStringLiteral("Cannot clone a closed dataset"));
    // Cloning a cursor onto itself changes nothing.
    if (Source == this)
        return;
    std::shared_ptr<TTableData> Data = Source->FData;
    Close();
    FIndexDefs = Source->FIndexDefs;
    if (Reset) {
        FIndexFieldNames.clear();
        FIndexName.clear();
        FFilter.clear();
        FFilterExpr.reset();
        FFiltered = false;
    } else if (!KeepSettings) {
        FIndexFieldNames = Source->FIndexFieldNames;
        FIndexName = Source->FIndexName;
        FFilter = Source->FFilter;
        FFilterExpr = FFilter.isEmpty() ? nullptr : TFilterExpr::Parse(FFilter);
        FFiltered = Source->FFiltered;
    }
    SetData(std::move(Data));
}

// Empties the data shared by every attached cursor; with the change log on, each removed record
// counts once, so 12 records add 12.
void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    const int Removed = static_cast<int>(FData->Records().size());
    FData->RemoveAll();
    if (FData->LogChanges)
        FData->ChangeCount += Removed;
}

// Only an edit is cancelled: an insert buffer refers to no stored record and survives.
void TClientDataSet::DataCleared()
{
    if (FState == dsEdit)
        Cancel();
    FCurrent = nullptr;
    FPosHint = -1;
    FEof = FBof = true;
}

// ---------------------------------------------------------------------------------------------------
// Order

void TClientDataSet::SetIndexFieldNames(const QString &Names)
{
    // On an open table the new order is applied at once, and a failure restores the old names so
    // they keep matching the index in use; a field list and an index name exclude each other.
    if (Active()) {
        CheckBrowseMode();
        const QString OldNames = FIndexFieldNames;
        const QString OldIndex = FIndexName;
        FIndexFieldNames = Names;
        FIndexName.clear();
        try {
            ApplyOrder();
        } catch (...) {
            FIndexFieldNames = OldNames;
            FIndexName = OldIndex;
            throw;
        }
    } else {
        FIndexFieldNames = Names;
        FIndexName.clear();
    }
}

void TClientDataSet::SetIndexName(const QString &Name)
{
    if (Active()) {
        CheckBrowseMode();
        // An unknown name is rejected before anything changes; an empty name means the records'
        // own order.
        if (!Name.isEmpty() && FIndexDefs.IndexOf(Name) < 0)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(Name));
        const QString OldNames = FIndexFieldNames;
        const QString OldIndex = FIndexName;
        FIndexName = Name;
        FIndexFieldNames.clear();
        try {
            ApplyOrder();
        } catch (...) {
            FIndexFieldNames = OldNames;
            FIndexName = OldIndex;
            throw;
        }
    } else {
        FIndexName = Name;
        FIndexFieldNames.clear();
    }
}

// A field list wins over an index name, and an index definition without fields gives the records'
// own order.
void TClientDataSet::ApplyOrder()
{
    TRecordIndex *New = nullptr;
    if (!FIndexFieldNames.trimmed().isEmpty()) {
        New = FData->AcquireIndex(PartsOf(FData->Fields(), FIndexFieldNames, QString(), QString(), {}));
    } else if (!FIndexName.isEmpty()) {
        const TIndexDef *D = FIndexDefs.Find(FIndexName);
        if (!D)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(FIndexName));
        if (!D->Fields.trimmed().isEmpty())
            New = FData->AcquireIndex(
                PartsOf(FData->Fields(), D->Fields, D->DescFields, D->CaseInsFields, D->Options));
    }
    // The old index is released only after the new one is acquired, so a bad field name leaves the
    // previous order in place.
    FData->ReleaseIndex(FIndex);
    FIndex = New;
    FPosHint = -1;
    // The current record is kept under the new order; only a cursor without one moves to the first
    // record.
    if (!FCurrent)
        First();
}

// Names must be unique; on an open table unknown fields raise, and a unique index is first checked
// against the existing records. On a closed table only the definition is stored, and SetData
// registers it later. GroupingLevel is only stored.
void TClientDataSet::AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options,
                              const QString &DescFields, const QString &CaseInsFields, qint32 GroupingLevel)
{
    if (Name.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("An index needs a name"));
    if (FIndexDefs.IndexOf(Name) >= 0)
        throw EDatabaseError(QStringLiteral("Index '%1' already exists").arg(Name));
    TIndexDef D;
    D.Name = Name;
    D.Fields = Fields;
    D.Options = Options;
    D.DescFields = DescFields;
    D.CaseInsFields = CaseInsFields;
    D.GroupingLevel = GroupingLevel;
    if (Active()) {
        CheckBrowseMode();
        auto Parts = PartsOf(FData->Fields(), Fields, DescFields, CaseInsFields, Options);
        if (IsUniqueIndex(D)) {
            // Existing records must already be unique on the new key.
            TRecordIndex *Probe = FData->AcquireIndex(Parts);
            // With no index from AcquireIndex, the definition is kept without a uniqueness check.
            if (!Probe) {
                FIndexDefs.Add(D);
                return;
            }
            const auto &Items = Probe->Items();
            // Sorted order puts equal keys next to each other, so neighbours suffice: keys 1, 2, 2
            // fail at the second 2.
            for (size_t I = 1; I < Items.size(); ++I) {
                bool Same = true;
                for (const TKeyPart &P : Parts) {
                    const size_t F = static_cast<size_t>(P.Field);
                    if (CompareValues(Items[I - 1].Rec->Values[F], Items[I].Rec->Values[F],
                                      P.CaseInsensitive) != 0) {
                        Same = false;
                        break;
                    }
                }
                if (Same) {
                    // The probe is released before raising, and the definition is not added.
                    FData->ReleaseIndex(Probe);
                    throw EDatabaseError(QStringLiteral("Key violation."));
                }
            }
            // Registered while the probe is still held; the release only drops this cursor's use
            // of it.
            FData->AddUniqueIndex(Parts);
            FData->ReleaseIndex(Probe);
        }
    }
    FIndexDefs.Add(D);
}

void TClientDataSet::DeleteIndex(const QString &Name)
{
    const int I = FIndexDefs.IndexOf(Name);
    if (I < 0)
        throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(Name));
    const TIndexDef D = FIndexDefs[I];
    if (Active() && IsUniqueIndex(D))
        FData->RemoveUniqueIndex(
            PartsOf(FData->Fields(), D.Fields, D.DescFields, D.CaseInsFields, D.Options));
    FIndexDefs.Delete(I);
    // Dropping the index in use returns the cursor to the records' own order.
    if (FIndexName.compare(Name, Qt::CaseInsensitive) == 0)
        SetIndexName(QString());
}

// ---------------------------------------------------------------------------------------------------
// Navigation

TView TClientDataSet::View() const
{
    // The index order when one is set, otherwise the order of the records in the data.
    return FIndex ? TView(FIndex->Items()) : TView(FData->Records());
}

bool TClientDataSet::Accepts(const TRecord *Rec) const
{
    // A record passes when filtering is off, when there is no expression, or when the expression
    // is true.
    return !FFiltered || !FFilterExpr || FFilterExpr->Accepts(*Rec);
}

// Returns -1 without a current record. A hint still pointing at the record is used as it is; with
// an index the index finds it; otherwise the neighbours are tried before a full search, so a hint
// of 5 for a record now at 4 is repaired in one step.
std::ptrdiff_t TClientDataSet::CurrentPos() const
{
    if (!FCurrent || !FData)
        return -1;
    const TView V = View();
    const auto Size = static_cast<std::ptrdiff_t>(V.size());
    if (FPosHint >= 0 && FPosHint < Size && V[static_cast<size_t>(FPosHint)] == FCurrent)
        return FPosHint;
    // Records added or removed through other cursors shift positions: look the record up again.
    if (FIndex) {
        FPosHint = FIndex->Find(FCurrent);
    } else {
        for (std::ptrdiff_t D = -1; D <= 1; D += 2) {
            const std::ptrdiff_t P = FPosHint + D;
            if (FPosHint >= 0 && P >= 0 && P < Size && V[static_cast<size_t>(P)] == FCurrent)
                return FPosHint = P;
        }
        FPosHint = V.IndexOf(FCurrent);
    }
    return FPosHint;
}

void TClientDataSet::SetCurrent(std::ptrdiff_t Pos)
{
    const TView V = View();
    // An out-of-range position leaves no current record.
    if (Pos < 0 || Pos >= static_cast<std::ptrdiff_t>(V.size())) {
        FCurrent = nullptr;
        FPosHint = -1;
        return;
    }
    FCurrent = V[static_cast<size_t>(Pos)];
    FPosHint = Pos;
}

std::ptrdiff_t TClientDataSet::FirstAccepted(std::ptrdiff_t From, int Step) const
{
    const TView V = View();
    const auto Size = static_cast<std::ptrdiff_t>(V.size());
    // Walks from From by Step and gives -1 when no record passes or From lies outside the view.
    for (std::ptrdiff_t P = From; P >= 0 && P < Size; P += Step) {
        if (Accepts(V[static_cast<size_t>(P)]))
            return P;
    }
    return -1;
}

void TClientDataSet::First()
{
    CheckBrowseMode();
    const std::ptrdiff_t P = FirstAccepted(0, 1);
    SetCurrent(P);
    FBof = true;
    // Bof is always set; Eof only when no record passes.
    FEof = P < 0;
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    const std::ptrdiff_t P = FirstAccepted(static_cast<std::ptrdiff_t>(View().size()) - 1, -1);
    SetCurrent(P);
    FEof = true;
    FBof = P < 0;
}

void TClientDataSet::Next()
{
    CheckBrowseMode();
    const std::ptrdiff_t Pos = CurrentPos();
    // At the last passing record the cursor stays put and sets Eof; with no current record it also
    // sets Eof.
    const std::ptrdiff_t P = Pos < 0 ? -1 : FirstAccepted(Pos + 1, 1);
    if (P < 0) {
        FEof = true;
    } else {
        SetCurrent(P);
        FEof = false;
    }
    FBof = !FCurrent;
}

void TClientDataSet::Prior()
{
    CheckBrowseMode();
    const std::ptrdiff_t Pos = CurrentPos();
    const std::ptrdiff_t P = Pos < 0 ? -1 : FirstAccepted(Pos - 1, -1);
    if (P < 0) {
        FBof = true;
    } else {
        SetCurrent(P);
        FBof = false;
    }
    FEof = !FCurrent;
}

int TClientDataSet::MoveBy(int Distance)
{
    int Moved = 0;
    // Steps one record at a time and returns the distance actually moved: MoveBy(5) with two
    // passing records after the current one returns 2.
    while (Distance > 0 && !FEof) {
        Next();
        if (!FEof) {
            ++Moved;
            --Distance;
        }
    }
    while (Distance < 0 && !FBof) {
        Prior();
        if (!FBof) {
            --Moved;
            ++Distance;
        }
    }
    return Moved;
}

bool TClientDataSet::IsEmpty() const
{
    if (!FData)
        return true;
    // Only a filter needs a scan; it stops at the first passing record.
    if (!FFiltered || !FFilterExpr)
        return FData->Records().empty();
    return FirstAccepted(0, 1) < 0;
}

int TClientDataSet::GetRecordCount() const
{
    CheckActive();
    const TView V = View();
    if (!FFiltered || !FFilterExpr)
        return static_cast<int>(V.size());
    // With a filter the count is a full scan of the view.
    int N = 0;
    for (size_t I = 0; I < V.size(); ++I)
        N += Accepts(V[I]) ? 1 : 0;
    return N;
}

int TClientDataSet::RecNo() const
{
    CheckActive();
    // -1 during an insert and 0 with no current record; otherwise 1-based among passing records,
    // so passing positions 0, 2 and 5 with the cursor at 5 give 3.
    if (FState == dsInsert)
        return -1;
    const std::ptrdiff_t Pos = CurrentPos();
    if (Pos < 0)
        return 0;
    if (!FFiltered || !FFilterExpr)
        return static_cast<int>(Pos) + 1;
    const TView V = View();
    int N = 0;
    for (size_t I = 0; I <= static_cast<size_t>(Pos); ++I)
        N += Accepts(V[I]) ? 1 : 0;
    return N;
}

void TClientDataSet::SetRecNo(int Value)
{
    CheckBrowseMode();
    // A number below 1 or past the last passing record leaves the cursor where it was.
    if (Value < 1)
        return;
    const TView V = View();
    std::ptrdiff_t Target = -1;
    if (!FFiltered || !FFilterExpr) {
        if (Value <= static_cast<int>(V.size()))
            Target = Value - 1;
    } else {
        int N = 0;
        for (size_t I = 0; I < V.size(); ++I) {
            if (Accepts(V[I]) && ++N == Value) {
                Target = static_cast<std::ptrdiff_t>(I);
                break;
            }
        }
    }
    if (Target < 0)
        return;
    SetCurrent(Target);
    FEof = FBof = false;
}

// ---------------------------------------------------------------------------------------------------
// Search

TValue TClientDataSet::ConvertKey(int FieldIndex, const QVariant &Value) const
{
    // A text key for a wide text field that needs neither cutting nor trimming is returned
    // unchanged; every other key is converted against a copy of the field with no size.
    const TFieldDef &Def = FData->Fields()[static_cast<size_t>(FieldIndex)];
    // The usual key, a text for a text field that needs neither cutting nor trimming, is taken as it is.
    if (Value.typeId() == QMetaType::QString &&
        (Def.DataType == ftWideString || Def.DataType == ftMemo || Def.DataType == ftWideMemo)) {
        const QString &S = *static_cast<const QString *>(Value.constData());
        if ((Def.DataType != ftWideString || Def.Size <= 0 || S.size() <= Def.Size) &&
            (FDisableStringTrim || Def.DataType != ftWideString || !S.endsWith(QLatin1Char(' '))))
            return S;
    }
    // Whole, not cut to the field's size: a longer key equals no stored value (as in Locate).
    TFieldDef Whole = Def;
    Whole.Size = 0;
    return VariantToValue(Whole, Value, !FDisableStringTrim);
}

namespace
{
// A text key longer than its sized field: no stored value can equal it.
bool LongerThanField(const TFieldDef &Def, const TValue &Key)
{
    // Size 0 means no limit; a size-10 field with a 12-character key gives true.
    if (Def.Size <= 0)
        return false;
    if (Def.DataType == ftWideString)
        if (const QString *S = std::get_if<QString>(&Key))
            return S->size() > Def.Size;
    if (Def.DataType == ftString)
        if (const QByteArray *B = std::get_if<QByteArray>(&Key))
            return B->size() > Def.Size;
    return false;
}
} // namespace

bool TClientDataSet::FindKeyValues(const QVariant *Values, int Count)
{
    // Needs an order and 1 to its number of parts keys; the cursor moves only when a passing
    // record has exactly those leading key values.
    CheckBrowseMode();
    if (!FIndex)
        throw EDatabaseError(
            QStringLiteral("FindKey needs an order: set IndexFieldNames or IndexName first"));
    const auto &Parts = FIndex->Parts();
    if (Count < 1 || Count > static_cast<int>(Parts.size()))
        throw EDatabaseError(
            QStringLiteral("FindKey: %1 key values for an order of %2 fields").arg(Count).arg(Parts.size()));
    // Keys live on the stack for the usual short keys: the search must not allocate.
    TValue Small[4];
    std::vector<TValue> Large;
    TValue *Keys = Small;
    if (Count > 4) {
        Large.resize(static_cast<size_t>(Count));
        Keys = Large.data();
    }
    for (int I = 0; I < Count; ++I) {
        const int Field = Parts[static_cast<size_t>(I)].Field;
        Keys[I] = ConvertKey(Field, Values[I]);
        // Such a key cannot be stored, so the search ends at once with the cursor unmoved.
        if (LongerThanField(FData->Fields()[static_cast<size_t>(Field)], Keys[I]))
            return false;
    }
    const auto &Items = FIndex->Items();
    const auto Size = static_cast<std::ptrdiff_t>(Items.size());
    // Equal keys lie together from LowerBound on, so the walk stops at the first differing key and
    // skips only records the filter rejects.
    for (std::ptrdiff_t Pos = FIndex->LowerBound(Keys, Count);
         Pos < Size && FIndex->CompareKey(Items[static_cast<size_t>(Pos)], Keys, Count) == 0; ++Pos) {
        if (Accepts(Items[static_cast<size_t>(Pos)].Rec)) {
            SetCurrent(Pos);
            FEof = FBof = false;
            return true;
        }
    }
    return false;
}

bool TClientDataSet::FindKey(const QVariant &KeyValue)
{
    return FindKeyValues(&KeyValue, 1);
}

bool TClientDataSet::FindKey(const QVariantList &KeyValues)
{
    return FindKeyValues(KeyValues.constData(), static_cast<int>(KeyValues.size()));
}

// A null matches only a null. Text values (index 1 or 2) compare as text when a case or partial
// option is set, partial meaning a prefix match; every other pair goes through CompareValues.
bool TClientDataSet::MatchesLocate(const TRecord *Rec, const std::vector<int> &Fields,
                                   const std::vector<TValue> &Values, TLocateOptions Options) const
{
    for (size_t I = 0; I < Fields.size(); ++I) {
        const TValue &Have = Rec->Values[static_cast<size_t>(Fields[I])];
        const TValue &Want = Values[I];
        if (Want.index() == 0 || Have.index() == 0) {
            if (Want.index() != Have.index())
                return false;
            continue;
        }
        const bool Text = Have.index() == 1 || Have.index() == 2;
        if (Text && (Options & (loCaseInsensitive | loPartialKey))) {
            const QString H = ValueToText(Have);
            const QString W = ValueToText(Want);
            const Qt::CaseSensitivity Cs =
                Options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (Options.testFlag(loPartialKey) ? !H.startsWith(W, Cs) : H.compare(W, Cs) != 0)
                return false;
        } else if (CompareValues(Have, Want) != 0) {
            return false;
        }
    }
    return true;
}

// Fields are ';'-separated, with one value for one field or a list for several, such as
// Locate("Name;City", QVariantList{"Ann", "Rome"}); the counts must agree. The first passing match
// in view order becomes current.
bool TClientDataSet::Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options)
{
    CheckBrowseMode();
    std::vector<int> Fields;
    for (const QString &N : SplitNames(KeyFields))
        Fields.push_back(FieldByName(N)->Index());
    if (Fields.empty())
        throw EDatabaseError(QStringLiteral("Locate needs at least one key field"));
    QVariantList List;
    // A QStringList counts as a list of values as well.
    if (KeyValues.typeId() == QMetaType::QVariantList || KeyValues.typeId() == QMetaType::QStringList)
        List = KeyValues.toList();
    else
        List << KeyValues;
    if (List.size() != static_cast<qsizetype>(Fields.size()))
        throw EDatabaseError(
            QStringLiteral("Locate: %1 key fields but %2 key values").arg(Fields.size()).arg(List.size()));
    std::vector<TValue> Values;
    for (size_t I = 0; I < Fields.size(); ++I) {
        TFieldDef Def = FData->Fields()[static_cast<size_t>(Fields[I])];
        Def.Size = 0; // a longer value simply matches nothing
        Values.push_back(VariantToValue(Def, List[static_cast<qsizetype>(I)], !FDisableStringTrim));
    }
    const TView V = View();
    for (size_t P = 0; P < V.size(); ++P) {
        if (Accepts(V[P]) && MatchesLocate(V[P], Fields, Values, Options)) {
            SetCurrent(static_cast<std::ptrdiff_t>(P));
            FEof = FBof = false;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Editing

void TClientDataSet::Append()
{
    // Every field starts null; FModified stays false so that navigating before any assignment
    // discards the empty insert.
    CheckBrowseMode();
    FBuffer.assign(FData->Fields().size(), TValue());
    // Post adds the record at the end; Insert below makes it go before the current record instead.
    FInsertAppends = true;
    FModified = false;
    FState = dsInsert;
}

void TClientDataSet::Insert()
{
    CheckBrowseMode();
    FBuffer.assign(FData->Fields().size(), TValue());
    FInsertAppends = false;
    FModified = false;
    FState = dsInsert;
}

void TClientDataSet::Edit()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    // With no current record there is nothing to edit, so a new record is started instead.
    if (!FCurrent) {
        Append();
        return;
    }
    // The buffer starts as a copy of the current values, and a second Edit keeps the buffer
    // already being edited.
    FBuffer = FCurrent->Copy();
    FModified = false;
    FState = dsEdit;
}

void TClientDataSet::Post()
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // Every required field must hold a value; a failing check here or in CheckUnique leaves the
    // mode and buffer as they were, ready for Cancel or another try.
    for (size_t I = 0; I < FBuffer.size(); ++I) {
        if (FData->Fields()[I].Required && FBuffer[I].index() == 0)
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(FData->Fields()[I].Name));
    }
    if (FState == dsInsert) {
        FData->CheckUnique(FBuffer, nullptr);
        const TRecord *Before = FInsertAppends ? nullptr : FCurrent;
        TRecord *Rec = FData->InsertRecord(std::move(FBuffer), Before);
        FCurrent = Rec;
        // The position is known only for an append without an index, where the new record is last;
        // otherwise CurrentPos looks it up later.
        FPosHint =
            (!FIndex && FInsertAppends) ? static_cast<std::ptrdiff_t>(FData->Records().size()) - 1 : -1;
        if (FData->LogChanges)
            ++FData->ChangeCount;
    } else {
        if (!FCurrent)
            throw EDatabaseError(QStringLiteral("The record being edited was deleted"));
        // An edit with no assignment writes nothing and adds no change.
        if (FModified) {
            FData->CheckUnique(FBuffer, FCurrent);
            FData->UpdateRecord(FCurrent, std::move(FBuffer));
            if (FData->LogChanges)
                ++FData->ChangeCount;
        }
    }
    FBuffer.clear();
    FModified = false;
    FState = dsBrowse;
    FEof = FBof = false;
}

void TClientDataSet::Cancel()
{
    // Nothing happens in browse mode; the current record is never changed here.
    if (FState != dsEdit && FState != dsInsert)
        return;
    FBuffer.clear();
    FModified = false;
    FState = dsBrowse;
}

void TClientDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert only discards the buffer.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (!FCurrent)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FData->RemoveRecord(FCurrent);
    if (FData->LogChanges)
        ++FData->ChangeCount;
}

void TClientDataSet::RecordRemoving(TRecord *Rec)
{
    // Called before a record leaves the data: the cursor notes its position only when its own
    // current record is the one going.
    FRemovedPos = -1;
    if (FCurrent == Rec) {
        FRemovedPos = CurrentPos();
        FCurrent = nullptr;
    }
}

void TClientDataSet::RecordRemoved()
{
    if (FRemovedPos < 0)
        return;
    // The cursor moves to the record that took the deleted one's place, or to the one before it.
    std::ptrdiff_t P = FirstAccepted(FRemovedPos, 1);
    if (P < 0)
        P = FirstAccepted(FRemovedPos - 1, -1);
    SetCurrent(P);
    // An edit whose record is gone is dropped, and the cursor settles on the record chosen above.
    if (FState == dsEdit) {
        // An edit of a record deleted through another cursor cannot be posted.
        FCurrent = nullptr;
        FPosHint = -1;
        Cancel();
        SetCurrent(P);
    }
    FEof = FBof = P < 0;
    FRemovedPos = -1;
}

void TClientDataSet::AppendRecord(const QVariantList &Values)
{
    Append();
    try {
        // Values go to fields in order: extra values are ignored, and fields without a value stay
        // null.
        for (int I = 0; I < std::min<int>(static_cast<int>(Values.size()), FieldCount()); ++I)
            FFields[static_cast<size_t>(I)]->SetAsVariant(Values[I]);
        FModified = true;
        Post();
    } catch (...) {
        // Any failure drops the insert before rethrowing, leaving the cursor in browse mode.
        Cancel();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------------
// Change log

bool TClientDataSet::LogChanges() const
{
    CheckActive();
    return FData->LogChanges;
}

void TClientDataSet::SetLogChanges(bool Value)
{
    CheckActive();
    // The flag lives in the data, so it holds for every cursor attached to it.
    FData->LogChanges = Value;
}

int TClientDataSet::ChangeCount() const
{
    // Only a count of changes; a closed cursor reports 0.
    return FData ? FData->ChangeCount : 0;
}

void TClientDataSet::MergeChangeLog()
{
    CheckActive();
    // Only the count is reset; the records stay as they are.
    FData->ChangeCount = 0;
}

// ---------------------------------------------------------------------------------------------------
// Filter

void TClientDataSet::SetFilter(const QString &Expression)
{
    // The expression is parsed, and bound when filtering is on, before anything changes, so a bad
    // expression or unknown field leaves the old filter and any pending edit untouched.
    std::unique_ptr<TFilterExpr> E;
    // Blank text clears the expression, which lets every record pass.
    if (!Expression.trimmed().isEmpty()) {
        E = TFilterExpr::Parse(Expression);
        if (Active() && FFiltered)
            E->Bind(FData->Fields());
    }
    if (Active())
        CheckBrowseMode();
    FFilter = Expression;
    FFilterExpr = std::move(E);
    if (Active() && FFiltered)
        First();
}

void TClientDataSet::SetFiltered(bool Value)
{
    if (Value == FFiltered)
        return;
    if (Active()) {
        CheckBrowseMode();
        // Binding waits until filtering is first switched on for this data.
        if (Value && FFilterExpr && !FFilterExpr->Bound())
            FFilterExpr->Bind(FData->Fields());
    }
    FFiltered = Value;
    if (Active())
        First();
}

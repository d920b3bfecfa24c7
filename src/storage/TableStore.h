#pragma once
// The in-memory table store: typed fields, records shared by several cursors (a table and its clones),
// each cursor with its own order, current record, filter and edit buffer; exact key search on the order,
// locate, append/insert/edit/post/delete, a change log with count and merge, and a versioned binary file
// format of our own (docs/formats.md, "Table file (.cds)").
//
// Conventions kept from the client-dataset model the rest of the system is written against:
// record numbers are 1-based in the cursor's current order; Eof/Bof follow the usual navigation rules;
// field names compare without letter case; key values compare exactly (letter case counts).

#include "storage/Exceptions.h"

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class QIODevice;
class TClientDataSet;

enum TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString = 1,     // 8-bit string (bytes), Size = maximum length in bytes
    ftWideString = 2, // UTF-16 string, Size = maximum length in UTF-16 units
    ftInteger = 3,    // 32-bit signed
    ftBoolean = 4,
    ftFloat = 5,    // double
    ftDateTime = 6, // local date and time, millisecond precision
    ftMemo = 7,     // text without length limit
    ftWideMemo = 8, // text without length limit
    ftBlob = 9,     // bytes without length limit
    ftGraphic = 10, // bytes without length limit (a picture)
};

// Display name of a field type ("WideString", "Memo", ...), for messages.
QString FieldTypeName(TFieldType Type);
// Blob, memo, graphic and wide memo have no size: their definitions carry 0.
bool IsBlobFieldType(TFieldType Type);

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// The index option set: one byte, bit values as the file format stores them.
enum TIndexOption : std::uint8_t {
    ixPrimary = 0x01,
    ixUnique = 0x02,
    ixDescending = 0x04,
    ixCaseInsensitive = 0x08,
    ixExpression = 0x10,
    ixNonMaintained = 0x20,
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

// Only the binary format exists; the parameter keeps the call shape of the save operations.
enum TDataPacketFormat { dfBinary };

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0; // string types: maximum length (0 = no limit); other types: 0
    bool Required = false;
};

// An ordered list of definitions found by name (letter case ignored): the fields and the indexes of a table.
template <typename TDef> class TNamedDefs
{
public:
    void Append(const TDef &Def) { FItems.push_back(Def); }
    void Delete(int Index)
    {
        if (Index >= 0 && Index < Count())
            FItems.erase(FItems.begin() + Index);
    }
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TDef &operator[](int Index) const { return FItems.at(static_cast<size_t>(Index)); }
    TDef &Items(int Index) { return FItems.at(static_cast<size_t>(Index)); }
    // Position of the definition named Name (letter case ignored), or -1.
    int IndexOf(const QString &Name) const
    {
        for (int I = 0; I < Count(); ++I) {
            if (FItems[static_cast<size_t>(I)].Name.compare(Name, Qt::CaseInsensitive) == 0)
                return I;
        }
        return -1;
    }
    const TDef *Find(const QString &Name) const
    {
        const int I = IndexOf(Name);
        return I < 0 ? nullptr : &FItems[static_cast<size_t>(I)];
    }
    const std::vector<TDef> &List() const { return FItems; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    std::vector<TDef> FItems;
};

class TFieldDefs : public TNamedDefs<TFieldDef>
{
public:
    void Add(const QString &Name, TFieldType DataType, int Size = 0, bool Required = false);
    void Insert(int Index, const TFieldDef &Def);
};

struct TIndexDef {
    QString Name;
    QString Fields; // field names separated by ";"
    TIndexOptions Options;
    QString DescFields;    // fields sorted descending, separated by ";"
    QString CaseInsFields; // fields compared without letter case, separated by ";"
    qint32 GroupingLevel = 0;
};

class TIndexDefs : public TNamedDefs<TIndexDef>
{
public:
    void Add(const TIndexDef &Def) { Append(Def); }
    void Add(const QString &Name, const QString &Fields, TIndexOptions Options = {});
};

namespace tablestore
{
// A date-time as milliseconds since 1899-12-30 00:00 on the wall clock: free of time-zone rules, so a
// stored value never shifts (a local time that a daylight-saving change skips stays what it was).
struct TWallClock {
    qint64 Ms = 0;
    auto operator<=>(const TWallClock &) const = default;
};
// One stored value. The alternative in use follows the field type: QString for wide strings and memos,
// QByteArray for 8-bit strings and blobs, qint32, bool, double, TWallClock; monostate is null.
using TValue = std::variant<std::monostate, QString, QByteArray, qint32, bool, double, TWallClock>;
struct TRecord;
class TView;
class TTableData;
class TRecordIndex;
class TFilterExpr;
} // namespace tablestore

// One field of a cursor. It reads the cursor's current record (or its edit buffer while editing) and
// writes the edit buffer. Assigning a value outside edit or insert state raises. A cursor makes its
// field objects when it opens (create, load, clone) and drops them when it closes: keep a TField
// pointer only while the cursor stays open.
//
// Conversions: 8-bit strings turn into text byte for byte (Latin-1), so every byte survives a round
// trip and characters above U+00FF become "?"; Boolean texts are "True"/"False"; date-times are the
// local wall clock, as text "yyyy-MM-dd hh:mm:ss[.zzz]" (the date alone at midnight) and as a number
// the days since 1899-12-30 with the time of day as fraction; floats use "." and 15 digits.
class TField
{
public:
    TField(TClientDataSet *DataSet, int Index, const TFieldDef &Def);

    TClientDataSet *DataSet() const { return FDataSet; }
    const QString &FieldName() const { return FDef.Name; }
    TFieldType DataType() const { return FDef.DataType; }
    int Size() const { return FDef.Size; }
    bool Required() const { return FDef.Required; }
    int Index() const { return FIndex; }
    int FieldNo() const { return FIndex + 1; }
    // The caption of the field: its name until someone sets a label.
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FDef.Name : FDisplayLabel; }
    void SetDisplayLabel(const QString &Label) { FDisplayLabel = Label; }

    bool IsNull() const;
    void Clear();

    QString AsString() const;
    void SetAsString(const QString &Value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &Value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &Value);
    // Null is an invalid QVariant; otherwise QString (wide, 8-bit and memo texts), QByteArray (blobs),
    // int, bool, double or QDateTime.
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant &Value);
    QVariant Value() const { return AsVariant(); }
    void SetValue(const QVariant &Value) { SetAsVariant(Value); }

private:
    const tablestore::TValue &Current() const;
    void Assign(tablestore::TValue Value);
    // The current value converted as a field of type Type would hold it; NullValue when empty.
    template <typename T> T ConvertedAs(TFieldType Type, T NullValue) const;

    TClientDataSet *FDataSet;
    int FIndex;
    TFieldDef FDef;
    QString FDisplayLabel;
};

class TClientDataSet
{
public:
    TClientDataSet();
    virtual ~TClientDataSet();
    TClientDataSet(const TClientDataSet &) = delete;
    TClientDataSet &operator=(const TClientDataSet &) = delete;

    // --- structure
    TFieldDefs &FieldDefs() { return FFieldDefs; }
    const TFieldDefs &FieldDefs() const { return FFieldDefs; }
    TIndexDefs &IndexDefs() { return FIndexDefs; }
    const TIndexDefs &IndexDefs() const { return FIndexDefs; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField *Fields(int Index) const;
    // Letter case of the name is ignored. FieldByName raises "Field 'X' not found"; FindField answers
    // nullptr.
    TField *FieldByName(const QString &Name) const;
    TField *FindField(const QString &Name) const;
    QStringList FieldNames() const;

    // --- life cycle
    // New empty table from FieldDefs (and the maintained indexes of IndexDefs); opens it.
    void CreateDataSet();
    // Opens the data of FileName; a dataset without data and without a file name cannot open.
    void Open();
    void Close();
    bool Active() const { return FData != nullptr; }
    void SetActive(bool Value);
    TDataSetState State() const { return FState; }
    // Shares the records of Source. Reset: the clone starts with no order, filter or index name of its
    // own; otherwise it takes Source's (unless KeepSettings keeps the clone's current ones).
    void CloneCursor(TClientDataSet *Source, bool Reset, bool KeepSettings = false);
    // Deletes every record (seen by all cursors of the data).
    void EmptyDataSet();

    // --- files
    void LoadFromStream(QIODevice &Stream);
    void SaveToStream(QIODevice &Stream, TDataPacketFormat Format = dfBinary);
    // Empty name: the FileName property.
    void LoadFromFile(const QString &Name = QString());
    // Atomic: the file is replaced only by a complete new one.
    void SaveToFile(const QString &Name = QString(), TDataPacketFormat Format = dfBinary);
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray &Bytes);
    // When set, Open without data loads this file, and Close writes a changed table back to it.
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &Name) { FFileName = Name; }

    // --- order
    const QString &IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString &Names);
    const QString &IndexName() const { return FIndexName; }
    void SetIndexName(const QString &Name);
    void AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options,
                  const QString &DescFields = QString(), const QString &CaseInsFields = QString(),
                  qint32 GroupingLevel = 0);
    void DeleteIndex(const QString &Name);

    // --- navigation (a filtered cursor sees only the records that pass its filter)
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const;
    int RecordCount() const { return GetRecordCount(); }
    int RecNo() const;
    void SetRecNo(int Value);

    // --- search
    // Exact match on the leading fields of the current order, one value per field given; the first match
    // in the order becomes current. False (cursor unchanged) when none or when the cursor has no order.
    bool FindKey(const QVariant &KeyValue);
    bool FindKey(const QVariantList &KeyValues);
    // KeyFields separated by ";"; KeyValues one value, or a QVariantList with one value per field.
    // Scans the current order from its first record.
    virtual bool Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options);

    // --- editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // A field was assigned since Append/Insert/Edit.
    bool Modified() const { return FModified; }
    // Appends one record with these values in field order (missing values stay null) and posts it.
    void AppendRecord(const QVariantList &Values);
    // Trimming of trailing blanks of string values on assignment. Off by default (DisableStringTrim
    // true): a value is stored as given, so copying records between tables never loses blanks.
    bool DisableStringTrim() const { return FDisableStringTrim; }
    void SetDisableStringTrim(bool Value) { FDisableStringTrim = Value; }

    // --- change log (shared by all cursors of the data)
    bool LogChanges() const;
    void SetLogChanges(bool Value);
    // Inserts, edits and deletes posted while logging, since the last merge.
    int ChangeCount() const;
    void MergeChangeLog();

    // --- filter
    const QString &Filter() const { return FFilter; }
    // Syntax is checked at once; field names when the filter becomes active.
    void SetFilter(const QString &Expression);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value);

protected:
    // Close's own step: drops the cursor (writing FileName back when set and changed).
    virtual void CloseCursor();
    virtual int GetRecordCount() const;

private:
    friend class TField;
    friend class tablestore::TTableData;

    void CheckActive() const;
    void CheckBrowseMode();
    void SetData(std::shared_ptr<tablestore::TTableData> Data);
    void ReleaseData();
    void BuildFields();
    void ApplyOrder();
    void ApplyFilter();
    tablestore::TView View() const;
    bool Accepts(const tablestore::TRecord *Rec) const;
    // Position of the current record in View(), or -1.
    std::ptrdiff_t CurrentPos() const;
    void SetCurrent(std::ptrdiff_t Pos);
    std::ptrdiff_t FirstAccepted(std::ptrdiff_t From, int Step) const;
    bool MatchesLocate(const tablestore::TRecord *Rec, const std::vector<int> &Fields,
                       const std::vector<tablestore::TValue> &Values, TLocateOptions Options) const;
    tablestore::TValue ConvertKey(int FieldIndex, const QVariant &Value) const;
    bool FindKeyValues(const QVariant *Values, int Count);
    // Notifications from the shared data.
    void RecordRemoving(tablestore::TRecord *Rec);
    void RecordRemoved();
    void DataCleared();

    std::shared_ptr<tablestore::TTableData> FData;
    tablestore::TRecordIndex *FIndex = nullptr; // order of this cursor, owned by FData; none = stored order
    std::vector<std::unique_ptr<TField>> FFields;
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    QString FIndexFieldNames;
    QString FIndexName;
    QString FFileName;
    QString FFilter;
    std::unique_ptr<tablestore::TFilterExpr> FFilterExpr;
    bool FFiltered = false;
    bool FDisableStringTrim = true;

    TDataSetState FState = dsInactive;
    tablestore::TRecord *FCurrent = nullptr;
    mutable std::ptrdiff_t FPosHint = -1;
    bool FEof = true;
    bool FBof = true;
    // Pending removal bookkeeping (RecordRemoving → RecordRemoved).
    std::ptrdiff_t FRemovedPos = -1;

    std::vector<tablestore::TValue> FBuffer; // edit buffer in dsEdit / dsInsert
    bool FModified = false;
    bool FInsertAppends = true;
};

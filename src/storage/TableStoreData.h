#pragma once
// The records behind one or more cursors, and the sorted indexes the cursors order them by.
// Internal to the table store.

#include "storage/TableStoreValues.h"

namespace tablestore
{

// One record: its values live in the same allocation, right behind it, so that reaching a value
// costs one memory access less (loading and index building walk every record).
struct TRecord {
    quint64 Seq = 0; // creation order; breaks ties between equal keys so every position is unique
    TValue *Values = nullptr;
    size_t Count = 0;

    static TRecord *Create(std::vector<TValue> &Source, quint64 Seq);
    static void Destroy(TRecord *Rec);
    std::vector<TValue> Copy() const { return std::vector<TValue>(Values, Values + Count); }
};

struct TKeyPart {
    int Field = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool operator==(const TKeyPart &) const = default;
};

// One position of an index: the record and, when its first key value is a text, where the index's own
// copy of that text lies. The copies sit together in the index's text arena, so a binary search reads
// compact memory instead of visiting records scattered over the heap.
struct TEntry {
    TRecord *Rec = nullptr;
    quint32 Offset = 0;
    qint32 Length = kOther;              // length of the text, or kNull / kOther
    static constexpr qint32 kNull = -2;  // the first key value is null
    static constexpr qint32 kOther = -1; // the first key value is not a text: compare through the record
    // The first eight UTF-16 units packed so that integer order is text order: most comparisons of a
    // search end here, without reading the text.
    quint64 Prefix = 0;
    quint64 Prefix2 = 0;
    quint64 Seq = 0; // the record's, for ties, without visiting the record
};

// Four UTF-16 units of a text from From on, packed high to low (missing units are 0).
inline quint64 TextPrefix(const QChar *Text, qsizetype Length, qsizetype From = 0)
{
    quint64 P = 0;
    for (qsizetype I = From; I < From + 4; ++I)
        P = (P << 16) | (I < Length ? Text[I].unicode() : 0u);
    return P;
}

// The records of an order as a cursor walks them: a stored-order array or an index's entries.
class TView
{
public:
    explicit TView(const std::vector<TRecord *> &Plain) : FPlain(&Plain) {}
    explicit TView(const std::vector<TEntry> &Entries) : FEntries(&Entries) {}
    size_t size() const { return FPlain ? FPlain->size() : FEntries->size(); }
    TRecord *operator[](size_t I) const { return FPlain ? (*FPlain)[I] : (*FEntries)[I].Rec; }
    std::ptrdiff_t IndexOf(const TRecord *Rec) const
    {
        for (size_t I = 0; I < size(); ++I) {
            if ((*this)[I] == Rec)
                return static_cast<std::ptrdiff_t>(I);
        }
        return -1;
    }

private:
    const std::vector<TRecord *> *FPlain = nullptr;
    const std::vector<TEntry> *FEntries = nullptr;
};

// Records sorted by key parts, then by Seq. Shared by every cursor (and unique-index check) using the
// same parts; maintained incrementally on every insert, key change and delete.
class TRecordIndex
{
public:
    TRecordIndex(std::vector<TKeyPart> Parts) : FParts(std::move(Parts)) {}

    const std::vector<TKeyPart> &Parts() const { return FParts; }
    // Sorted entries; records added since the last look are merged in first.
    const std::vector<TEntry> &Items() const
    {
        if (!FPending.empty())
            Flush();
        return FItems;
    }

    // Order of two entries (never 0 for distinct records).
    int Compare(const TEntry &A, const TEntry &B) const;
    // Order of an entry against leading key values (Count <= parts).
    int CompareKey(const TEntry &E, const TValue *Keys, int Count) const;
    // Whether two value sets agree exactly on the key fields.
    bool SameKey(const TValue *A, const std::vector<TValue> &B) const;

    void Build(const std::vector<TRecord *> &Records);
    void Add(TRecord *Rec);
    void Remove(const TRecord *Rec);
    // Position of Rec, or -1.
    std::ptrdiff_t Find(const TRecord *Rec) const;
    // First position whose key is not less than the leading key values.
    std::ptrdiff_t LowerBound(const TValue *Keys, int Count) const;

    int RefCount = 0;
    int UniqueUsers = 0;

private:
    void Flush() const;
    TEntry MakeEntry(TRecord *Rec) const;
    // Copies the texts of the live entries, in index order, into a fresh arena.
    void Compact() const;
    int ComparePart(const TKeyPart &P, const TValue &A, const TValue &B) const;
    int CompareFirst(const TEntry &A, const TEntry &B) const;
    int CompareFirstKey(const TEntry &A, const TValue &Key) const;

    std::vector<TKeyPart> FParts;
    mutable std::vector<TEntry> FItems;
    // Appends in a row (a table being rebuilt or filled) are collected and merged in one step when the
    // order is next needed, so filling a table stays O(n log n) instead of one vector insert per record.
    mutable std::vector<TRecord *> FPending;
    mutable std::vector<QChar> FText;
    // Every kSampleStep-th entry's prefix (null first), for ascending exact text orders: a search
    // narrows its range here before it reads entries.
    struct TSample {
        bool NotNull = false;
        quint64 Prefix = 0;
        quint64 Prefix2 = 0;
        auto operator<=>(const TSample &) const = default;
    };
    static constexpr size_t kSampleStep = 32;
    void BuildSample() const;
    mutable std::vector<TSample> FSample;
    mutable bool FSampleValid = false;
    mutable bool FTextOutside = false; // a text key too large for the arena exists
    mutable size_t FGarbage = 0;       // units of FText no entry uses any more
};

class TTableData
{
public:
    explicit TTableData(std::vector<TFieldDef> Fields);
    ~TTableData();
    TTableData(const TTableData &) = delete;
    TTableData &operator=(const TTableData &) = delete;

    const std::vector<TFieldDef> &Fields() const { return FFields; }
    // Records in stored order (the order of a cursor without an index). Owned.
    const std::vector<TRecord *> &Records() const { return FRecords; }

    TRecordIndex *AcquireIndex(const std::vector<TKeyPart> &Parts);
    void ReleaseIndex(TRecordIndex *Index);
    void AddUniqueIndex(const std::vector<TKeyPart> &Parts);
    void RemoveUniqueIndex(const std::vector<TKeyPart> &Parts);
    // Raises "Key violation." when another record holds these values on a unique index.
    void CheckUnique(const std::vector<TValue> &Values, const TRecord *Self) const;

    // Takes ownership; Before = record to insert in front of in stored order (nullptr: append).
    TRecord *InsertRecord(std::vector<TValue> Values, const TRecord *Before);
    // Appends records while loading (indexes are built afterwards).
    // Takes the values out of Values (left with moved-from elements, ready for reuse).
    void LoadRecord(std::vector<TValue> &Values);
    void UpdateRecord(TRecord *Rec, std::vector<TValue> Values);
    void RemoveRecord(TRecord *Rec);
    void RemoveAll();

    void Attach(TClientDataSet *Cursor);
    void Detach(TClientDataSet *Cursor);

    bool LogChanges = true;
    int ChangeCount = 0;
    bool Dirty = false; // changed since loaded or saved

private:
    std::vector<TFieldDef> FFields;
    std::vector<TRecord *> FRecords;
    std::vector<std::unique_ptr<TRecordIndex>> FIndexes;
    std::vector<TRecordIndex *> FUnique;
    std::vector<TClientDataSet *> FCursors;
    quint64 FNextSeq = 0;
};

} // namespace tablestore

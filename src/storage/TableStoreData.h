#pragma once
// The records behind one or more cursors, and the sorted indexes the cursors order them by.
// Internal to the table store.

#include "storage/TableStoreValues.h"

namespace tablestore
{

struct TRecord {
    std::vector<TValue> Values;
    quint64 Seq = 0; // creation order; breaks ties between equal keys so every position is unique
};

struct TKeyPart {
    int Field = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool operator==(const TKeyPart &) const = default;
};

// Records sorted by key parts, then by Seq. Shared by every cursor (and unique-index check) using the
// same parts; maintained incrementally on every insert, key change and delete.
class TRecordIndex
{
public:
    TRecordIndex(std::vector<TKeyPart> Parts) : FParts(std::move(Parts)) {}

    const std::vector<TKeyPart> &Parts() const { return FParts; }
    // Sorted records; records added since the last look are merged in first.
    const std::vector<TRecord *> &Items() const
    {
        if (!FPending.empty())
            Flush();
        return FItems;
    }

    // Order of two records (never 0 for distinct records).
    int Compare(const TRecord *A, const TRecord *B) const;
    // Order of a record against leading key values (Count <= parts).
    int CompareKey(const TRecord *Rec, const TValue *Keys, int Count) const;
    // Whether two value sets agree on the key fields.
    bool SameKey(const std::vector<TValue> &A, const std::vector<TValue> &B) const;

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

    std::vector<TKeyPart> FParts;
    // Appends in a row (a table being rebuilt or filled) are collected and merged in one step when the
    // order is next needed, so filling a table stays O(n log n) instead of one vector insert per record.
    mutable std::vector<TRecord *> FItems;
    mutable std::vector<TRecord *> FPending;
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
    void LoadRecord(std::vector<TValue> Values);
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

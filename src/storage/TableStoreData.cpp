#include "storage/TableStoreData.h"

#include <algorithm>

namespace tablestore
{

int TRecordIndex::Compare(const TRecord *A, const TRecord *B) const
{
    for (const TKeyPart &P : FParts) {
        const size_t F = static_cast<size_t>(P.Field);
        int R = CompareValues(A->Values[F], B->Values[F], P.CaseInsensitive);
        if (R != 0)
            return P.Descending ? -R : R;
    }
    return A->Seq < B->Seq ? -1 : (A->Seq > B->Seq ? 1 : 0);
}

int TRecordIndex::CompareKey(const TRecord *Rec, const TValue *Keys, int Count) const
{
    for (int I = 0; I < Count; ++I) {
        const TKeyPart &P = FParts[static_cast<size_t>(I)];
        int R = CompareValues(Rec->Values[static_cast<size_t>(P.Field)], Keys[I], P.CaseInsensitive);
        if (R != 0)
            return P.Descending ? -R : R;
    }
    return 0;
}

bool TRecordIndex::SameKey(const std::vector<TValue> &A, const std::vector<TValue> &B) const
{
    for (const TKeyPart &P : FParts) {
        const size_t F = static_cast<size_t>(P.Field);
        // Exact sameness: a key that only changed letter case still moves in a case-sensitive sort.
        if (A[F].index() != B[F].index() || CompareValues(A[F], B[F], false) != 0)
            return false;
    }
    return true;
}

void TRecordIndex::Build(const std::vector<TRecord *> &Records)
{
    FPending.clear();
    FItems = Records;
    std::sort(FItems.begin(), FItems.end(),
              [this](const TRecord *A, const TRecord *B) { return Compare(A, B) < 0; });
}

void TRecordIndex::Add(TRecord *Rec)
{
    FPending.push_back(Rec);
}

void TRecordIndex::Flush() const
{
    auto Less = [this](const TRecord *A, const TRecord *B) { return Compare(A, B) < 0; };
    if (FPending.size() == 1) {
        FItems.insert(std::upper_bound(FItems.begin(), FItems.end(), FPending.front(), Less),
                      FPending.front());
    } else {
        std::sort(FPending.begin(), FPending.end(), Less);
        const auto Mid = static_cast<std::ptrdiff_t>(FItems.size());
        FItems.insert(FItems.end(), FPending.begin(), FPending.end());
        std::inplace_merge(FItems.begin(), FItems.begin() + Mid, FItems.end(), Less);
    }
    FPending.clear();
}

std::ptrdiff_t TRecordIndex::Find(const TRecord *Rec) const
{
    if (!FPending.empty())
        Flush();
    auto It = std::lower_bound(FItems.begin(), FItems.end(), Rec,
                               [this](const TRecord *A, const TRecord *B) { return Compare(A, B) < 0; });
    if (It != FItems.end() && *It == Rec)
        return It - FItems.begin();
    // Not where its key says: only possible while its values are being replaced; fall back to a scan.
    auto Lin = std::find(FItems.begin(), FItems.end(), Rec);
    return Lin == FItems.end() ? -1 : Lin - FItems.begin();
}

void TRecordIndex::Remove(const TRecord *Rec)
{
    const std::ptrdiff_t Pos = Find(Rec);
    if (Pos >= 0)
        FItems.erase(FItems.begin() + Pos);
}

std::ptrdiff_t TRecordIndex::LowerBound(const TValue *Keys, int Count) const
{
    if (!FPending.empty())
        Flush();
    std::ptrdiff_t Lo = 0;
    std::ptrdiff_t Hi = static_cast<std::ptrdiff_t>(FItems.size());
    while (Lo < Hi) {
        const std::ptrdiff_t Mid = Lo + (Hi - Lo) / 2;
        if (CompareKey(FItems[static_cast<size_t>(Mid)], Keys, Count) < 0)
            Lo = Mid + 1;
        else
            Hi = Mid;
    }
    return Lo;
}

TTableData::TTableData(std::vector<TFieldDef> Fields) : FFields(std::move(Fields))
{
}

TTableData::~TTableData()
{
    for (TRecord *R : FRecords)
        delete R;
}

TRecordIndex *TTableData::AcquireIndex(const std::vector<TKeyPart> &Parts)
{
    for (auto &I : FIndexes) {
        if (I->Parts() == Parts) {
            ++I->RefCount;
            return I.get();
        }
    }
    auto Index = std::make_unique<TRecordIndex>(Parts);
    Index->Build(FRecords);
    Index->RefCount = 1;
    FIndexes.push_back(std::move(Index));
    return FIndexes.back().get();
}

void TTableData::ReleaseIndex(TRecordIndex *Index)
{
    if (!Index || --Index->RefCount > 0)
        return;
    FUnique.erase(std::remove(FUnique.begin(), FUnique.end(), Index), FUnique.end());
    FIndexes.erase(
        std::remove_if(FIndexes.begin(), FIndexes.end(),
                       [Index](const std::unique_ptr<TRecordIndex> &P) { return P.get() == Index; }),
        FIndexes.end());
}

void TTableData::AddUniqueIndex(const std::vector<TKeyPart> &Parts)
{
    TRecordIndex *I = AcquireIndex(Parts);
    if (I->UniqueUsers++ == 0)
        FUnique.push_back(I);
}

void TTableData::RemoveUniqueIndex(const std::vector<TKeyPart> &Parts)
{
    for (TRecordIndex *I : FUnique) {
        if (I->Parts() == Parts) {
            if (--I->UniqueUsers == 0)
                FUnique.erase(std::find(FUnique.begin(), FUnique.end(), I));
            ReleaseIndex(I);
            return;
        }
    }
}

void TTableData::CheckUnique(const std::vector<TValue> &Values, const TRecord *Self) const
{
    for (const TRecordIndex *I : FUnique) {
        const auto &Parts = I->Parts();
        std::vector<TValue> Keys;
        Keys.reserve(Parts.size());
        for (const TKeyPart &P : Parts)
            Keys.push_back(Values[static_cast<size_t>(P.Field)]);
        const int N = static_cast<int>(Keys.size());
        const auto &Items = I->Items();
        for (std::ptrdiff_t Pos = I->LowerBound(Keys.data(), N);
             Pos < static_cast<std::ptrdiff_t>(Items.size()) &&
             I->CompareKey(Items[static_cast<size_t>(Pos)], Keys.data(), N) == 0;
             ++Pos) {
            if (Items[static_cast<size_t>(Pos)] != Self)
                throw EDatabaseError(QStringLiteral("Key violation."));
        }
    }
}

TRecord *TTableData::InsertRecord(std::vector<TValue> Values, const TRecord *Before)
{
    auto *Rec = new TRecord{std::move(Values), FNextSeq++};
    auto At = Before ? std::find(FRecords.begin(), FRecords.end(), Before) : FRecords.end();
    FRecords.insert(At, Rec);
    for (auto &I : FIndexes)
        I->Add(Rec);
    Dirty = true;
    return Rec;
}

void TTableData::LoadRecord(std::vector<TValue> Values)
{
    FRecords.push_back(new TRecord{std::move(Values), FNextSeq++});
}

void TTableData::UpdateRecord(TRecord *Rec, std::vector<TValue> Values)
{
    std::vector<TRecordIndex *> Moved;
    for (auto &I : FIndexes) {
        if (!I->SameKey(Rec->Values, Values)) {
            I->Remove(Rec);
            Moved.push_back(I.get());
        }
    }
    Rec->Values = std::move(Values);
    for (TRecordIndex *I : Moved)
        I->Add(Rec);
    Dirty = true;
}

void TTableData::RemoveRecord(TRecord *Rec)
{
    // Cursors note their position before the record leaves the orders they walk.
    const auto Cursors = FCursors;
    for (TClientDataSet *C : Cursors)
        C->RecordRemoving(Rec);
    for (auto &I : FIndexes)
        I->Remove(Rec);
    FRecords.erase(std::find(FRecords.begin(), FRecords.end(), Rec));
    for (TClientDataSet *C : Cursors)
        C->RecordRemoved();
    delete Rec;
    Dirty = true;
}

void TTableData::RemoveAll()
{
    const auto Cursors = FCursors;
    for (TClientDataSet *C : Cursors)
        C->DataCleared();
    for (auto &I : FIndexes)
        I->Build({});
    for (TRecord *R : FRecords)
        delete R;
    FRecords.clear();
    Dirty = true;
}

void TTableData::Attach(TClientDataSet *Cursor)
{
    FCursors.push_back(Cursor);
}

void TTableData::Detach(TClientDataSet *Cursor)
{
    FCursors.erase(std::remove(FCursors.begin(), FCursors.end(), Cursor), FCursors.end());
}

} // namespace tablestore

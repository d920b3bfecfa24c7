/*
 * Keeps a table's records and the sorted indexes that order them. Each record is one heap block
 * holding its values right behind it. Each index keeps entries holding the record pointer, the
 * creation sequence, packed prefixes of the first key text and that text's copy in a shared arena.
 * Most comparisons therefore stop at integers or compact memory. Inserts are queued in FPending
 * and merged when Find, LowerBound or Items next needs the order; removals leave unused arena text
 * that Compact reclaims. TTableData owns the records, shares indexes among users by reference
 * count, checks unique indexes and tells attached cursors about removals and clears.
 */
#include "storage/TableStoreData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace tablestore
{

// Create places the TValue array at Mem + sizeof(TRecord); this assertion keeps that address
// aligned for TValue.
static_assert(sizeof(TRecord) % alignof(TValue) == 0, "values follow the record without padding");

// Source's elements are moved into the block, so the caller gets back a vector of the same size
// holding moved-from values.
TRecord *TRecord::Create(std::vector<TValue> &Source, quint64 Seq)
{
    // One block for header and values; Destroy must free it with ::operator delete to match.
    void *Mem = ::operator new(sizeof(TRecord) + Source.size() * sizeof(TValue));
    auto *Rec = new (Mem) TRecord;
    Rec->Seq = Seq;
    Rec->Values = reinterpret_cast<TValue *>(static_cast<char *>(Mem) + sizeof(TRecord));
    for (size_t I = 0; I < Source.size(); ++I)
        new (Rec->Values + I) TValue(std::move(Source[I]));
    Rec->Count = Source.size();
    return Rec;
}

void TRecord::Destroy(TRecord *Rec)
{
    // Values were placement-constructed, so each one is destroyed by hand before the block is
    // freed.
    for (size_t I = 0; I < Rec->Count; ++I)
        Rec->Values[I].~TValue();
    Rec->~TRecord();
    ::operator delete(Rec);
}

int TRecordIndex::ComparePart(const TKeyPart &P, const TValue &A, const TValue &B) const
{
    int R;
    // Texts are the usual keys: compare them without the general dispatch.
    const QString *SA = std::get_if<QString>(&A);
    const QString *SB = std::get_if<QString>(&B);
    if (SA && SB) {
        R = QtPrivate::compareStrings(QStringView(*SA), QStringView(*SB),
                                      P.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        // compareStrings may return any magnitude; it is reduced to -1, 0 or 1 so that negating
        // for Descending stays exact.
        R = R < 0 ? -1 : (R > 0 ? 1 : 0);
    } else {
        R = CompareValues(A, B, P.CaseInsensitive);
    }
    return P.Descending ? -R : R;
}

namespace
{
inline int Sign(int R)
{
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
}
} // namespace

TEntry TRecordIndex::MakeEntry(TRecord *Rec) const
{
    // The index variant's alternative 0 is the null case: such entries get kNull and no arena
    // text.
    const TValue &V = Rec->Values[static_cast<size_t>(FParts[0].Field)];
    if (V.index() == 0)
        return TEntry{Rec, 0, TEntry::kNull, 0, 0, Rec->Seq};
    const QString *S = std::get_if<QString>(&V);
    // Texts beyond the arena's 32-bit reach are compared through the record instead.
    if (!S || S->size() > std::numeric_limits<qint32>::max() ||
        FText.size() + static_cast<size_t>(S->size()) > std::numeric_limits<quint32>::max()) {
        // Offset must fit in quint32 and Length in qint32; a text outside those limits falls back
        // to kOther and record comparisons.
        if (S)
            FTextOutside = true; // its prefix is not in the entry: the sample cannot speak for it
        return TEntry{Rec, 0, TEntry::kOther, 0, 0, Rec->Seq};
    }
    const TEntry E{Rec,
                   static_cast<quint32>(FText.size()),
                   static_cast<qint32>(S->size()),
                   TextPrefix(S->constData(), S->size()),
                   TextPrefix(S->constData(), S->size(), 4),
                   Rec->Seq};
    // The text is appended after its offset is taken, so E.Offset points at its first unit.
    FText.insert(FText.end(), S->constData(), S->constData() + S->size());
    return E;
}

// Texts are copied in FItems order, so after a sort the texts of neighbouring entries sit next to
// each other.
void TRecordIndex::Compact() const
{
    std::vector<QChar> Text;
    // The new arena needs only the units still referenced, so reserving FText.size() - FGarbage
    // avoids regrowth.
    size_t Live = FText.size() - FGarbage;
    Text.reserve(Live);
    for (TEntry &E : FItems) {
        // kNull and kOther entries have no arena text to move.
        if (E.Length < 0)
            continue;
        const auto At = static_cast<quint32>(Text.size());
        Text.insert(Text.end(), FText.begin() + E.Offset, FText.begin() + E.Offset + E.Length);
        E.Offset = At;
    }
    FText.swap(Text);
    FGarbage = 0;
}

namespace
{
// Exact order of two texts whose first From units are known to be equal (by UTF-16 units, as
// QString::compare orders them).
inline int CompareTail(const QChar *A, qsizetype LA, const QChar *B, qsizetype LB, qsizetype From)
{
    const qsizetype N = std::min(LA, LB);
    qsizetype I = std::min(From, N);
    // On little-endian targets unit I+j lands in bits 16j..16j+15 of X, so the lowest differing
    // bit gives the first differing unit. Example: units 0 and 1 equal, unit 2 differs, so the
    // lowest set bit of X^Y is in 32..47 and K = I + 2.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // Four units at a time; the lowest differing bits name the first differing unit.
        for (; I + 4 <= N; I += 4) {
            quint64 X, Y;
            std::memcpy(&X, A + I, 8);
            std::memcpy(&Y, B + I, 8);
            if (X != Y) {
                const qsizetype K = I + std::countr_zero(X ^ Y) / 16;
                return A[K].unicode() < B[K].unicode() ? -1 : 1;
            }
        }
    }
    for (; I < N; ++I) {
        if (A[I] != B[I])
            return A[I].unicode() < B[I].unicode() ? -1 : 1;
    }
    // All shared units are equal, so the shorter text sorts first: "ab" before "abc".
    return LA < LB ? -1 : (LA > LB ? 1 : 0);
}

// Order of two texts given with their packed first eight units.
inline int CompareTexts(quint64 PA, quint64 PA2, const QChar *A, qsizetype LA, quint64 PB, quint64 PB2,
                        const QChar *B, qsizetype LB, bool CaseInsensitive)
{
    if (CaseInsensitive)
        return Sign(QtPrivate::compareStrings(QStringView(A, LA), QStringView(B, LB), Qt::CaseInsensitive));
    // TextPrefix puts the first unit in the top 16 bits, so integer order of PA and PB is the
    // order of the first four units. "ab" packs as 0x0061006200000000 and "abc" as
    // 0x0061006200630000, which puts "ab" first here.
    if (PA != PB)
        return PA < PB ? -1 : 1;
    if (PA2 != PB2)
        return PA2 < PB2 ? -1 : 1;
    // The first eight units are equal (with zero padding for short texts), so the tail comparison
    // starts at unit 8 and ends with the length test.
    return CompareTail(A, LA, B, LB, 8);
}
} // namespace

int TRecordIndex::CompareFirst(const TEntry &A, const TEntry &B) const
{
    const TKeyPart &P = FParts[0];
    int R;
    if (A.Length >= 0 && B.Length >= 0) {
        R = CompareTexts(A.Prefix, A.Prefix2, FText.data() + A.Offset, A.Length, B.Prefix, B.Prefix2,
                         FText.data() + B.Offset, B.Length, P.CaseInsensitive);
    } else if (A.Length == TEntry::kNull || B.Length == TEntry::kNull) {
        // Null sorts first; known from the entries alone.
        R = (A.Length == TEntry::kNull) == (B.Length == TEntry::kNull) ? 0
                                                                       : (A.Length == TEntry::kNull ? -1 : 1);
    } else {
        const size_t F = static_cast<size_t>(P.Field);
        // ComparePart already applies Descending, so this branch returns without the negation
        // below.
        return ComparePart(P, A.Rec->Values[F], B.Rec->Values[F]);
    }
    return P.Descending ? -R : R;
}

int TRecordIndex::CompareFirstKey(const TEntry &A, const TValue &Key) const
{
    const TKeyPart &P = FParts[0];
    const QString *K = std::get_if<QString>(&Key);
    int R;
    if (A.Length >= 0 && K) {
        R = CompareTexts(A.Prefix, A.Prefix2, FText.data() + A.Offset, A.Length,
                         TextPrefix(K->constData(), K->size()), TextPrefix(K->constData(), K->size(), 4),
                         K->constData(), K->size(), P.CaseInsensitive);
    } else if (A.Length == TEntry::kNull || Key.index() == 0) {
        const bool KeyNull = Key.index() == 0;
        R = (A.Length == TEntry::kNull) == KeyNull ? 0 : (A.Length == TEntry::kNull ? -1 : 1);
    } else {
        return ComparePart(P, A.Rec->Values[static_cast<size_t>(P.Field)], Key);
    }
    return P.Descending ? -R : R;
}

int TRecordIndex::Compare(const TEntry &A, const TEntry &B) const
{
    int R = CompareFirst(A, B);
    if (R != 0)
        return R;
    for (size_t I = 1; I < FParts.size(); ++I) {
        const size_t F = static_cast<size_t>(FParts[I].Field);
        R = ComparePart(FParts[I], A.Rec->Values[F], B.Rec->Values[F]);
        if (R != 0)
            return R;
    }
    // FNextSeq gives each record a distinct Seq, so two different records never compare as 0. That
    // gives std::sort and upper_bound one exact position for each entry.
    return A.Seq < B.Seq ? -1 : (A.Seq > B.Seq ? 1 : 0);
}

int TRecordIndex::CompareKey(const TEntry &E, const TValue *Keys, int Count) const
{
    // With no key values every entry compares equal, so LowerBound returns 0.
    if (Count < 1)
        return 0;
    int R = CompareFirstKey(E, Keys[0]);
    for (int I = 1; R == 0 && I < Count; ++I) {
        const TKeyPart &P = FParts[static_cast<size_t>(I)];
        R = ComparePart(P, E.Rec->Values[static_cast<size_t>(P.Field)], Keys[I]);
    }
    return R;
}

bool TRecordIndex::SameKey(const TValue *A, const std::vector<TValue> &B) const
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
    // Build starts from the full record list, so queued adds are dropped rather than merged twice.
    FPending.clear();
    FSampleValid = false;
    FTextOutside = false;
    FItems.clear();
    FText.clear();
    // The arena gets a first estimate of 24 units per record; it grows further if the texts are
    // longer.
    FText.reserve(Records.size() * 24);
    FGarbage = 0;
    FItems.reserve(Records.size());
    // Records lie scattered over the heap: ask for each key value, and then for its text, a few
    // records ahead, so that the walk does not wait on memory at every record.
    const size_t Field = static_cast<size_t>(FParts[0].Field);
    const size_t N = Records.size();
    for (size_t I = 0; I < N; ++I) {
        // This address repeats Create's layout: the value array starts right after the TRecord
        // header.
        if (I + 16 < N)
            __builtin_prefetch(reinterpret_cast<const char *>(Records[I + 16]) + sizeof(TRecord) +
                               Field * sizeof(TValue));
        if (I + 8 < N) {
            if (const QString *S = std::get_if<QString>(&Records[I + 8]->Values[Field]))
                __builtin_prefetch(S->constData());
        }
        FItems.push_back(MakeEntry(Records[I]));
    }
    std::sort(FItems.begin(), FItems.end(),
              [this](const TEntry &A, const TEntry &B) { return Compare(A, B) < 0; });
    // Texts laid out in index order: the last steps of a search read neighbouring memory.
    Compact();
}

void TRecordIndex::Add(TRecord *Rec)
{
    FPending.push_back(Rec);
}

void TRecordIndex::Flush() const
{
    auto Less = [this](const TEntry &A, const TEntry &B) { return Compare(A, B) < 0; };
    // One new record is inserted by binary search at O(n) cost. Several are sorted among
    // themselves and merged with the existing order in one pass.
    if (FPending.size() == 1) {
        const TEntry E = MakeEntry(FPending.front());
        FItems.insert(std::upper_bound(FItems.begin(), FItems.end(), E, Less), E);
        FSampleValid = false;
    } else {
        const auto Mid = static_cast<std::ptrdiff_t>(FItems.size());
        for (TRecord *R : FPending)
            FItems.push_back(MakeEntry(R));
        std::sort(FItems.begin() + Mid, FItems.end(), Less);
        std::inplace_merge(FItems.begin(), FItems.begin() + Mid, FItems.end(), Less);
        FSampleValid = false;
    }
    FPending.clear();
}

std::ptrdiff_t TRecordIndex::Find(const TRecord *Rec) const
{
    // The search needs every record present, so queued adds are merged first.
    if (!FPending.empty())
        Flush();
    // Rec is a mutable pointer in the entry only for the search; nothing is changed through it.
    // Entries before Rec in the order: compared with Rec's current values, then by creation.
    auto Before = [this](const TEntry &E, const TRecord *R) {
        int C = CompareFirstKey(E, R->Values[static_cast<size_t>(FParts[0].Field)]);
        for (size_t I = 1; C == 0 && I < FParts.size(); ++I) {
            const size_t F = static_cast<size_t>(FParts[I].Field);
            C = ComparePart(FParts[I], E.Rec->Values[F], R->Values[F]);
        }
        // Entries are compared with Rec's current values and then by Seq, so an entry built from
        // those same values is found exactly at the bound.
        return C != 0 ? C < 0 : E.Seq < R->Seq;
    };
    // The search key Rec is const; the comparison only reads it.
    auto It = std::lower_bound(FItems.begin(), FItems.end(), Rec, Before);
    if (It != FItems.end() && It->Rec == Rec)
        return It - FItems.begin();
    // Not where its key says: only possible while its values are being replaced; fall back to a scan.
    for (size_t I = 0; I < FItems.size(); ++I) {
        if (FItems[I].Rec == Rec)
            return static_cast<std::ptrdiff_t>(I);
    }
    return -1;
}

void TRecordIndex::Remove(const TRecord *Rec)
{
    const std::ptrdiff_t Pos = Find(Rec);
    if (Pos >= 0) {
        const TEntry &E = FItems[static_cast<size_t>(Pos)];
        // Only text entries own arena units; kNull and kOther have negative lengths and add
        // nothing.
        if (E.Length > 0)
            FGarbage += static_cast<size_t>(E.Length);
        FItems.erase(FItems.begin() + Pos);
        FSampleValid = false;
        // Compaction runs only past 4096 unused units and half the arena. Example: 10000 units
        // with 5001 unused compacts, while 3000 of 5000 does not.
        if (FGarbage > 4096 && FGarbage > FText.size() / 2)
            Compact();
    }
}

void TRecordIndex::BuildSample() const
{
    FSample.clear();
    for (size_t I = 0; I < FItems.size(); I += kSampleStep) {
        const TEntry &E = FItems[I];
        // TSample compares NotNull first, so nulls come before texts, as ascending CompareFirst
        // orders them.
        FSample.push_back(TSample{E.Length != TEntry::kNull, E.Prefix, E.Prefix2});
    }
    FSampleValid = true;
}

std::ptrdiff_t TRecordIndex::LowerBound(const TValue *Keys, int Count) const
{
    if (!FPending.empty())
        Flush();
    std::ptrdiff_t Lo = 0;
    std::ptrdiff_t Hi = static_cast<std::ptrdiff_t>(FItems.size());
    const QString *K = Count > 0 ? std::get_if<QString>(&Keys[0]) : nullptr;
    // The sample is used only for ascending, case-sensitive orders with every text in the arena
    // and at least 128 entries.
    if (K && !FParts[0].Descending && !FParts[0].CaseInsensitive && !FTextOutside &&
        FItems.size() >= 4 * kSampleStep) {
        // Narrow the range with the small sample of prefixes first: it stays in the fastest cache, so
        // only the last few steps of the search touch the large entry array.
        if (!FSampleValid)
            BuildSample();
        const TSample Key{true, TextPrefix(K->constData(), K->size()),
                          TextPrefix(K->constData(), K->size(), 4)};
        const auto First = std::lower_bound(FSample.begin(), FSample.end(), Key);
        const auto After = std::upper_bound(First, FSample.end(), Key);
        // The sample before First is below the key, so its entry is below the key and is a lower
        // limit for the bound. Example: First at sample 5 gives Lo = 128.
        if (First != FSample.begin())
            Lo = static_cast<std::ptrdiff_t>((First - FSample.begin() - 1) * kSampleStep);
        // A sample above the key marks an entry above it, so the bound lies at or before that
        // entry. After at sample 7 gives Hi = 224.
        if (After != FSample.end())
            Hi = static_cast<std::ptrdiff_t>((After - FSample.begin()) * kSampleStep);
    }
    if (K && Count == 1 && !FParts[0].CaseInsensitive) {
        // One text key, the commonest search (a translation lookup): its prefixes are packed once,
        // not at every step.
        const quint64 KP = TextPrefix(K->constData(), K->size());
        const quint64 KP2 = TextPrefix(K->constData(), K->size(), 4);
        const bool Descending = FParts[0].Descending;
        while (Lo < Hi) {
            const std::ptrdiff_t Mid = Lo + (Hi - Lo) / 2;
            const TEntry &E = FItems[static_cast<size_t>(Mid)];
            int R;
            if (E.Length >= 0) {
                R = CompareTexts(E.Prefix, E.Prefix2, FText.data() + E.Offset, E.Length, KP, KP2,
                                 K->constData(), K->size(), false);
                // CompareTexts ignores Descending, so the sign is flipped here, as CompareFirstKey
                // would do.
                R = Descending ? -R : R;
            } else {
                // Null and non-text entries take the general path.
                R = CompareKey(E, Keys, Count);
            }
            if (R < 0)
                Lo = Mid + 1;
            else
                Hi = Mid;
        }
        return Lo;
    }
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
        TRecord::Destroy(R);
}

// Users with equal key parts share one index, and RefCount counts them.
TRecordIndex *TTableData::AcquireIndex(const std::vector<TKeyPart> &Parts)
{
    // A field list of separators only ("; ;") names no field: no order.
    if (Parts.empty())
        return nullptr;
    for (auto &I : FIndexes) {
        if (I->Parts() == Parts) {
            ++I->RefCount;
            return I.get();
        }
    }
    auto Index = std::make_unique<TRecordIndex>(Parts);
    // A new index is built from all current records right away.
    Index->Build(FRecords);
    Index->RefCount = 1;
    FIndexes.push_back(std::move(Index));
    return FIndexes.back().get();
}

void TTableData::ReleaseIndex(TRecordIndex *Index)
{
    if (!Index || --Index->RefCount > 0)
        return;
    // The index is dropped from the unique list before its owning unique_ptr destroys it.
    FUnique.erase(std::remove(FUnique.begin(), FUnique.end(), Index), FUnique.end());
    FIndexes.erase(
        std::remove_if(FIndexes.begin(), FIndexes.end(),
                       [Index](const std::unique_ptr<TRecordIndex> &P) { return P.get() == Index; }),
        FIndexes.end());
}

void TTableData::AddUniqueIndex(const std::vector<TKeyPart> &Parts)
{
    TRecordIndex *I = AcquireIndex(Parts);
    if (!I)
        return;
    // FUnique gets each index once, however many unique users it has.
    if (I->UniqueUsers++ == 0)
        FUnique.push_back(I);
}

void TTableData::RemoveUniqueIndex(const std::vector<TKeyPart> &Parts)
{
    for (TRecordIndex *I : FUnique) {
        if (I->Parts() == Parts) {
            if (--I->UniqueUsers == 0)
                FUnique.erase(std::find(FUnique.begin(), FUnique.end(), I));
            // The function returns right after this call, because the erase above invalidates the
            // loop over FUnique.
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
        // Every entry whose key equals the values is checked. With Self null, as for a record not
        // yet stored, any match throws.
        for (std::ptrdiff_t Pos = I->LowerBound(Keys.data(), N);
             Pos < static_cast<std::ptrdiff_t>(Items.size()) &&
             I->CompareKey(Items[static_cast<size_t>(Pos)], Keys.data(), N) == 0;
             ++Pos) {
            if (Items[static_cast<size_t>(Pos)].Rec != Self)
                throw EDatabaseError(QStringLiteral("Key violation."));
        }
    }
}

TRecord *TTableData::InsertRecord(std::vector<TValue> Values, const TRecord *Before)
{
    TRecord *Rec = TRecord::Create(Values, FNextSeq++);
    // A Before not in FRecords gives end(), so the record is appended.
    auto At = Before ? std::find(FRecords.begin(), FRecords.end(), Before) : FRecords.end();
    FRecords.insert(At, Rec);
    // Indexes only queue the record; it is sorted in when the order is next read.
    for (auto &I : FIndexes)
        I->Add(Rec);
    Dirty = true;
    return Rec;
}

void TTableData::LoadRecord(std::vector<TValue> &Values)
{
    // Indexes and Dirty are left alone here; indexes are built after loading.
    FRecords.push_back(TRecord::Create(Values, FNextSeq++));
}

void TTableData::UpdateRecord(TRecord *Rec, std::vector<TValue> Values)
{
    std::vector<TRecordIndex *> Moved;
    for (auto &I : FIndexes) {
        // Removal must happen while Rec still holds its old values, because Find looks it up by
        // its current key.
        if (!I->SameKey(Rec->Values, Values)) {
            I->Remove(Rec);
            Moved.push_back(I.get());
        }
    }
    // Indexes whose key did not change keep their entry: its text copy still equals the new value.
    for (size_t I = 0; I < Rec->Count && I < Values.size(); ++I)
        Rec->Values[I] = std::move(Values[I]);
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
    // The record is destroyed only after every cursor and index has stopped referring to it.
    TRecord::Destroy(Rec);
    Dirty = true;
}

void TTableData::RemoveAll()
{
    const auto Cursors = FCursors;
    for (TClientDataSet *C : Cursors)
        C->DataCleared();
    // Indexes are emptied before the records are destroyed, so no entry points at freed memory.
    for (auto &I : FIndexes)
        I->Build({});
    for (TRecord *R : FRecords)
        TRecord::Destroy(R);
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

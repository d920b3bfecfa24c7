/*
 * Extends TClientDataSet with cache bookkeeping, an index-aware Locate, retrying file load and
 * save, a record of added indexes, and position helpers. All retries wait through one pause
 * function, a process-wide static that SetPauseFunc swaps for every table at once. Saving
 * serializes to memory first and writes through QSaveFile, so a failed write leaves any earlier
 * file whole. Closing a table marked swCriptat clears its file name before the base close runs.
 */
#include "storage/DSClientDataSet.h"

#include <QBuffer>
#include <QSaveFile>
#include <QThread>

// Read only in the constructor, so a change affects only tables created afterwards.
bool GDSClientDataSetDisableStringTrim = true;

namespace
{
TDSClientDataSet::TPauseFunc &PauseFunc()
{
    // A function-local static, built on first use and shared by every table. By default it sleeps
    // the calling thread.
    static TDSClientDataSet::TPauseFunc F = [](int Ms) { QThread::msleep(static_cast<unsigned long>(Ms)); };
    return F;
}

// Whole-text equality with only the ASCII letters folded.
bool SameTextAscii(const QString &A, const QString &B)
{
    // Only A to Z are folded, so "Cod" equals "cod" but "É" differs from "é". Texts of different
    // lengths never match.
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t X = A.at(I).unicode();
        char16_t Y = B.at(I).unicode();
        if (X >= u'A' && X <= u'Z')
            X = char16_t(X + 32);
        if (Y >= u'A' && Y <= u'Z')
            Y = char16_t(Y + 32);
        if (X != Y)
            return false;
    }
    return true;
}

QString MessageOf(const std::exception &E)
{
    // Exception carries a QString message. Any other std::exception gives its what() text read as
    // UTF-8.
    if (const auto *X = dynamic_cast<const Exception *>(&E))
        return X->message();
    return QString::fromUtf8(E.what());
}

void WriteFileAtomically(const QString &FileName, const QByteArray &Bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
    // failed write leaves the old file untouched.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size() || !F.commit())
        throw EDatabaseError(QStringLiteral("Cannot write file \"%1\": %2").arg(FileName, F.errorString()));
}
} // namespace

TDSClientDataSet::TDSClientDataSet()
{
    swCriptat = false;
    SetDisableStringTrim(GDSClientDataSetDisableStringTrim);
}

TDSClientDataSet::~TDSClientDataSet() = default;

TDSClientDataSet::TPauseFunc TDSClientDataSet::SetPauseFunc(TPauseFunc Pause)
{
    // The old function is moved out before the new one is installed, so the caller can restore it.
    // An empty function turns pauses off.
    TPauseFunc Old = std::move(PauseFunc());
    PauseFunc() = std::move(Pause);
    return Old;
}

void TDSClientDataSet::Pause(int Milliseconds)
{
    if (PauseFunc())
        PauseFunc()(Milliseconds);
}

void TDSClientDataSet::SetCacheInfo(double FileDate, const QString &SubPath, const QString &FileName)
{
    FCache_FileDate = FileDate;
    FCache_SubPath = SubPath;
    FCache_FileName = FileName;
}

void TDSClientDataSet::CloseCursor()
{
    // An enciphered table must never be written back in clear by the close step.
    if (swCriptat)
        SetFileName(QString());
    TClientDataSet::CloseCursor();
    const QString Names = IndexFieldNames();
    if (!Names.isEmpty())
        SetIndexFieldNames(Names);
}

int TDSClientDataSet::GetRecordCount() const
{
    // A closed table reports -1, not 0, so callers can tell it apart from an empty open table.
    if (!Active())
        return -1;
    return TClientDataSet::GetRecordCount();
}

bool TDSClientDataSet::Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options)
{
    // The indexed path needs an open table with an index order whose field names equal KeyFields
    // up to ASCII case. Otherwise the base scan runs.
    if (Active() && !IndexFieldNames().isEmpty() && SameTextAscii(KeyFields, IndexFieldNames())) {
        if (KeyValues.typeId() == QMetaType::QVariantList || KeyValues.typeId() == QMetaType::QStringList) {
            const QVariantList List = KeyValues.toList();
            // A list of 1 to 6 values goes to FindKey. An empty list, or one with more than 6
            // values, falls through to the scan. Options such as partial keys are not applied on
            // the indexed path.
            if (List.size() >= 1 && List.size() <= 6)
                return FindKey(List);
        } else {
            return FindKey(KeyValues);
        }
    }
    return TClientDataSet::Locate(KeyFields, KeyValues, Options);
}

void TDSClientDataSet::DS_AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options,
                                   const QString &DescFields, const QString &CaseInsFields,
                                   qint32 GroupingLevel)
{
    // Recorded only once the table took it: a refused index (name taken, unknown field) leaves no entry.
    AddIndex(Name, Fields, Options, DescFields, CaseInsFields, GroupingLevel);
    FDSClientDataSet_AddIndex.push_back(
        TDSClientDataSet_AddIndex{Name, Fields, Options, DescFields, CaseInsFields, GroupingLevel});
}

TDSClientDataSet_AddIndex TDSClientDataSet::DSClientDataSet_AddIndex(const QString &Name) const
{
    // The comparison is exact and case-sensitive, unlike the ASCII-folded match in Locate. The
    // default record returned for a missing name has GroupingLevel 0.
    for (const TDSClientDataSet_AddIndex &I : FDSClientDataSet_AddIndex) {
        if (I.Name == Name)
            return I;
    }
    return TDSClientDataSet_AddIndex{};
}

void TDSClientDataSet::ClearTableInfo()
{
    FCache_FileDate = 0;
    FCache_SubPath.clear();
    FCache_FileName.clear();
}

bool TDSClientDataSet::AreNumeSiData(const QString &FileName, double FileDate) const
{
    // Both comparisons are exact: the file name with case, and the date as equal doubles.
    return FileName == FCache_FileName && FileDate == FCache_FileDate;
}

void TDSClientDataSet::LoadFromFileMsgPlus(const QString &FileName)
{
    // Another program may hold the file for a moment (a copy, an antivirus scan): be patient.
    // Six attempts, a second apart: five pauses.
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        // Only errors derived from std::exception are retried; others leave at once.
        try {
            LoadFromFile(FileName);
            return;
        } catch (const std::exception &) {
            // Each of the five failures in the loop pauses. The sixth attempt below does not
            // pause, so at most five seconds are spent waiting.
            Pause(1000);
        }
    }
    try {
        LoadFromFile(FileName);
    } catch (const std::exception &E) {
        // The message gets a blank line and then the file name, or the table's own FileName() when
        // the argument is empty.
        throw Exception(MessageOf(E) + QStringLiteral("\r\n\r\n") +
                        (FileName.isEmpty() ? this->FileName() : FileName));
    }
}

void TDSClientDataSet::SaveToFileByStream(const QString &FileName, TDataPacketFormat Format)
{
    QBuffer Stream;
    Stream.open(QIODevice::WriteOnly);
    // The table is serialized once, so the retry writes the same bytes without serializing again.
    SaveToStream(Stream, Format);
    const QByteArray &Bytes = Stream.data();
    try {
        WriteFileAtomically(FileName, Bytes);
    } catch (const std::exception &) {
        Pause(2000);
        // A second failure propagates the EDatabaseError that names the file.
        WriteFileAtomically(FileName, Bytes);
    }
}

int TDSClientDataSet::RecNoFromEnd() const
{
    // With 10 records, RecNo 1 gives 10 and RecNo 10 gives 1.
    return RecordCount() - RecNo() + 1;
}

bool TDSClientDataSet::IsOnFirstRec() const
{
    return RecNo() == 1;
}

bool TDSClientDataSet::IsOnLastRec() const
{
    return RecNo() == RecordCount();
}

void TDSClientDataSet::AppendEmptyRec()
{
    // Posting right after Append stores a record whose fields this code never sets.
    Append();
    Post();
}

void TDSClientDataSet::InsertEmptyRec()
{
    Insert();
    Post();
}

int TDSClientDataSet::RecordIndex() const
{
    // Zero-based: RecNo 1 gives 0.
    return Active() ? RecNo() - 1 : -1;
}

void TDSClientDataSet::SetRecordIndex(int Index)
{
    // Index 0 moves to RecNo 1, the inverse of RecordIndex.
    if (Active())
        SetRecNo(Index + 1);
}

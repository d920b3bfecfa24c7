// Lookups of plain texts (by their Romanian wording) and of variable texts (by name).

#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsEngineV2Internal.h"

using namespace trsengine;

namespace
{

// Puts back one space for each character TrimCtl removed at each end, so a translation keeps the
// outer spacing of the text it replaces. Removed tabs or line breaks come back as spaces. Example:
// "  Nume\r\n" gives Lead 2 and Trail 2, and the translation "Name" becomes "  Name  ".
QString Padded(const QString &AText, int ALead, int ATrail)
{
    if (ALead == 0 && ATrail == 0)
        return AText;
    return QString(ALead, QLatin1Char(' ')) + AText + QString(ATrail, QLatin1Char(' '));
}

// Adds an entry to the Origin lines unless it is empty or already listed (lines trimmed, letter case
// ignored).
void MergeOrigin(TField *AOrigin, const QString &AEntry)
{
    if (AEntry.isEmpty())
        return;
    const QString Old = AOrigin->AsString();
    if (TextInList(AEntry, Old, true))
        return;
    // The new entry goes on a line of its own after CR LF. When Origin was empty, TrimCtl drops
    // the leading line break: "" + "\r\n" + "Main" gives "Main".
    AOrigin->SetAsString(TrimCtl(Old + QStringLiteral("\r\n") + AEntry));
}

// The value that marks the Untranslated and Reports flags as set. MarkUsed clears Unused with an
// empty string.
const QString X = QStringLiteral("X");

} // namespace

// Both the standard table and the added table are ordered on the Romanian text, so the FindKey
// calls in LookupText search TextRO.
void TCVTrsEngineV2::OrderByTextRO()
{
    FcdsStdTrs->SetIndexFieldNames(fTextRO);
    FcdsAddTrs->SetIndexFieldNames(fTextRO);
}

// Works on the record of cds that a preceding FindKey landed on. It clears Unused, sets Reports
// only when asked, and can merge the origin, all within one Edit/Post.
void TCVTrsEngineV2::MarkUsed(TDSClientDataSet &cds, const QString &AOrigin, bool AReports, bool AMergeOrigin)
{
    cds.Edit();
    cds.FieldByName(fUnused)->SetAsString(QString());
    if (AReports)
        cds.FieldByName(fReports)->SetAsString(X);
    if (AMergeOrigin)
        MergeOrigin(cds.FieldByName(fOrigin), AOrigin);
    cds.Post();
}

// Appends a record flagged untranslated and keyed by AKey. Its Text starts as the old translation
// of the original text when old translations are open, and as the key itself otherwise. VarName
// stays unset when AVarName is empty.
void TCVTrsEngineV2::AppendNew(TDSClientDataSet &ATarget, const QString &AOriginalText, const QString &AKey,
                               const QString &AVarName, const QString &AOrigin, bool AReports)
{
    const QString Suggestion = cdsOldTrs_Active() ? FindOldTranslation(AOriginalText) : AKey;
    ATarget.Append();
    ATarget.FieldByName(fText)->SetAsString(Suggestion);
    ATarget.FieldByName(fTextRO)->SetAsString(AKey);
    if (!AVarName.isEmpty())
        ATarget.FieldByName(fVarName)->SetAsString(AVarName);
    ATarget.FieldByName(fUntranslated)->SetAsString(X);
    ATarget.FieldByName(fOrigin)->SetAsString(AOrigin);
    if (AReports)
        ATarget.FieldByName(fReports)->SetAsString(X);
    ATarget.Post();
}

// Returns true when a translation was found or the text needs none. AResult always gets a value:
// the padded translation, or AText unchanged.
bool TCVTrsEngineV2::LookupText(const QString &AText, QString &AResult, bool AddIfNotFound,
                                const QString &AOrigin, bool AReports)
{
    // Such texts count as found and are returned untouched.
    if (AText.isEmpty() || !ContainsLetter(AText)) {
        AResult = AText;
        return true;
    }
    int Lead = 0;
    int Trail = 0;
    // Example: "  Salvare\t" gives the key "Salvare", with Lead 2 and Trail 1.
    const QString Key = TrimCtl(AText, Lead, Trail);
    // A key longer than the field could only be found or stored cut, as another text: it stays as it is.
    if (Key.size() > TrsMaxKeyLength) {
        AResult = AText;
        return false;
    }

    const bool AddActive = FcdsAddTrs->Active();
    const bool StdActive = FcdsStdTrs->Active();
    bool Found = false;
    // The added table is searched first, so its entries win over those of the standard table.
    if (AddActive && FcdsAddTrs->FindKey(Key)) {
        AResult = Padded(FcdsAddTrs->FieldByName(fText)->AsString(), Lead, Trail);
        Found = true;
    } else if (StdActive && FcdsStdTrs->FindKey(Key)) {
        AResult = Padded(FcdsStdTrs->FieldByName(fText)->AsString(), Lead, Trail);
        Found = true;
    } else {
        AResult = AText;
    }

    // A new record goes to the added table only when nothing was found, the caller asked for it,
    // and that table is open.
    TDSClientDataSet *Target = (!Found && AddIfNotFound && AddActive) ? FcdsAddTrs.get() : nullptr;
    // In this mode a key missing from the standard table is appended there instead. This happens
    // even when the added table had a translation or the caller did not ask to add.
    if (FWriteAddTrsToStdTrs && StdActive) {
        // Maintenance mode: the standard table learns that the text is in use, or gets it.
        if (FcdsStdTrs->FindKey(Key))
            MarkUsed(*FcdsStdTrs, AOrigin, AReports, true);
        else
            Target = FcdsStdTrs.get();
    }
    if (Target)
        AppendNew(*Target, AText, Key, QString(), AOrigin, AReports);
    return Found;
}

// AText is both the Romanian default on input and the translation on output; it is left unchanged
// when nothing is found. A name longer than the key field returns false without any search.
bool TCVTrsEngineV2::LookupVarText(const QString &AVarName, QString &AText, bool AddIfNotFound,
                                   const QString &AOrigin, bool AReports)
{
    if (AText.isEmpty() || !ContainsLetter(AText))
        return true;
    if (AVarName.size() > TrsMaxKeyLength)
        return false;
    int Lead = 0;
    int Trail = 0;
    const QString Key = TrimCtl(AText, Lead, Trail);

    const bool AddActive = FcdsAddTrs->Active();
    const bool StdActive = FcdsStdTrs->Active();
    bool Found = false;
    // The variable tables are searched only when their plain counterparts report being open.
    if (AddActive && FcdsAddTrsVar->FindKey(AVarName)) {
        AText = Padded(FcdsAddTrsVar->FieldByName(fText)->AsString(), Lead, Trail);
        Found = true;
    } else if (StdActive && FcdsStdTrsVar->FindKey(AVarName)) {
        AText = Padded(FcdsStdTrsVar->FieldByName(fText)->AsString(), Lead, Trail);
        Found = true;
    }

    // New records still go to the plain tables, with VarName set.
    TDSClientDataSet *Target = (!Found && AddIfNotFound && AddActive) ? FcdsAddTrs.get() : nullptr;
    if (FWriteAddTrsToStdTrs && StdActive) {
        if (FcdsStdTrsVar->FindKey(AVarName))
            MarkUsed(*FcdsStdTrsVar, AOrigin, AReports, true);
        else
            Target = FcdsStdTrs.get();
    }
    // A Romanian text too long for the key field is not stored (it would be kept cut).
    if (Target && Key.size() <= TrsMaxKeyLength) {
        // Old translations are loaded at the first append that needs them, so that AppendNew can
        // take a suggestion from them.
        if (FLoadFromOldDBTrs && !cdsOldTrs_Active())
            LoadOldDBTrs();
        AppendNew(*Target, AText, Key, AVarName, AOrigin, AReports);
    }
    return Found;
}

// Returns AText unchanged when the standard table is closed, even if the added table is open. The
// order is switched only when the standard table's order differs, and then both tables are
// switched.
QString TCVTrsEngineV2::TranslateText(const QString &AText, bool AddIfNotFound, const QString &AOrigin,
                                      bool AReports)
{
    if (!FcdsStdTrs->Active())
        return AText;
    if (FcdsStdTrs->IndexFieldNames() != fTextRO)
        OrderByTextRO();
    QString Result;
    LookupText(AText, Result, AddIfNotFound, AOrigin, AReports);
    return Result;
}

// A read-only lookup: nothing is added and no origin is recorded.
QString TCVTrsEngineV2::TranslateAnyText(const QString &AText)
{
    return TranslateText(AText, false, QString(), false);
}

// False also when the standard table is closed; ATranslated is left untouched in that case.
bool TCVTrsEngineV2::FindTranslatedText(const QString &AText, QString &ATranslated)
{
    if (!FcdsStdTrs->Active())
        return false;
    if (FcdsStdTrs->IndexFieldNames() != fTextRO)
        OrderByTextRO();
    return LookupText(AText, ATranslated, false, QString(), false);
}

bool TCVTrsEngineV2::FindTranslatedVarText(const QString &AVarName, QString &AText, bool AddIfNotFound,
                                           const QString &AOrigin, bool AReports)
{
    if (!FcdsStdTrs->Active())
        return false;
    // The added variable table is reordered only when it is open, and only when the standard one
    // needed reordering.
    if (FcdsStdTrsVar->IndexFieldNames() != fVarName) {
        FcdsStdTrsVar->SetIndexFieldNames(fVarName);
        if (FcdsAddTrsVar->Active())
            FcdsAddTrsVar->SetIndexFieldNames(fVarName);
    }
    return LookupVarText(AVarName, AText, AddIfNotFound, AOrigin, AReports);
}

QString TCVTrsEngineV2::TranslateVarText(const QString &AVarName, const QString &AText, bool AddIfNotFound,
                                         const QString &AOrigin, bool AReports)
{
    // Starts from AText, so the default stays when no translation is found.
    QString Result = AText;
    FindTranslatedVarText(AVarName, Result, AddIfNotFound, AOrigin, AReports);
    return Result;
}

QString TCVTrsEngineV2::TranslateReportName(const QString &ADenRaport, bool AddIfNotExists)
{
    // Example: the report "Oferta" is looked up under the key "ReportsNames_Oferta". Its records
    // get the origin "Reports list" and the Reports flag.
    return TranslateVarText(QStringLiteral("ReportsNames_") + ADenRaport, ADenRaport, AddIfNotExists,
                            QStringLiteral("Reports list"), true);
}

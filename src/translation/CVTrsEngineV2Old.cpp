// Old translations: the old per-language folder, the table of old translations that suggests texts for
// new records, the upgrade of old table files, and the maintenance mode.

#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "storage/FunctiiGenerale.h"
#include "storage/FunctiiGeneraleDS.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsEngineV2Internal.h"
#include "translation/TraducereDate.h"

#include <QDir>
#include <QFileInfo>

using namespace trsengine;

namespace
{

// A mark that old tables may leave at the end of a text; StripOldMark removes it.
const QString OldMark = QStringLiteral("|:|");

} // namespace

QString TCVTrsEngineV2::StripOldMark(const QString &AText)
{
    // Only one trailing mark is cut, and then the ends are trimmed: "Salvare |:|" gives "Salvare".
    return TrimCtl(AText.endsWith(OldMark) ? AText.left(AText.size() - OldMark.size()) : AText);
}

bool TCVTrsEngineV2::cdsOldTrs_Active() const
{
    // False both when no table object exists and when it exists but is closed.
    return FcdsOldTrs && FcdsOldTrs->Active();
}

// Switching the mode off only clears the flag and keeps any old translations already open.
// Switching it on reloads them from OldTranslation/<language>.cds in the parent of FStdTrsPath.
void TCVTrsEngineV2::SetWriteAddTrsToStdTrs(bool Value)
{
    if (Value && FcdsStdTrs->Active()) {
        // The maintenance mode writes the flag fields of the standard table at every lookup: a table
        // of an older layout is refused before the first lookup, naming the file, and stays open for
        // translating.
        for (const QString &Name : {fUntranslated, fUnused, fOrigin, fReports}) {
            if (!FcdsStdTrs->FindField(Name)) {
                qWarning("Translation: %s lacks the field %s: maintenance mode refused",
                         qUtf8Printable(StdTrsFileName()), qUtf8Printable(Name));
                throw Exception(QStringLiteral("Field '%1' not found\r\n\r\n%2").arg(Name, StdTrsFileName()));
            }
        }
    }
    FWriteAddTrsToStdTrs = Value;
    if (!Value)
        return;
    // The previous old translations are dropped first, so every early return below leaves none
    // open.
    FcdsOldTrs.reset();
    QDir Parent(FStdTrsPath);
    Parent.cdUp();
    const QString FileName =
        Parent.filePath(QStringLiteral("OldTranslation/") + FLangASCIIName + QStringLiteral(".cds"));
    if (!QFileInfo(FileName).isFile())
        return;
    // Old translations only suggest texts: a file that does not load, or of another layout, is passed
    // over with a log line naming it.
    auto Old = std::make_unique<TDSClientDataSet>();
    try {
        Old->LoadFromFileMsgPlus(FileName);
    } catch (const std::exception &E) {
        qWarning("Translation: %s does not load, no old translations: %s", qUtf8Printable(FileName),
                 E.what());
        return;
    }
    if (!Old->FindField(fRomana) || !Old->FindField(fTranslated)) {
        qWarning("Translation: %s holds no old translations (no Romana and Translated), skipped",
                 qUtf8Printable(FileName));
        return;
    }
    // The table becomes the member only after it has loaded and shown both fields.
    FcdsOldTrs = std::move(Old);
    PrepareOldTrs();
}

// Merges every usable old table of the language's old folder into one table, with TextOrig renamed
// to Romana and TextTran to Translated. Trs_DataBase files are copied aside rather than merged.
void TCVTrsEngineV2::LoadOldDBTrs()
{
    FcdsOldTrs.reset();
    if (!OLD_ExistaFolderVechi(FLangASCIIName))
        return;
    const QString Folder = FccDateCache->Folder() + FLangASCIIName + QDir::separator();
    auto Old = std::make_unique<TDSClientDataSet>();
    auto Temp = std::make_unique<TDSClientDataSet>();
    const QStringList Files = QDir(Folder).entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::NoSort);
    for (const QString &File : Files) {
        // The suffix is matched without regard to case, so a name such as "EN_Trs_DataBase.cds"
        // matches too.
        if (File.endsWith(QStringLiteral("Trs_DataBase.cds"), Qt::CaseInsensitive)) {
            // The old data-translation table goes where the data translator looks for it.
            QDir().mkpath(DBTrsPath());
            // The copy is named Trs_DataBase_<language>.cds inside DBTrsPath.
            TryCopyFile(Folder + File, DBTrsPath() + QStringLiteral("Trs_DataBase_") + FLangASCIIName +
                                           QStringLiteral(".cds"));
        } else {
            // A damaged file among the old tables is passed over: the others still suggest texts,
            // and the language's own tables stay open.
            try {
                Temp->LoadFromFileMsgPlus(Folder + File);
            } catch (const std::exception &E) {
                qWarning("Translation: %s does not load, skipped: %s", qUtf8Printable(Folder + File),
                         E.what());
                Temp->Close();
                continue;
            }
            // Another program's table in the folder holds no old translations: passed over.
            if (!Temp->FindField(QStringLiteral("TextOrig")) ||
                !Temp->FindField(QStringLiteral("TextTran"))) {
                qWarning("Translation: %s holds no old translations (no TextOrig and TextTran), skipped",
                         qUtf8Printable(Folder + File));
                Temp->Close();
                continue;
            }
            // The first usable table becomes Old by swapping pointers instead of copying; later
            // tables are appended into it. After the swap, Temp holds the former empty table and
            // is reused for the next file.
            if (Old->Active()) {
                DS_AppendAllRecords(*Temp, *Old);
            } else {
                std::swap(Old, Temp);
                Old->SetLogChanges(false);
            }
            Temp->Close();
        }
    }
    Temp.reset();
    // With no usable table, FcdsOldTrs stays reset.
    if (!Old->Active())
        return;
    DS_RenameField(*Old, QStringLiteral("TextOrig"), fRomana);
    // Romana takes the key length that FindOldTranslation allows for its search text.
    DS_ChangeFieldsType(*Old, {fRomana}, ftWideString, 0, TrsMaxKeyLength);
    DS_RenameField(*Old, QStringLiteral("TextTran"), fTranslated);
    FcdsOldTrs = std::move(Old);
    PrepareOldTrs();
}

// Orders by Romana, deletes the records whose Romana is empty, and strips the old mark from both
// texts. FindOldTranslation relies on this order.
void TCVTrsEngineV2::PrepareOldTrs()
{
    TDSClientDataSet &Old = *FcdsOldTrs;
    Old.SetIndexFieldNames(fRomana);
    Old.SetLogChanges(false);
    Old.First();
    // Deletes from the start of the Romana order while the first record's Romana is empty;
    // returning to First after each Delete keeps the cursor on the new first record.
    while (!Old.Eof() && Old.FieldByName(fRomana)->AsString().isEmpty()) {
        Old.Delete();
        Old.First();
    }
    // Walked in stored order: a changed Romana moves its record in the table's order, but not here.
    TDSClientDataSet Walk;
    Walk.CloneCursor(&Old, true);
    TField *Romana = Walk.FieldByName(fRomana);
    TField *Translated = Walk.FieldByName(fTranslated);
    for (Walk.First(); !Walk.Eof(); Walk.Next()) {
        Walk.Edit();
        Translated->SetAsString(StripOldMark(Translated->AsString()));
        Romana->SetAsString(StripOldMark(Romana->AsString()));
        Walk.Post();
    }
}

// Needs FcdsOldTrs open and prepared. It returns the trimmed AText when the text is too long or
// absent. Otherwise it returns the translation with the longest run of equal neighbours among the
// records with that Romana. Example: A, A, B, B, B gives B (3 beats 2).
QString TCVTrsEngineV2::FindOldTranslation(const QString &AText)
{
    TDSClientDataSet &Old = *FcdsOldTrs;
    if (AText.size() > TrsMaxKeyLength || !Old.FindKey(AText))
        return TrimCtl(AText);
    TField *Romana = Old.FieldByName(fRomana);
    TField *Translated = Old.FieldByName(fTranslated);
    QString Best;
    int BestCount = 0;
    QString Run;
    int RunCount = 0;
    // Walks forward from the record FindKey found while Romana still equals AText.
    for (; !Old.Eof() && Romana->AsString() == AText; Old.Next()) {
        const QString T = StripOldMark(Translated->AsString());
        // Only neighbours are counted, so A, B, A gives three runs of one each.
        if (RunCount > 0 && T == Run) {
            ++RunCount;
            continue;
        }
        // A later run must be strictly longer to replace the best, so ties keep the earlier
        // translation.
        if (RunCount > BestCount) {
            Best = Run;
            BestCount = RunCount;
        }
        Run = T;
        RunCount = 1;
    }
    if (RunCount > BestCount)
        Best = Run;
    return Best;
}

// For each standard record with no added entry but with an old translation, appends an added
// record with that translation, the same VarName and Origin, and the Untranslated flag.
// Translations that are empty, equal the current Text or equal the Romanian key are skipped.
void TCVTrsEngineV2::UpgradeTraducereVeche()
{
    if (!cdsOldTrs_Active() || !FcdsAddTrs->Active() || !FcdsStdTrs->Active())
        return;
    FcdsAddTrs->SetIndexFieldNames(fTextRO);
    static const QStringList NoColonNames{QStringLiteral("toFereastra"), QStringLiteral("toUsa"),
                                          QStringLiteral("toPanou"), QStringLiteral("vrsFeronerie_Fereastra"),
                                          QStringLiteral("vrsFeronerie_Usa")};
    TDSClientDataSet &Std = *FcdsStdTrs;
    for (Std.First(); !Std.Eof(); Std.Next()) {
        const QString R = Std.FieldByName(fTextRO)->AsString();
        // Checking the old table first matters: FindOldTranslation would otherwise return the
        // trimmed key, and the T == R test would then skip it.
        if (FcdsAddTrs->FindKey(R) || !FcdsOldTrs->FindKey(R))
            continue;
        const QString T = FindOldTranslation(R);
        if (T.isEmpty() || T == Std.FieldByName(fText)->AsString() || T == R)
            continue;
        const QString VarName = Std.FieldByName(fVarName)->AsString();
        // Old translations ending with a colon are not taken for the listed names or for names
        // starting with rsNC_.
        if (T.endsWith(QLatin1Char(':')) &&
            (NoColonNames.contains(VarName) || VarName.startsWith(QLatin1String("rsNC_"))))
            continue;
        FcdsAddTrs->Append();
        FcdsAddTrs->FieldByName(fText)->SetAsString(T);
        FcdsAddTrs->FieldByName(fTextRO)->SetAsString(R);
        FcdsAddTrs->FieldByName(fVarName)->SetAsString(VarName);
        FcdsAddTrs->FieldByName(fUntranslated)->SetAsString(QStringLiteral("X"));
        FcdsAddTrs->FieldByName(fOrigin)->SetAsString(Std.FieldByName(fOrigin)->AsString());
        FcdsAddTrs->Post();
    }
}

// Deletes every standard record whose Text equals TextRO and whose Unused is neither empty nor
// null. The filter is switched off afterwards.
void TCVTrsEngineV2::StergeTexteleNetraduseSiNefolositeDinStdTrs()
{
    if (!FcdsStdTrs->Active())
        return;
    TDSClientDataSet &Std = *FcdsStdTrs;
    Std.SetFilter(QStringLiteral("(TextRO=Text) AND (Unused<>'') AND NOT(Unused is NULL)"));
    Std.SetFiltered(true);
    Std.First();
    // Each Delete leaves the cursor on the next filtered record, so the loop ends when none
    // remain.
    while (!Std.Eof())
        Std.Delete();
    Std.SetFiltered(false);
}

bool TCVTrsEngineV2::OLD_ExistaFolderVechi(const QString &ALangASCIIName) const
{
    // False without a cache, while the archive is active, or for a name that IsPlainLangName
    // rejects.
    if (!FccDateCache || FccDateCache->ArhivaCV_Active() || !IsPlainLangName(ALangASCIIName))
        return false;
    return QFileInfo(FccDateCache->Folder() + ALangASCIIName).isDir();
}

bool TCVTrsEngineV2::OLD_ExistaTabelTrad(const QString &NumeTabel)
{
    TFolderCache *Cache = ccDateCache();
    // False when there is no cache.
    return Cache && Cache->TableExists(FOLD_Traducere_SubPath, NumeTabel);
}

bool TCVTrsEngineV2::OLD_ExistaFisierTrad(const QString &NumeFisier)
{
    TFolderCache *Cache = ccDateCache();
    return Cache && Cache->FileExistsInSubPath(FOLD_Traducere_SubPath, NumeFisier);
}

void TCVTrsEngineV2::OLD_OpenTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds)
{
    TFolderCache *Cache = ccDateCache();
    // Without a cache, cds ends up closed.
    if (!Cache) {
        cds.Close();
        return;
    }
    Cache->OpenTable(cds, FOLD_Traducere_SubPath, NumeTabel + QStringLiteral(".cds"), true);
}

void TCVTrsEngineV2::OLD_SchimbaFisierTraducere(const QString &NumeTabel, TDSClientDataSet &CDS)
{
    // cds stays closed when the name is empty, the cache is missing or the file is absent.
    CDS.Close();
    TFolderCache *Cache = ccDateCache();
    if (!NumeTabel.isEmpty() && Cache &&
        Cache->FileExistsInSubPath(FOLD_Traducere_SubPath, NumeTabel + QStringLiteral(".cds")))
        UpgradeOldTrsFile(CDS, NumeTabel);
}

// Expects ccDateCache() to be non-null; callers such as OLD_SchimbaFisierTraducere check this
// first.
void TCVTrsEngineV2::UpgradeOldTrsFile(TDSClientDataSet &cds, const QString &NumeTabel)
{
    TFolderCache *Cache = ccDateCache();
    const QString FileName = NumeTabel + QStringLiteral(".cds");
    const int CodePage = CodePageOfLanguage(FLangASCIIName);
    Cache->OpenTable(cds, FOLD_Traducere_SubPath, FileName, false);
    if (!cds.Active()) {
        // A file that does not load is set aside.
        const QString ErrName = NumeTabel + QStringLiteral(".cdsERR");
        // Any earlier .cdsERR file is deleted first so that the rename has a free name.
        Cache->DeleteFile(FOLD_Traducere_SubPath, ErrName);
        Cache->RenameFile(FOLD_Traducere_SubPath, FileName, ErrName);
        return;
    }
    bool Changed = false;
    const TField *TextOrig = cds.FindField(QStringLiteral("TextOrig"));
    // Types are converted only while TextOrig is not yet a wide memo. Translated texts get the
    // language's code page and original texts get 1252.
    if (!(TextOrig && TextOrig->DataType() == ftWideMemo)) {
        Changed = DS_ChangeFieldsType(cds, {QStringLiteral("TextTran"), QStringLiteral("HintTran")},
                                      ftWideString, CodePage, 0) ||
                  Changed;
        Changed = DS_ChangeFieldsType(cds, {QStringLiteral("TextOrig"), QStringLiteral("HintOrig")},
                                      ftWideString, 1252, 0) ||
                  Changed;
    }
    for (const char *Name : {"TextOrigEN", "TextOrigDE", "HintOrigEN", "HintOrigDE"}) {
        if (cds.FindField(QLatin1String(Name)))
            Changed = DS_DeleteField(cds, QLatin1String(Name)) || Changed;
    }
    // The table is written back only when a type change or a field deletion reported a change.
    if (Changed)
        Cache->SaveTable(cds, FOLD_Traducere_SubPath, FileName);
}

void TCVTrsEngineV2::DeleteOldTrsFolder()
{
    // With an empty name the path would be the cache folder itself.
    if (!FccDateCache || FLangASCIIName.isEmpty())
        return;
    DeleteFolder(FccDateCache->Folder() + FLangASCIIName, true);
}

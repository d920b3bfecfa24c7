// The engine object: construction and destruction, the tables of a language, the data cache, language
// selection and the process-wide handles.

#include "translation/CVTrsEngineV2.h"

#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "storage/FunctiiGenerale.h"
#include "storage/FunctiiGeneraleDS.h"
#include "translation/CVTrsEngineV2Internal.h"
#include "translation/TraducereDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace trsengine;

TCVTrsEngineV2 *TrsEngine = nullptr;
TCVTrsStringsV2 *TrsStrings = nullptr;

// ---------------------------------------------------------------------------------------------------
// Companion

TCVTrsEngineV2Tools::TCVTrsEngineV2Tools(TCVTrsEngineV2 *ACVTrsEng) : FTrsEng(ACVTrsEng)
{
}

QString TCVTrsEngineV2Tools::TTipCuloriAplToStr(TTipCuloriApl ATip) const
{
    const TCVTrsStringsV2 *TS = FTrsEng->TS();
    switch (ATip) {
    case tcaNu:
        return TS->rsTTipCuloriApl_Nu;
    case tcaPermite:
        return TS->rsTTipCuloriApl_Permite;
    case tcaObligatoriu:
        return TS->rsTTipCuloriApl_Obligatoriu;
    case tcaObligIntExtFaraFalt:
        return TS->rsTTipCuloriApl_ObligIntExtFaraFalt;
    case tcaIntExt:
        return TS->rsTTipCuloriApl_IntExt;
    case tcaOriIntOriExtOriFara:
        return TS->rsTTipCuloriApl_OriIntOriExtOriFara;
    case tcaDoarIntOblig:
        return TS->rsTTipCuloriApl_DoarIntOblig;
    case tcaDoarExtOblig:
        return TS->rsTTipCuloriApl_DoarExtOblig;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

TCVTrsEngineV2::TCVTrsEngineV2(const QString &AStdTrsPath, const QString &ALangASCIIName,
                               const QString &ARootPath, const QString &ADatePath, const QString &AContainer,
                               const QString &FisierBDGaleon_pt_ccDateCacheLocal, int AMajorVersion)
    : FStdTrsPath(AStdTrsPath)
{
    FTS = std::make_unique<TCVTrsStringsV2>();
    FTradDate = std::make_unique<TTraducereDate>(this);
    FTools = std::make_unique<TCVTrsEngineV2Tools>(this);

    FRootPath = ARootPath;
    FDatePath = ADatePath;
    const QString Lang = IsPlainLangName(ALangASCIIName) ? ALangASCIIName : QStringLiteral("English");
    FOLD_Traducere_SubPath = Lang + QLatin1Char('\\');
    FOLD_Traducere_Path = ADatePath + Lang + QDir::separator();

    FcdsStdTrs = std::make_unique<TDSClientDataSet>();
    FcdsAddTrs = std::make_unique<TDSClientDataSet>();
    FcdsStdTrsVar = std::make_unique<TDSClientDataSet>();
    FcdsAddTrsVar = std::make_unique<TDSClientDataSet>();
    FcdsStdTrsEdit = std::make_unique<TDSClientDataSet>();
    FcdsAddTrsEdit = std::make_unique<TDSClientDataSet>();
    FcdsStdTrs->SetIndexFieldNames(fTextRO);
    FcdsAddTrs->SetIndexFieldNames(fTextRO);

    // The component memory lives in memory only. Form and component names have no size limit: a name
    // cut to a size could meet the memory of another component.
    FcdsComp = std::make_unique<TDSClientDataSet>();
    FcdsComp->FieldDefs().Add(QStringLiteral("FormN"), ftWideString, 0);
    FcdsComp->FieldDefs().Add(QStringLiteral("CompN"), ftWideString, 0);
    FcdsComp->FieldDefs().Add(QStringLiteral("TextType"), ftInteger);
    FcdsComp->FieldDefs().Add(fTextRO, ftWideString, TrsMaxKeyLength);
    FcdsComp->CreateDataSet();
    FcdsComp->SetLogChanges(false);
    FcdsComp->SetIndexFieldNames(QStringLiteral("FormN;CompN;TextType"));

    SetLangASCIIName(ALangASCIIName, ADatePath);

    if (!FisierBDGaleon_pt_ccDateCacheLocal.isEmpty()) {
        FccDateCacheLocal = std::make_unique<TFolderCache>(ADatePath, AContainer, ARootPath);
        try {
            QString Err;
            FccDateCacheLocal->SetArhivaCVFile(FisierBDGaleon_pt_ccDateCacheLocal,
                                               static_cast<quint8>(AMajorVersion), Err);
        } catch (const std::exception &) {
            // An archive that cannot be attached leaves the engine without its own cache.
        }
        if (!FccDateCacheLocal->ArhivaCV_Active())
            CloseLocalDateCache();
    }
}

TCVTrsEngineV2::~TCVTrsEngineV2()
{
    FTS.reset();
    FTranslatedForms.clear();
    FTradDate.reset();
    FTools.reset();
    FcdsComp.reset();
    FcdsStdTrsVar.reset();
    FcdsAddTrsVar.reset();
    FcdsStdTrsEdit.reset();
    FcdsAddTrsEdit.reset();
    FcdsOldTrs.reset();
    FcdsStdTrs.reset();
    FcdsAddTrs.reset();
    CloseLocalDateCache();
}

void TCVTrsEngineV2::CloseLocalDateCache()
{
    if (!FccDateCacheLocal)
        return;
    FccDateCacheLocal->CloseWithoutSave();
    FccDateCacheLocal.reset();
}

// ---------------------------------------------------------------------------------------------------
// Data cache

TFolderCache *TCVTrsEngineV2::ccDateCache() const
{
    return FccDateCache ? FccDateCache : FccDateCacheLocal.get();
}

void TCVTrsEngineV2::SetDateCache(TFolderCache *ADateCache)
{
    CloseLocalDateCache();
    FccDateCache = ADateCache;
}

QString TCVTrsEngineV2::DBTrsPath() const
{
    return FDatePath + NativeSubPath(DBTrsSubPath);
}

bool TCVTrsEngineV2::ExistaTabelTrad(const QString &NumeTabel)
{
    TFolderCache *Cache = ccDateCache();
    return Cache && Cache->TableExists(DBTrsSubPath, NumeTabel);
}

bool TCVTrsEngineV2::ExistaFisierTrad(const QString &NumeFisier)
{
    TFolderCache *Cache = ccDateCache();
    return Cache && Cache->FileExistsInSubPath(DBTrsSubPath, NumeFisier);
}

void TCVTrsEngineV2::OpenTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds)
{
    TFolderCache *Cache = ccDateCache();
    if (!Cache) {
        cds.Close();
        return;
    }
    Cache->OpenTable(cds, DBTrsSubPath, NumeTabel + QStringLiteral(".cds"), true);
}

void TCVTrsEngineV2::SaveTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds)
{
    if (TFolderCache *Cache = ccDateCache())
        Cache->SaveTable(cds, DBTrsSubPath, NumeTabel + QStringLiteral(".cds"));
}

// ---------------------------------------------------------------------------------------------------
// Table layout

void TCVTrsEngineV2::CreazaTabelTraducere(TClientDataSet &cds)
{
    cds.Close();
    TFieldDefs &Defs = cds.FieldDefs();
    Defs.Clear();
    Defs.Add(fText, ftWideString, TrsMaxKeyLength);
    Defs.Add(fTextRO, ftWideString, TrsMaxKeyLength);
    Defs.Add(fVarName, ftWideString, TrsMaxKeyLength);
    Defs.Add(fUntranslated, ftString, 1);
    Defs.Add(fUnused, ftString, 1);
    Defs.Add(fOrigin, ftMemo, 0);
    Defs.Add(fReports, ftString, 1);
    cds.CreateDataSet();
    cds.SetLogChanges(false);
}

bool TCVTrsEngineV2::ActualizeazaTabelTraducere(TDSClientDataSet &cds)
{
    bool Changed = false;
    const auto AddIfMissing = [&](const QString &Name, TFieldType Type, int Size) {
        if (!cds.FindField(Name))
            Changed = DS_AddField(cds, Name, Type, Size, QString(), QVariant(), false, QString()) || Changed;
    };
    AddIfMissing(fUntranslated, ftString, 1);
    AddIfMissing(fUnused, ftString, 1);
    AddIfMissing(fOrigin, ftMemo, 0);
    if (const TField *F = cds.FindField(fOrigin); F && F->DataType() != ftMemo)
        Changed = DS_ChangeFieldsType(cds, {fOrigin}, ftMemo, 0, 0) || Changed;
    AddIfMissing(fReports, ftString, 1);
    return Changed;
}

QString TCVTrsEngineV2::CampLipsaTabelTraducere(const TClientDataSet &cds)
{
    for (const QString &Name : {fText, fTextRO, fVarName}) {
        const TField *F = cds.FindField(Name);
        if (!F)
            return Name;
        // The keys are ordered and searched: short strings. The translation itself may also be a memo.
        const TFieldType Type = F->DataType();
        const bool Memo = Type == ftMemo || Type == ftWideMemo;
        if (Type != ftString && Type != ftWideString && !(Memo && Name == fText))
            return Name;
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------------
// Tables of the current language

QString TCVTrsEngineV2::StdTrsFileName() const
{
    return FStdTrsPath + FLangASCIIName + QStringLiteral(".cds");
}

void TCVTrsEngineV2::CloseTables()
{
    FcdsStdTrsVar->Close();
    FcdsAddTrsVar->Close();
    FcdsStdTrsEdit->Close();
    FcdsAddTrsEdit->Close();
    FcdsStdTrs->Close();
    FcdsAddTrs->Close();
}

void TCVTrsEngineV2::LoadLanguageTables()
{
    CloseTables();
    const QString FileName = StdTrsFileName();
    if (QFileInfo(FileName).isFile()) {
        FcdsStdTrs->LoadFromFileMsgPlus(FileName);
        // A table of another layout would fail at every lookup: it is refused now, naming the file the
        // way a file that does not load is named (the reason, an empty line, the file).
        if (const QString Field = CampLipsaTabelTraducere(*FcdsStdTrs); !Field.isEmpty())
            throw Exception(FTS->rsFisierIncompatibil + QStringLiteral(": ") + Field +
                            QStringLiteral("\r\n\r\n") + FileName);
        FcdsStdTrs->SetIndexFieldNames(fTextRO);
        FcdsStdTrsVar->CloneCursor(FcdsStdTrs.get(), true);
        FcdsStdTrsVar->SetIndexFieldNames(fVarName);
        FcdsStdTrsEdit->CloneCursor(FcdsStdTrs.get(), true);
        FcdsStdTrsEdit->SetIndexFieldNames(fTextRO);
    }
    OpenAddTrs();
}

void TCVTrsEngineV2::OpenAddTrs()
{
    TFolderCache *Cache = FccDateCache;
    if (!Cache)
        return;
    const QString TableName = FLangASCIIName + QStringLiteral("ADD");
    const QString FileName = TableName + QStringLiteral(".cds");
    if (!Cache->ArhivaCV_Active() && !Cache->TableExists(DBTrsSubPath, TableName) && FcdsStdTrs->Active()) {
        QDir().mkpath(Cache->Folder() + QStringLiteral("Translation"));
        CreazaTabelTraducere(*FcdsAddTrs);
        FcdsAddTrs->SetLogChanges(true);
        try {
            Cache->SaveTable(*FcdsAddTrs, DBTrsSubPath, FileName);
        } catch (const std::exception &E) {
            // A data folder that takes no files (read-only, say): the standard table serves alone.
            qWarning("Translation: the additional table cannot be created (%s)", E.what());
            FcdsAddTrs->Close();
            return;
        }
    }
    if (!Cache->TableExists(DBTrsSubPath, TableName))
        return;
    Cache->OpenTable(*FcdsAddTrs, DBTrsSubPath, FileName, false);
    if (!FcdsAddTrs->Active())
        return; // a file that does not load: the additional table stays closed
    if (const QString Field = CampLipsaTabelTraducere(*FcdsAddTrs); !Field.isEmpty()) {
        qWarning("Translation: %s is not a translation table (field %s), left closed",
                 qUtf8Printable(FileName), qUtf8Printable(Field));
        FcdsAddTrs->Close();
        return;
    }
    if (ActualizeazaTabelTraducere(*FcdsAddTrs))
        Cache->SaveTable(*FcdsAddTrs);
    FcdsAddTrs->SetLogChanges(true);
    FcdsAddTrs->SetIndexFieldNames(fTextRO);
    FcdsAddTrsVar->CloneCursor(FcdsAddTrs.get(), true);
    FcdsAddTrsVar->SetIndexFieldNames(fVarName);
    FcdsAddTrsEdit->CloneCursor(FcdsAddTrs.get(), true);
    FcdsAddTrsEdit->SetIndexFieldNames(fTextRO);
}

bool TCVTrsEngineV2::cdsAddTrs_Active() const
{
    return FcdsAddTrs->Active();
}

int TCVTrsEngineV2::cdsAddTrs_ChangeCount() const
{
    return FcdsAddTrs->Active() ? FcdsAddTrs->ChangeCount() : 0;
}

void TCVTrsEngineV2::SaveAddTrs()
{
    TFolderCache *Cache = ccDateCache();
    if (!Cache || Cache->ArhivaCV_Active() || !FcdsAddTrs->Active())
        return;
    if (FcdsAddTrsEdit->Active())
        DS_PostWithFileName(*FcdsAddTrsEdit);
    // The file is replaced only by a complete new one: a save that fails keeps the former file. The
    // merged copy is what is saved, so that the table's own changes count as unsaved until the save is
    // done.
    TDSClientDataSet Merged;
    DS_CopyData(Merged, *FcdsAddTrs);
    Merged.MergeChangeLog();
    Cache->SaveTable(Merged, DBTrsSubPath, FLangASCIIName + QStringLiteral("ADD.cds"));
    FcdsAddTrs->MergeChangeLog();
}

void TCVTrsEngineV2::SaveStdTrs()
{
    if (!FcdsStdTrs->Active())
        return;
    if (FcdsStdTrsEdit->Active())
        DS_PostWithFileName(*FcdsStdTrsEdit);
    // As for the additional table: the changes count as unsaved until the file is written.
    TDSClientDataSet Merged;
    DS_CopyData(Merged, *FcdsStdTrs);
    Merged.MergeChangeLog();
    Merged.SaveToFileByStream(StdTrsFileName());
    FcdsStdTrs->MergeChangeLog();
}

bool TCVTrsEngineV2::StdTrsPathWritable()
{
    const QString Test = FStdTrsPath + QStringLiteral("Test");
    QDir().rmdir(Test);
    bool Writable = false;
    if (!QFileInfo::exists(Test))
        Writable = QDir().mkpath(Test);
    QDir().rmdir(Test);
    return Writable;
}

// ---------------------------------------------------------------------------------------------------
// Language

bool TCVTrsEngineV2::IsPlainLangName(const QString &AName)
{
    if (AName.isEmpty() || AName.size() > 100)
        return false;
    for (const QChar C : AName) {
        if (!C.isLetterOrNumber() && C != QLatin1Char('_') && C != QLatin1Char('-'))
            return false;
    }
    return true;
}

QString TCVTrsEngineV2::LangUnicodeName() const
{
    return LangToUnicodeName(FLangASCIIName);
}

void TCVTrsEngineV2::SetLangASCIIName(const QString &ALangASCIIName, const QString &ADatePath)
{
    // Only a plain name becomes part of a file name: anything else (empty, or with a path delimiter,
    // "..", blanks) selects English.
    FLangASCIIName = IsPlainLangName(ALangASCIIName) ? ALangASCIIName : QStringLiteral("English");
    FDatePath = ADatePath;
    if (!FDatePath.isEmpty()) {
        FOLD_Traducere_SubPath = FLangASCIIName + QLatin1Char('\\');
        FOLD_Traducere_Path = FDatePath + FLangASCIIName + QDir::separator();
    }
    try {
        LoadLanguageTables();
        if (FLoadFromOldDBTrs)
            LoadOldDBTrs();
        else
            FcdsOldTrs.reset();
    } catch (...) {
        // The catalogue must not keep the former language while the tables are closed.
        CloseTables();
        FTS->InitStrings();
        throw;
    }
    if (FcdsStdTrs->Active()) {
        FTS->Translate([this](const QString &AVarName, QString &AText, bool AddIfNotFound,
                              const QString &AOrigin, bool AReports) {
            return LookupVarText(AVarName, AText, AddIfNotFound, AOrigin, AReports);
        });
    } else {
        FTS->InitStrings();
    }
}

void TCVTrsEngineV2::SetLangUnicodeName(const QString &ALangUnicodeName, const QString &ADatePath)
{
    SetLangASCIIName(LangFromUnicodeName(ALangUnicodeName), ADatePath);
}

// ---------------------------------------------------------------------------------------------------
// Unit routines

void GetTrsLanguages(const QString &AFolder, QStringList &AList)
{
    AList.clear();
    if (!QFileInfo(AFolder + QStringLiteral("English.cds")).isFile())
        return;
    // In name order, capitals first: of "English.cds" and "english.cds" (two files on a file system
    // that tells letter case apart) only the first is offered, as one language is one entry.
    const QFileInfoList Files =
        QDir(AFolder).entryInfoList({QStringLiteral("*.cds")}, QDir::Files | QDir::Hidden, QDir::Name);
    QStringList Seen;
    for (const QFileInfo &Info : Files) {
        // Offered only what selecting it loads: the engine opens exactly language + ".cds", the
        // language being the one its display name leads back to; each display name once.
        const QString FileName = Info.fileName();
        if (!FileName.endsWith(QStringLiteral(".cds")))
            continue;
        const QString Lang = FileName.chopped(4);
        if (!TCVTrsEngineV2::IsPlainLangName(Lang) || Seen.contains(Lang, Qt::CaseInsensitive))
            continue;
        Seen.append(Lang);
        const QString Shown = LangToUnicodeName(Lang);
        if (LangFromUnicodeName(Shown) != Lang || AList.contains(Shown))
            continue;
        QFile File(Info.filePath());
        if (!File.open(QIODevice::ReadOnly))
            continue;
        AList.append(Shown);
    }
}

void CreateTrsEngine(const QString &AStdTrsPath, const QString &ALangASCIIName, const QString &ARootPath,
                     const QString &ADatePath, const QString &AContainer,
                     const QString &FisierBDGaleon_pt_ccDateCacheLocal, int AMajorVersion)
{
    auto Engine =
        std::make_unique<TCVTrsEngineV2>(AStdTrsPath, ALangASCIIName, ARootPath, ADatePath, AContainer,
                                         FisierBDGaleon_pt_ccDateCacheLocal, AMajorVersion);
    // A former engine would be lost with nobody to free it: it goes now.
    FreeTrsEngine();
    TrsEngine = Engine.release();
    TrsStrings = TrsEngine->TS();
}

void FreeTrsEngine()
{
    TrsStrings = nullptr;
    TCVTrsEngineV2 *Engine = TrsEngine;
    TrsEngine = nullptr;
    delete Engine;
}

#pragma once

// The translation engine: the standard and additional translation tables of the current language, the
// lookups of plain and variable texts, form translation, language selection, old translations and the
// maintenance mode. One engine serves the process through the handles TrsEngine and TrsStrings.

#include "translation/CVTrsStringsV2.h"
#include "translation/TrsComponent.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TDSClientDataSet;
class TFolderCache;
class TTraducereDate;
class TCVTrsEngineV2;

// Sub path of the translation tables below the data cache's folder.
inline const QString DBTrsSubPath = QStringLiteral("Translation\\");
// Longest text a table key holds; a longer text is never looked up nor stored as a key.
inline constexpr int TrsMaxKeyLength = 255;

// How the colours of an application may or must be given.
enum TTipCuloriApl : std::uint8_t {
    tcaNu,
    tcaPermite,
    tcaObligatoriu,
    tcaObligIntExtFaraFalt,
    tcaIntExt,
    tcaOriIntOriExtOriFara,
    tcaDoarIntOblig,
    tcaDoarExtOblig,
};

// A candidate translation and how many old records give it.
struct TTextFrecvent {
    QString Text;
    int Nr = 0;
};

// Companion of the engine: conversions that need the engine's message catalogue.
class TCVTrsEngineV2Tools
{
public:
    explicit TCVTrsEngineV2Tools(TCVTrsEngineV2 *ACVTrsEng);
    // The catalogue text of a colour-application type; empty for a value outside the type.
    QString TTipCuloriAplToStr(TTipCuloriApl ATip) const;

private:
    TCVTrsEngineV2 *FTrsEng; // not owned
};

class TCVTrsEngineV2
{
public:
    // Text property of a component or its hint (the values are kept in the component memory).
    enum TTextType : std::int32_t { Text = 0, Hint = 1 };
    // Called by TranslateForm after the components, for texts a form sets from code.
    using TOtherTranslations = std::function<void()>;

    // AStdTrsPath and ADatePath end with a path delimiter (ADatePath may be empty). A non-empty
    // FisierBDGaleon_pt_ccDateCacheLocal is an archive file to serve as data cache, opened with version
    // AMajorVersion. A standard table file that cannot be read raises an error naming the file.
    TCVTrsEngineV2(const QString &AStdTrsPath, const QString &ALangASCIIName,
                   const QString &ARootPath = QString(), const QString &ADatePath = QString(),
                   const QString &AContainer = QString(),
                   const QString &FisierBDGaleon_pt_ccDateCacheLocal = QString(), int AMajorVersion = 0);
    // Frees everything the engine owns; saves nothing. A data cache set with SetDateCache is not freed.
    ~TCVTrsEngineV2();
    TCVTrsEngineV2(const TCVTrsEngineV2 &) = delete;
    TCVTrsEngineV2 &operator=(const TCVTrsEngineV2 &) = delete;

    // ---- properties
    const QString &StdTrsPath() const { return FStdTrsPath; }
    const QString &LangASCIIName() const { return FLangASCIIName; }
    QString LangUnicodeName() const;
    const QString &RootPath() const { return FRootPath; }
    const QString &DatePath() const { return FDatePath; }
    const QString &OLD_Traducere_Path() const { return FOLD_Traducere_Path; }
    const QString &OLD_Traducere_SubPath() const { return FOLD_Traducere_SubPath; }
    TCVTrsStringsV2 *TS() const { return FTS.get(); }
    TTraducereDate *TradDate() const { return FTradDate.get(); }
    TCVTrsEngineV2Tools *Tools() const { return FTools.get(); }
    // The data cache: the one handed in with SetDateCache, else the engine's own archive cache, else none.
    TFolderCache *ccDateCache() const;
    bool WriteAddTrsToStdTrs() const { return FWriteAddTrsToStdTrs; }
    void SetWriteAddTrsToStdTrs(bool Value);
    bool LoadFromOldDBTrs() const { return FLoadFromOldDBTrs; }
    void SetLoadFromOldDBTrs(bool Value) { FLoadFromOldDBTrs = Value; }

    // Cursors for an editing front end (and for inspection): the tables of the current language.
    TDSClientDataSet *cdsStdTrs() const { return FcdsStdTrs.get(); }
    TDSClientDataSet *cdsAddTrs() const { return FcdsAddTrs.get(); }
    TDSClientDataSet *cdsStdTrsVar() const { return FcdsStdTrsVar.get(); }
    TDSClientDataSet *cdsAddTrsVar() const { return FcdsAddTrsVar.get(); }
    TDSClientDataSet *cdsStdTrsEdit() const { return FcdsStdTrsEdit.get(); }
    TDSClientDataSet *cdsAddTrsEdit() const { return FcdsAddTrsEdit.get(); }
    TDSClientDataSet *cdsOldTrs() const { return FcdsOldTrs.get(); }
    TDSClientDataSet *cdsComp() const { return FcdsComp.get(); }
    const QStringList &TranslatedForms() const { return FTranslatedForms; }

    // ---- tables through the data cache (sub path DBTrsSubPath); callers make sure a data cache exists
    bool ExistaTabelTrad(const QString &NumeTabel);
    bool ExistaFisierTrad(const QString &NumeFisier);
    // A missing table leaves cds closed.
    void OpenTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds);
    void SaveTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds);
    QString DBTrsPath() const;
    // Uses ADateCache from now on (not owned) and drops the engine's own archive cache. The additional
    // table of that cache opens at the next language change.
    void SetDateCache(TFolderCache *ADateCache);

    // ---- tables of the current language
    bool cdsAddTrs_Active() const;
    int cdsAddTrs_ChangeCount() const;
    // Saves the additional table through the data cache (nothing for an archive cache). A failed save
    // keeps the former file.
    void SaveAddTrs();
    // Saves the standard table over its file in the standard folder.
    void SaveStdTrs();
    bool StdTrsPathWritable();

    // Makes cds an empty translation table of the current layout, change logging off.
    static void CreazaTabelTraducere(TClientDataSet &cds);
    // Brings an older table to the current layout, records kept; true when the structure changed.
    static bool ActualizeazaTabelTraducere(TDSClientDataSet &cds);
    // The first of the key fields (Text, TextRO, VarName) that cds lacks or holds as something other than
    // text; empty when cds has the translation table's layout.
    static QString CampLipsaTabelTraducere(const TClientDataSet &cds);

    // ---- lookups
    QString TranslateText(const QString &AText, bool AddIfNotFound, const QString &AOrigin, bool AReports);
    QString TranslateAnyText(const QString &AText);
    // False (ATranslated untouched) when the standard table is closed or the text is not found.
    bool FindTranslatedText(const QString &AText, QString &ATranslated);
    bool FindTranslatedVarText(const QString &AVarName, QString &AText, bool AddIfNotFound,
                               const QString &AOrigin, bool AReports);
    QString TranslateVarText(const QString &AVarName, const QString &AText, bool AddIfNotFound,
                             const QString &AOrigin, bool AReports);
    QString TranslateReportName(const QString &ADenRaport, bool AddIfNotExists);

    // ---- form translation
    // Translates the form's own texts, then those of every component it owns; calls AOtherTranslations
    // (when given) and records the form as translated. Does nothing while the standard table is closed.
    void TranslateForm(ITrsComponent *AForm, const TOtherTranslations &AOtherTranslations);
    void TranslateComponent(ITrsComponent *AComp, const QString &AFormName);
    QString TranslateCompText(TTextType AType, const QString &AFormName, const QString &ACompName,
                              const QString &ATextOrHint, bool AFormAlreadyTranslated);
    // Each line i is remembered as ACompName + "_Item" + i.
    void TranslateCompTStrings(QStringList &AStrings, const QString &AFormName, const QString &ACompName);
    // TranslateCompTStrings on the item list APropName of a component, written back when it changed.
    void TranslateCompItems(ITrsComponent *AComp, const QString &AFormName,
                            const QString &APropName = QStringLiteral("Items"));
    bool FormAlreadyTranslated(const QString &AFormName) const;

    // ---- language
    // An empty name, or one that is not a plain name (letters, digits, "_", "-"), selects "English".
    // Loads the tables of the language and refills the message catalogue.
    void SetLangASCIIName(const QString &ALangASCIIName, const QString &ADatePath);
    void SetLangUnicodeName(const QString &ALangUnicodeName, const QString &ADatePath);
    // Whether a language name may become part of a file name.
    static bool IsPlainLangName(const QString &AName);

    // ---- old translations, upgrade, maintenance mode
    bool cdsOldTrs_Active() const;
    void UpgradeTraducereVeche();
    void StergeTexteleNetraduseSiNefolositeDinStdTrs();
    bool OLD_ExistaFolderVechi(const QString &ALangASCIIName) const;
    bool OLD_ExistaTabelTrad(const QString &NumeTabel);
    bool OLD_ExistaFisierTrad(const QString &NumeFisier);
    void OLD_OpenTabelTrad(const QString &NumeTabel, TDSClientDataSet &cds);
    void OLD_SchimbaFisierTraducere(const QString &NumeTabel, TDSClientDataSet &CDS);
    void DeleteOldTrsFolder();
    // The text without a final "|:|" mark, trimmed.
    static QString StripOldMark(const QString &AText);

private:
    friend class TCVTrsEngineV2Test;

    // Lookups (the Boolean means found: a translation exists, or the text needs none).
    bool LookupText(const QString &AText, QString &AResult, bool AddIfNotFound, const QString &AOrigin,
                    bool AReports);
    bool LookupVarText(const QString &AVarName, QString &AText, bool AddIfNotFound, const QString &AOrigin,
                       bool AReports);
    // Maintenance mode: clears Unused, sets Reports, merges the origin, on the current record of cds.
    static void MarkUsed(TDSClientDataSet &cds, const QString &AOrigin, bool AReports, bool AMergeOrigin);
    void AppendNew(TDSClientDataSet &ATarget, const QString &AOriginalText, const QString &AKey,
                   const QString &AVarName, const QString &AOrigin, bool AReports);
    void OrderByTextRO();

    void TranslateCompProps(ITrsComponent &AComp, const QString &AFormName, bool AFormAlreadyTranslated);
    // Translates one text property, remembered under AMemoryName.
    void TranslateOneProp(ITrsComponent &AComp, const QString &APropName, const QString &AMemoryName,
                          TTextType AType, bool ARemoveAmp, const QString &AFormName,
                          bool AFormAlreadyTranslated);

    void CloseTables();
    void LoadLanguageTables();
    void OpenAddTrs();
    void CloseLocalDateCache();
    QString StdTrsFileName() const;

    void LoadOldDBTrs();
    void PrepareOldTrs();
    QString FindOldTranslation(const QString &AText);
    void UpgradeOldTrsFile(TDSClientDataSet &cds, const QString &NumeTabel);

    QString FStdTrsPath;
    std::unique_ptr<TDSClientDataSet> FcdsComp;
    std::unique_ptr<TDSClientDataSet> FcdsOldTrs;
    std::unique_ptr<TDSClientDataSet> FcdsStdTrs;
    std::unique_ptr<TDSClientDataSet> FcdsAddTrs;
    std::unique_ptr<TDSClientDataSet> FcdsStdTrsVar;
    std::unique_ptr<TDSClientDataSet> FcdsAddTrsVar;
    std::unique_ptr<TDSClientDataSet> FcdsStdTrsEdit;
    std::unique_ptr<TDSClientDataSet> FcdsAddTrsEdit;
    QString FLangASCIIName;
    QStringList FTranslatedForms;
    std::unique_ptr<TTraducereDate> FTradDate;
    std::unique_ptr<TCVTrsEngineV2Tools> FTools;
    TFolderCache *FccDateCache = nullptr; // not owned
    std::unique_ptr<TFolderCache> FccDateCacheLocal;
    QString FRootPath;
    QString FDatePath;
    QString FOLD_Traducere_Path;
    QString FOLD_Traducere_SubPath;
    std::unique_ptr<TCVTrsStringsV2> FTS;
    bool FWriteAddTrsToStdTrs = false;
    bool FLoadFromOldDBTrs = false;
};

// The process-wide engine and its message catalogue; none until CreateTrsEngine and after FreeTrsEngine.
extern TCVTrsEngineV2 *TrsEngine;
extern TCVTrsStringsV2 *TrsStrings;

// Fills AList with the display names of the languages whose tables are in AFolder (ending with a path
// delimiter); empty unless the folder has "English.cds". Files that cannot be read are passed over.
void GetTrsLanguages(const QString &AFolder, QStringList &AList);
// Creates the process-wide engine (the engine's constructor arguments); an error leaves the handles as
// they were.
void CreateTrsEngine(const QString &AStdTrsPath, const QString &ALangASCIIName,
                     const QString &ARootPath = QString(), const QString &ADatePath = QString(),
                     const QString &AContainer = QString(),
                     const QString &FisierBDGaleon_pt_ccDateCacheLocal = QString(), int AMajorVersion = 0);
// Empties both handles and frees the engine (nothing is saved).
void FreeTrsEngine();

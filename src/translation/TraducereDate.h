#pragma once

// Data translation: values that come from the plant's database (colour names, accessory names, series
// names, script messages ...) translated per category, through one data-translation table per language
// kept in the engine's data cache ("Translation\Trs_DataBase_<language>.cds").

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>

class TCVTrsEngineV2;
class TDSClientDataSet;

// Category of a translated database value; the numbers are stored in the table's CodGr field.
enum TCategorieTraducereBazaDate : std::uint8_t {
    ttNu, // no category: a request for it translates nothing
    ttCuloriProfile,
    ttMontaj,
    ttTipSipciTermopan,
    ttTipGarnituriCcv,
    ttTabelProfile,
    ttAccesori,
    ttTermopan,
    ttDenumireSerieOf,
    ttGrupeFeronerie,
    ttCuloriSprosuri,
    ttDenumireSerie,
    ttCuloareFeronerie,
    ttSubSerie,
    ttSetFeronerie,
    ttDenArtFeronerie,
    ttDenSprosuri,
    ttDenSetAdausuri,
    ttTipScurgere,
    ttStraturiTermopan,
    ttCat1Termopan,
    ttInexistenta,
    ttDenTipSG,
    ttDenTipGarnituriBataie,
    ttDenCuloare,
    ttCuloriPlacare,
    ttDenCuloarePlc,
    ttSetPrTocCcv,
    ttMesajeScript,
    ttFormeOfertarePeSisteme,
    ttFiltreOfertarePeSisteme,
    ttTabeleScript,
    ttCatCentralizMontaj,
    ttCatXFeronerie,
    ttParamPerformanta,
    ttFisierFormePredef,
    ttDenOptiuniSel,
    ttCategorieConsum,
    ttDenCategorieConsum,
    ttCatXCuloare,
    ttAccesoriComp,
    ttCorvida,
};

inline constexpr int CategorieTraducereBazaDateMax = ttCorvida;

// A set of categories: bit n for category n, 6 bytes wide as stored.
class TSetCategorieTraducereBazaDate
{
public:
    static constexpr int ByteSize = 6;

    constexpr TSetCategorieTraducereBazaDate() = default;
    constexpr TSetCategorieTraducereBazaDate(std::initializer_list<TCategorieTraducereBazaDate> Items)
    {
        for (TCategorieTraducereBazaDate C : Items)
            Include(C);
    }
    constexpr explicit TSetCategorieTraducereBazaDate(TCategorieTraducereBazaDate C) { Include(C); }

    constexpr void Include(TCategorieTraducereBazaDate C) { FBits |= Bit(C); }
    constexpr void Exclude(TCategorieTraducereBazaDate C) { FBits &= ~Bit(C); }
    constexpr bool Contains(TCategorieTraducereBazaDate C) const { return (FBits & Bit(C)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr std::uint64_t Bits() const { return FBits; }
    constexpr bool operator==(const TSetCategorieTraducereBazaDate &) const = default;

private:
    static constexpr std::uint64_t Bit(TCategorieTraducereBazaDate C)
    {
        return C <= CategorieTraducereBazaDateMax ? std::uint64_t(1) << C : 0;
    }
    std::uint64_t FBits = 0;
};

// Code page of the 8-bit texts of a language's old tables: 1251 for "Ruski" and "Balgarski", 1250 for
// "Magyar", 1252 for every other language.
int CodePageOfLanguage(const QString &ALangASCIIName);

// The data translator of one engine (its property TradDate). It loads the table of the engine's language
// on first use and again after a language change; with no data folder or no data cache every
// translation returns its input.
class TTraducereDate
{
public:
    explicit TTraducereDate(TCVTrsEngineV2 *ACVTrsEng);
    // Frees the three cursors without saving.
    ~TTraducereDate();
    TTraducereDate(const TTraducereDate &) = delete;
    TTraducereDate &operator=(const TTraducereDate &) = delete;

    // The table, ordered by "CodGr;TextOrig".
    TDSClientDataSet *cds() const { return Fcds.get(); }
    const QString &DataTrsTableName() const { return FDataTrsTableName; }
    const QString &DataTrsFileName() const { return FDataTrsFileName; }

    // Translates sText in the first (lowest) category of the set that has it. With ASeparatFiecareLinie
    // each item is translated on its own: the comma-separated parts (trimmed, empty parts dropped, joined
    // again with ", ") with ASeparatieCuVirgula, else the lines (kept as they are, joined with line
    // breaks, none after the last).
    QString TraduceBazaDeDate(const TSetCategorieTraducereBazaDate &iCodGr, const QString &sText,
                              bool ASeparatFiecareLinie, bool ASeparatieCuVirgula);
    QString TraduceBazaDeDate(TCategorieTraducereBazaDate iCodGr, const QString &sText,
                              bool ASeparatFiecareLinie, bool ASeparatieCuVirgula);
    // Every line of SList that the category has is replaced by its translation.
    void TraduceBazaDeDate(TCategorieTraducereBazaDate iCodGr, QStringList &SList);
    QString Traduce(TCategorieTraducereBazaDate iCodGr, const QString &sText);
    // A translation of the category back to its Romanian value.
    QString TraduceInvers(TCategorieTraducereBazaDate iCodGr, const QString &sTextTradus);
    // The first translation of the value in any category.
    QString TraduceGenerala(const QString &sText);

    // Translates the message constants ("TrsText_..." lines) of a script with the category
    // ttMesajeScript. Unless InAllLines, only the declarations before the first "procedure " or "begin"
    // line are scanned.
    void TraduceTrsTextScript(QStringList &ScriptText, bool InAllLines);
    // The same on a text; every line of the result ends with a line break.
    QString TraduceTrsTextScriptStr(const QString &AScriptText, bool InAllLines);
    // The same on a text; the translated lines are appended to AAddToScript.
    void TraduceTrsTextScriptStrSList(const QString &AScriptText, QStringList &AAddToScript, bool InAllLines);

    // Closes the table; the next translation loads it again.
    void InchideTabelTraducereBazaDeDate();
    // Loads the table of the engine's language unless it is already loaded (creates it empty when the
    // data cache has none).
    void VerificaSiIncarca();
    // Saves the table through the data cache to where it was opened; a closed table is not saved.
    void SalveazaTabelul();

private:
    bool DataAvailable() const;
    void CloseAll();
    void Load(const QString &ATableName);
    // The translation of AText in the first category of the set that has it; false when none has it.
    bool Lookup(const TSetCategorieTraducereBazaDate &ACategorii, const QString &AText,
                QString &ATranslation);
    bool LookupOne(TCategorieTraducereBazaDate ACategorie, const QString &AText, QString &ATranslation);

    TCVTrsEngineV2 *FCVTrsEng; // not owned
    std::unique_ptr<TDSClientDataSet> Fcds;
    std::unique_ptr<TDSClientDataSet> FcdsInv;
    std::unique_ptr<TDSClientDataSet> FcdsGen;
    QString FDataTrsTableName;
    QString FDataTrsFileName;
    // Where the loaded table came from, besides its name: a table of another data folder or cache is
    // not the one to translate with.
    QString FLoadedDatePath;
    const void *FLoadedCache = nullptr;
    // Sizes of the key fields of the loaded table: a longer value is never in it.
    int FTextOrigSize = 0;
    int FTextTranSize = 0;
};

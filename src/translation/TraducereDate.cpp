/*
 * Translates database values through one table per language held by the engine's data cache,
 * opened into Fcds plus two cloned cursors over the same records: Fcds ordered by category then
 * original text for forward lookups, FcdsInv by category then translation for reverse lookups, and
 * FcdsGen by original text alone for lookups in any category. Each translator first checks that
 * the engine has a language, a data folder and a cache, then calls VerificaSiIncarca, which
 * reloads only when the table name, data folder or cache object has changed or the table is
 * closed. Load creates an empty table when none exists, upgrades an older field layout and saves
 * it, then sets the orders and clones the cursors. The script helpers find quoted TrsText_
 * constants and replace their text with its ttMesajeScript translation, with quotes doubled.
 */
#include "translation/TraducereDate.h"

#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "storage/FunctiiGenerale.h"
#include "storage/FunctiiGeneraleDS.h"
#include "translation/CVTrsEngineV2.h"

namespace
{

// Table name is this prefix plus the engine's language ASCII name, e.g. "Trs_DataBase_Magyar"; the
// file name adds ".cds".
const QString TablePrefix = QStringLiteral("Trs_DataBase_");
const QString FieldTextTran = QStringLiteral("TextTran");
const QString FieldTextOrig = QStringLiteral("TextOrig");
const QString FieldGroup = QStringLiteral("Group");
const QString FieldCodGr = QStringLiteral("CodGr");
const QString FieldCodOrig = QStringLiteral("CodOrig");
// Index field lists; FindKey takes the key values in the same order, so lookups pass the category
// number first, then the text.
const QString OrderForward = QStringLiteral("CodGr;TextOrig");
const QString OrderInverse = QStringLiteral("CodGr;TextTran");
// Compared case-insensitively against the trimmed line.
const QString ScriptConstantPrefix = QStringLiteral("TrsText_");

// Trims characters with codes up to 32 at both ends.
QString TrimLow(const QString &S)
{
    // Every code up to 32 counts as blank, so tabs and other control characters are trimmed too: "
    // \tx\r" gives "x".
    qsizetype B = 0;
    qsizetype E = S.size();
    while (B < E && S.at(B).unicode() <= 32)
        ++B;
    while (E > B && S.at(E - 1).unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

bool StartsWithNoCase(const QString &S, const QString &Prefix)
{
    return S.startsWith(Prefix, Qt::CaseInsensitive);
}

// Layout of a new, empty table. Index definitions are cleared; Load sets the order only after
// opening.
void DefineTable(TClientDataSet &T)
{
    TFieldDefs &D = T.FieldDefs();
    D.Clear();
    D.Add(FieldTextTran, ftWideString, 250);
    D.Add(FieldTextOrig, ftWideString, 250);
    D.Add(FieldGroup, ftString, 50);
    D.Add(FieldCodGr, ftInteger);
    D.Add(FieldCodOrig, ftString, 30);
    D.Add(QStringLiteral("New"), ftString, 1);
    D.Add(QStringLiteral("Unused"), ftString, 1);
    T.IndexDefs().Clear();
}

// Only wide-string fields report a size; any other type gives 0, which FitsKey treats as no limit.
int FieldSize(const TClientDataSet &T, const QString &Name)
{
    const TFieldDef *D = T.FieldDefs().Find(Name);
    return D && D->DataType == ftWideString ? D->Size : 0;
}

// Whether a value can be a key of the table: an empty value has no translation, and a value longer
// than its field is never stored (a key search would cut it to the size and could find another value).
bool FitsKey(const QString &Value, int Size)
{
    // Example: with size 250, a 251-character value gives false; with size 0 any non-empty value
    // passes.
    return !Value.isEmpty() && (Size <= 0 || Value.size() <= Size);
}

} // namespace

// Case-insensitive: "ruski" also gives 1251.
int CodePageOfLanguage(const QString &ALangASCIIName)
{
    if (ALangASCIIName.compare(QLatin1String("Ruski"), Qt::CaseInsensitive) == 0 ||
        ALangASCIIName.compare(QLatin1String("Balgarski"), Qt::CaseInsensitive) == 0)
        return 1251;
    if (ALangASCIIName.compare(QLatin1String("Magyar"), Qt::CaseInsensitive) == 0)
        return 1250;
    return 1252;
}

// The three datasets exist from construction but stay closed until the first translation; with a
// null engine DataAvailable is false and every translator returns its input.
TTraducereDate::TTraducereDate(TCVTrsEngineV2 *ACVTrsEng)
    : FCVTrsEng(ACVTrsEng), Fcds(std::make_unique<TDSClientDataSet>()),
      FcdsInv(std::make_unique<TDSClientDataSet>()), FcdsGen(std::make_unique<TDSClientDataSet>())
{
}

TTraducereDate::~TTraducereDate()
{
    Fcds.reset();
    FcdsInv.reset();
    FcdsGen.reset();
}

// If any of the four is missing, every translator returns its input unchanged and nothing is
// loaded.
bool TTraducereDate::DataAvailable() const
{
    return FCVTrsEng && !FCVTrsEng->LangASCIIName().isEmpty() && !FCVTrsEng->DatePath().isEmpty() &&
           FCVTrsEng->ccDateCache() != nullptr;
}

void TTraducereDate::CloseAll()
{
    // The clones first: they must never outlive the records of the table they show.
    FcdsInv->Close();
    FcdsGen->Close();
    Fcds->Close();
    // Sizes of a closed table are dropped; Load reads them again.
    FTextOrigSize = FTextTranSize = 0;
}

// A closed table is always reloaded, even with the same name, data folder and cache, so a closed
// or failed table is retried on the next call.
void TTraducereDate::VerificaSiIncarca()
{
    if (!DataAvailable())
        return;
    const QString Name = TablePrefix + FCVTrsEng->LangASCIIName();
    // The cache is compared by object address: another cache object forces a reload even with the
    // same path.
    if (Fcds->Active() && FDataTrsTableName == Name && FLoadedDatePath == FCVTrsEng->DatePath() &&
        FLoadedCache == FCVTrsEng->ccDateCache())
        return;
    try {
        Load(Name);
    } catch (...) {
        // A half-done load leaves nothing open: the next translation tries again.
        CloseAll();
        // The error still reaches the caller after the cleanup.
        throw;
    }
}

void TTraducereDate::Load(const QString &ATableName)
{
    // Closing first means the clones never keep pointing at the previous language's records.
    CloseAll();
    // The name, path and cache are recorded before opening; if opening fails, Fcds stays inactive
    // and VerificaSiIncarca retries next time.
    FDataTrsTableName = ATableName;
    FDataTrsFileName = ATableName + QStringLiteral(".cds");
    FLoadedDatePath = FCVTrsEng->DatePath();
    FLoadedCache = FCVTrsEng->ccDateCache();

    // A missing table is created empty with the current layout and saved, so the open below finds
    // it.
    if (!FCVTrsEng->ExistaTabelTrad(ATableName)) {
        DefineTable(*Fcds);
        Fcds->CreateDataSet();
        FCVTrsEng->SaveTabelTrad(ATableName, *Fcds);
    }

    // No order is set while opening: the order uses CodGr, which an older table only gains in the
    // upgrade below.
    Fcds->SetIndexFieldNames(QString());
    FCVTrsEng->OpenTabelTrad(ATableName, *Fcds);
    // A table that did not open leaves every translator returning its input.
    if (!Fcds->Active())
        return;

    // A table of an older version: wide key texts, the CodOrig and CodGr fields, Group of 50.
    bool Changed = false;
    // |= does not short-circuit, so every upgrade step runs and a single save covers all of them.
    Changed |= DS_ChangeFieldsType(*Fcds, {FieldTextTran, FieldTextOrig}, ftWideString,
                                   CodePageOfLanguage(FCVTrsEng->LangASCIIName()), 0);
    Changed |= DS_AddField(*Fcds, FieldCodOrig, ftString, 30, FieldGroup, QVariant(), false, QString());
    Changed |= DS_AddField(*Fcds, FieldCodGr, ftInteger, 0, FieldGroup, QVariant(), false, QString());
    Changed |= DS_ChangeFieldSize(*Fcds, FieldGroup, 50);
    // Saved only when the layout changed.
    if (Changed)
        FCVTrsEng->ccDateCache()->SaveTable(*Fcds);

    // Edits go straight into the records, without a change log.
    Fcds->SetIndexFieldNames(OrderForward);
    Fcds->SetLogChanges(false);
    // Read after the upgrade, so the limits are those of the wide key fields.
    FTextOrigSize = FieldSize(*Fcds, FieldTextOrig);
    FTextTranSize = FieldSize(*Fcds, FieldTextTran);

    // The clones share Fcds's records; each gets its own order: the inverse one by category and
    // translation, the general one by original text only.
    FcdsInv->CloneCursor(Fcds.get(), true, true);
    FcdsInv->SetIndexFieldNames(OrderInverse);
    FcdsGen->CloneCursor(Fcds.get(), true, true);
    FcdsGen->SetIndexFieldNames(FieldTextOrig);
}

// FindKey on (category number, text) in Fcds's order; on a miss ATranslation is left untouched.
bool TTraducereDate::LookupOne(TCategorieTraducereBazaDate ACategorie, const QString &AText,
                               QString &ATranslation)
{
    if (!FitsKey(AText, FTextOrigSize))
        return false;
    if (!Fcds->FindKey(QVariantList{static_cast<int>(ACategorie), AText}))
        return false;
    ATranslation = Fcds->FieldByName(FieldTextTran)->AsString();
    return true;
}

// Categories are tried from number 0 upwards, so the lowest in the set wins: with {ttAccesori,
// ttTermopan} and a text in both, the ttAccesori translation is returned.
bool TTraducereDate::Lookup(const TSetCategorieTraducereBazaDate &ACategorii, const QString &AText,
                            QString &ATranslation)
{
    for (int C = 0; C <= CategorieTraducereBazaDateMax; ++C) {
        const auto Categorie = static_cast<TCategorieTraducereBazaDate>(C);
        if (ACategorii.Contains(Categorie) && LookupOne(Categorie, AText, ATranslation))
            return true;
    }
    return false;
}

QString TTraducereDate::TraduceBazaDeDate(const TSetCategorieTraducereBazaDate &iCodGr, const QString &sText,
                                          bool ASeparatFiecareLinie, bool ASeparatieCuVirgula)
{
    // Only the set holding ttNu alone short-circuits; a set with ttNu and other categories goes
    // on.
    if (iCodGr == TSetCategorieTraducereBazaDate(ttNu) || !DataAvailable())
        return sText;
    VerificaSiIncarca();
    if (!Fcds->Active())
        return sText;

    QString Translation;
    // The whole text is a single key.
    if (!ASeparatFiecareLinie)
        return Lookup(iCodGr, sText, Translation) ? Translation : sText;

    QStringList Items =
        ASeparatieCuVirgula ? SplitToStringList(sText, u',', true, false) : TextToLines(sText);
    for (QString &Item : Items) {
        if (Lookup(iCodGr, Item, Translation))
            Item = Translation;
    }
    return ASeparatieCuVirgula ? JoinStrings(Items) : StringsTextNoLastBreak(Items);
}

QString TTraducereDate::TraduceBazaDeDate(TCategorieTraducereBazaDate iCodGr, const QString &sText,
                                          bool ASeparatFiecareLinie, bool ASeparatieCuVirgula)
{
    return TraduceBazaDeDate(TSetCategorieTraducereBazaDate(iCodGr), sText, ASeparatFiecareLinie,
                             ASeparatieCuVirgula);
}

// One category only; each line must match a stored text exactly, blanks included.
void TTraducereDate::TraduceBazaDeDate(TCategorieTraducereBazaDate iCodGr, QStringList &SList)
{
    if (iCodGr == ttNu || !DataAvailable())
        return;
    VerificaSiIncarca();
    if (!Fcds->Active())
        return;
    QString Translation;
    for (QString &Line : SList) {
        if (LookupOne(iCodGr, Line, Translation))
            Line = Translation;
    }
}

QString TTraducereDate::Traduce(TCategorieTraducereBazaDate iCodGr, const QString &sText)
{
    return TraduceBazaDeDate(iCodGr, sText, false, false);
}

// The key is checked against the TextTran size, since FcdsInv searches translations; the TextOrig
// of the found record is returned.
QString TTraducereDate::TraduceInvers(TCategorieTraducereBazaDate iCodGr, const QString &sTextTradus)
{
    if (iCodGr == ttNu || !DataAvailable())
        return sTextTradus;
    VerificaSiIncarca();
    if (!FcdsInv->Active() || !FitsKey(sTextTradus, FTextTranSize))
        return sTextTradus;
    if (!FcdsInv->FindKey(QVariantList{static_cast<int>(iCodGr), sTextTradus}))
        return sTextTradus;
    return FcdsInv->FieldByName(FieldTextOrig)->AsString();
}

// FcdsGen is ordered by TextOrig alone, so when several categories hold the same text, the record
// the index puts first is used.
QString TTraducereDate::TraduceGenerala(const QString &sText)
{
    if (!DataAvailable())
        return sText;
    VerificaSiIncarca();
    if (!FcdsGen->Active() || !FitsKey(sText, FTextOrigSize) || !FcdsGen->FindKey(sText))
        return sText;
    return FcdsGen->FieldByName(FieldTextTran)->AsString();
}

// Example: "  TrsText_Salut = 'Buna';" takes "Buna" from between the first and the last quote and
// puts its translation in its place.
void TTraducereDate::TraduceTrsTextScript(QStringList &ScriptText, bool InAllLines)
{
    for (QString &Line : ScriptText) {
        const QString Trimmed = TrimLow(Line);
        // Lines that are not constants are skipped; unless InAllLines, the first "procedure " or
        // "begin" line ends the scan.
        if (!StartsWithNoCase(Trimmed, ScriptConstantPrefix)) {
            if (!InAllLines && (StartsWithNoCase(Trimmed, QStringLiteral("procedure ")) ||
                                StartsWithNoCase(Trimmed, QStringLiteral("begin"))))
                break;
            continue;
        }
        const qsizetype FirstQuote = Line.indexOf(u'\'');
        if (FirstQuote < 0)
            continue;
        const qsizetype LastQuote = Line.lastIndexOf(u'\'');
        // A ':' after the first quote lies inside the text, so '=' is used instead: in "TrsText_A
        // = 'x: y'" the separator is the '='.
        qsizetype Separator = Line.indexOf(u':');
        if (Separator < 0 || Separator > FirstQuote)
            Separator = Line.indexOf(u'=');
        // The separator must follow the name; one quote alone encloses nothing.
        if (Separator < 1 || LastQuote <= FirstQuote)
            continue;
        // Doubled quotes inside the literal stay doubled in Text, so the lookup uses the text as
        // the script writes it.
        const QString Text = Line.mid(FirstQuote + 1, LastQuote - FirstQuote - 1);
        QString Result = TraduceBazaDeDate(ttMesajeScript, Text, false, false);
        // A text without a translation stays as it is: doubling its quotes again would change the script.
        if (Result == Text)
            continue;
        // Control characters become '_' so the translation stays on one script line; quotes are
        // doubled so the literal stays closed.
        ReplaceControlChars(Result, u'_');
        Result.replace(QStringLiteral("'"), QStringLiteral("''"));
        if (Result != Text)
            Line = Line.left(FirstQuote + 1) + Result + Line.mid(LastQuote);
    }
}

// Unlike the line join in TraduceBazaDeDate, the last line also gets a line break.
QString TTraducereDate::TraduceTrsTextScriptStr(const QString &AScriptText, bool InAllLines)
{
    QStringList Lines = TextToLines(AScriptText);
    TraduceTrsTextScript(Lines, InAllLines);
    QString Result;
    for (const QString &Line : Lines)
        Result += Line + QString::fromUtf16(LineBreak);
    return Result;
}

// Appends to AAddToScript without clearing it.
void TTraducereDate::TraduceTrsTextScriptStrSList(const QString &AScriptText, QStringList &AAddToScript,
                                                  bool InAllLines)
{
    QStringList Lines = TextToLines(AScriptText);
    TraduceTrsTextScript(Lines, InAllLines);
    AAddToScript.append(Lines);
}

// The next translation reloads the table.
void TTraducereDate::InchideTabelTraducereBazaDeDate()
{
    CloseAll();
}

// Saved through the cache, as the upgrade save is; nothing happens with a closed table or no
// cache.
void TTraducereDate::SalveazaTabelul()
{
    if (!Fcds->Active() || !FCVTrsEng || !FCVTrsEng->ccDateCache())
        return;
    FCVTrsEng->ccDateCache()->SaveTable(*Fcds);
}

// Data translation: per-category forward, reverse and category-free lookups, lists, comma-separated values,
// script message constants, loading per language, creation and upgrade of the table, and the inactive
// translator without a data folder or data cache.
#include "storage/CodePage.h"
#include "storage/DSClientDataSet.h"
#include "storage/FolderCache.h"
#include "storage/MotorArhivaCV.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/TraducereDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// One translation row: the category code, the original text and its translation, in the order
// WriteTable needs.
struct TRow {
    int CodGr;
    QString TextOrig;
    QString TextTran;
};

// 250 characters, the declared size of TextOrig in WriteTable, so this value fills the field
// exactly and one more character gives a value no row can hold.
const QString LongValue = QString(250, u'x');

// The rows every lookup case reads; "mâner" is in two categories, "alb" also under ttNu.
const std::vector<TRow> &StandardRows()
{
    // Besides the cases in the comment above, there is a row with an empty original and three
    // ttMesajeScript rows used by the script tests, one of which translates to a two-line text.
    static const std::vector<TRow> Rows = {
        {ttCuloriProfile, QStringLiteral("rosu"), QStringLiteral("red")},
        {ttCuloriProfile, QStringLiteral("verde"), QStringLiteral("green")},
        {ttCuloriProfile, LongValue, QStringLiteral("long")},
        {ttAccesori, QStringLiteral("mâner"), QStringLiteral("handle")},
        {ttDenCuloare, QStringLiteral("mâner"), QStringLiteral("handle colour")},
        {ttDenCuloare, QStringLiteral("alb"), QStringLiteral("white")},
        {ttNu, QStringLiteral("alb"), QStringLiteral("white (no category)")},
        {ttCorvida, QStringLiteral("ultim"), QStringLiteral("last")},
        {ttCuloriProfile, QString(), QStringLiteral("blank")},
        {ttMesajeScript, QStringLiteral("Bună ziua"), QStringLiteral("Good day")},
        {ttMesajeScript, QStringLiteral("Nu se poate"), QStringLiteral("Can't do")},
        {ttMesajeScript, QStringLiteral("Două rânduri"), QStringLiteral("Two\nlines")},
    };
    return Rows;
}

// A table in the current layout, written straight to a file.
void WriteTable(const QString &FileName, const std::vector<TRow> &Rows)
{
    // TDSClientDataSet is used directly, not through the engine, so the file on disk is exactly
    // what the loader is expected to read without conversion.
    TDSClientDataSet T;
    T.FieldDefs().Add(QStringLiteral("TextTran"), ftWideString, 250);
    T.FieldDefs().Add(QStringLiteral("TextOrig"), ftWideString, 250);
    T.FieldDefs().Add(QStringLiteral("Group"), ftString, 50);
    T.FieldDefs().Add(QStringLiteral("CodGr"), ftInteger);
    T.FieldDefs().Add(QStringLiteral("CodOrig"), ftString, 30);
    T.FieldDefs().Add(QStringLiteral("New"), ftString, 1);
    T.FieldDefs().Add(QStringLiteral("Unused"), ftString, 1);
    T.CreateDataSet();
    // AppendRecord fills the fields by position: TextTran, TextOrig, Group, CodGr. CodOrig, New
    // and Unused are left empty.
    for (const TRow &R : Rows)
        T.AppendRecord({R.TextTran, R.TextOrig, QStringLiteral("grupa"), R.CodGr});
    T.SaveToFile(FileName);
}

// Describes each field as "name:type:size" so two layouts can be compared as plain string lists.
QStringList FieldLayout(const TClientDataSet &T)
{
    QStringList Layout;
    for (const TFieldDef &D : T.FieldDefs())
        Layout << QStringLiteral("%1:%2:%3").arg(D.Name, FieldTypeName(D.DataType)).arg(D.Size);
    return Layout;
}

// The layout WriteTable produces; CodGr has no declared size, so it appears as 0.
const QStringList CurrentLayout = {
    QStringLiteral("TextTran:%1:250").arg(FieldTypeName(ftWideString)),
    QStringLiteral("TextOrig:%1:250").arg(FieldTypeName(ftWideString)),
    QStringLiteral("Group:%1:50").arg(FieldTypeName(ftString)),
    QStringLiteral("CodGr:%1:0").arg(FieldTypeName(ftInteger)),
    QStringLiteral("CodOrig:%1:30").arg(FieldTypeName(ftString)),
    QStringLiteral("New:%1:1").arg(FieldTypeName(ftString)),
    QStringLiteral("Unused:%1:1").arg(FieldTypeName(ftString)),
};

// An engine whose data folder is a plain folder with its "Translation" sub-folder, handed in as data
// cache; the standard folder is empty.
class TraducereDateTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary root that holds an empty standard folder and a data folder
    // with its Translation sub-folder. The cache is built on the data folder so tables are found
    // under "Translation/".
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        StdDir = Root.path() + QStringLiteral("/Std/");
        DataDir = Root.path() + QStringLiteral("/Date/");
        ASSERT_TRUE(QDir().mkpath(StdDir));
        // mkpath creates DataDir as well, since it is the parent of TrsDir.
        ASSERT_TRUE(QDir().mkpath(TrsDir()));
        Cache = std::make_unique<TFolderCache>(DataDir, QString(), Root.path() + QStringLiteral("/"));
    }

    QString TrsDir() const { return DataDir + QStringLiteral("Translation/"); }
    // For example, "English" gives ".../Date/Translation/Trs_DataBase_English.cds", the file the
    // engine looks up for that language.
    QString TableFile(const QString &Lang) const
    {
        return TrsDir() + QStringLiteral("Trs_DataBase_") + Lang + QStringLiteral(".cds");
    }

    // Replaces any earlier engine held by the fixture. WithCache=false leaves the engine without a
    // data cache, and WithDataFolder=false hands it an empty data folder path; both are used to
    // check the inactive translator.
    TTraducereDate &MakeEngine(const QString &Lang, bool WithCache = true, bool WithDataFolder = true)
    {
        Engine =
            std::make_unique<TCVTrsEngineV2>(StdDir, Lang, Root.path() + QStringLiteral("/"),
                                             WithDataFolder ? DataDir : QString(), QString(), QString(), 0);
        if (WithCache)
            Engine->SetDateCache(Cache.get());
        return *Engine->TradDate();
    }

    QTemporaryDir Root;
    QString StdDir;
    QString DataDir;
    std::unique_ptr<TFolderCache> Cache;
    // Declared after Cache, so it is destroyed first and never outlives the cache it was handed.
    std::unique_ptr<TCVTrsEngineV2> Engine;
};

// ---------------------------------------------------------------------------------------------------------
// Forward translation: one table, many requests.

struct TForwardCase {
    const char *Name;
    TSetCategorieTraducereBazaDate Categorii;
    QString Text;
    bool SeparatFiecareLinie;
    bool SeparatieCuVirgula;
    QString Expected;
};

// Lets GoogleTest name the failing case by its Name instead of dumping the struct's bytes.
void PrintTo(const TForwardCase &C, std::ostream *os)
{
    *os << C.Name;
}

class TraducereDateForward : public TraducereDateTest, public ::testing::WithParamInterface<TForwardCase>
{
};

// The table is rewritten and a new engine is made for each case, so no case can see a table loaded
// by another.
TEST_P(TraducereDateForward, TranslatesAsExpected)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    const TForwardCase &C = GetParam();
    EXPECT_EQ(Trad.TraduceBazaDeDate(C.Categorii, C.Text, C.SeparatFiecareLinie, C.SeparatieCuVirgula),
              C.Expected);
}

// Traced examples. LowestCategoryWins lists ttDenCuloare first, yet expects the ttAccesori row, so
// the order the set is written in does not choose the category. TtNuWithAnotherIsSearchedFirst:
// ttNu alone returns the input, but next to ttDenCuloare its own row answers.
// CommaItemsTrimmedEmptyDropped splits "rosu, alb,,verde" into "rosu", " alb", "", "verde", trims
// them, drops the empty one and joins with ", " to give "red, alb, green". LinesKeepBlanks treats
// "\r\n" as a break, leaves " rosu" untrimmed and unmatched, and rejoins the lines with "\n".
// EmptyValue stays empty although a row has an empty original.
const TForwardCase ForwardCases[] = {
    {"OneCategory", {ttCuloriProfile}, QStringLiteral("rosu"), false, false, QStringLiteral("red")},
    {"LetterCaseCounts", {ttCuloriProfile}, QStringLiteral("Rosu"), false, false, QStringLiteral("Rosu")},
    {"BlanksCount", {ttCuloriProfile}, QStringLiteral("rosu "), false, false, QStringLiteral("rosu ")},
    {"OtherCategoryHasNoValue", {ttAccesori}, QStringLiteral("rosu"), false, false, QStringLiteral("rosu")},
    {"LowestCategoryWins",
     {ttDenCuloare, ttAccesori},
     QStringLiteral("mâner"),
     false,
     false,
     QStringLiteral("handle")},
    {"SecondCategoryOfSet",
     {ttAccesori, ttDenCuloare},
     QStringLiteral("alb"),
     false,
     false,
     QStringLiteral("white")},
    {"OnlyTtNuTranslatesNothing", {ttNu}, QStringLiteral("alb"), false, false, QStringLiteral("alb")},
    {"TtNuWithAnotherIsSearchedFirst",
     {ttNu, ttDenCuloare},
     QStringLiteral("alb"),
     false,
     false,
     QStringLiteral("white (no category)")},
    {"EmptySet", {}, QStringLiteral("rosu"), false, false, QStringLiteral("rosu")},
    {"LastCategory", {ttCorvida}, QStringLiteral("ultim"), false, false, QStringLiteral("last")},
    {"ValueLongerThanTheField", {ttCuloriProfile}, LongValue + u'y', false, false, LongValue + u'y'},
    {"ValueOfFullFieldSize", {ttCuloriProfile}, LongValue, false, false, QStringLiteral("long")},
    {"CommaItemsTrimmedEmptyDropped",
     {ttCuloriProfile},
     QStringLiteral("rosu, alb,,verde"),
     true,
     true,
     QStringLiteral("red, alb, green")},
    {"CommaBlanksAround",
     {ttCuloriProfile},
     QStringLiteral(" rosu ,verde , "),
     true,
     true,
     QStringLiteral("red, green")},
    {"CommaWithoutSeparationIsOneValue",
     {ttCuloriProfile},
     QStringLiteral("rosu,verde"),
     false,
     true,
     QStringLiteral("rosu,verde")},
    {"LinesKeepBlanks",
     {ttCuloriProfile},
     QStringLiteral(" rosu\nrosu\r\nverde"),
     true,
     false,
     QStringLiteral(" rosu\nred\ngreen")},
    {"LinesNoBreakAfterLast",
     {ttCuloriProfile},
     QStringLiteral("rosu\nverde\n"),
     true,
     false,
     QStringLiteral("red\ngreen")},
    {"EmptyValue", {ttCuloriProfile}, QString(), false, false, QString()},
    {"EmptyLinesStayEmpty",
     {ttCuloriProfile},
     QStringLiteral("rosu\n\nverde"),
     true,
     false,
     QStringLiteral("red\n\ngreen")},
    {"LinesInSet",
     {ttAccesori, ttCuloriProfile},
     QStringLiteral("mâner\nverde"),
     true,
     false,
     QStringLiteral("handle\ngreen")},
};

// The case Name becomes the test name, so each must be unique and valid as a GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Cases, TraducereDateForward, ::testing::ValuesIn(ForwardCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------------------

TEST_F(TraducereDateTest, OneCategoryOverloadsAndList)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    // The one-category overload picks between the two "mâner" rows by category alone.
    EXPECT_EQ(Trad.Traduce(ttAccesori, QStringLiteral("mâner")), QStringLiteral("handle"));
    EXPECT_EQ(Trad.Traduce(ttDenCuloare, QStringLiteral("mâner")), QStringLiteral("handle colour"));
    // ttNu as the only category translates nothing, even though a ttNu row for "alb" exists.
    EXPECT_EQ(Trad.Traduce(ttNu, QStringLiteral("alb")), QStringLiteral("alb"));
    // Commas are split and trimmed here just as in the set overload, and the result is joined with
    // ", ".
    EXPECT_EQ(Trad.TraduceBazaDeDate(ttCuloriProfile, QStringLiteral("verde,rosu"), true, true),
              QStringLiteral("green, red"));

    QStringList List = {QStringLiteral("rosu"), QStringLiteral(" verde"), QStringLiteral("alb"),
                        QStringLiteral("verde")};
    QStringList Unchanged = List;
    // With ttNu the list is left exactly as it was.
    Trad.TraduceBazaDeDate(ttNu, Unchanged);
    EXPECT_EQ(Unchanged, List);
    // Each element is translated in place without trimming: " verde" keeps its blank and stays
    // unmatched, and "alb" has no ttCuloriProfile row.
    Trad.TraduceBazaDeDate(ttCuloriProfile, List);
    EXPECT_EQ(List, (QStringList{QStringLiteral("red"), QStringLiteral(" verde"), QStringLiteral("alb"),
                                 QStringLiteral("green")}));
}

TEST_F(TraducereDateTest, ReverseAndCategoryFree)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("green")), QStringLiteral("verde"));
    EXPECT_EQ(Trad.TraduceInvers(ttDenCuloare, QStringLiteral("handle colour")), QStringLiteral("mâner"));
    // Reverse lookup is limited to the given category: "green" exists only under ttCuloriProfile.
    EXPECT_EQ(Trad.TraduceInvers(ttAccesori, QStringLiteral("green")), QStringLiteral("green"));
    // The translated text must match in letter case too.
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("Green")), QStringLiteral("Green"));
    // As with forward lookup, ttNu alone finds nothing, even for a text that only a ttNu row
    // holds.
    EXPECT_EQ(Trad.TraduceInvers(ttNu, QStringLiteral("white (no category)")),
              QStringLiteral("white (no category)"));

    // The category-free lookup searches every category: "ultim" exists only under ttCorvida.
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("ultim")), QStringLiteral("last"));
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("verde")), QStringLiteral("green"));
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("nimic")), QStringLiteral("nimic"));
    // An input longer than the field can hold matches no row and comes back unchanged.
    EXPECT_EQ(Trad.TraduceGenerala(LongValue + u'y'), LongValue + u'y');
}

// ---------------------------------------------------------------------------------------------------------
// Script message constants

const QStringList Script = {
    QStringLiteral("const"),
    QStringLiteral("  TrsText_Salut = 'Bună ziua';"),
    QStringLiteral("  trstext_Apos: string = 'Nu se poate';"),
    QStringLiteral("  TrsText_Rand = 'Două rânduri';"),
    QStringLiteral("  TrsText_Dublat = 'Nu e''voie';"),
    QStringLiteral("  TrsText_FaraSeparator 'Bună ziua';"),
    QStringLiteral("  TrsText_FaraGhilimele = 5;"),
    QStringLiteral("  Salut = 'Bună ziua';"),
    QStringLiteral("procedure Scrie;"),
    QStringLiteral("  TrsText_Local = 'Bună ziua';"),
    QStringLiteral("begin"),
    QStringLiteral("  TrsText_Main := 'Nu se poate';"),
    QStringLiteral("end."),
};

QStringList TranslatedScript(bool InAllLines)
{
    QStringList S = Script;
    S[1] = QStringLiteral("  TrsText_Salut = 'Good day';");
    S[2] = QStringLiteral("  trstext_Apos: string = 'Can''t do';");
    S[3] = QStringLiteral("  TrsText_Rand = 'Two_lines';");
    if (InAllLines) {
        S[9] = QStringLiteral("  TrsText_Local = 'Good day';");
        S[11] = QStringLiteral("  TrsText_Main := 'Can''t do';");
    }
    return S;
}

TEST_F(TraducereDateTest, ScriptConstants)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    for (bool InAllLines : {false, true}) {
        SCOPED_TRACE(InAllLines ? "all lines" : "declarations only");
        QStringList Lines = Script;
        // Translates the list in place.
        Trad.TraduceTrsTextScript(Lines, InAllLines);
        EXPECT_EQ(Lines, TranslatedScript(InAllLines));

        // The string overload accepts CRLF breaks, returns lines joined by "\n" and ends with a
        // trailing "\n".
        EXPECT_EQ(Trad.TraduceTrsTextScriptStr(Script.join(QStringLiteral("\r\n")), InAllLines),
                  TranslatedScript(InAllLines).join(u'\n') + u'\n');

        QStringList Added = {QStringLiteral("// before")};
        // This overload appends the translated lines after what Added already holds and does not
        // clear it.
        Trad.TraduceTrsTextScriptStrSList(Script.join(u'\n'), Added, InAllLines);
        EXPECT_EQ(Added, QStringList{QStringLiteral("// before")} + TranslatedScript(InAllLines));
    }
}

// The only row sits under ttAccesori, so script constants, which are looked up under
// ttMesajeScript, are left as they were.
TEST_F(TraducereDateTest, ScriptConstantsOnlyFromTheirCategory)
{
    WriteTable(TableFile(QStringLiteral("English")),
               {{ttAccesori, QStringLiteral("Bună ziua"), QStringLiteral("x")}});
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    QStringList Lines = Script;
    Trad.TraduceTrsTextScript(Lines, true);
    EXPECT_EQ(Lines, Script);
}

// ---------------------------------------------------------------------------------------------------------
// Loading, reloading, creating, upgrading, saving

TEST_F(TraducereDateTest, ReloadsAfterALanguageChange)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    // A second language with a single row, used to check that a language change replaces the
    // loaded table.
    WriteTable(TableFile(QStringLiteral("Ruski")),
               {{ttCuloriProfile, QStringLiteral("rosu"), QStringLiteral("красный")}});
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("red"));
    // The table name carries no extension, while DataTrsFileName below adds ".cds".
    EXPECT_EQ(Trad.DataTrsTableName(), QStringLiteral("Trs_DataBase_English"));

    // The language is switched on the engine, and the TTraducereDate reference taken above keeps
    // working with the new table.
    Engine->SetLangASCIIName(QStringLiteral("Ruski"), DataDir);
    // The reverse and category-free cursors follow the table: no English answer is left in them.
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("red")), QStringLiteral("red"));
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("красный")), QStringLiteral("rosu"));
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("verde")), QStringLiteral("verde"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("красный"));
    EXPECT_EQ(Trad.DataTrsFileName(), QStringLiteral("Trs_DataBase_Ruski.cds"));

    // A table that cannot be read stays closed, and so do the cursors that showed the former one.
    {
        QFile Damaged(TableFile(QStringLiteral("Magyar")));
        ASSERT_TRUE(Damaged.open(QIODevice::WriteOnly));
        // The file exists but cannot be read as a table, which differs from a missing file
        // (Deutsch below).
        Damaged.write("not a table");
    }
    Engine->SetLangASCIIName(QStringLiteral("Magyar"), DataDir);
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("красный")), QStringLiteral("красный"));
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("rosu")), QStringLiteral("rosu"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rosu"));
    // The forward lookups above returned their input because the table stays closed, not because
    // it was empty.
    EXPECT_FALSE(Trad.cds()->Active());

    // A language without a table gets an empty one; nothing of the former language answers.
    Engine->SetLangASCIIName(QStringLiteral("Deutsch"), DataDir);
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("rosu")), QStringLiteral("rosu"));
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("красный")), QStringLiteral("красный"));
    // The missing table is created on disk with the current layout, the same as WriteTable writes,
    // and with no records.
    ASSERT_TRUE(QFile::exists(TableFile(QStringLiteral("Deutsch"))));
    TDSClientDataSet Created;
    Created.LoadFromFile(TableFile(QStringLiteral("Deutsch")));
    EXPECT_EQ(FieldLayout(Created), CurrentLayout);
    EXPECT_EQ(Created.RecordCount(), 0);
}

// A table read through one data cache is not used once another cache is handed in.
TEST_F(TraducereDateTest, FollowsANewDataCache)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    const QString OtherDir = Root.path() + QStringLiteral("/Alta/");
    ASSERT_TRUE(QDir().mkpath(OtherDir + QStringLiteral("Translation")));
    // The same language and file name in another data folder, so only the cache decides which
    // table is read.
    WriteTable(OtherDir + QStringLiteral("Translation/Trs_DataBase_English.cds"),
               {{ttCuloriProfile, QStringLiteral("rosu"), QStringLiteral("crimson")}});
    TFolderCache Other(OtherDir, QString(), Root.path() + QStringLiteral("/"));

    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("red"));
    // After the switch, "verde", which only the first table holds, is no longer found, so the
    // earlier table is not kept.
    Engine->SetDateCache(&Other);
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("rosu")), QStringLiteral("crimson"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("verde")), QStringLiteral("verde"));
    // Other is a local object and is destroyed at the end of the body, before the fixture's
    // members, so the engine that points to it must go first.
    Engine.reset(); // before the cache it was handed
}

TEST_F(TraducereDateTest, ClosingReloadsFromDiskAndSavingWritesBack)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("red"));

    // The file is rewritten while the old table is still loaded; closing the table is what makes
    // the next lookup read it again.
    WriteTable(TableFile(QStringLiteral("English")),
               {{ttCuloriProfile, QStringLiteral("rosu"), QStringLiteral("scarlet")}});
    Trad.InchideTabelTraducereBazaDeDate();
    EXPECT_FALSE(Trad.cds()->Active());
    // The reverse lookup reopens the closed table from disk and finds the new row.
    EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("scarlet")), QStringLiteral("rosu"));

    // A record added through the table reaches the file it was opened from.
    // Changes are not logged: they apply at once.
    const int Logged = Trad.cds()->ChangeCount();
    // The values go by position as in WriteTable: TextTran, TextOrig, Group, CodGr.
    Trad.cds()->AppendRecord(
        {QStringLiteral("blue"), QStringLiteral("albastru"), QString(), int(ttCuloriProfile)});
    EXPECT_EQ(Trad.cds()->ChangeCount(), Logged);
    Trad.SalveazaTabelul();
    // A new engine reads the file from scratch, so this finds the row only if SalveazaTabelul
    // wrote it to disk.
    EXPECT_EQ(MakeEngine(QStringLiteral("English")).Traduce(ttCuloriProfile, QStringLiteral("albastru")),
              QStringLiteral("blue"));
}

TEST_F(TraducereDateTest, OlderTableIsUpgradedOnceAndSaved)
{
    // 8-bit texts in the language's code page, no CodGr or CodOrig, a Group of another size.
    {
        TDSClientDataSet Old;
        Old.FieldDefs().Add(QStringLiteral("TextTran"), ftString, 200);
        Old.FieldDefs().Add(QStringLiteral("TextOrig"), ftString, 200);
        Old.FieldDefs().Add(QStringLiteral("Group"), ftString, 20);
        Old.FieldDefs().Add(QStringLiteral("New"), ftString, 1);
        Old.FieldDefs().Add(QStringLiteral("Unused"), ftString, 1);
        Old.CreateDataSet();
        Old.Append();
        // The translation is stored as Cyrillic bytes in code page 1251, the page
        // CodePageOfLanguage gives for Ruski, so the upgrade must decode it with that page to get
        // "красный" back.
        Old.FieldByName(QStringLiteral("TextTran"))
            ->SetAsBytes(EncodeCodePage(QStringLiteral("красный"), 1251));
        Old.FieldByName(QStringLiteral("TextOrig"))->SetAsBytes(QByteArrayLiteral("rosu"));
        Old.FieldByName(QStringLiteral("Group"))->SetAsString(QStringLiteral("Culori"));
        Old.Post();
        Old.SaveToFile(TableFile(QStringLiteral("Ruski")));
    }
    TTraducereDate &Trad = MakeEngine(QStringLiteral("Ruski"));
    EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("rosu")), QStringLiteral("красный"));
    // No category yet: the record is found by value only.
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rosu"));

    QStringList Expected = CurrentLayout;
    // Both texts become wide strings but keep their old size of 200. Group takes the current size
    // of 50, and CodGr and CodOrig are added.
    Expected[0] = QStringLiteral("TextTran:%1:200").arg(FieldTypeName(ftWideString));
    Expected[1] = QStringLiteral("TextOrig:%1:200").arg(FieldTypeName(ftWideString));
    // The upgraded layout is checked both on the loaded table and in the file, which shows the
    // upgrade was saved during loading.
    EXPECT_EQ(FieldLayout(*Trad.cds()), Expected);
    TDSClientDataSet Saved;
    Saved.LoadFromFile(TableFile(QStringLiteral("Ruski")));
    EXPECT_EQ(FieldLayout(Saved), Expected);
    ASSERT_EQ(Saved.RecordCount(), 1);
    EXPECT_EQ(Saved.FieldByName(QStringLiteral("Group"))->AsString(), QStringLiteral("Culori"));
    EXPECT_EQ(Saved.FieldByName(QStringLiteral("TextTran"))->AsString(), QStringLiteral("красный"));

    // Loaded again as it is: nothing more to convert, the file is left alone.
    const QDateTime Written(QDate(2020, 1, 1), QTime(12, 0));
    {
        QFile F(TableFile(QStringLiteral("Ruski")));
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        // The file time is set to a known value so a later save would show up as a change.
        ASSERT_TRUE(F.setFileTime(Written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(MakeEngine(QStringLiteral("Ruski")).TraduceGenerala(QStringLiteral("rosu")),
              QStringLiteral("красный"));
    // The second engine loaded the already upgraded file without saving it again.
    EXPECT_EQ(QFileInfo(TableFile(QStringLiteral("Ruski"))).lastModified(), Written);
}

// The engine's own archive cache as data cache: the table is read from the archive, a missing one is made
// there, and a save goes back into it; the data folder itself is not written.
TEST_F(TraducereDateTest, TablesInsideAnArchive)
{
    // The Translation folder is removed so only the archive can supply the table.
    ASSERT_TRUE(QDir(TrsDir()).removeRecursively());
    {
        WriteTable(Root.path() + QStringLiteral("/English.cds"), StandardRows());
        QFile Table(Root.path() + QStringLiteral("/English.cds"));
        ASSERT_TRUE(Table.open(QIODevice::ReadOnly));
        TArhivaCV Archive(1);
        // Inside the archive the folder name uses a backslash, the form TableExists is asked with
        // below.
        Archive.AddFile(Table, QStringLiteral("Translation\\"), QStringLiteral("Trs_DataBase_English.cds"),
                        false);
        Archive.CreateNewArchive(DataDir + QStringLiteral("date.cv17b"));
    }
    // The archive name passed to the engine makes it build its own archive cache, checked by the
    // next two assertions.
    Engine =
        std::make_unique<TCVTrsEngineV2>(StdDir, QStringLiteral("English"), Root.path() + QStringLiteral("/"),
                                         DataDir, QString(), QStringLiteral("date.cv17b"), 1);
    ASSERT_NE(Engine->ccDateCache(), nullptr);
    ASSERT_TRUE(Engine->ccDateCache()->ArhivaCV_Active());
    TTraducereDate &Trad = *Engine->TradDate();
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("red"));

    Engine->SetLangASCIIName(QStringLiteral("Deutsch"), DataDir);
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rosu"));
    // The missing Deutsch table was made inside the archive; the name is given without an
    // extension.
    EXPECT_TRUE(Engine->ccDateCache()->TableExists(QStringLiteral("Translation\\"),
                                                   QStringLiteral("Trs_DataBase_Deutsch")));
    Trad.cds()->AppendRecord(
        {QStringLiteral("rot"), QStringLiteral("rosu"), QString(), int(ttCuloriProfile)});
    Trad.SalveazaTabelul();
    Trad.InchideTabelTraducereBazaDeDate();
    // Closing and reading again returns the added row, so the save went into the archive.
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rot"));
    // The Translation folder was not made again, so nothing was written to the data folder.
    EXPECT_FALSE(QDir(TrsDir()).exists());
}

TEST_F(TraducereDateTest, MissingTranslationFolderFailsAndIsRetried)
{
    ASSERT_TRUE(QDir(TrsDir()).removeRecursively());
    TTraducereDate &Trad = MakeEngine(QStringLiteral("English"));
    // Without the Translation folder the table can be neither read nor created, and the error
    // reaches the caller.
    EXPECT_ANY_THROW(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")));
    EXPECT_FALSE(Trad.cds()->Active());
    // The failed attempt left nothing half loaded: once the folder exists the table is made and read.
    ASSERT_TRUE(QDir().mkpath(TrsDir()));
    // The folder now exists, so the lookup creates an empty table and returns the input unchanged.
    EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rosu"));
    EXPECT_TRUE(Trad.cds()->Active());
    EXPECT_TRUE(QFile::exists(TableFile(QStringLiteral("English"))));
}

// Without a data folder or without a data cache every translation returns its input and no table is
// made or read.
TEST_F(TraducereDateTest, InactiveWithoutDataFolderOrCache)
{
    WriteTable(TableFile(QStringLiteral("English")), StandardRows());
    for (const bool WithCache : {false, true}) {
        SCOPED_TRACE(WithCache ? "no data folder" : "no data cache");
        // WithCache and WithDataFolder are always opposite: false gives a data folder without a
        // cache, and true gives a cache without a data folder.
        TTraducereDate &Trad = MakeEngine(QStringLiteral("English"), WithCache, !WithCache);
        EXPECT_EQ(Trad.Traduce(ttCuloriProfile, QStringLiteral("rosu")), QStringLiteral("rosu"));
        EXPECT_EQ(
            Trad.TraduceBazaDeDate({ttAccesori, ttCuloriProfile}, QStringLiteral("rosu, verde"), true, true),
            QStringLiteral("rosu, verde"));
        EXPECT_EQ(Trad.TraduceInvers(ttCuloriProfile, QStringLiteral("red")), QStringLiteral("red"));
        EXPECT_EQ(Trad.TraduceGenerala(QStringLiteral("rosu")), QStringLiteral("rosu"));
        QStringList List = {QStringLiteral("rosu")};
        Trad.TraduceBazaDeDate(ttCuloriProfile, List);
        EXPECT_EQ(List, QStringList{QStringLiteral("rosu")});
        QStringList Lines = Script;
        Trad.TraduceTrsTextScript(Lines, true);
        EXPECT_EQ(Lines, Script);
        // Loading and saving also do nothing here and throw no error.
        Trad.VerificaSiIncarca();
        Trad.SalveazaTabelul();
        EXPECT_FALSE(Trad.cds()->Active());
    }
    // Only the table written at the start remains, so neither pass created another table file.
    EXPECT_EQ(QDir(TrsDir()).entryList(QDir::Files), QStringList{QStringLiteral("Trs_DataBase_English.cds")});
}

TEST(TraducereDate, CodePageOfLanguage)
{
    // Ruski and Balgarski share one page, Magyar has its own, and English and Romana both get
    // 1252.
    EXPECT_EQ(CodePageOfLanguage(QStringLiteral("Ruski")), 1251);
    EXPECT_EQ(CodePageOfLanguage(QStringLiteral("Balgarski")), 1251);
    EXPECT_EQ(CodePageOfLanguage(QStringLiteral("Magyar")), 1250);
    EXPECT_EQ(CodePageOfLanguage(QStringLiteral("English")), 1252);
    EXPECT_EQ(CodePageOfLanguage(QStringLiteral("Romana")), 1252);
}

} // namespace

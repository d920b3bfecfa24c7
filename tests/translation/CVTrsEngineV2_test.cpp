// The engine's tables, lookups and language selection.

#include "TrsEngineTestUtil.h"
#include "storage/FolderCache.h"
#include "storage/FunctiiGenerale.h"
#include "storage/FunctiiGeneraleDS.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Makes a folder refuse new files (permissions, or for the superuser the immutable flag); false where the
// file system does not allow it.
bool SetFolderWritable(const QString &AFolder, bool AWritable)
{
    // Encoded for the file system, because the POSIX calls take a byte path.
    const QByteArray Path = QFile::encodeName(AFolder);
    // For an ordinary user, mode 0555 removes every write bit from the folder; the superuser
    // ignores permissions, so the immutable flag is used instead.
    if (geteuid() != 0)
        return chmod(Path.constData(), AWritable ? 0755 : 0555) == 0;
    // Opened read-only only to get a descriptor for ioctl.
    const int Fd = open(Path.constData(), O_RDONLY | O_DIRECTORY);
    if (Fd < 0)
        return false;
    int Flags = 0;
    // The current flags are read first so that only the immutable bit changes.
    bool Ok = ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
    if (Ok) {
        Flags = AWritable ? (Flags & ~FS_IMMUTABLE_FL) : (Flags | FS_IMMUTABLE_FL);
        Ok = ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0;
    }
    // Closed whether the flags were set or not.
    close(Fd);
    return Ok;
}

// Rows keyed on the Romanian text; "rsTTipCuloriApl_Nu" is a catalogue entry read through TS(),
// and the Delivery row's Romanian differs from the wording the variable test passes, to show
// variables are found by name.
const std::vector<TTrsRow> EnglishRows = {
    {"Save:", "Salvare:", "", "", ""},
    {"Close", "Închide", "", "", ""},
    {"Exit", "Ieșire", "rsIesire", "", ""},
    {"No", "Nu", "rsTTipCuloriApl_Nu", "", ""},
    {"Delivery", "Livrare veche", "rsLivrare", "", ""},
};

class EngineTest : public TrsEngineFixture
{
protected:
    void SetUp() override
    {
        TrsEngineFixture::SetUp();
        WriteTrsTable(StdFile("English"), EnglishRows);
    }
    // An engine on the English table, with a plain-folder data cache (additional table open) when asked.
    void MakeEngine(bool AWithDataCache)
    {
        FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"));
        if (AWithDataCache) {
            FCache = std::make_unique<TFolderCache>(FData, QString(), QString());
            FEng->SetDateCache(FCache.get());
            FEng->SetLangASCIIName(QStringLiteral("English"), FData);
        }
    }
    // Declared before FEng, so it is destroyed after the engine that was given its pointer.
    std::unique_ptr<TFolderCache> FCache;
    std::unique_ptr<TCVTrsEngineV2> FEng;
};

struct TLookupCase {
    const char *Name;
    QString Text;
    QString Expected;
    bool Found;
};

TEST_F(EngineTest, TranslateTextKeysOnTheTrimmedTextAndKeepsBlanks)
{
    MakeEngine(false);
    // The key is the trimmed text and the blanks are put back after: "\tSalvare:\n" finds "Save:"
    // and each outer blank comes back as one space, " Save: "; texts without a letter, like
    // "12.5", "-", " : " and the empty text, count as found and come back unchanged; a text of 300
    // characters is not found.
    const std::vector<TLookupCase> Cases = {
        {"exact", "Salvare:", "Save:", true},
        {"two leading spaces", "  Salvare:", "  Save:", true},
        {"tab becomes a space", "\tSalvare:\n", " Save: ", true},
        {"letter case counts", "salvare:", "salvare:", false},
        {"final colon counts", "Salvare", "Salvare", false},
        {"not found keeps blanks", "  Nimic ", "  Nimic ", false},
        {"digits only", "12.5", "12.5", true},
        {"lone dash", "-", "-", true},
        {"colon between blanks", " : ", " : ", true},
        {"empty", "", "", true},
        {"diacritics", "Închide", "Close", true},
        {"longer than a key", QString(300, QLatin1Char('a')), QString(300, QLatin1Char('a')), false},
    };
    for (const TLookupCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(FEng->TranslateAnyText(C.Text), C.Expected);
        QString Out = QStringLiteral("untouched");
        // Out is set to the returned text even when nothing is found, so it matches
        // TranslateAnyText in every case here.
        EXPECT_EQ(FEng->FindTranslatedText(C.Text, Out), C.Found);
        EXPECT_EQ(Out, C.Expected);
    }
}

TEST_F(EngineTest, ClosedStandardTableLooksUpNothing)
{
    QFile::remove(StdFile("English"));
    // An additional table already in the data folder is still opened, but not used while the standard
    // table is closed.
    WriteTrsTable(FData + "Translation/EnglishADD.cds", {{"Save:", "Salvare:", "", "", ""}});
    MakeEngine(true);
    ASSERT_FALSE(FEng->cdsStdTrs()->Active());
    ASSERT_TRUE(FEng->cdsAddTrs_Active());
    QString Out = QStringLiteral("untouched");
    // With the standard table closed, the lookup answers false and leaves Out as it was, unlike a
    // plain miss above.
    EXPECT_FALSE(FEng->FindTranslatedText(QStringLiteral("Salvare:"), Out));
    EXPECT_EQ(Out, QStringLiteral("untouched"));
    EXPECT_EQ(FEng->TranslateText(QStringLiteral("Salvare:"), true, QString(), false),
              QStringLiteral("Salvare:"));
    // Only the row written beforehand: the text was not added although AddIfNotFound was true.
    EXPECT_EQ(FEng->cdsAddTrs()->RecordCount(), 1);
}

TEST_F(EngineTest, MissingStandardTableCreatesNoAdditionalTable)
{
    QFile::remove(StdFile("English"));
    MakeEngine(true);
    EXPECT_FALSE(FEng->cdsAddTrs_Active());
    EXPECT_FALSE(QFileInfo::exists(FData + "Translation/EnglishADD.cds"));
}

TEST_F(EngineTest, AdditionalTableWinsAndCollectsNewTexts)
{
    MakeEngine(true);
    ASSERT_TRUE(FEng->cdsAddTrs_Active());
    EXPECT_TRUE(QFileInfo::exists(FData + "Translation/EnglishADD.cds"));

    // Without AddIfNotFound nothing is added.
    EXPECT_EQ(FEng->TranslateText(QStringLiteral("Text nou"), false, QString(), false),
              QStringLiteral("Text nou"));
    EXPECT_EQ(FEng->cdsAddTrs()->RecordCount(), 0);

    // The row's key is the trimmed text and its Text starts as the Romanian copy, marked
    // untranslated, with the origin given; the blanks of the call are kept in the result.
    EXPECT_EQ(FEng->TranslateText(QStringLiteral("  Text nou "), true, QStringLiteral("Form1"), true),
              QStringLiteral("  Text nou "));
    TDSClientDataSet *Add = FEng->cdsAddTrs();
    ASSERT_EQ(Add->RecordCount(), 1);
    ASSERT_TRUE(Add->FindKey(QStringLiteral("Text nou")));
    EXPECT_EQ(Add->FieldByName("Text")->AsString(), QStringLiteral("Text nou"));
    EXPECT_EQ(Add->FieldByName("Untranslated")->AsString(), QStringLiteral("X"));
    EXPECT_EQ(Add->FieldByName("Origin")->AsString(), QStringLiteral("Form1"));
    EXPECT_EQ(Add->FieldByName("Reports")->AsString(), QStringLiteral("X"));
    // Found from now on, and not added twice.
    QString Out;
    EXPECT_TRUE(FEng->FindTranslatedText(QStringLiteral("Text nou"), Out));
    FEng->TranslateText(QStringLiteral("Text nou"), true, QString(), false);
    EXPECT_EQ(Add->RecordCount(), 1);

    // A record of the additional table hides the standard one of the same key, Untranslated or not.
    Add->Append();
    Add->FieldByName("Text")->SetAsString(QStringLiteral("Salvare:"));
    Add->FieldByName("TextRO")->SetAsString(QStringLiteral("Salvare:"));
    Add->FieldByName("Untranslated")->SetAsString(QStringLiteral("X"));
    Add->Post();
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Salvare:"));

    // Saved and found again after a language change.
    EXPECT_GT(FEng->cdsAddTrs_ChangeCount(), 0);
    FEng->SaveAddTrs();
    EXPECT_EQ(FEng->cdsAddTrs_ChangeCount(), 0);
    // Setting the same language again reopens the file from disk, so the two rows found prove they
    // were saved.
    FEng->SetLangASCIIName(QStringLiteral("English"), FData);
    EXPECT_EQ(FEng->cdsAddTrs()->RecordCount(), 2);
    EXPECT_TRUE(FEng->cdsAddTrsVar()->Active());
}

TEST_F(EngineTest, FailedSaveOfTheAdditionalTableKeepsTheFormerFile)
{
    MakeEngine(true);
    // One row saved, then a second one left unsaved, so the failed save below has something to
    // lose.
    FEng->TranslateText(QStringLiteral("Primul"), true, QString(), false);
    FEng->SaveAddTrs();
    FEng->TranslateText(QStringLiteral("Al doilea"), true, QString(), false);
    const QString Folder = FData + "Translation";
    if (!SetFolderWritable(Folder, false))
        GTEST_SKIP() << "the file system cannot make a folder read-only here";
    {
        // Writable again however the check ends, so the temporary folder can go.
        const std::unique_ptr<const QString, void (*)(const QString *)> Restore(
            &Folder, [](const QString *F) { SetFolderWritable(*F, true); });
        EXPECT_THROW(FEng->SaveAddTrs(), Exception);
    }
    EXPECT_GT(FEng->cdsAddTrs_ChangeCount(), 0); // still unsaved
    TDSClientDataSet OnDisk;
    OnDisk.LoadFromFile(Folder + "/EnglishADD.cds");
    EXPECT_EQ(OnDisk.RecordCount(), 1);
    // The folder still holds only the table file, the former version with one row.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList({"EnglishADD.cds"}));
    // Saved once the folder takes files again.
    FEng->SaveAddTrs();
    EXPECT_EQ(FEng->cdsAddTrs_ChangeCount(), 0);
    OnDisk.LoadFromFile(Folder + "/EnglishADD.cds");
    EXPECT_EQ(OnDisk.RecordCount(), 2);
    EXPECT_EQ(OnDisk.ChangeCount(), 0);
}

TEST_F(EngineTest, LongTextIsNeverStoredAsAKey)
{
    MakeEngine(true);
    // The text is 268 characters long.
    const QString Long = QStringLiteral("Un text ") + QString(260, QLatin1Char('x'));
    EXPECT_EQ(FEng->TranslateText(Long, true, QString(), false), Long);
    EXPECT_EQ(FEng->TranslateVarText(QStringLiteral("rsLung"), Long, true, QString(), false), Long);
    // Neither the plain nor the variable lookup added a row for it, and both returned it whole.
    EXPECT_EQ(FEng->cdsAddTrs()->RecordCount(), 0);
}

TEST_F(EngineTest, VariableTextsAreFoundByNameOnly)
{
    MakeEngine(true);
    struct TCase {
        const char *Name;
        QString VarName;
        QString Text;
        QString Expected;
    };
    // The variable name alone decides: a missing name is not translated even when its wording is
    // in the table, and the name's letter case must match.
    const std::vector<TCase> Cases = {
        {"name translated, wording differs", "rsLivrare", "Livrare", "Delivery"},
        {"name missing, wording in the table", "rsAltNume", "Salvare:", "Salvare:"},
        {"blanks kept", "rsIesire", " Ieșire  ", " Exit  "},
        {"no letter", "rsIesire", "12", "12"},
        {"letter case of the name counts", "rsiesire", "Ieșire", "Ieșire"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(FEng->TranslateVarText(C.VarName, C.Text, false, QString(), false), C.Expected);
    }
}

TEST_F(EngineTest, ReportNameBecomesAVariableText)
{
    MakeEngine(true);
    // The report name gets the key "ReportsNames_" followed by the name, the origin "Reports list"
    // and both marks.
    EXPECT_EQ(FEng->TranslateReportName(QStringLiteral("Lista"), true), QStringLiteral("Lista"));
    TDSClientDataSet *Var = FEng->cdsAddTrsVar();
    ASSERT_TRUE(Var->FindKey(QStringLiteral("ReportsNames_Lista")));
    EXPECT_EQ(Var->FieldByName("Text")->AsString(), QStringLiteral("Lista"));
    EXPECT_EQ(Var->FieldByName("TextRO")->AsString(), QStringLiteral("Lista"));
    EXPECT_EQ(Var->FieldByName("Origin")->AsString(), QStringLiteral("Reports list"));
    EXPECT_EQ(Var->FieldByName("Reports")->AsString(), QStringLiteral("X"));
    EXPECT_EQ(Var->FieldByName("Untranslated")->AsString(), QStringLiteral("X"));
    // The plain-text cursor sees the record too.
    EXPECT_TRUE(FEng->cdsAddTrs()->FindKey(QStringLiteral("Lista")));
}

TEST_F(EngineTest, MaintenanceModeKeepsTheStandardTableUpToDate)
{
    // Both rows carry the mark in the fourth column, which the maintenance mode clears when a text
    // is met.
    WriteTrsTable(StdFile("English"),
                  {{"Save:", "Salvare:", "", "X", "Form1"}, {"Exit", "Ieșire", "rsIesire", "X", ""}});
    MakeEngine(true);
    TDSClientDataSet *Add = FEng->cdsAddTrs();
    // A row only the additional table has, filling just Text and TextRO.
    Add->AppendRecord({QStringLiteral("Only add"), QStringLiteral("Doar aditional")});
    FEng->SetWriteAddTrsToStdTrs(true);
    TDSClientDataSet *Std = FEng->cdsStdTrs();

    // A text met: marked as used, origin merged once whatever its letter case and blanks.
    FEng->TranslateText(QStringLiteral("Salvare:"), false, QStringLiteral("Form2"), true);
    FEng->TranslateText(QStringLiteral("Salvare:"), false, QStringLiteral(" form2 "), false);
    FEng->TranslateText(QStringLiteral("Salvare:"), false, QStringLiteral("FORM1"), false);
    ASSERT_TRUE(Std->FindKey(QStringLiteral("Salvare:")));
    EXPECT_EQ(Std->FieldByName("Unused")->AsString(), QString());
    // Set by the first call, whose last argument was true.
    EXPECT_EQ(Std->FieldByName("Reports")->AsString(), QStringLiteral("X"));
    EXPECT_EQ(Std->FieldByName("Origin")->AsString(), QStringLiteral("Form1\r\nForm2"));

    // A text found only in the additional table is appended to the standard one.
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Doar aditional")), QStringLiteral("Only add"));
    EXPECT_EQ(CountRows(Std, "TextRO", "Doar aditional"), 1);
    // A missing text goes to the standard table, not to the additional one, even when asked.
    FEng->TranslateText(QStringLiteral("Lipsă"), true, QStringLiteral("Form3"), false);
    EXPECT_EQ(CountRows(Std, "TextRO", "Lipsă"), 1);
    EXPECT_EQ(CountRows(Add, "TextRO", "Lipsă"), 0);

    // Variable texts: marked by name, missing names appended with their name.
    FEng->TranslateVarText(QStringLiteral("rsIesire"), QStringLiteral("Ieșire"), false, QStringLiteral("Cod"),
                           false);
    // Found by name in the variable cursor; its origin is "Cod".
    ASSERT_TRUE(FEng->cdsStdTrsVar()->FindKey(QStringLiteral("rsIesire")));
    EXPECT_EQ(FEng->cdsStdTrsVar()->FieldByName("Unused")->AsString(), QString());
    EXPECT_EQ(FEng->cdsStdTrsVar()->FieldByName("Origin")->AsString(), QStringLiteral("Cod"));
    FEng->TranslateVarText(QStringLiteral("rsNou"), QStringLiteral("Nou"), false, QString(), false);
    // A name the table lacks is appended with its VarName.
    EXPECT_EQ(CountRows(Std, "VarName", "rsNou"), 1);

    // Saved over the standard file.
    FEng->SaveStdTrs();
    TDSClientDataSet Reloaded;
    Reloaded.LoadFromFile(StdFile("English"));
    EXPECT_EQ(CountRows(&Reloaded, "TextRO", "Lipsă"), 1);
}

TEST_F(EngineTest, UnusedUntranslatedTextsAreDeleted)
{
    // Rows whose Text equals their Romanian and carry the mark are deleted; "Tradus" is kept
    // because it is translated, "Kept" because it has no mark.
    WriteTrsTable(StdFile("English"), {{"Same", "Same", "", "X", ""},
                                       {"Kept", "Kept", "", "", ""},
                                       {"Translated", "Tradus", "", "X", ""},
                                       {"Also", "Also", "", "X", ""}});
    MakeEngine(false);
    FEng->StergeTexteleNetraduseSiNefolositeDinStdTrs();
    TDSClientDataSet *Std = FEng->cdsStdTrs();
    EXPECT_EQ(CountRows(Std, "TextRO", "Same"), 0);
    EXPECT_EQ(CountRows(Std, "TextRO", "Also"), 0);
    EXPECT_EQ(CountRows(Std, "TextRO", "Kept"), 1);
    EXPECT_EQ(CountRows(Std, "TextRO", "Tradus"), 1);
}

TEST_F(EngineTest, OlderAdditionalTableGainsTheMissingFieldsAndIsSavedOnce)
{
    TDSClientDataSet Old;
    Old.FieldDefs().Add("Text", ftWideString, 255);
    Old.FieldDefs().Add("TextRO", ftWideString, 255);
    Old.FieldDefs().Add("VarName", ftWideString, 255);
    Old.FieldDefs().Add("Origin", ftWideString, 100);
    Old.CreateDataSet();
    Old.AppendRecord({QStringLiteral("Hello"), QStringLiteral("Salut"), QString(), QStringLiteral("Form1")});
    QDir().mkpath(FData + "Translation");
    // The older layout lacks Untranslated, Unused and Reports, and its Origin is a short string.
    Old.SaveToFile(FData + "Translation/EnglishADD.cds");

    MakeEngine(true);
    TDSClientDataSet *Add = FEng->cdsAddTrs();
    ASSERT_TRUE(Add->Active());
    for (const char *Name : {"Untranslated", "Unused", "Origin", "Reports"})
        EXPECT_NE(Add->FindField(Name), nullptr) << Name;
    // Origin is turned into a memo on opening.
    EXPECT_EQ(Add->FieldByName("Origin")->DataType(), ftMemo);
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salut")), QStringLiteral("Hello"));
    // No changes are pending: the upgraded table was saved once, as the reload below shows.
    EXPECT_EQ(Add->ChangeCount(), 0);

    TDSClientDataSet OnDisk;
    OnDisk.LoadFromFile(FData + "Translation/EnglishADD.cds");
    EXPECT_NE(OnDisk.FindField("Reports"), nullptr);
    ASSERT_TRUE(OnDisk.Locate("TextRO", QStringLiteral("Salut"), {}));
    EXPECT_EQ(OnDisk.FieldByName("Origin")->AsString(), QStringLiteral("Form1"));

    // A table of the current layout is not changed.
    EXPECT_FALSE(TCVTrsEngineV2::ActualizeazaTabelTraducere(OnDisk));
}

TEST_F(EngineTest, StdTrsPathWritable)
{
    MakeEngine(false);
    // The check makes a "Test" folder beside the tables and removes it, leaving nothing behind.
    EXPECT_TRUE(FEng->StdTrsPathWritable());
    EXPECT_FALSE(QFileInfo::exists(FStd + "Test"));
    // A "Test" folder that cannot be removed (it holds a file) answers false and stays.
    QDir().mkpath(FStd + "Test");
    QFile F(FStd + "Test/keep.txt");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    EXPECT_FALSE(FEng->StdTrsPathWritable());
    EXPECT_TRUE(QFileInfo::exists(FStd + "Test/keep.txt"));
}

// ---------------------------------------------------------------------------------------------------
// Language selection

TEST_F(EngineTest, LanguageNames)
{
    WriteTrsTable(StdFile("Ruski"), {{"Выход", "Ieșire", "rsIesire", "", ""}});
    MakeEngine(false);
    struct TCase {
        const char *Name;
        bool Unicode;
        QString Given;
        QString Expected;
    };
    // Any name that is not plain falls back to English; an unknown display name is taken as it is.
    const std::vector<TCase> Cases = {
        {"empty selects English", false, "", "English"},
        {"plain name", false, "Ruski", "Ruski"},
        {"display name", true, "Русский", "Ruski"},
        {"unknown display name used as it is", true, "Klingon", "Klingon"},
        {"a path never leaves the folder", false, "../Data/English", "English"},
        {"a blank is not plain", false, "Ruski x", "English"},
        {"a backslash is not plain", false, "..\\Ruski", "English"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Unicode)
            FEng->SetLangUnicodeName(C.Given, QString());
        else
            FEng->SetLangASCIIName(C.Given, QString());
        EXPECT_EQ(FEng->LangASCIIName(), C.Expected);
    }
}

TEST_F(EngineTest, LanguageChangeRefillsOrResetsTheCatalogue)
{
    WriteTrsTable(StdFile("Ruski"), {{"Выход", "Ieșire", "rsIesire", "", ""}});
    MakeEngine(false);
    // The catalogue is filled from the table's variable rows, and the tools read their texts from
    // it.
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("No"));
    EXPECT_EQ(FEng->Tools()->TTipCuloriAplToStr(tcaNu), QStringLiteral("No"));
    // An entry the language lacks shows Romanian, not the former language.
    FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("Nu"));
    // The display name is taken from the language's ASCII name.
    EXPECT_EQ(FEng->LangUnicodeName(), QStringLiteral("Русский"));
    FEng->SetLangASCIIName(QStringLiteral("English"), QString());
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("No"));
    // A language without a table: closed tables, Romanian catalogue, texts returned unchanged.
    FEng->SetLangASCIIName(QStringLiteral("Deutsch"), QString());
    EXPECT_FALSE(FEng->cdsStdTrs()->Active());
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("Nu"));
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Salvare:"));
}

TEST_F(EngineTest, LanguageList)
{
    // Starts non-empty to show the list is replaced, not appended to.
    QStringList List{QStringLiteral("left over")};
    WriteTrsTable(StdFile("Romana"), {});
    WriteTrsTable(StdFile("Ruski"), {});
    QFile(FStd + "notes.txt").open(QIODevice::WriteOnly);
    // Neither a link to nothing nor a folder is a language.
    ASSERT_TRUE(QFile::link(FStd + "Missing/Deutsch.cds", FStd + "Deutsch.cds"));
    QDir().mkpath(FStd + "Magyar.cds");
    GetTrsLanguages(FStd, List);
    List.sort();
    // Each table is shown by its display name; notes.txt, the broken link and the folder are left
    // out.
    EXPECT_EQ(List, QStringList({"English", "Română", "Русский"}));

    // No English table: nothing is offered, whatever else the folder holds.
    QFile::remove(StdFile("English"));
    GetTrsLanguages(FStd, List);
    EXPECT_TRUE(List.isEmpty());
}

TEST_F(EngineTest, LanguageListOffersOnlyWhatSelectingLoads)
{
    struct TCase {
        const char *Name;
        QStringList Files;
        QStringList Expected;
    };
    const std::vector<TCase> Cases = {
        // The engine opens "Ruski.cds": a file named otherwise in letter case loads nothing.
        {"other letter case", {"Ruski.CDS"}, {"English"}},
        {"other letter case beside the right one", {"Ruski.CDS", "Ruski.cds"}, {"English", "Русский"}},
        // "Română" leads back to "Romana": the file with the display name is never opened.
        {"display name as file name", {"Română.cds"}, {"English"}},
        {"both names of one language", {"Romana.cds", "Română.cds"}, {"English", "Română"}},
        {"unknown language by its own name", {"Deutsch.cds"}, {"Deutsch", "English"}},
        // Two files of one language in other letter case (a case-sensitive file system): one entry.
        {"English in small letters beside English", {"english.cds"}, {"English"}},
        {"an unknown language twice", {"deutsch.cds", "Deutsch.cds"}, {"Deutsch", "English"}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        const QString Folder = Dir.path() + QLatin1Char('/');
        WriteTrsTable(Folder + "English.cds", EnglishRows);
        for (const QString &F : C.Files)
            WriteTrsTable(Folder + F, {});
        QStringList List;
        GetTrsLanguages(Folder, List);
        List.sort();
        EXPECT_EQ(List, C.Expected);
        // Every name offered selects a table that loads.
        for (const QString &Shown : List) {
            // Maps the name shown back to the file name, as a caller selecting it would.
            TCVTrsEngineV2 Eng(Folder, LangFromUnicodeName(Shown));
            EXPECT_TRUE(Eng.cdsStdTrs()->Active()) << Shown.toStdString();
        }
    }
}

TEST_F(EngineTest, LanguageListPassesOverUnreadableFiles)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";
    WriteTrsTable(StdFile("Ruski"), {});
    // Only writing is left to the owner, so the table cannot be read.
    QFile::setPermissions(StdFile("Ruski"), QFileDevice::WriteOwner);
    QStringList List;
    GetTrsLanguages(FStd, List);
    // The unreadable table is not offered.
    EXPECT_EQ(List, QStringList({"English"}));
}

TEST_F(EngineTest, DamagedTableRaisesAnErrorNamingTheFile)
{
    QFile F(StdFile("Ruski"));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("not a table at all");
    F.close();
    MakeEngine(false);
    try {
        FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
        FAIL() << "no error";
    } catch (const Exception &E) {
        // The message ends with the path of the damaged table.
        EXPECT_TRUE(E.message().endsWith(StdFile("Ruski"))) << E.message().toStdString();
    }
    EXPECT_EQ(FPauses, 5); // six attempts, a pause between each two
    EXPECT_FALSE(FEng->cdsStdTrs()->Active());
    // The catalogue falls back to Romanian, as it does for a language without a table.
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("Nu"));
    // The engine stays usable.
    FEng->SetLangASCIIName(QStringLiteral("English"), QString());
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Save:"));

    // Through CreateTrsEngine the handles stay empty.
    EXPECT_THROW(CreateTrsEngine(FStd, QStringLiteral("Ruski")), Exception);
    EXPECT_EQ(TrsEngine, nullptr);
    EXPECT_EQ(TrsStrings, nullptr);
}

// A table written with a field of the wrong type or without a key field.
void WriteOtherLayout(const QString &AFileName, const QString &ALeaveOut, TFieldType ATextROType)
{
    // The layout has Text, TextRO and VarName, less the one left out; a TextRO that is not a wide
    // string gets size 0.
    TDSClientDataSet T;
    for (const char *Name : {"Text", "TextRO", "VarName"}) {
        if (ALeaveOut == QLatin1String(Name))
            continue;
        if (QLatin1String(Name) == QLatin1String("TextRO"))
            T.FieldDefs().Add(Name, ATextROType, ATextROType == ftWideString ? 255 : 0);
        else
            T.FieldDefs().Add(Name, ftWideString, 255);
    }
    T.CreateDataSet();
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    T.SaveToFile(AFileName);
}

TEST_F(EngineTest, TableOfAnotherLayoutIsRefusedNamingTheFile)
{
    struct TCase {
        const char *Name;
        QString LeaveOut;
        TFieldType TextROType;
        QString Field;
    };
    const std::vector<TCase> Cases = {
        {"TextRO a number", QString(), ftInteger, "TextRO"},
        {"TextRO a memo, which cannot be a key", QString(), ftWideMemo, "TextRO"},
        {"no VarName", "VarName", ftWideString, "VarName"},
        {"no Text", "Text", ftWideString, "Text"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        WriteOtherLayout(StdFile("Ruski"), C.LeaveOut, C.TextROType);
        MakeEngine(false);
        try {
            FEng->SetLangASCIIName(QStringLiteral("Ruski"), QString());
            ADD_FAILURE() << "no error";
        } catch (const Exception &E) {
            // The message ends with two CRLFs and the path of the table, and names the offending
            // field.
            EXPECT_TRUE(E.message().endsWith("\r\n\r\n" + StdFile("Ruski"))) << E.message().toStdString();
            EXPECT_TRUE(E.message().contains(C.Field)) << E.message().toStdString();
        }
        EXPECT_FALSE(FEng->cdsStdTrs()->Active());
        // Lookups answer (untranslated) instead of raising at every text.
        EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Salvare:"));
        EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("Nu"));
        EXPECT_THROW(CreateTrsEngine(FStd, QStringLiteral("Ruski")), Exception);
        EXPECT_EQ(TrsEngine, nullptr);
    }
}

TEST_F(EngineTest, AdditionalTableOfAnotherLayoutStaysClosed)
{
    // TextRO a number, so the additional table cannot be used.
    WriteOtherLayout(FData + "Translation/EnglishADD.cds", QString(), ftInteger);
    MakeEngine(true);
    EXPECT_TRUE(FEng->cdsStdTrs()->Active());
    EXPECT_FALSE(FEng->cdsAddTrs_Active());
    EXPECT_EQ(FEng->TranslateText(QStringLiteral("Nou"), true, QString(), false), QStringLiteral("Nou"));
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Save:"));
}

TEST_F(EngineTest, DataFolderThatTakesNoFilesLeavesTheStandardTableWorking)
{
    // A file where the folder of the additional table belongs: nothing can be created there, whoever
    // runs the test.
    QFile Blocker(FData + "Translation");
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    MakeEngine(false);
    FCache = std::make_unique<TFolderCache>(FData, QString(), QString());
    FEng->SetDateCache(FCache.get());
    EXPECT_NO_THROW(FEng->SetLangASCIIName(QStringLiteral("English"), FData));
    EXPECT_TRUE(FEng->cdsStdTrs()->Active());
    EXPECT_FALSE(FEng->cdsAddTrs_Active());
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Save:"));
    EXPECT_EQ(FEng->TS()->rsTTipCuloriApl_Nu, QStringLiteral("No"));
    EXPECT_EQ(FEng->TranslateText(QStringLiteral("Nou"), true, QString(), false), QStringLiteral("Nou"));
}

TEST_F(EngineTest, FailedSaveOfTheStandardTableKeepsTheChangesUnsaved)
{
    MakeEngine(false);
    FEng->SetWriteAddTrsToStdTrs(true);
    FEng->TranslateText(QStringLiteral("Text nou"), true, QString(), false);
    const int Changes = FEng->cdsStdTrs()->ChangeCount();
    ASSERT_GT(Changes, 0);
    // A folder where the table's file belongs: the write fails whoever runs the test.
    const QString File = StdFile("English");
    // The table is moved away and a folder of its name made in its place.
    ASSERT_TRUE(QFile::rename(File, File + ".away"));
    ASSERT_TRUE(QDir().mkpath(File));
    EXPECT_THROW(FEng->SaveStdTrs(), Exception);
    // The failed save keeps every pending change.
    EXPECT_EQ(FEng->cdsStdTrs()->ChangeCount(), Changes);
    // With the folder gone the same save succeeds and the changes count drops to zero.
    ASSERT_TRUE(QDir().rmdir(File));
    FEng->SaveStdTrs();
    EXPECT_EQ(FEng->cdsStdTrs()->ChangeCount(), 0);
    TDSClientDataSet OnDisk;
    OnDisk.LoadFromFile(File);
    EXPECT_EQ(CountRows(&OnDisk, "TextRO", "Text nou"), 1);
    EXPECT_EQ(OnDisk.ChangeCount(), 0);
}

TEST_F(EngineTest, ProcessWideHandles)
{
    EXPECT_EQ(TrsEngine, nullptr);
    CreateTrsEngine(FStd, QStringLiteral("English"));
    ASSERT_NE(TrsEngine, nullptr);
    // The strings handle points at the engine's catalogue.
    EXPECT_EQ(TrsStrings, TrsEngine->TS());
    EXPECT_EQ(TrsStrings->rsTTipCuloriApl_Nu, QStringLiteral("No"));
    FreeTrsEngine();
    EXPECT_EQ(TrsEngine, nullptr);
    EXPECT_EQ(TrsStrings, nullptr);
}

TEST_F(EngineTest, ArchiveThatCannotBeOpenedLeavesNoOwnCache)
{
    // The archive path names no file, so it cannot be opened.
    FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"), QString(), FData, QString(),
                                            FData + "missing.cva", 1);
    EXPECT_EQ(FEng->ccDateCache(), nullptr);
    // Without a cache of its own, the engine still translates from the standard table.
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare:")), QStringLiteral("Save:"));
}

} // namespace

// Old translations: suggestions, the copy into the additional table, the upgrade of old table files.

#include "TrsEngineTestUtil.h"
#include "storage/FolderCache.h"

#include <QFile>

#include <functional>

namespace
{

// One row of an old table: the Romanian text and its translation, written into whichever two field
// names the caller gives.
struct TOldRow {
    QString Romana;
    QString Translated;
};

// An old table as the old per-language folder holds it.
void WriteOldTable(const QString &AFileName, const std::vector<TOldRow> &ARows,
                   const char *AOrigField = "TextOrig", const char *ATranField = "TextTran")
{
    // Two string fields of 200 characters; rows are appended in the order given and duplicates are
    // kept, which the counting of suggestions relies on.
    TDSClientDataSet T;
    T.FieldDefs().Add(AOrigField, ftString, 200);
    T.FieldDefs().Add(ATranField, ftString, 200);
    T.CreateDataSet();
    for (const TOldRow &R : ARows)
        T.AppendRecord({R.Romana, R.Translated});
    // The per-language folder may not exist yet, so it is made before saving.
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    T.SaveToFile(AFileName);
}

// A file that is no table: AContent, its folder made.
void WriteJunk(const QString &AFileName, const char *AContent)
{
    // Made first, since the junk files also go into per-language folders that may not exist yet.
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    QFile Out(AFileName);
    // ASSERT_TRUE in a helper returning void ends only the helper, not the calling test.
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    // The bytes are written as they are, with no table header, so loading the file as a table
    // fails.
    Out.write(AContent);
}

// The engine is built per test rather than in SetUp, because each test first lays out the old
// files it reads.
class OldTest : public TrsEngineFixture
{
protected:
    // The engine of ALanguage over the data folder, which holds the old translations.
    void OpenWithOldFolder(const QString &ALanguage)
    {
        // FCache is declared before FEng, so it is destroyed after the engine that was given its
        // pointer.
        FCache = std::make_unique<TFolderCache>(FData, QString(), QString());
        // The fourth argument is the data folder, under which the old per-language folders and the
        // Translation folder live.
        FEng = std::make_unique<TCVTrsEngineV2>(FStd, ALanguage, QString(), FData);
        FEng->SetDateCache(FCache.get());
    }

    std::unique_ptr<TFolderCache> FCache;
    std::unique_ptr<TCVTrsEngineV2> FEng;
};

TEST_F(OldTest, MaintenanceModeSuggestsTheMostFrequentOldTranslation)
{
    WriteTrsTable(StdFile("English"), {{"Save", "Salvare", "", "", ""}});
    WriteOldTable(FDir.filePath("OldTranslation/English.cds"),
                  {{"Unu", "A"},
                   {"Unu", "A"},
                   {"Unu", "B"},
                   {"Unu", "B"},
                   {"Unu", "B"},
                   {"Doi", "A"},
                   {"Doi", "B"},
                   {"Doi", "B"},
                   {"Doi", "A"},
                   {"Doi", "A"},
                   {"Trei", "X|:|"},
                   {"Trei|:|", "X"},
                   {"Trei", "Y"},
                   {"Cinci", "C"},
                   {"", "gol"}},
                  "Romana", "Translated");
    // Built after the old table is written, since the old translations are read when the engine
    // opens them and not later.
    FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"));
    // With maintenance mode on, each missing text is appended to the standard table as
    // untranslated, with its Text filled from the old translations, as the loop below checks.
    FEng->SetWriteAddTrsToStdTrs(true);
    ASSERT_TRUE(FEng->cdsOldTrs_Active());
    struct TCase {
        QString Text;
        QString Suggested;
    };
    // Counting is over runs of equal translations in the order the rows were written, not over all
    // rows: for "Doi", A appears three times in all but in runs of one and two, and B's run of two
    // comes first, so B is suggested; for "Trei" the two marked rows both become "Trei"/"X" once
    // the marks are stripped, giving X two against Y's one.
    const std::vector<TCase> Cases = {
        {"Unu", "B"},        // A A | B B B
        {"Doi", "B"},        // A | B B | A A: the earlier of two runs of two
        {"Trei", "X"},       // the marks go before counting
        {"Patru", "Patru"},  // no old translation: the text itself
        {" Cinci", "Cinci"}, // blanks around the text miss the trimmed old texts
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        // The call adds the row as a side effect; the row is then found by the trimmed text, which
        // is its key.
        FEng->TranslateAnyText(C.Text);
        TDSClientDataSet *Std = FEng->cdsStdTrs();
        ASSERT_TRUE(Std->FindKey(C.Text.trimmed()));
        EXPECT_EQ(Std->FieldByName("Text")->AsString(), C.Suggested);
        EXPECT_EQ(Std->FieldByName("Untranslated")->AsString(), QStringLiteral("X"));
    }
    // Empty old texts are gone.
    EXPECT_FALSE(FEng->cdsOldTrs()->FindKey(QString()));
}

TEST_F(OldTest, UpgradeCopiesOldTranslationsIntoTheAdditionalTable)
{
    // The third column gives the variable names; the fifth gives Salvare its origin.
    WriteTrsTable(StdFile("English"), {{"Salvare", "Salvare", "", "", "Form1"},
                                       {"Usa", "Ușă", "toUsa", "", ""},
                                       {"Nume", "Nume", "rsNC_Nume", "", ""},
                                       {"Alt", "Alt", "rsAlt", "", ""},
                                       {"Livrare", "Livrare", "", "", ""},
                                       {"Egal", "Egal", "", "", ""},
                                       {"Deja", "Deja", "", "", ""}});
    // An additional table already holding "Deja", to show the upgrade keeps the row it finds
    // there.
    WriteTrsTable(FData + "Translation/EnglishADD.cds", {{"Already", "Deja", "", "", ""}});
    WriteOldTable(FData + "English/Form1.cds", {{"Salvare", "Save|:|"}, {"Ușă", "Door:"}, {"Nume", "Name:"}});
    WriteOldTable(FData + "English/Form2.cds", {{"Alt", "Other:"}, {"Egal", "Egal"}, {"Deja", "Old"}});
    // A table of data translations rather than of a form; it is moved into the Translation folder,
    // checked after the language is set.
    WriteOldTable(FData + "English/OldTrs_DataBase.cds", {{"Rosu", "Red"}});

    OpenWithOldFolder(QStringLiteral("English"));
    EXPECT_TRUE(FEng->OLD_ExistaFolderVechi(QStringLiteral("English")));
    // Set before the language is chosen, so the language change below loads the old folder.
    FEng->SetLoadFromOldDBTrs(true);
    FEng->SetLangASCIIName(QStringLiteral("English"), FData);
    ASSERT_TRUE(FEng->cdsOldTrs_Active());
    // The old data-translation table went where the data translator reads it.
    EXPECT_TRUE(QFileInfo::exists(FData + "Translation/Trs_DataBase_English.cds"));

    FEng->UpgradeTraducereVeche();
    TDSClientDataSet *Add = FEng->cdsAddTrs();
    struct TCase {
        const char *Key;
        bool Copied;
        QString Text;
    };
    // "Salvare" comes over with its trailing mark stripped; "Ușă" and "Nume" are left out though
    // Form1 holds translations for them, while "Alt" is copied; "Livrare" has no old translation,
    // "Egal" an old one equal to its Romanian, and "Deja" keeps the text the additional table
    // already had.
    const std::vector<TCase> Cases = {
        {"Salvare", true, "Save"}, {"Ușă", false, ""},  {"Nume", false, ""},       {"Alt", true, "Other:"},
        {"Livrare", false, ""},    {"Egal", false, ""}, {"Deja", true, "Already"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Key);
        EXPECT_EQ(Add->FindKey(QString::fromUtf8(C.Key)), C.Copied);
        if (C.Copied) {
            EXPECT_EQ(Add->FieldByName("Text")->AsString(), C.Text);
        }
    }
    ASSERT_TRUE(Add->FindKey(QStringLiteral("Salvare")));
    // The copied row keeps the origin Form1 and stays marked untranslated.
    EXPECT_EQ(Add->FieldByName("Origin")->AsString(), QStringLiteral("Form1"));
    EXPECT_EQ(Add->FieldByName("Untranslated")->AsString(), QStringLiteral("X"));
    // Exactly one row: the upgrade did not append a second "Deja" beside the one already there.
    EXPECT_EQ(CountRows(Add, "TextRO", "Deja"), 1);

    FEng->DeleteOldTrsFolder();
    EXPECT_FALSE(QFileInfo::exists(FData + "English"));
    EXPECT_FALSE(FEng->OLD_ExistaFolderVechi(QStringLiteral("English")));
}

TEST_F(OldTest, OldTableFilesAreUpgradedOrSetAside)
{
    WriteTrsTable(StdFile("Ruski"), {});
    // "Привет" in code page 1251, "Façade" in 1252.
    const QByteArray Ru("\xCF\xF0\xE8\xE2\xE5\xF2");
    const QByteArray Ro("Fa\xE7"
                        "ade");
    {
        TDSClientDataSet T;
        T.FieldDefs().Add("TextOrig", ftString, 100);
        T.FieldDefs().Add("TextTran", ftString, 100);
        T.FieldDefs().Add("HintOrig", ftString, 100);
        T.FieldDefs().Add("HintTran", ftString, 100);
        T.FieldDefs().Add("TextOrigEN", ftString, 100);
        T.CreateDataSet();
        // Raw bytes, so the fields hold single-byte code pages as old tables did; the upgrade must
        // decode the original and the translation each by its own page.
        T.Append();
        T.FieldByName("TextOrig")->SetAsBytes(Ro);
        T.FieldByName("TextTran")->SetAsBytes(Ru);
        T.Post();
        QDir().mkpath(FData + "Ruski");
        T.SaveToFile(FData + "Ruski/Form1.cds");
    }
    WriteJunk(FData + "Ruski/Stricat.cds", "broken");

    OpenWithOldFolder(QStringLiteral("Ruski"));
    EXPECT_TRUE(FEng->OLD_ExistaTabelTrad(QStringLiteral("Form1")));

    TDSClientDataSet T;
    // Converts the Form1 file in place and opens it into T.
    FEng->OLD_SchimbaFisierTraducere(QStringLiteral("Form1"), T);
    ASSERT_TRUE(T.Active());
    // The translated field becomes a wide string of the same size, 100.
    EXPECT_EQ(T.FieldByName("TextTran")->DataType(), ftWideString);
    EXPECT_EQ(T.FieldByName("TextTran")->Size(), 100);
    EXPECT_EQ(T.FieldByName("TextTran")->AsString(), QStringLiteral("Привет"));
    EXPECT_EQ(T.FieldByName("TextOrig")->AsString(), QStringLiteral("Façade"));
    // The extra field is dropped both from the opened table and from the file on disk.
    EXPECT_EQ(T.FindField("TextOrigEN"), nullptr);
    TDSClientDataSet OnDisk;
    OnDisk.LoadFromFile(FData + "Ruski/Form1.cds");
    EXPECT_EQ(OnDisk.FindField("TextOrigEN"), nullptr);

    TDSClientDataSet B;
    // A file that cannot be loaded leaves the dataset closed and is renamed with the "ERR" suffix.
    FEng->OLD_SchimbaFisierTraducere(QStringLiteral("Stricat"), B);
    EXPECT_FALSE(B.Active());
    EXPECT_FALSE(QFileInfo::exists(FData + "Ruski/Stricat.cds"));
    EXPECT_TRUE(QFileInfo::exists(FData + "Ruski/Stricat.cdsERR"));
}

TEST_F(OldTest, StripOldMark)
{
    // Blanks are trimmed and the mark is dropped only at the end; a mark inside the text stays,
    // and a text of nothing but the mark becomes empty.
    EXPECT_EQ(TCVTrsEngineV2::StripOldMark(QStringLiteral(" Salvare |:|")), QStringLiteral("Salvare"));
    EXPECT_EQ(TCVTrsEngineV2::StripOldMark(QStringLiteral("a|:|b")), QStringLiteral("a|:|b"));
    EXPECT_EQ(TCVTrsEngineV2::StripOldMark(QStringLiteral("|:|")), QString());
}

} // namespace

TEST_F(OldTest, TableOfAnotherLayoutInTheOldFolderIsPassedOver)
{
    WriteTrsTable(StdFile("English"), {{"Save", "Salvare", "", "", ""}, {"Other", "Alt", "", "", ""}});
    // Sorted names put the stray table first and last, so either order of the file system meets it
    // before and after a table of old translations.
    WriteOldTable(FData + "English/A_stray.cds", {{"x", "y"}}, "Cod", "Denumire");
    WriteOldTable(FData + "English/Form1.cds", {{"Salvare", "Save it"}});
    WriteOldTable(FData + "English/Form2.cds", {{"Alt", "Another"}});
    WriteOldTable(FData + "English/Z_stray.cds", {{"x", "y"}}, "Romana", "Text");
    OpenWithOldFolder(QStringLiteral("English"));
    FEng->SetLoadFromOldDBTrs(true);
    ASSERT_NO_THROW(FEng->SetLangASCIIName(QStringLiteral("English"), FData));
    EXPECT_TRUE(FEng->cdsStdTrs()->Active());
    ASSERT_TRUE(FEng->cdsOldTrs_Active());
    // Only the two form rows: both stray tables, whose field names differ, are left out.
    EXPECT_EQ(FEng->cdsOldTrs()->RecordCount(), 2);
    FEng->UpgradeTraducereVeche();
    // Each Romanian text of the two form tables reaches the additional table once.
    EXPECT_EQ(CountRows(FEng->cdsAddTrs(), "TextRO", "Salvare"), 1);
    EXPECT_EQ(CountRows(FEng->cdsAddTrs(), "TextRO", "Alt"), 1);
}

namespace
{

// Collects the warnings the engine logs while it lives.
class TWarnings
{
public:
    // Installs itself as Qt's message handler for its lifetime and puts the former one back when
    // destroyed.
    TWarnings() { FPrevious = qInstallMessageHandler(&TWarnings::Handler); }
    ~TWarnings() { qInstallMessageHandler(FPrevious); }
    static QStringList &Lines()
    {
        // One list for all instances, living to the end of the process, so each test clears it
        // before use.
        static QStringList L;
        return L;
    }

private:
    // The message type and context are ignored, so debug lines, warnings and errors are all
    // collected.
    static void Handler(QtMsgType, const QMessageLogContext &, const QString &Msg) { Lines() << Msg; }
    QtMessageHandler FPrevious = nullptr;
};

// True when any collected message contains AFile, to check the engine named the file it passed
// over.
bool AnyLineNames(const QString &AFile)
{
    for (const QString &L : TWarnings::Lines())
        if (L.contains(AFile))
            return true;
    return false;
}

} // namespace

// Damaged or foreign tables among the old translations are passed over with a log line that names the
// file; the language's standard table stays open and the catalogue keeps its translation.
TEST_F(OldTest, DamagedOldTablesArePassedOverNamingTheFile)
{
    // Cleared before the handler is installed, because the list keeps the lines of earlier tests.
    TWarnings::Lines().clear();
    TWarnings Warnings;
    WriteTrsTable(StdFile("English"),
                  {{"Save", "Salvare", "", "", ""}, {"Settings", "Setări", "rsSetari", "", ""}});
    WriteOldTable(FData + "English/Form1.cds", {{"Salvare", "Save it"}});
    WriteJunk(FData + "English/Broken.cds", "garbage, not a table");
    OpenWithOldFolder(QStringLiteral("English"));
    FEng->SetLoadFromOldDBTrs(true);
    ASSERT_NO_THROW(FEng->SetLangASCIIName(QStringLiteral("English"), FData));
    EXPECT_TRUE(FEng->cdsStdTrs()->Active());
    // The catalogue entry is still translated: loading stopped neither at the broken file nor
    // before the catalogue.
    EXPECT_EQ(FEng->TS()->rsSetari, QStringLiteral("Settings"));
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare")), QStringLiteral("Save"));
    ASSERT_TRUE(FEng->cdsOldTrs_Active());
    // One row, the one from Form1; Broken.cds added nothing.
    EXPECT_EQ(FEng->cdsOldTrs()->RecordCount(), 1);
    EXPECT_TRUE(AnyLineNames(QStringLiteral("Broken.cds"))) << TWarnings::Lines().join('\n').toStdString();
}

// The maintenance mode's old translations: a damaged file or one of another layout gives no suggestions
// and a log line naming it, never "Field 'Romana' not found" at the first lookup.
TEST_F(OldTest, MaintenanceModeOldTranslationsOfAnotherLayoutAreSkippedNamingTheFile)
{
    const struct {
        const char *What;
        std::function<void(const QString &)> Write;
    } Cases[] = {
        {"another layout",
         [](const QString &F) {
             // The usual old field names, not the ones the maintenance mode's old table is read
             // with, so this file has another layout.
             WriteOldTable(F, {{"Salvare", "Save"}}, "TextOrig", "TextTran");
         }},
        {"not a table",
         [](const QString &F) { WriteJunk(F, "garbage"); }},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TWarnings::Lines().clear();
        TWarnings Warnings;
        WriteTrsTable(StdFile("English"), {{"Save", "Salvare", "", "", ""}});
        // The maintenance mode's old table lives in the OldTranslation folder of the fixture's
        // directory, not in the data folder.
        const QString Old = FDir.filePath("OldTranslation/English.cds");
        C.Write(Old);
        // A new engine per case, made after that case's file is written.
        FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"));
        ASSERT_NO_THROW(FEng->SetWriteAddTrsToStdTrs(true));
        // The old table stays closed instead of an error being raised.
        EXPECT_FALSE(FEng->cdsOldTrs_Active());
        EXPECT_TRUE(AnyLineNames(Old)) << TWarnings::Lines().join('\n').toStdString();
        // A missing text is still added to the standard table, and the Romanian comes back
        // unchanged, with no suggestion.
        EXPECT_EQ(FEng->TranslateText(QStringLiteral("Nou"), true, QStringLiteral("frm"), false),
                  QStringLiteral("Nou"));
        EXPECT_EQ(CountRows(FEng->cdsStdTrs(), "TextRO", "Nou"), 1);
        // Reset inside the loop body while this case's handler is still installed, so any line
        // logged as the engine is destroyed lands in this case's list.
        FEng.reset();
    }
}

// A standard table of an older layout (no Unused, no Untranslated) serves lookups, but the maintenance
// mode, which writes those fields, is refused at once naming the file; the table stays open.
TEST_F(OldTest, MaintenanceModeOnATableWithoutFlagFieldsIsRefusedNamingTheFile)
{
    TWarnings::Lines().clear();
    TWarnings Warnings;
    TDSClientDataSet T;
    // Only the three key fields, so the table has neither Unused nor Untranslated.
    for (const char *Name : {"Text", "TextRO", "VarName"})
        T.FieldDefs().Add(QLatin1String(Name), ftWideString, 255);
    T.CreateDataSet();
    T.AppendRecord({QStringLiteral("Save"), QStringLiteral("Salvare"), QVariant()});
    T.SaveToFile(StdFile("English"));
    FEng = std::make_unique<TCVTrsEngineV2>(FStd, QStringLiteral("English"));
    // Plain lookups already work on this layout, before maintenance mode is asked for.
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare")), QStringLiteral("Save"));
    try {
        // The refusal comes as an exception whose text names the file and a missing field.
        FEng->SetWriteAddTrsToStdTrs(true);
        ADD_FAILURE() << "maintenance mode accepted";
    } catch (const std::exception &E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains(StdFile("English"))) << E.what();
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QStringLiteral("Unused")) ||
                    QString::fromUtf8(E.what()).contains(QStringLiteral("Untranslated")))
            << E.what();
    }
    // The mode stays off and the table open, so lookups go on as before.
    EXPECT_FALSE(FEng->WriteAddTrsToStdTrs());
    EXPECT_TRUE(FEng->cdsStdTrs()->Active());
    EXPECT_EQ(FEng->TranslateAnyText(QStringLiteral("Salvare")), QStringLiteral("Save"));
    EXPECT_TRUE(AnyLineNames(StdFile("English")));
}

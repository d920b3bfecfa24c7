// The table store: fields and values, shared records under several orders, key search, locate,
// editing, change log, filters and the file format.
#include "storage/TableStore.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The translation layout, the table most of the system keeps.
void DefineTrs(TClientDataSet &T)
{
    T.FieldDefs().Clear();
    T.FieldDefs().Add("Text", ftWideString, 255);
    T.FieldDefs().Add("TextRO", ftWideString, 255);
    T.FieldDefs().Add("VarName", ftWideString, 255);
    T.FieldDefs().Add("Untranslated", ftString, 1);
    T.FieldDefs().Add("Unused", ftString, 1);
    T.FieldDefs().Add("Origin", ftMemo);
    T.FieldDefs().Add("Reports", ftString, 1);
}

void AddTrs(TClientDataSet &T, const QString &Text, const QString &TextRO, const QString &VarName = QString(),
            const QVariant &Unused = QVariant())
{
    T.Append();
    T.FieldByName("Text")->SetAsString(Text);
    T.FieldByName("TextRO")->SetAsString(TextRO);
    if (!VarName.isNull())
        T.FieldByName("VarName")->SetAsString(VarName);
    T.FieldByName("Unused")->SetAsVariant(Unused);
    T.Post();
}

QStringList Column(TClientDataSet &T, const QString &Field)
{
    QStringList L;
    for (T.First(); !T.Eof(); T.Next())
        L << T.FieldByName(Field)->AsString();
    return L;
}

class TrsTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DefineTrs(T);
        T.CreateDataSet();
        AddTrs(T, "Save", "Salvare", "rsSalvare");
        AddTrs(T, "Cancel", "Anulare", "rsAnulare");
        AddTrs(T, "delete", "sterge", "rsSterge");
        AddTrs(T, "Open", "Deschide", QString());
    }
    TClientDataSet T;
};

TEST_F(TrsTable, StoredOrderAndSortedOrderAreExactAndCaseSensitive)
{
    EXPECT_EQ(Column(T, "TextRO"), QStringList({"Salvare", "Anulare", "sterge", "Deschide"}));
    T.SetIndexFieldNames("TextRO");
    // Upper case sorts before lower case: the comparison is exact, by character code.
    EXPECT_EQ(Column(T, "TextRO"), QStringList({"Anulare", "Deschide", "Salvare", "sterge"}));
}

TEST_F(TrsTable, ClonesShareRecordsEachInItsOwnOrder)
{
    T.SetIndexFieldNames("TextRO");
    TClientDataSet Var, Edit;
    Var.CloneCursor(&T, true);
    Var.SetIndexFieldNames("VarName");
    Edit.CloneCursor(&T, true);
    Edit.SetIndexFieldNames("TextRO");

    AddTrs(Var, "Print", "Tipareste", "rsTipareste");
    EXPECT_EQ(T.RecordCount(), 5);
    EXPECT_EQ(Edit.RecordCount(), 5);
    // Null VarName sorts first.
    EXPECT_EQ(Column(Var, "VarName"), QStringList({"", "rsAnulare", "rsSalvare", "rsSterge", "rsTipareste"}));
    ASSERT_TRUE(T.FindKey(QVariant("Tipareste")));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Print");

    // An edit through one cursor moves the record in the others' orders.
    ASSERT_TRUE(Edit.FindKey(QVariant("Anulare")));
    Edit.Edit();
    Edit.FieldByName("TextRO")->SetAsString("Zzz");
    Edit.Post();
    EXPECT_FALSE(T.FindKey(QVariant("Anulare")));
    ASSERT_TRUE(T.FindKey(QVariant("Zzz")));
    EXPECT_EQ(T.RecNo(), 4); // upper-case "Zzz" sorts before "sterge"

    // A delete through one cursor is seen by all; a cursor on the deleted record moves on.
    ASSERT_TRUE(Var.FindKey(QVariant("rsSalvare")));
    ASSERT_TRUE(T.FindKey(QVariant("Salvare")));
    T.Delete();
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "Tipareste");
    EXPECT_EQ(Var.RecordCount(), 4);
    EXPECT_EQ(Var.FieldByName("VarName")->AsString(), "rsSterge");
}

TEST_F(TrsTable, FindKeyOnSeveralFieldsAndPartialKeys)
{
    T.SetIndexFieldNames("VarName;TextRO");
    EXPECT_TRUE(T.FindKey(QVariantList{"rsSterge", "sterge"}));
    EXPECT_FALSE(T.FindKey(QVariantList{"rsSterge", "Sterge"}));
    EXPECT_TRUE(T.FindKey(QVariant("rsAnulare")));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Cancel");
    EXPECT_THROW(T.FindKey(QVariantList{"a", "b", "c"}), EDatabaseError);
    T.SetIndexFieldNames("");
    EXPECT_THROW(T.FindKey(QVariant("x")), EDatabaseError);
}

TEST_F(TrsTable, NavigationFlags)
{
    T.First();
    EXPECT_TRUE(T.Bof());
    EXPECT_FALSE(T.Eof());
    EXPECT_EQ(T.RecNo(), 1);
    T.Next();
    EXPECT_FALSE(T.Bof());
    EXPECT_EQ(T.RecNo(), 2);
    T.Last();
    EXPECT_TRUE(T.Eof());
    EXPECT_EQ(T.RecNo(), 4);
    T.Next();
    EXPECT_TRUE(T.Eof());
    EXPECT_EQ(T.RecNo(), 4);
    T.Prior();
    EXPECT_FALSE(T.Eof());
    EXPECT_EQ(T.RecNo(), 3);
    EXPECT_EQ(T.MoveBy(-10), -2);
    EXPECT_TRUE(T.Bof());
    T.SetRecNo(3);
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "sterge");
}

TEST_F(TrsTable, LocateScansWithOptions)
{
    EXPECT_TRUE(T.Locate("textro", QVariant("STERGE"), loCaseInsensitive));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "delete");
    EXPECT_FALSE(T.Locate("TextRO", QVariant("STERGE"), {}));
    EXPECT_TRUE(T.Locate("TextRO", QVariant("Des"), loPartialKey));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Open");
    EXPECT_TRUE(T.Locate("Text;TextRO", QVariantList{"Save", "Salvare"}, {}));
    EXPECT_TRUE(T.Locate("VarName", QVariant(), {}));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Open");
    EXPECT_THROW(T.Locate("Nope", QVariant("x"), {}), EDatabaseError);
}

TEST_F(TrsTable, ChangeLogCountsAndMerges)
{
    EXPECT_EQ(T.ChangeCount(), 4);
    T.MergeChangeLog();
    EXPECT_EQ(T.ChangeCount(), 0);
    T.First();
    T.Edit();
    T.FieldByName("Text")->SetAsString("Save!");
    T.Post();
    T.Delete();
    EXPECT_EQ(T.ChangeCount(), 2);
    T.SetLogChanges(false);
    AddTrs(T, "x", "y");
    EXPECT_EQ(T.ChangeCount(), 2);
}

TEST_F(TrsTable, FilterOfTheMaintenanceCleanUp)
{
    AddTrs(T, "Same", "Same", QString(), "X");        // untranslated, unused: goes
    AddTrs(T, "Kept", "Kept", QString(), QVariant()); // untranslated, used: stays
    AddTrs(T, "Real", "Reala", QString(), "X");       // translated: stays
    AddTrs(T, "Gone", "Gone", QString(), "X");
    T.SetFilter("(TextRO=Text) AND (Unused<>'') AND NOT(Unused is NULL)");
    T.SetFiltered(true);
    EXPECT_EQ(T.RecordCount(), 2);
    T.First();
    while (!T.IsEmpty())
        T.Delete();
    T.SetFiltered(false);
    EXPECT_EQ(Column(T, "TextRO"),
              QStringList({"Salvare", "Anulare", "sterge", "Deschide", "Kept", "Reala"}));
}

TEST(TableFilter, Expressions)
{
    TClientDataSet T;
    T.FieldDefs().Add("A", ftWideString, 20);
    T.FieldDefs().Add("N", ftInteger);
    T.CreateDataSet();
    T.AppendRecord({"x", 1});
    T.AppendRecord({"y", 2});
    T.AppendRecord({QVariant(), 3});
    struct Case {
        const char *Expr;
        int Count;
    } Cases[] = {
        {"A = 'x'", 1},          {"a <> 'x'", 1},      {"A IS NULL", 1},
        {"a is not null", 2},    {"N > 1", 2},         {"N >= '2' and N <= 2", 1},
        {"N < 2 OR A = 'y'", 2}, {"NOT (A = 'x')", 1}, {"not(N=1) AND NOT(N=2)", 1},
        {"[A] = 'x'", 1},        {"A = 'it''s'", 0},   {"(((N=3)))", 1},
    };
    for (const Case &C : Cases) {
        T.SetFilter(C.Expr);
        T.SetFiltered(true);
        EXPECT_EQ(T.RecordCount(), C.Count) << C.Expr;
        T.SetFiltered(false);
    }
    for (const char *Bad :
         {"A = ", "A == 'x'", "(A = 'x'", "A LIKE 'x'", "'x' = 'y'", "A = 'x", "A IS 5", ""}) {
        if (QString(Bad).isEmpty())
            continue;
        EXPECT_THROW(T.SetFilter(Bad), EDatabaseError) << Bad;
    }
    T.SetFilter("Nope = 'x'");
    EXPECT_THROW(T.SetFiltered(true), EDatabaseError);
}

TEST(TableFields, ConversionsAndErrors)
{
    TClientDataSet T;
    T.FieldDefs().Add("S", ftString, 3);
    T.FieldDefs().Add("W", ftWideString, 4);
    T.FieldDefs().Add("I", ftInteger);
    T.FieldDefs().Add("B", ftBoolean);
    T.FieldDefs().Add("D", ftDateTime);
    T.FieldDefs().Add("M", ftWideMemo);
    T.FieldDefs().Add("F", ftFloat);
    T.FieldDefs().Add("G", ftGraphic);
    T.CreateDataSet();
    T.Append();
    T.FieldByName("s")->SetAsString(QString::fromUtf8("é1234"));
    T.FieldByName("W")->SetAsString("abcdef");
    T.FieldByName("I")->SetAsString(" 42 ");
    T.FieldByName("B")->SetAsString("true");
    T.FieldByName("D")->SetAsFloat(45000.5);
    T.FieldByName("M")->SetAsString(QString::fromUtf8("șțăî long text"));
    T.FieldByName("F")->SetAsString("2.5");
    EXPECT_THROW(T.FieldByName("I")->SetAsString("4x"), EConvertError);
    EXPECT_THROW(T.FieldByName("B")->SetAsString("maybe"), EConvertError);
    EXPECT_THROW(T.FieldByName("D")->SetAsString("not a date"), EConvertError);
    EXPECT_THROW(T.FieldByName("Missing"), EDatabaseError);
    EXPECT_EQ(T.FindField("Missing"), nullptr);
    T.Post();
    EXPECT_EQ(T.FieldByName("S")->AsBytes(), QByteArray("\xE9"
                                                        "12"));
    EXPECT_EQ(T.FieldByName("W")->AsString(), "abcd");
    EXPECT_EQ(T.FieldByName("I")->AsInteger(), 42);
    EXPECT_TRUE(T.FieldByName("B")->AsBoolean());
    EXPECT_EQ(T.FieldByName("D")->AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    EXPECT_EQ(T.FieldByName("D")->AsString(), "2023-03-15 12:00:00");
    EXPECT_DOUBLE_EQ(T.FieldByName("D")->AsFloat(), 45000.5);
    EXPECT_EQ(T.FieldByName("M")->AsString(), QString::fromUtf8("șțăî long text"));
    EXPECT_DOUBLE_EQ(T.FieldByName("F")->AsFloat(), 2.5);
    EXPECT_TRUE(T.FieldByName("G")->IsNull());
    EXPECT_EQ(T.FieldByName("G")->AsString(), "");
    EXPECT_THROW(T.FieldByName("W")->SetAsString("x"), EDatabaseError); // not editing
    EXPECT_EQ(T.Fields(1)->FieldName(), "W");
    EXPECT_EQ(T.Fields(1)->DisplayLabel(), "W");
    T.Fields(1)->SetDisplayLabel("Wide");
    EXPECT_EQ(T.FieldByName("w")->DisplayLabel(), "Wide");
}

TEST_F(TrsTable, SaveAndLoadKeepEverything)
{
    T.AddIndex("ByVar", "VarName", ixCaseInsensitive, "", "", 0);
    T.First();
    T.Edit();
    T.FieldByName("Origin")->SetAsString("Form1\r\nForm2");
    T.FieldByName("Untranslated")->SetAsString("X");
    T.FieldByName("Text")->SetAsString(""); // empty, not null
    T.Post();
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    T.SaveToStream(B);
    B.seek(0);
    TClientDataSet L;
    L.LoadFromStream(B);
    EXPECT_EQ(L.RecordCount(), 4);
    EXPECT_EQ(L.ChangeCount(), T.ChangeCount());
    EXPECT_EQ(L.FieldDefs().Count(), 7);
    EXPECT_EQ(L.FieldDefs()[3].DataType, ftString);
    EXPECT_EQ(L.FieldDefs()[3].Size, 1);
    ASSERT_EQ(L.IndexDefs().Count(), 1);
    EXPECT_EQ(L.IndexDefs()[0].Options, TIndexOptions(ixCaseInsensitive));
    L.First();
    EXPECT_EQ(L.FieldByName("Origin")->AsString(), "Form1\r\nForm2");
    EXPECT_EQ(L.FieldByName("Untranslated")->AsString(), "X");
    EXPECT_FALSE(L.FieldByName("Text")->IsNull());
    EXPECT_TRUE(L.FieldByName("Unused")->IsNull());
    EXPECT_EQ(Column(L, "TextRO"), Column(T, "TextRO"));

    QTemporaryDir Dir;
    const QString Path = Dir.filePath("t.cds");
    T.SaveToFile(Path);
    TClientDataSet F;
    F.LoadFromFile(Path);
    EXPECT_EQ(F.SaveToBytes(), T.SaveToBytes());
}

TEST(TableFile, DamagedFilesFailWithAClearMessage)
{
    TClientDataSet T;
    DefineTrs(T);
    T.CreateDataSet();
    AddTrs(T, "a", "b", "c");
    const QByteArray Good = T.SaveToBytes();
    TClientDataSet L;
    // Every cut of a good file is refused.
    for (qsizetype N = 0; N < Good.size(); ++N) {
        try {
            L.LoadFromBytes(Good.left(N));
            ADD_FAILURE() << "accepted a file cut at " << N;
        } catch (const EDatabaseError &E) {
            EXPECT_FALSE(E.message().isEmpty());
        }
    }
    QByteArray Trailing = Good + "x";
    EXPECT_THROW(L.LoadFromBytes(Trailing), EDatabaseError);
    QByteArray BadMagic = Good;
    BadMagic[0] = 'X';
    EXPECT_THROW(L.LoadFromBytes(BadMagic), EDatabaseError);
    EXPECT_FALSE(L.Active());
}

} // namespace

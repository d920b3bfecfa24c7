// The table store: fields and values, shared records under several orders, key search, locate,
// editing, change log, filters and the file format.
#include "storage/TableStore.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace
{

// The translation layout, the table most of the system keeps.
void DefineTrs(TClientDataSet &T)
{
    // Clearing first lets the layout be applied to a table that already holds definitions.
    T.FieldDefs().Clear();
    T.FieldDefs().Add("Text", ftWideString, 255);
    T.FieldDefs().Add("TextRO", ftWideString, 255);
    T.FieldDefs().Add("VarName", ftWideString, 255);
    T.FieldDefs().Add("Untranslated", ftString, 1);
    T.FieldDefs().Add("Unused", ftString, 1);
    T.FieldDefs().Add("Origin", ftMemo);
    T.FieldDefs().Add("Reports", ftString, 1);
}

// Appends and posts one record. A null VarName leaves that field unset, but Unused is always
// written from the variant, so the default invalid variant stores a null, which the filter and
// file tests depend on.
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

// Walks from the first record in the cursor's current order and filter and leaves it at Eof.
QStringList Column(TClientDataSet &T, const QString &Field)
{
    QStringList L;
    for (T.First(); !T.Eof(); T.Next())
        L << T.FieldByName(Field)->AsString();
    return L;
}

// Four records in stored order Save, Cancel, delete, Open; the third has lower-case texts and the
// fourth a null VarName, which the order, search and locate tests rely on.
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
    // Passing true starts each clone with no order or filter of its own, so each one is given its
    // index afterwards.
    Var.CloneCursor(&T, true);
    Var.SetIndexFieldNames("VarName");
    Edit.CloneCursor(&T, true);
    Edit.SetIndexFieldNames("TextRO");

    // Appending through one clone adds to the shared records, so every cursor's count rises to
    // five.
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
    // RecNo counts in the cursor's own order: Deschide, Salvare, Tipareste, Zzz, sterge.
    EXPECT_EQ(T.RecNo(), 4); // upper-case "Zzz" sorts before "sterge"

    // A delete through one cursor is seen by all; a cursor on the deleted record moves on.
    ASSERT_TRUE(Var.FindKey(QVariant("rsSalvare")));
    ASSERT_TRUE(T.FindKey(QVariant("Salvare")));
    // In T's order Tipareste follows Salvare, and in Var's order rsSterge follows rsSalvare, so
    // each cursor lands on the record that came after the deleted one in its own order.
    T.Delete();
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "Tipareste");
    EXPECT_EQ(Var.RecordCount(), 4);
    EXPECT_EQ(Var.FieldByName("VarName")->AsString(), "rsSterge");
}

TEST_F(TrsTable, FindKeyOnSeveralFieldsAndPartialKeys)
{
    T.SetIndexFieldNames("VarName;TextRO");
    // Values pair with index fields in order, and each comparison is exact, so "Sterge" misses
    // where "sterge" matches.
    EXPECT_TRUE(T.FindKey(QVariantList{"rsSterge", "sterge"}));
    EXPECT_FALSE(T.FindKey(QVariantList{"rsSterge", "Sterge"}));
    // A single value matches on the first index field only, and the first match is Cancel's
    // record.
    EXPECT_TRUE(T.FindKey(QVariant("rsAnulare")));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Cancel");
    // Too many values, or searching with no index set, throws instead of returning false.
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
    // After Last, Eof reads true while the cursor stands on record 4, and a further Next leaves it
    // there.
    EXPECT_TRUE(T.Eof());
    EXPECT_EQ(T.RecNo(), 4);
    T.Next();
    EXPECT_TRUE(T.Eof());
    EXPECT_EQ(T.RecNo(), 4);
    T.Prior();
    EXPECT_FALSE(T.Eof());
    EXPECT_EQ(T.RecNo(), 3);
    // MoveBy returns the distance actually moved: from record 3 only two steps back exist, so -10
    // yields -2 and sets Bof.
    EXPECT_EQ(T.MoveBy(-10), -2);
    EXPECT_TRUE(T.Bof());
    T.SetRecNo(3);
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "sterge");
}

TEST_F(TrsTable, LocateScansWithOptions)
{
    // The field name matches regardless of case, and the option makes the value comparison
    // case-insensitive as well.
    EXPECT_TRUE(T.Locate("textro", QVariant("STERGE"), loCaseInsensitive));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "delete");
    EXPECT_FALSE(T.Locate("TextRO", QVariant("STERGE"), {}));
    // With a partial key the value need only be a prefix: "Des" finds "Deschide".
    EXPECT_TRUE(T.Locate("TextRO", QVariant("Des"), loPartialKey));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Open");
    // Several fields take one value each, given either as a variant list or as a string list.
    EXPECT_TRUE(T.Locate("Text;TextRO", QVariantList{"Save", "Salvare"}, {}));
    EXPECT_TRUE(T.Locate("Text;TextRO", QStringList{"Cancel", "Anulare"}, {}));
    EXPECT_EQ(T.FieldByName("VarName")->AsString(), "rsAnulare");
    // An invalid variant searches for a null, which only the fourth record has in VarName.
    EXPECT_TRUE(T.Locate("VarName", QVariant(), {}));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "Open");
    EXPECT_THROW(T.Locate("Nope", QVariant("x"), {}), EDatabaseError);
}

TEST_F(TrsTable, ChangeLogCountsAndMerges)
{
    // Each of the fixture's four appends counts as one logged change.
    EXPECT_EQ(T.ChangeCount(), 4);
    T.MergeChangeLog();
    EXPECT_EQ(T.ChangeCount(), 0);
    T.First();
    T.Edit();
    T.FieldByName("Text")->SetAsString("Save!");
    T.Post();
    // An edit followed by a delete of the same record still counts as two changes.
    T.Delete();
    EXPECT_EQ(T.ChangeCount(), 2);
    // With logging off, the append leaves the count unchanged.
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
    // Only Same and Gone have equal texts and a non-null, non-empty Unused, so two records pass.
    T.SetFilter("(TextRO=Text) AND (Unused<>'') AND NOT(Unused is NULL)");
    T.SetFiltered(true);
    EXPECT_EQ(T.RecordCount(), 2);
    T.First();
    // Each delete under the filter moves to another matching record. IsEmpty looks only at visible
    // records, so the loop ends once the last match is gone, while unmatched records remain.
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
    // The third row's null A satisfies neither = nor <>, so "a <> 'x'" counts only the y row, and
    // "A IS NULL" counts this one.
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
    // The empty entry is skipped, so only the other seven texts must throw when set.
    for (const char *Bad :
         {"A = ", "A == 'x'", "(A = 'x'", "A LIKE 'x'", "'x' = 'y'", "A = 'x", "A IS 5", ""}) {
        if (QString(Bad).isEmpty())
            continue;
        EXPECT_THROW(T.SetFilter(Bad), EDatabaseError) << Bad;
    }
    // An unknown field passes SetFilter and is reported only when the filter is switched on.
    T.SetFilter("Nope = 'x'");
    EXPECT_THROW(T.SetFiltered(true), EDatabaseError);
}

TEST(TableFilter, LongChainsAreReadAndEvaluatedWithoutDeepRecursion)
{
    TClientDataSet T;
    T.FieldDefs().Add("N", ftInteger);
    T.CreateDataSet();
    for (int I = 1; I <= 3; ++I)
        T.AppendRecord({I});
    // 100,000 terms: a tree one level per term would overflow the stack while binding, evaluating or
    // freeing it.
    const auto Chain = [](int Count, const QString &Term, const QString &Joiner, const QString &Last) {
        // Count - 1 copies of Term, then Last, joined: Chain(3, "N = 7", " OR ", "N = 2") gives "N
        // = 7 OR N = 7 OR N = 2".
        QStringList Terms(Count - 1, Term);
        Terms << Last;
        return Terms.join(Joiner);
    };
    // Expected counts over rows 1 to 3: only N = 2 matches the first chain; 1 and 2 match the
    // second; 1 and 3 match the third.
    const struct {
        QString Expr;
        int Count;
    } Cases[] = {
        {Chain(100000, "N = 7", " OR ", "N = 2"), 1},
        {Chain(1000, "N > 0", " AND ", "N < 3"), 2},
        {Chain(1000, "(N = 1 AND N > 0)", " OR ", "NOT (N < 3)"), 2},
    };
    for (const auto &C : Cases) {
        T.SetFilter(C.Expr);
        T.SetFiltered(true);
        EXPECT_EQ(T.RecordCount(), C.Count) << C.Expr.left(40).toStdString();
        T.SetFiltered(false);
    }
    // Nesting stays bounded.
    EXPECT_THROW(T.SetFilter(QString(201, u'(') + "N = 1" + QString(201, u')')), EDatabaseError);
    EXPECT_THROW(T.SetFilter(QStringList(201, "NOT").join(' ') + " N = 1"), EDatabaseError);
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
    // Field names are found regardless of case, so "s" reaches field S.
    T.FieldByName("s")->SetAsString(QString::fromUtf8("é1234"));
    T.FieldByName("W")->SetAsString("abcdef");
    // Surrounding spaces are accepted in an integer, while "4x" below is refused.
    T.FieldByName("I")->SetAsString(" 42 ");
    T.FieldByName("B")->SetAsString("true");
    // Day 45000 is 15 March 2023, and the half day makes it 12:00.
    T.FieldByName("D")->SetAsFloat(45000.5);
    T.FieldByName("M")->SetAsString(QString::fromUtf8("șțăî long text"));
    T.FieldByName("F")->SetAsString("2.5");
    // Each failed conversion throws while the record stays in edit, so the Post below still stores
    // the earlier good values.
    EXPECT_THROW(T.FieldByName("I")->SetAsString("4x"), EConvertError);
    EXPECT_THROW(T.FieldByName("B")->SetAsString("maybe"), EConvertError);
    EXPECT_THROW(T.FieldByName("D")->SetAsString("not a date"), EConvertError);
    EXPECT_THROW(T.FieldByName("Missing"), EDatabaseError);
    EXPECT_EQ(T.FindField("Missing"), nullptr);
    T.Post();
    // The string field keeps three single bytes: é as 0xE9, then '1' and '2'; the rest is cut.
    EXPECT_EQ(T.FieldByName("S")->AsBytes(), QByteArray("\xE9"
                                                        "12"));
    // The wide field keeps four characters, cutting "abcdef" to "abcd".
    EXPECT_EQ(T.FieldByName("W")->AsString(), "abcd");
    EXPECT_EQ(T.FieldByName("I")->AsInteger(), 42);
    EXPECT_TRUE(T.FieldByName("B")->AsBoolean());
    EXPECT_EQ(T.FieldByName("D")->AsDateTime(), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    // Milliseconds appear in the text only when they are non-zero.
    EXPECT_EQ(T.FieldByName("D")->AsString(), "2023-03-15 12:00:00");
    EXPECT_DOUBLE_EQ(T.FieldByName("D")->AsFloat(), 45000.5);
    EXPECT_EQ(T.FieldByName("M")->AsString(), QString::fromUtf8("șțăî long text"));
    EXPECT_DOUBLE_EQ(T.FieldByName("F")->AsFloat(), 2.5);
    EXPECT_TRUE(T.FieldByName("G")->IsNull());
    EXPECT_EQ(T.FieldByName("G")->AsString(), "");
    EXPECT_THROW(T.FieldByName("W")->SetAsString("x"), EDatabaseError); // not editing
    EXPECT_EQ(T.Fields(1)->FieldName(), "W");
    // A field's display label defaults to its field name until it is set.
    EXPECT_EQ(T.Fields(1)->DisplayLabel(), "W");
    T.Fields(1)->SetDisplayLabel("Wide");
    EXPECT_EQ(T.FieldByName("w")->DisplayLabel(), "Wide");
}

TEST_F(TrsTable, SaveAndLoadKeepEverything)
{
    // The index definition and its options go into the saved bytes and are checked after loading.
    T.AddIndex("ByVar", "VarName", ixCaseInsensitive, "", "", 0);
    T.First();
    T.Edit();
    T.FieldByName("Origin")->SetAsString("Form1\r\nForm2");
    T.FieldByName("Untranslated")->SetAsString("X");
    // An empty text is stored as a value, not as a null, and must come back that way.
    T.FieldByName("Text")->SetAsString(""); // empty, not null
    T.Post();
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    T.SaveToStream(B);
    B.seek(0);
    TClientDataSet L;
    L.LoadFromStream(B);
    EXPECT_EQ(L.RecordCount(), 4);
    // The change log is saved with the data, so the loaded table reports the same count.
    EXPECT_EQ(L.ChangeCount(), T.ChangeCount());
    EXPECT_EQ(L.FieldDefs().Count(), 7);
    // Definition 3 is Untranslated, a one-character ftString.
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
    // A save to a file, loaded and saved again, gives the same bytes as saving the original
    // directly.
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
    // A value longer than its field's size (our store cuts values on assignment, and keys the same way,
    // so such a value could never be found by key): field "A", size at byte 23 set from 0 to 2.
    TClientDataSet Long;
    Long.FieldDefs().Add("A", ftWideString, 0);
    Long.CreateDataSet();
    Long.AppendRecord({"abcdef"});
    QByteArray Cut = Long.SaveToBytes();
    // The four size bytes are checked to be zero before patching, so a layout change fails here
    // instead of patching the wrong byte.
    ASSERT_EQ(Cut.mid(23, 4), QByteArray(4, '\0'));
    Cut[23] = 2;
    TClientDataSet L2;
    EXPECT_THROW(L2.LoadFromBytes(Cut), EDatabaseError);
    // A size of 6 holds "abcdef" exactly, so the file loads and the key search finds it.
    Cut[23] = 6;
    L2.LoadFromBytes(Cut);
    L2.SetIndexFieldNames("A");
    EXPECT_TRUE(L2.FindKey(QVariant("abcdef")));
    // A refused file leaves an open table as it was.
    EXPECT_THROW(L2.LoadFromBytes(Good.left(20)), EDatabaseError);
    EXPECT_EQ(L2.RecordCount(), 1);
    QByteArray Trailing = Good + "x";
    EXPECT_THROW(L.LoadFromBytes(Trailing), EDatabaseError);
    QByteArray BadMagic = Good;
    BadMagic[0] = 'X';
    EXPECT_THROW(L.LoadFromBytes(BadMagic), EDatabaseError);
    // L never loaded any file, so every refused load leaves it closed.
    EXPECT_FALSE(L.Active());
}

} // namespace

namespace
{

// A model of one ordered cursor: records as (key, creation number), sorted the way the store must sort.
struct ModelRec {
    QVariant Key; // invalid = null
    // Creation number; it breaks ties between equal keys in the expected order.
    int Id;
};

// Nulls sort before every value: if either side is null, the difference of the validity flags
// gives -1 or 1, and two nulls are equal. Otherwise the texts are compared, with case folded when
// asked, and the result is reduced to -1, 0 or 1.
int ModelCompare(const QVariant &A, const QVariant &B, bool CaseIns)
{
    if (!A.isValid() || !B.isValid())
        return A.isValid() - B.isValid();
    const int R = A.toString().compare(B.toString(), CaseIns ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

// Keys that stress the comparison: nulls, empty, common prefixes longer than eight characters, texts
// shorter than eight characters, an embedded U+0000, characters above U+7FFF and letter case variants.
QVariant RandomKey(std::mt19937 &Rng)
{
    static const QStringList Pool = {"",
                                     "a",
                                     "A",
                                     "ab",
                                     QString("ab") + QChar(0) + "c",
                                     QString("ab") + QChar(0),
                                     "abcdefgh",
                                     "abcdefghi",
                                     "abcdefghij",
                                     "abcdefgh j",
                                     "ABCDEFGHIJ",
                                     "Salvare comanda",
                                     "Salvare comandă",
                                     "Salvare client",
                                     QString::fromUtf8("\xef\xbc\xa1"),
                                     QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"),
                                     "z"};
    // The range runs to Pool.size() inclusive, so the one extra pick returns a null: 17 texts plus
    // null, each about 1 in 18.
    std::uniform_int_distribution<int> Pick(0, static_cast<int>(Pool.size()));
    const int I = Pick(Rng);
    if (I == Pool.size())
        return QVariant();
    // About one key in three gets a number from 0 to 49 appended, which adds more distinct keys
    // that share a prefix.
    return QVariant(Pool[I] + (Rng() % 3 == 0 ? QString::number(Rng() % 50) : QString()));
}

TEST(TableIndexes, OrdersStayRightThroughRandomChanges)
{
    std::mt19937 Rng(1234);
    TClientDataSet T, ByKey, ByKeyDesc, ByKeyCi;
    T.FieldDefs().Add("Id", ftInteger);
    T.FieldDefs().Add("K", ftWideString, 40);
    T.CreateDataSet();
    // The descending and case-insensitive indexes are defined on T and chosen by name in the
    // clones below.
    T.AddIndex("Desc", "K", ixDescending);
    T.AddIndex("Ci", "K", ixCaseInsensitive);
    ByKey.CloneCursor(&T, true);
    ByKey.SetIndexFieldNames("K");
    ByKeyDesc.CloneCursor(&T, true);
    ByKeyDesc.SetIndexName("Desc");
    ByKeyCi.CloneCursor(&T, true);
    ByKeyCi.SetIndexName("Ci");

    std::vector<ModelRec> Model;
    int NextId = 0;
    // Builds the expected order by stable-sorting a copy of the model, with ties broken by
    // creation number, so equal keys must keep insertion order. A Sign of -1 reverses only the key
    // comparison; ties stay ascending even under the descending index.
    auto Check = [&](TClientDataSet &C, int Sign, bool CaseIns) {
        std::vector<ModelRec> M = Model;
        std::stable_sort(M.begin(), M.end(), [&](const ModelRec &A, const ModelRec &B) {
            const int R = ModelCompare(A.Key, B.Key, CaseIns) * Sign;
            return R != 0 ? R < 0 : A.Id < B.Id;
        });
        ASSERT_EQ(C.RecordCount(), static_cast<int>(M.size()));
        size_t I = 0;
        for (C.First(); !C.Eof(); C.Next(), ++I)
            ASSERT_EQ(C.FieldByName("Id")->AsInteger(), M[I].Id) << "position " << I;
    };
    for (int Step = 0; Step < 1500; ++Step) {
        // Values 0 to 4 append, 5 to 7 edit and 8 to 9 delete; an empty model always appends.
        const int Op = static_cast<int>(Rng() % 10);
        if (Op < 5 || Model.empty()) {
            const QVariant Key = RandomKey(Rng);
            // Appends go through ByKey, edits through T and deletes through ByKeyDesc, so every
            // change must show in the other cursors' orders.
            ByKey.AppendRecord({NextId, Key});
            Model.push_back({Key, NextId++});
        } else if (Op < 8) {
            // The reference stays valid because this branch never erases from the model.
            const ModelRec &R = Model[Rng() % Model.size()];
            ASSERT_TRUE(T.Locate("Id", R.Id, {}));
            const QVariant Key = RandomKey(Rng);
            T.Edit();
            T.FieldByName("K")->SetAsVariant(Key);
            T.Post();
            for (ModelRec &M : Model)
                if (M.Id == R.Id)
                    M.Key = Key;
        } else {
            const size_t At = Rng() % Model.size();
            ASSERT_TRUE(ByKeyDesc.Locate("Id", Model[At].Id, {}));
            ByKeyDesc.Delete();
            Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(At));
        }
        // Every hundredth step runs a full check, fifteen in all.
        if (Step % 100 == 99) {
            Check(ByKey, 1, false);
            Check(ByKeyDesc, -1, false);
            Check(ByKeyCi, 1, true);
            // Every present key is found, on the first record that holds it.
            for (const ModelRec &M : Model) {
                ASSERT_TRUE(ByKey.FindKey(M.Key)) << M.Key.toString().toStdString();
                ASSERT_EQ(ModelCompare(ByKey.FieldByName("K")->AsVariant(), M.Key, false), 0);
                // One step back must reach Bof or a different key; an equal key there would mean
                // FindKey skipped the first match.
                ByKey.Prior();
                if (!ByKey.Bof()) {
                    ASSERT_NE(ModelCompare(ByKey.FieldByName("K")->AsVariant(), M.Key, false), 0);
                }
            }
            ASSERT_FALSE(ByKey.FindKey(QVariant("not there")));
        }
    }
}

TEST(TableIndexes, UniqueIndexRaisesKeyViolation)
{
    TClientDataSet T;
    T.FieldDefs().Add("Code", ftString, 10);
    T.FieldDefs().Add("Name", ftWideString, 20);
    T.IndexDefs().Add("pk", "Code", ixPrimary);
    T.CreateDataSet();
    T.AppendRecord({"A", "first"});
    T.AppendRecord({"B", "second"});
    try {
        T.AppendRecord({"A", "again"});
        FAIL() << "no key violation";
    } catch (const EDatabaseError &E) {
        // A duplicate in the primary index is refused with this exact message, and the record is
        // not added.
        EXPECT_EQ(E.message(), "Key violation.");
    }
    EXPECT_EQ(T.RecordCount(), 2);
    // After the refused append the table is back in browse, not left inserting.
    EXPECT_EQ(T.State(), dsBrowse);
    // Editing a record to its own key is no violation; to another's is.
    ASSERT_TRUE(T.Locate("Code", "B", {}));
    T.Edit();
    T.FieldByName("Name")->SetAsString("renamed");
    T.Post();
    T.Edit();
    T.FieldByName("Code")->SetAsString("A");
    EXPECT_THROW(T.Post(), EDatabaseError);
    // Cancel ends the refused edit, so the next append starts from browse.
    T.Cancel();
    // Adding a unique index over duplicates is refused.
    T.AppendRecord({"C", "renamed"});
    EXPECT_THROW(T.AddIndex("byName", "Name", ixUnique), EDatabaseError);
    // The refused index leaves the definitions as they were.
    EXPECT_EQ(T.IndexDefs().Count(), 1);
}

TEST(TableIndexes, FieldListsOfSeparatorsOnlyNameNoOrder)
{
    TClientDataSet T;
    T.FieldDefs().Add("A", ftWideString, 5);
    // ";;" and " ; " name no fields, so the table keeps stored order and FindKey throws as with no
    // index.
    T.IndexDefs().Add("ix", ";;", ixUnique);
    T.CreateDataSet();
    T.SetIndexFieldNames(" ; ");
    T.AppendRecord({"b"});
    T.AppendRecord({"a"});
    T.First();
    EXPECT_EQ(T.FieldByName("A")->AsString(), "b"); // stored order
    EXPECT_THROW(T.FindKey(QVariant("a")), EDatabaseError);
    TClientDataSet L;
    L.LoadFromBytes(T.SaveToBytes());
    EXPECT_EQ(L.RecordCount(), 2);
}

TEST(TableEditing, StatesAndPositions)
{
    TClientDataSet T;
    // The fourth argument makes N required, which the Post below enforces.
    T.FieldDefs().Add("N", ftInteger, 0, true);
    T.CreateDataSet();
    EXPECT_TRUE(T.IsEmpty());
    EXPECT_EQ(T.RecNo(), 0);
    EXPECT_THROW(T.Delete(), EDatabaseError);
    EXPECT_THROW(T.Post(), EDatabaseError); // not editing
    // Edit on an empty table starts a new record instead of throwing.
    T.Edit();                               // on an empty table: a new record
    EXPECT_EQ(T.State(), dsInsert);
    EXPECT_THROW(T.Post(), EDatabaseError); // required field missing
    T.FieldByName("N")->SetAsInteger(1);
    T.Post();
    T.AppendRecord({3});
    T.First();
    T.Next();
    // The current record is 3, the second stored, so 2 goes between 1 and 3.
    T.Insert(); // before the current record in stored order
    T.FieldByName("N")->SetAsInteger(2);
    T.Post();
    T.First();
    QList<int> Seen;
    for (; !T.Eof(); T.Next())
        Seen << T.FieldByName("N")->AsInteger();
    EXPECT_EQ(Seen, QList<int>({1, 2, 3}));
    // Navigation posts a modified record and drops an untouched new one.
    T.Append();
    T.First();
    // The untouched new record from Append was dropped when First moved away.
    EXPECT_EQ(T.RecordCount(), 3);
    T.Edit();
    T.FieldByName("N")->SetAsInteger(10);
    T.Last();
    T.First();
    EXPECT_EQ(T.FieldByName("N")->AsInteger(), 10);
    // Three appends and one edit make four logged changes.
    EXPECT_EQ(T.ChangeCount(), 4);
    T.EmptyDataSet();
    EXPECT_TRUE(T.IsEmpty());
    EXPECT_EQ(T.ChangeCount(), 7); // three deletes
}

TEST(TableEditing, EditOfARecordDeletedThroughAnotherCursor)
{
    TClientDataSet T, C;
    T.FieldDefs().Add("N", ftInteger);
    T.CreateDataSet();
    T.AppendRecord({1});
    T.AppendRecord({2});
    C.CloneCursor(&T, true);
    T.First();
    T.Edit();
    T.FieldByName("N")->SetAsInteger(5);
    C.First();
    C.Delete();
    // The edit was dropped; the cursor stands on the record that took the deleted one's place.
    EXPECT_EQ(T.State(), dsBrowse);
    EXPECT_EQ(T.FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(T.RecordCount(), 1);
}

TEST(TableCursor, CloneSettingsAndClosedTables)
{
    TClientDataSet T;
    T.FieldDefs().Add("A", ftWideString, 5);
    T.FieldDefs().Add("B", ftInteger);
    T.CreateDataSet();
    T.AppendRecord({"y", 1});
    T.AppendRecord({"x", 2});
    T.SetIndexFieldNames("A");
    T.SetFilter("B > 1");
    T.SetFiltered(true);
    TClientDataSet Same, Fresh;
    // With false the clone copies T's index and filter; with true it starts unordered and
    // unfiltered.
    Same.CloneCursor(&T, false);
    EXPECT_EQ(Same.IndexFieldNames(), "A");
    EXPECT_TRUE(Same.Filtered());
    EXPECT_EQ(Same.RecordCount(), 1);
    Fresh.CloneCursor(&T, true);
    EXPECT_TRUE(Fresh.IndexFieldNames().isEmpty());
    EXPECT_EQ(Fresh.RecordCount(), 2);
    // The data outlives the cursor that made it.
    T.Close();
    EXPECT_EQ(Fresh.RecordCount(), 2);
    EXPECT_THROW(T.RecordCount(), EDatabaseError);
    // A closed table with neither data nor a file cannot be opened again.
    EXPECT_THROW(T.Open(), EDatabaseError);        // no data and no file
    EXPECT_NO_THROW(T.SetIndexFieldNames("Nope")); // a closed table checks its order when it opens
}

TEST(TableCursor, FilteredNavigationAndRecordNumbers)
{
    TClientDataSet T;
    T.FieldDefs().Add("N", ftInteger);
    T.CreateDataSet();
    for (int I = 1; I <= 10; ++I)
        T.AppendRecord({I});
    T.SetFilter("N > 3 AND N <= 7 AND NOT (N = 5)");
    T.SetFiltered(true);
    QList<int> Seen;
    for (T.First(); !T.Eof(); T.Next())
        Seen << T.FieldByName("N")->AsInteger();
    EXPECT_EQ(Seen, QList<int>({4, 6, 7}));
    T.Last();
    // RecNo and RecordCount count only the records that pass the filter: 4, 6 and 7.
    EXPECT_EQ(T.RecNo(), 3);
    T.SetRecNo(2);
    EXPECT_EQ(T.FieldByName("N")->AsInteger(), 6);
    EXPECT_EQ(T.RecordCount(), 3);
    T.SetIndexFieldNames("N");
    // FindKey also honours the filter, so 5, which is stored but filtered out, is not found.
    EXPECT_FALSE(T.FindKey(QVariant(5)));
    EXPECT_TRUE(T.FindKey(QVariant(7)));
}

TEST(TableFields, DateTimesAndDayCounts)
{
    TClientDataSet T;
    T.FieldDefs().Add("D", ftDateTime);
    T.CreateDataSet();
    // The fraction always counts forward from the day's start: -1.25 is 29 December at 06:00, not
    // 28 December at 18:00, and 0.999988425926 is 86399/86400 of a day, 23:59:59.
    struct Case {
        double Days;
        QDateTime When;
    } Cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.25, QDateTime(QDate(1899, 12, 31), QTime(6, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45000.999988425926, QDateTime(QDate(2023, 3, 15), QTime(23, 59, 59))},
    };
    for (const Case &C : Cases) {
        T.Append();
        T.FieldByName("D")->SetAsFloat(C.Days);
        T.Post();
        EXPECT_EQ(T.FieldByName("D")->AsDateTime(), C.When) << C.Days;
        EXPECT_NEAR(T.FieldByName("D")->AsFloat(), C.Days, 1e-9);
    }
    T.Append();
    // A day count this large is out of range and throws instead of storing a date.
    EXPECT_THROW(T.FieldByName("D")->SetAsFloat(1e12), EConvertError);
    T.FieldByName("D")->SetAsString("2024-02-29 13:45:01.250");
    T.Post();
    EXPECT_EQ(T.FieldByName("D")->AsString(), "2024-02-29 13:45:01.250");
    const QByteArray Saved = T.SaveToBytes();
    TClientDataSet L;
    L.LoadFromBytes(Saved);
    L.Last();
    // The milliseconds survive the save and load as well.
    EXPECT_EQ(L.FieldByName("D")->AsDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 1, 250)));
}

} // namespace

// TDSClientDataSet: indexed locate, patient load and save, added-index records, position helpers.
#include "storage/DSClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace
{

// Records the pauses instead of sleeping.
class PauseRecorder
{
public:
    // The constructor installs the recorder as the static pause function and keeps the previous
    // one, which the destructor restores. The recorder must therefore live as long as the calls it
    // measures.
    PauseRecorder()
    {
        FOld = TDSClientDataSet::SetPauseFunc([this](int Ms) { Pauses.push_back(Ms); });
    }
    ~PauseRecorder() { TDSClientDataSet::SetPauseFunc(FOld); }
    std::vector<int> Pauses;

private:
    // Restoring this function means later tests run with the pause that was in place before.
    TDSClientDataSet::TPauseFunc FOld;
};

// MakeTable clears earlier field definitions, so it can rebuild a table. Rows get the keys "k0",
// "k1"... and the texts "v0", "v1"..., and Rows 0 leaves an empty active table.
void MakeTable(TDSClientDataSet &T, int Rows)
{
    T.FieldDefs().Clear();
    T.FieldDefs().Add("TextRO", ftWideString, 255);
    T.FieldDefs().Add("Text", ftWideString, 255);
    T.CreateDataSet();
    for (int I = 0; I < Rows; ++I)
        T.AppendRecord({QString("k%1").arg(I), QString("v%1").arg(I)});
}

TEST(DSClientDataSet, LocateOnTheOrderUsesTheExactKeySearch)
{
    TDSClientDataSet T;
    MakeTable(T, 3);
    T.AppendRecord({"Kx", "upper"});
    T.SetIndexFieldNames("TextRO");
    // Field names differing in ASCII case still select the indexed path, whose match is exact:
    // neither the partial-key nor the case-insensitive option applies there.
    EXPECT_TRUE(T.Locate("textro", QVariant("k1"), loPartialKey));
    // A successful Locate leaves the cursor on the found record, so Text reads "v1".
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "v1");
    EXPECT_FALSE(T.Locate("textro", QVariant("k"), loPartialKey));
    // "kx" differs from "Kx" only in letter case, and the indexed path ignores loCaseInsensitive.
    EXPECT_FALSE(T.Locate("TEXTRO", QVariant("kx"), loCaseInsensitive));
    // Off the order the ordinary scan applies the options.
    EXPECT_TRUE(T.Locate("Text", QVariant("UP"), loPartialKey | loCaseInsensitive));
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "Kx");
    // A one-element array is one key value.
    EXPECT_TRUE(T.Locate("TextRO", QVariant(QVariantList{"k2"}), {}));
    EXPECT_EQ(T.FieldByName("Text")->AsString(), "v2");
}

TEST(DSClientDataSet, LocateWithSevenKeyValuesFallsBackToTheScan)
{
    TDSClientDataSet T;
    QStringList Names;
    QVariantList Row;
    for (int I = 0; I < 7; ++I) {
        Names << QString("F%1").arg(I);
        T.FieldDefs().Add(Names.last(), ftWideString, 10);
        Row << QString("x%1").arg(I);
    }
    T.CreateDataSet();
    T.AppendRecord(Row);
    Row[6] = "other";
    T.AppendRecord(Row);
    T.SetIndexFieldNames(Names.join(';'));
    // Seven values are more than the indexed path takes; the scan honours the partial-key option.
    Row[6] = "oth";
    // "oth" matches "other" only as a prefix, so the scan's partial-key option is what finds the
    // second record.
    EXPECT_TRUE(T.Locate(Names.join(';'), QVariant(Row), loPartialKey));
    EXPECT_EQ(T.FieldByName("F6")->AsString(), "other");
    // Six values go through the indexed search on the leading six fields.
    Row.removeLast();
    // The six values x0 to x5 are shared by both records, and the indexed search on the leading
    // six fields finds a match.
    EXPECT_TRUE(T.Locate(Names.join(';'), QVariant(Row), {}));
}

TEST(DSClientDataSet, ClosedDatasetAnswersMinusOne)
{
    TDSClientDataSet T;
    // Before CreateDataSet, the count and the position both read -1.
    EXPECT_EQ(T.RecordCount(), -1);
    EXPECT_EQ(T.RecordIndex(), -1);
    T.SetRecordIndex(3); // ignored
    EXPECT_FALSE(T.Active());
    MakeTable(T, 5);
    T.SetRecordIndex(3);
    // RecordIndex counts from zero and RecNo from one, so index 3 is RecNo 4.
    EXPECT_EQ(T.RecNo(), 4);
    EXPECT_EQ(T.RecordIndex(), 3);
    T.Close();
    EXPECT_EQ(T.RecordCount(), -1);
}

TEST(DSClientDataSet, RecordPositionHelpers)
{
    TDSClientDataSet T;
    MakeTable(T, 10);
    T.First();
    // RecNoFromEnd counts the last record as 1, so the first of ten records reads 10.
    EXPECT_EQ(T.RecNoFromEnd(), 10);
    EXPECT_TRUE(T.IsOnFirstRec());
    EXPECT_FALSE(T.IsOnLastRec());
    T.Last();
    EXPECT_EQ(T.RecNoFromEnd(), 1);
    EXPECT_TRUE(T.IsOnLastRec());

    T.SetRecNo(5);
    // The new record has every field null. The cursor stays at RecNo 5 on the new record, and the
    // former fifth record, "k4", follows it.
    T.InsertEmptyRec(); // before record 5 in stored order
    EXPECT_EQ(T.RecordCount(), 11);
    EXPECT_EQ(T.RecNo(), 5);
    EXPECT_TRUE(T.FieldByName("TextRO")->IsNull());
    T.Next();
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "k4");
    T.AppendEmptyRec();
    // AppendEmptyRec adds at the end: 11 records plus one puts the cursor at RecNo 12.
    EXPECT_EQ(T.RecNo(), 12);
    // All 12 records are unsaved changes: the ten appended rows and the two empty ones.
    EXPECT_EQ(T.ChangeCount(), 12);
}

TEST(DSClientDataSet, AddedIndexesAreRecordedInOrder)
{
    TDSClientDataSet T;
    MakeTable(T, 2);
    // DS_AddIndex defines the index and also keeps its arguments, which DSClientDataSet_AddIndex
    // looks up by name.
    T.DS_AddIndex("ixText", "Text", ixCaseInsensitive, "", "", 0);
    T.DS_AddIndex("ixBoth", "TextRO;Text", ixDescending, "TextRO", "Text", 1);
    const TDSClientDataSet_AddIndex I = T.DSClientDataSet_AddIndex("ixBoth");
    EXPECT_EQ(I.Name, "ixBoth");
    EXPECT_EQ(I.Fields, "TextRO;Text");
    EXPECT_EQ(I.Options, TIndexOptions(ixDescending));
    EXPECT_EQ(I.DescFields, "TextRO");
    EXPECT_EQ(I.CaseInsFields, "Text");
    EXPECT_EQ(I.GroupingLevel, 1);
    // The lookup by name counts letter case, and an unknown name gives an empty record rather than
    // an exception.
    EXPECT_TRUE(T.DSClientDataSet_AddIndex("IXBOTH").Name.isEmpty()); // letter case counts
    EXPECT_TRUE(T.DSClientDataSet_AddIndex("never").Name.isEmpty());
    EXPECT_EQ(T.IndexDefs().Count(), 2);
    T.SetIndexName("ixBoth");
    T.First();
    // Under the descending ixBoth, "k1" comes before "k0".
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "k1"); // descending
}

TEST(DSClientDataSet, CacheInfoAndNameAndDate)
{
    TDSClientDataSet T;
    EXPECT_EQ(T.Cache_FileDate(), 0);
    T.SetCacheInfo(45000.25, "Translation\\", "EnglishADD.cds");
    // AreNumeSiData is true only when both the file name, letter case counted, and the exact date
    // match.
    EXPECT_TRUE(T.AreNumeSiData("EnglishADD.cds", 45000.25));
    EXPECT_FALSE(T.AreNumeSiData("englishADD.cds", 45000.25));
    EXPECT_FALSE(T.AreNumeSiData("EnglishADD.cds", 45000.26));
    T.ClearTableInfo();
    EXPECT_EQ(T.Cache_FileDate(), 0);
    EXPECT_TRUE(T.Cache_SubPath().isEmpty());
    EXPECT_TRUE(T.Cache_FileName().isEmpty());
}

TEST(DSClientDataSet, StringsKeepTrailingBlanks)
{
    TDSClientDataSet T;
    MakeTable(T, 0);
    T.AppendRecord({"key  ", "x"});
    EXPECT_EQ(T.FieldByName("TextRO")->AsString(), "key  ");
    // TDSClientDataSet keeps trailing blanks, while the base class trims them once
    // SetDisableStringTrim(false) is called.
    TClientDataSet Base; // trimming exists, switched on explicitly
    Base.SetDisableStringTrim(false);
    Base.FieldDefs().Add("S", ftWideString, 10);
    Base.CreateDataSet();
    Base.AppendRecord({"key  "});
    EXPECT_EQ(Base.FieldByName("S")->AsString(), "key");
}

TEST(DSClientDataSet, LoadFromFileMsgPlusTriesSixTimesFivePausesApartThenNamesTheFile)
{
    // Rec replaces the real pauses, so the retry loop runs without sleeping.
    PauseRecorder Rec;
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("Missing.cds");
    TDSClientDataSet T;
    try {
        T.LoadFromFileMsgPlus(Path);
        FAIL() << "no error";
    } catch (const Exception &E) {
        // The message is the open error, then a blank line, then the path.
        EXPECT_TRUE(E.message().endsWith("\r\n\r\n" + Path)) << E.message().toStdString();
        EXPECT_TRUE(E.message().startsWith("Cannot open file")) << E.message().toStdString();
    }
    // Six attempts with a 1000 ms pause between each pair give five pauses.
    EXPECT_EQ(Rec.Pauses, std::vector<int>(5, 1000));

    // A damaged file is reported with the reader's message.
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("garbage");
    F.close();
    try {
        T.LoadFromFileMsgPlus(Path);
        FAIL() << "no error";
    } catch (const Exception &E) {
        // A file that opens but cannot be read gives the reader's own message followed by the
        // path.
        EXPECT_EQ(E.message(), "Not a table file: the signature is missing\r\n\r\n" + Path);
    }
}

TEST(DSClientDataSet, LoadFromFileMsgPlusSucceedsWithoutPause)
{
    PauseRecorder Rec;
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("Ok.cds");
    TDSClientDataSet Src;
    MakeTable(Src, 3);
    Src.SaveToFileByStream(Path);
    TDSClientDataSet T;
    T.LoadFromFileMsgPlus(Path);
    EXPECT_EQ(T.RecordCount(), 3);
    // A first attempt that succeeds makes no pause at all.
    EXPECT_TRUE(Rec.Pauses.empty());
}

TEST(DSClientDataSet, SaveToFileByStreamRetriesOnceThenFails)
{
    PauseRecorder Rec;
    QTemporaryDir Dir;
    TDSClientDataSet T;
    MakeTable(T, 2);
    const QString Bad = Dir.filePath("no/such/folder/T.cds");
    EXPECT_THROW(T.SaveToFileByStream(Bad), Exception);
    // A failing save is retried once, after a 2000 ms pause, before it throws.
    EXPECT_EQ(Rec.Pauses, std::vector<int>{2000});
    EXPECT_EQ(T.RecordCount(), 2);
    // After the failed save, the records and their pending changes are still in memory.
    EXPECT_EQ(T.ChangeCount(), 2); // the table in memory is unchanged
}

TEST(DSClientDataSet, CloseWritesBackToFileNameUnlessEnciphered)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("T.cds");
    {
        TDSClientDataSet T;
        MakeTable(T, 1);
        T.SaveToFile(Path);
        T.SetFileName(Path);
        T.AppendRecord({"new", "row"});
        // With swCriptat set, Close does not write to FileName and clears it, so the file keeps
        // its single row.
        T.swCriptat = true;
        T.Close();
        EXPECT_TRUE(T.FileName().isEmpty());
    }
    TDSClientDataSet L;
    L.LoadFromFile(Path);
    EXPECT_EQ(L.RecordCount(), 1);
    L.SetFileName(Path);
    L.AppendRecord({"new", "row"});
    L.SetIndexFieldNames("Text");
    // Without swCriptat, Close writes the records back to FileName, and IndexFieldNames survives
    // the Close.
    L.Close();
    EXPECT_EQ(L.IndexFieldNames(), "Text");
    // Open with no argument loads from FileName, and the index on Text lets FindKey find the row
    // written at Close.
    L.Open(); // from FileName
    EXPECT_EQ(L.RecordCount(), 2);
    EXPECT_TRUE(L.FindKey(QVariant("row")));
}

} // namespace

namespace
{

TEST(DSClientDataSet, AFailedAddIndexLeavesNoRecordOfIt)
{
    TDSClientDataSet T;
    MakeTable(T, 2);
    T.DS_AddIndex("ixText", "Text", ixCaseInsensitive, "", "", 0);
    const struct {
        const char *name;
        const char *fields;
    } cases[] = {
        {"ixText", "TextRO"}, // the name is taken
        {"ixNone", "NoSuchField"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Adding an index under a taken name or over an unknown field throws. After each failure,
        // only the first index is still recorded and defined.
        EXPECT_THROW(T.DS_AddIndex(c.name, c.fields, {}, "", "", 0), Exception);
        ASSERT_EQ(T.AddedIndexes().size(), 1u);
        EXPECT_EQ(T.AddedIndexes()[0].Fields, "Text");
        EXPECT_EQ(T.IndexDefs().Count(), 1);
    }
}

TEST(DSClientDataSet, AKeyLongerThanItsFieldIsFoundByNoSearch)
{
    // "ABCDEFX" cut to the field's six characters would be "ABCDEF", which is there; the key itself is not.
    TDSClientDataSet T;
    T.FieldDefs().Add("Code", ftWideString, 6);
    T.FieldDefs().Add("Bytes", ftString, 6);
    T.FieldDefs().Add("Text", ftWideString, 20);
    T.CreateDataSet();
    T.AppendRecord({"ABCDEF", QByteArray("ABCDEF"), "six"});
    T.AppendRecord({"ABC", QByteArray("ABC"), "three"});
    for (const char *field : {"Code", "Bytes"}) {
        SCOPED_TRACE(field);
        T.SetIndexFieldNames(field);
        const QVariant longKey(QStringLiteral("ABCDEFX"));
        const struct {
            const char *how;
            std::function<bool()> search;
        } searches[] = {
            {"FindKey", [&] { return T.FindKey(longKey); }},
            {"indexed Locate", [&] { return T.Locate(field, longKey, {}); }},
            {"scanning Locate", [&] { return T.TClientDataSet::Locate(field, longKey, {}); }},
            {"FindKey of a key list", [&] { return T.FindKey(QVariantList{longKey}); }},
        };
        for (const auto &s : searches) {
            SCOPED_TRACE(s.how);
            // After First, the cursor is on "ABC" with Text "three", and a failed search must
            // leave it there.
            T.First(); // "ABC" comes first in the order
            EXPECT_FALSE(s.search());
            EXPECT_EQ(T.FieldByName("Text")->AsString(), "three"); // the cursor stayed
        }
        // A key of the field's size is found by all of them.
        const struct {
            const char *how;
            std::function<bool()> search;
        } exact[] = {
            {"FindKey", [&] { return T.FindKey(QVariant("ABCDEF")); }},
            {"indexed Locate", [&] { return T.Locate(field, QVariant("ABCDEF"), {}); }},
            {"scanning Locate", [&] { return T.TClientDataSet::Locate(field, QVariant("ABCDEF"), {}); }},
        };
        // A key exactly as long as the field finds "ABCDEF", whichever search is used.
        for (const auto &s : exact) {
            SCOPED_TRACE(s.how);
            T.First();
            EXPECT_TRUE(s.search());
            EXPECT_EQ(T.FieldByName("Text")->AsString(), "six");
        }
    }
}

} // namespace

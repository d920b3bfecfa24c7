/*
 * Exercises the DS_ helpers that rebuild a client data set with a changed structure (adding,
 * renaming, resizing, retyping or deleting a field) together with record copying, appending and
 * posting with a file name in the key-violation message. The fixture builds a four-field table
 * with three records and a unique index on Code. SetUp is also called inside the loops to restore
 * that table between cases. Rows renders every record so contents can be compared before and
 * after, and Def copies a field definition for inspection.
 */
#include "storage/DSClientDataSet.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGeneraleDS.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace
{

// A small table: wide text, 8-bit code, integer, wide memo; three records, one unique index.
class TableStructure : public ::testing::Test
{
protected:
    // TDSClientDataSet rather than the plain data set because the post test binds the table to a
    // cache file name through SetCacheInfo.
    TDSClientDataSet table;

    void SetUp() override
    {
        // The table is closed and its definitions cleared first, so SetUp can run again in the
        // middle of a test and rebuild the same table.
        table.Close();
        table.FieldDefs().Clear();
        table.IndexDefs().Clear();
        table.FieldDefs().Add("Text", ftWideString, 20);
        table.FieldDefs().Add("Code", ftString, 10);
        table.FieldDefs().Add("Num", ftInteger);
        table.FieldDefs().Add("Note", ftWideMemo);
        table.IndexDefs().Add("ixCode", "Code", ixUnique);
        table.CreateDataSet();
        // The trailing space in "apple " and the null note check that padding and nulls survive a
        // rebuild. Code takes bytes because it is an 8-bit string field.
        table.AppendRecord({QString::fromUtf8("ţară"), QByteArray("c"), 3, "third note"});
        table.AppendRecord({"apple ", QByteArray("a"), 1, QVariant()});
        table.AppendRecord({"berry", QByteArray("b"), 2, "second note"});
    }

    QStringList Names() const { return table.FieldNames(); }

    // Every record in stored order as "v1|v2|...", null as "<null>".
    static QStringList Rows(TClientDataSet &ds)
    {
        // Moves the table's cursor, so callers reposition afterwards. Values follow the current
        // field order, which is how the placement checks see where a field went.
        QStringList rows;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList values;
            for (int i = 0; i < ds.FieldCount(); ++i) {
                values << (ds.Fields(i)->IsNull() ? QStringLiteral("<null>") : ds.Fields(i)->AsString());
            }
            rows << values.join(u'|');
        }
        return rows;
    }

    static TFieldDef Def(TClientDataSet &ds, const QString &name)
    {
        // A missing field gives a default definition, so a wrong name fails on the compared values
        // instead of crashing.
        const TFieldDef *d = ds.FieldDefs().Find(name);
        return d != nullptr ? *d : TFieldDef{};
    }
};

} // namespace

TEST_F(TableStructure, NothingToDoLeavesTheTableUntouched)
{
    // A logged, posted edit is made first, so the checks below can show that a refused call
    // neither merges changes nor turns logging off.
    table.SetLogChanges(true);
    table.Last();
    table.Edit();
    table.FieldByName("Num")->SetAsInteger(9);
    table.Post();
    const int changes = table.ChangeCount();
    const QStringList before = Rows(table);

    // Each call is refused and returns false. "TEXT" already exists regardless of case, a rename
    // onto "code" hits an existing field, and size 20 equals the current size. In the type change,
    // one missing name refuses the whole list even though "Text" exists.
    EXPECT_FALSE(DS_AddField(table, "TEXT", ftInteger, 0, "", QVariant(), false, ""));
    EXPECT_FALSE(DS_RenameField(table, "Missing", "Other"));
    EXPECT_FALSE(DS_RenameField(table, "Text", "code"));
    EXPECT_FALSE(DS_ChangeFieldSize(table, "Missing", 5));
    EXPECT_FALSE(DS_ChangeFieldSize(table, "Text", 20));
    EXPECT_FALSE(DS_ChangeFieldsType(table, {"Text", "Missing"}, ftWideString, 1252, 0));
    EXPECT_FALSE(DS_DeleteField(table, "Missing"));

    EXPECT_EQ(Rows(table), before);
    EXPECT_EQ(table.ChangeCount(), changes);
    EXPECT_TRUE(table.LogChanges());
    EXPECT_EQ(table.IndexDefs().Count(), 1);
}

TEST_F(TableStructure, AddFieldPlacesTheField)
{
    struct Case {
        QString after;
        QStringList names;
    };
    // The after-field is matched regardless of case. A missing or empty after-field puts the new
    // field last.
    const Case cases[] = {
        {"code", {"Text", "Code", "Added", "Num", "Note"}},
        {"Note", {"Text", "Code", "Num", "Note", "Added"}},
        {"Missing", {"Text", "Code", "Num", "Note", "Added"}},
        {"", {"Text", "Code", "Num", "Note", "Added"}},
    };
    for (const Case &c : cases) {
        SetUp();
        // After any add, logging is off and the change count is 0, whatever the table had before.
        ASSERT_TRUE(DS_AddField(table, "Added", ftWideString, 30, c.after, QVariant(), false, ""));
        EXPECT_EQ(Names(), c.names) << c.after.toStdString();
        EXPECT_EQ(Def(table, "Added").DataType, ftWideString);
        EXPECT_EQ(Def(table, "Added").Size, 30);
        EXPECT_EQ(Def(table, "Text").Size, 20);
        EXPECT_EQ(table.RecordCount(), 3);
        EXPECT_EQ(table.IndexDefs().Count(), 1); // adding keeps the index definitions
        EXPECT_FALSE(table.LogChanges());
        EXPECT_EQ(table.ChangeCount(), 0);
    }
}

TEST_F(TableStructure, AddFieldKeepsValuesAndFillsTheDefault)
{
    // With the fill flag set the default 7 goes into every record. With it cleared (the CodOrig
    // case) the new field is null even though a default was passed.
    ASSERT_TRUE(DS_AddField(table, "CodGr", ftInteger, 0, "Code", 7, true, ""));
    EXPECT_EQ(Rows(table), QStringList({QString::fromUtf8("ţară|c|7|3|third note"), "apple |a|7|1|<null>",
                                        "berry|b|7|2|second note"}));

    SetUp();
    ASSERT_TRUE(DS_AddField(table, "CodOrig", ftString, 30, "Code", "unused", false, ""));
    table.First();
    EXPECT_TRUE(table.FieldByName("CodOrig")->IsNull());
    EXPECT_EQ(Def(table, "CodOrig").Size, 30);

    // A default the new field cannot hold is lost like any other value; the records stay.
    SetUp();
    // A default the integer field cannot hold leaves the field null in every record without
    // dropping any.
    ASSERT_TRUE(DS_AddField(table, "N", ftInteger, 0, "", "not a number", true, ""));
    EXPECT_EQ(table.RecordCount(), 3);
    table.First();
    EXPECT_TRUE(table.FieldByName("N")->IsNull());
}

TEST_F(TableStructure, AddFieldPutsRecordsBackInTheGivenOrder)
{
    // The last argument names the fields the records are put back in order by, separated by
    // semicolons, giving a, b, c by Code. An empty order keeps the stored order, which after the
    // first rebuild is already a, b, c.
    ASSERT_TRUE(DS_AddField(table, "X", ftInteger, 0, "", QVariant(), false, "Code"));
    QStringList codes;
    for (table.First(); !table.Eof(); table.Next()) {
        codes << table.FieldByName("Code")->AsString();
    }
    EXPECT_EQ(codes, QStringList({"a", "b", "c"}));

    ASSERT_TRUE(DS_AddField(table, "Y", ftInteger, 0, "", QVariant(), false, "Num;Text"));
    ASSERT_TRUE(DS_AddField(table, "Z", ftInteger, 0, "", QVariant(), false, ""));
    codes.clear();
    for (table.First(); !table.Eof(); table.Next()) {
        codes << table.FieldByName("Code")->AsString();
    }
    EXPECT_EQ(codes, QStringList({"a", "b", "c"})); // empty order: stored order

    // An order field the table lacks raises before the table is touched.
    SetUp();
    const QStringList before = Rows(table);
    // An order field the table lacks raises before any change, so names and rows are as before.
    EXPECT_THROW(DS_AddField(table, "X", ftInteger, 0, "", QVariant(), false, "Missing"), Exception);
    EXPECT_EQ(Names(), QStringList({"Text", "Code", "Num", "Note"}));
    EXPECT_EQ(Rows(table), before);
}

TEST_F(TableStructure, AddFieldMergesPendingChangesAndKeepsLoggingOff)
{
    table.SetLogChanges(true);
    table.First();
    // The deletion is pending in the change log. After the add only 2 records remain, the change
    // count is 0 and the later edit is not logged either.
    table.Delete();
    ASSERT_GT(table.ChangeCount(), 0);
    ASSERT_TRUE(DS_AddField(table, "X", ftBoolean, 0, "", true, true, ""));
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.ChangeCount(), 0);
    EXPECT_FALSE(table.LogChanges());
    table.First();
    table.Edit();
    table.FieldByName("X")->SetAsBoolean(false);
    table.Post();
    EXPECT_EQ(table.ChangeCount(), 0);
}

TEST_F(TableStructure, RenameFieldMovesTheValues)
{
    // The old name is found regardless of case, type and size move to the new name with the
    // values, and the index definitions are cleared.
    ASSERT_TRUE(DS_RenameField(table, "code", "Romana"));
    EXPECT_EQ(Names(), QStringList({"Text", "Romana", "Num", "Note"}));
    EXPECT_EQ(Def(table, "Romana").DataType, ftString);
    EXPECT_EQ(Def(table, "Romana").Size, 10);
    EXPECT_EQ(table.IndexDefs().Count(), 0); // renaming clears the index definitions
    EXPECT_EQ(Rows(table), QStringList({QString::fromUtf8("ţară|c|3|third note"), "apple |a|1|<null>",
                                        "berry|b|2|second note"}));
}

TEST_F(TableStructure, ChangeFieldSize)
{
    // Shrinking truncates every value to 3 characters and clears the index definitions.
    ASSERT_TRUE(DS_ChangeFieldSize(table, "TEXT", 3));
    EXPECT_EQ(Def(table, "Text").Size, 3);
    EXPECT_EQ(Rows(table), QStringList({QString::fromUtf8("ţar|c|3|third note"), "app|a|1|<null>",
                                        "ber|b|2|second note"}));
    EXPECT_EQ(table.IndexDefs().Count(), 0);

    // A memo has no size, whatever is asked.
    SetUp();
    // A memo keeps size 0 and its text, yet the call still reports a change.
    EXPECT_TRUE(DS_ChangeFieldSize(table, "Note", 5));
    EXPECT_EQ(Def(table, "Note").Size, 0);
    table.First();
    EXPECT_EQ(table.FieldByName("Note")->AsString(), "third note");
}

TEST_F(TableStructure, ChangeFieldsTypeConvertsWithTheCodePage)
{
    struct Case {
        int codePage;
        QByteArray stored;
        QString expected;
    };
    // Each case stores raw bytes in the first record's Code and expects their decoding under the
    // given code page. Code page 0 maps each byte to the character with the same value.
    const Case cases[] = {
        {1252, "\xE9", QString::fromUtf8("é")},
        {1252, "\x80 \x93x\x94", QString::fromUtf8("€ “x”")},
        {1251, "\xCF\xF0\xE8", QString::fromUtf8("При")},
        {1250, "\xE3\xBA", QString::fromUtf8("ăş")},
        // No code page: one character per byte.
        {0, "\xE9\x80", QString::fromUtf16(u"\u00E9\u0080")},
    };
    for (const Case &c : cases) {
        SetUp();
        table.First();
        table.Edit();
        table.FieldByName("Code")->SetAsBytes(c.stored);
        table.Post();
        // The size stays 10 because 0 is passed, and the second record's plain "a" converts
        // unchanged.
        ASSERT_TRUE(DS_ChangeFieldsType(table, {"code"}, ftWideString, c.codePage, 0));
        EXPECT_EQ(Def(table, "Code").DataType, ftWideString);
        EXPECT_EQ(Def(table, "Code").Size, 10);
        table.First();
        EXPECT_EQ(table.FieldByName("Code")->AsString(), c.expected) << c.codePage;
        table.Next();
        EXPECT_EQ(table.FieldByName("Code")->AsString(), "a");
    }
}

TEST_F(TableStructure, ChangeFieldsTypeSizesAndLostValues)
{
    // The new size 40 applies only to fields that are converted. Text is already a wide string and
    // keeps 20, and the integer 3 becomes the text "3".
    ASSERT_TRUE(DS_ChangeFieldsType(table, {"Code", "Text", "Num"}, ftWideString, 0, 40));
    EXPECT_EQ(Def(table, "Code").Size, 40);
    EXPECT_EQ(Def(table, "Num").DataType, ftWideString);
    EXPECT_EQ(Def(table, "Text").Size, 20); // already a wide string: untouched
    table.First();
    EXPECT_EQ(table.FieldByName("Num")->AsString(), "3");

    // Values that the new type cannot hold are lost; the records stay.
    SetUp();
    // Text that is not a number becomes null when converted to integer. Num is already an integer
    // and keeps its values.
    ASSERT_TRUE(DS_ChangeFieldsType(table, {"Text", "Num"}, ftInteger, 0, 0));
    EXPECT_EQ(Rows(table),
              QStringList({"<null>|c|3|third note", "<null>|a|1|<null>", "<null>|b|2|second note"}));

    SetUp();
    // Code page 437 raises, and the table stays active with Code still an 8-bit string.
    EXPECT_THROW(DS_ChangeFieldsType(table, {"Code"}, ftWideString, 437, 0), Exception);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(Def(table, "Code").DataType, ftString);
}

TEST_F(TableStructure, DeleteField)
{
    // The field is found regardless of case. The unique index on Code is kept because Code
    // remains.
    ASSERT_TRUE(DS_DeleteField(table, "num"));
    EXPECT_EQ(Names(), QStringList({"Text", "Code", "Note"}));
    EXPECT_EQ(Rows(table), QStringList({QString::fromUtf8("ţară|c|third note"), "apple |a|<null>",
                                        "berry|b|second note"}));
    EXPECT_EQ(table.IndexDefs().Count(), 1);
}

TEST_F(TableStructure, CopyData)
{
    table.SetLogChanges(true);
    table.First();
    table.Delete();

    // Copying into a closed table takes the source's structure and rows. Because the source logs
    // changes, the copy is merged to 0 changes, and the target, having been closed, ends with
    // logging on.
    TClientDataSet closed;
    DS_CopyData(closed, table);
    EXPECT_EQ(closed.FieldNames(), Names());
    EXPECT_EQ(Rows(closed), Rows(table));
    EXPECT_EQ(closed.ChangeCount(), 0); // the source logs: merged
    EXPECT_TRUE(closed.LogChanges());   // was closed: logging on

    // An open target with a different structure still ends with the source's rows and keeps its
    // own logging setting. With the source not logging, its change count is copied.
    TClientDataSet open;
    open.FieldDefs().Add("Other", ftInteger);
    open.CreateDataSet();
    open.SetLogChanges(false);
    table.SetLogChanges(false);
    DS_CopyData(open, table);
    EXPECT_EQ(Rows(open), Rows(table));
    EXPECT_FALSE(open.LogChanges());                    // was open: its own setting
    EXPECT_EQ(open.ChangeCount(), table.ChangeCount()); // the source does not log: its count is copied
}

TEST_F(TableStructure, AppendRecords)
{
    TClientDataSet target;
    target.FieldDefs().Add("NUM", ftInteger);
    target.FieldDefs().Add("Text", ftWideString, 3);
    target.FieldDefs().Add("Origin", ftWideString, 10);
    target.CreateDataSet();

    // Fields are matched by name regardless of case (NUM to Num). Text is cut to the target's size
    // 3, Origin has no source field and stays null, and Code and Note have no target field and are
    // skipped.
    DS_AppendAllRecords(table, target);
    EXPECT_EQ(Rows(target), QStringList({QString::fromUtf8("3|ţar|<null>"), "1|app|<null>", "2|ber|<null>"}));

    table.First();
    // The current source record is copied, then the name and value pairs override fields, with
    // "origin" matched regardless of case. The trailing "Text" has no value and Text stays as
    // copied.
    DS_AppendRecord(table, target, {"origin", "manual", "Num", 42, "Text"});
    target.Last();
    EXPECT_EQ(Rows(target).last(), QString::fromUtf8("42|ţar|manual"));

    const int count = target.RecordCount();
    // An unknown field name raises; the target is back in browse state with no record added.
    EXPECT_THROW(DS_AppendRecord(table, target, {"NoSuchField", 1}), Exception);
    EXPECT_EQ(target.State(), dsBrowse);
    EXPECT_EQ(target.RecordCount(), count);
}

TEST_F(TableStructure, PostWithFileName)
{
    // Not editing: nothing happens.
    EXPECT_NO_THROW(DS_PostWithFileName(table));

    auto violate = [](TClientDataSet &ds) {
        ds.Append();
        ds.FieldByName("Code")->SetAsString("a");
    };
    violate(table);
    try {
        DS_PostWithFileName(table);
        FAIL() << "no error";
    } catch (const Exception &e) {
        // Without cache information a key violation becomes a plain Exception carrying
        // DS_KeyViolation.
        EXPECT_EQ(e.message(), DS_KeyViolation);
        EXPECT_EQ(typeid(e), typeid(Exception)); // a plain error now
    }
    table.Cancel();

    // With a cache file name bound, the message is prefixed with that file name and ": ".
    table.SetCacheInfo(45000, "Translation\\", "EnglishADD.cds");
    violate(table);
    try {
        DS_PostWithFileName(table);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "EnglishADD.cds: Key violation.");
    }
    table.Cancel();

    // Other errors pass as they were.
    TClientDataSet plain;
    plain.FieldDefs().Add("Must", ftInteger, 0, true);
    plain.CreateDataSet();
    plain.Append();
    try {
        DS_PostWithFileName(plain);
        FAIL() << "no error";
    } catch (const Exception &e) {
        // A required-field error keeps its EDatabaseError type and its message naming the field.
        EXPECT_EQ(typeid(e), typeid(EDatabaseError));
        EXPECT_TRUE(e.message().contains("Must")) << e.message().toStdString();
    }

    table.First();
    table.Edit();
    table.FieldByName("Num")->SetAsInteger(99);
    DS_PostWithFileName(table);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName("Num")->AsInteger(), 99);
}

TEST_F(TableStructure, RenameOrDeleteOfTheOrderFieldRaisesBeforeTouchingTheTable)
{
    // Each case renames or deletes Num, the field the current order uses, under a different case
    // of its name.
    const struct {
        const char *name;
        std::function<bool(TDSClientDataSet &)> change;
    } cases[] = {
        {"rename", [](TDSClientDataSet &t) { return DS_RenameField(t, "num", "Number"); }},
        {"delete", [](TDSClientDataSet &t) { return DS_DeleteField(t, "NUM"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Num is set as the order field, so the rename or delete must raise and leave names, rows
        // and the order unchanged.
        table.SetIndexFieldNames("Num");
        const QStringList before = Rows(table);
        const QStringList names = Names();
        EXPECT_THROW(c.change(table), Exception);
        ASSERT_TRUE(table.Active());
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(Rows(table), before);
        EXPECT_EQ(table.IndexFieldNames(), QStringLiteral("Num"));
    }
    // A field the order does not name changes as usual.
    table.SetIndexFieldNames("Num");
    // Note is not the order field, so renaming and deleting it work. The rows are then listed in
    // Num order.
    EXPECT_TRUE(DS_RenameField(table, "Note", "Remark"));
    EXPECT_TRUE(DS_DeleteField(table, "Remark"));
    EXPECT_EQ(Rows(table), QStringList({"apple |a|1", "berry|b|2", QString::fromUtf8("ţară|c|3")}));
}

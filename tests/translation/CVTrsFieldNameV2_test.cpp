// The field display-name catalogue: entry lookup by field name and the cache in front of it.
#include "translation/CVTrsFieldNameV2.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace
{

// Each test gets its own catalogue, initialised in the constructor, so no cached rows or changed
// texts carry over from one test to the next.
class FieldNames : public ::testing::Test
{
protected:
    FieldNames() { FN.InitStrings(); }
    TCVTrsFieldNameV2 FN;
};

} // namespace

TEST_F(FieldNames, AnyLetterCaseFindsTheEntryAndCachesOneRow)
{
    // All four spellings fold to the same key, so they share one cached row. Reverse lookup then
    // gives back that key in upper case ("DENUMIRE"), not any of the spellings that were passed
    // in.
    for (const char *name : {"Denumire", "denumire", "DENUMIRE", "dEnUmIrE"})
        EXPECT_EQ(FN.TranslateFieldName(QString::fromLatin1(name)), QStringLiteral("Denumire")) << name;
    EXPECT_EQ(FN.CacheCount(), 1);
    EXPECT_EQ(FN.FieldName(QStringLiteral("Denumire")), QStringLiteral("DENUMIRE"));
}

TEST_F(FieldNames, EveryEntryIsFoundByItsFieldNameInAnyCase)
{
    for (const auto &e : TCVTrsFieldNameV2::Entries()) {
        const QString field = e.Name.mid(5);
        // FindEntry returns the address of the table row itself. Comparing pointers shows that
        // each field name leads to its own row and not to an earlier row with the same name.
        ASSERT_EQ(TCVTrsFieldNameV2::FindEntry(field), &e) << qPrintable(e.Name);
        ASSERT_EQ(TCVTrsFieldNameV2::FindEntry(field.toLower()), &e) << qPrintable(e.Name);
    }
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("alfa_coefabsorbtieext")), FN.rsNC_alfa_CoefAbsorbtieExt);
}

TEST_F(FieldNames, OnlyAsciiLettersFoldCase)
{
    // A dotless i upper-cases to "I" under full Unicode rules; a field named so is not CodIntern.
    const QString dotless = QStringLiteral("cod\u0131ntern");
    // FieldKey upper-cases only ASCII letters, so the dotless i stays as it is in the key.
    EXPECT_EQ(TCVTrsFieldNameV2::FieldKey(dotless), QStringLiteral("COD\u0131NTERN"));
    // With no matching entry, the input comes back as written.
    EXPECT_EQ(FN.TranslateFieldName(dotless), dotless);
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("codintern")), QStringLiteral("Cod intern"));
}

TEST_F(FieldNames, AFieldWithoutEntryComesBackUnchangedAndIsCached)
{
    // An unknown field is returned unchanged, yet it still takes a cache row.
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("Necunoscut")), QStringLiteral("Necunoscut"));
    EXPECT_EQ(FN.CacheCount(), 1);
    // Only cached display names are found by the reverse lookup.
    EXPECT_EQ(FN.FieldName(QStringLiteral("Necunoscut")), QStringLiteral("NECUNOSCUT"));
}

TEST_F(FieldNames, ReverseLookupOfAnUncachedDisplayNameReturnsItsInput)
{
    // Before any forward translation the cache is empty, so the reverse lookup falls back to its
    // input.
    EXPECT_EQ(FN.FieldName(QStringLiteral("Cod bare")), QStringLiteral("Cod bare"));
    FN.TranslateFieldName(QStringLiteral("codbare"));
    EXPECT_EQ(FN.FieldName(QStringLiteral("Cod bare")), QStringLiteral("CODBARE"));
    // Exact text only.
    EXPECT_EQ(FN.FieldName(QStringLiteral("cod bare")), QStringLiteral("cod bare"));
}

TEST_F(FieldNames, ReverseLookupTakesTheFirstKeyInKeyOrder)
{
    // Both keys map to "Same". Reverse lookup answers "ALFA" although "Zeta" was added first, so
    // key order decides and not insertion order.
    FN.AddFieldName(QStringLiteral("Zeta"), QStringLiteral("Same"));
    FN.AddFieldName(QStringLiteral("Alfa"), QStringLiteral("Same"));
    EXPECT_EQ(FN.FieldName(QStringLiteral("Same")), QStringLiteral("ALFA"));
}

TEST_F(FieldNames, AddFieldNameWinsOverTheEntryUntilTheCacheIsCleared)
{
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("Pachet")), QStringLiteral("Pachet"));
    FN.AddFieldName(QStringLiteral("pachet"), QStringLiteral("Colet"));
    EXPECT_EQ(FN.CacheCount(), 1);
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("PACHET")), QStringLiteral("Colet"));
    FN.ClearCache();
    EXPECT_EQ(FN.CacheCount(), 0);
    // Once the cache is cleared, the catalogue's own text for the field shows again.
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("Pachet")), QStringLiteral("Pachet"));
}

TEST_F(FieldNames, InitStringsKeepsTheCache)
{
    FN.AddFieldName(QStringLiteral("Locatie"), QStringLiteral("Location"));
    // InitStrings resets the text members to their defaults but leaves the rows added through
    // AddFieldName in place.
    FN.rsNC_Locatie = QStringLiteral("Ort");
    FN.InitStrings();
    EXPECT_EQ(FN.rsNC_Locatie, QStringLiteral("Locație"));
    EXPECT_EQ(FN.TranslateFieldName(QStringLiteral("Locatie")), QStringLiteral("Location"));
}

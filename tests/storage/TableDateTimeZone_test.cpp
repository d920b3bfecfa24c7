// Date-time values are wall-clock times: under a time zone with daylight saving, a value on either change
// of the clock (a skipped hour, a repeated hour) survives every getter, setter and table routine unchanged.
#include "storage/DSClientDataSet.h"
#include "storage/FunctiiGeneraleDS.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace
{

// Runs every test under the Europe/Bucharest zone and puts the process zone back afterwards. SetUp
// records whether TZ was set and its old value before replacing it, and TearDown either restores
// that value or unsets the variable, each followed by tzset. The tests write each case's text into
// a fresh table and read it back through the string, date-time, float and variant getters. They
// then copy it by three setter pairs and a record routine, and push a whole table through a field
// change, a bulk copy, and a save and load, comparing each result with the case's wall-clock text.
class BucharestTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept apart from the value so TearDown can tell an unset variable from one set to an
        // empty value.
        FHadTz = qEnvironmentVariableIsSet("TZ");
        FOldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Bucharest");
        // tzset makes the C library's local-time functions reread TZ; without it the previous zone
        // could stay in force.
        tzset();
    }
    void TearDown() override
    {
        if (FHadTz)
            qputenv("TZ", FOldTz);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool FHadTz = false;
    QByteArray FOldTz;
};

// One case: the text the string getter must give back, and the wall-clock date and time it stands
// for.
struct WallCase {
    const char *text;
    QDate date;
    QTime time;
};

// 31 March 2024: 03:00 became 04:00 (03:30 never happened); 27 October 2024: 04:00 became 03:00 again
// (03:30 happened twice).
const WallCase kCases[] = {
    {"2024-03-31 03:30:00", QDate(2024, 3, 31), QTime(3, 30)},
    {"2024-03-31 03:00:00", QDate(2024, 3, 31), QTime(3, 0)},
    {"2024-03-31 03:59:59.999", QDate(2024, 3, 31), QTime(3, 59, 59, 999)},
    {"2024-10-27 03:30:00", QDate(2024, 10, 27), QTime(3, 30)},
    {"2024-10-27 04:00:00", QDate(2024, 10, 27), QTime(4, 0)},
    {"2024-06-01 12:00:00", QDate(2024, 6, 1), QTime(12, 0)},
};

// Day count from 30 December 1899 with the time of day as a fraction, computed by plain arithmetic
// that no zone can shift; for example, 2024-06-01 12:00 gives 45444 + 43200000 / 86400000 =
// 45444.5.
double Days(const WallCase &c)
{
    return double(QDate(1899, 12, 30).daysTo(c.date)) + c.time.msecsSinceStartOfDay() / 86400000.0;
}

// Both tables in each copy share this one layout, so a value can go field to field by name.
void MakeTable(TDSClientDataSet &t)
{
    t.FieldDefs().Add("Id", ftInteger);
    t.FieldDefs().Add("When", ftDateTime);
    t.CreateDataSet();
}

TEST_F(BucharestTime, AValueOnAClockChangeReadsBackThroughEveryGetter)
{
    TDSClientDataSet t;
    MakeTable(t);
    for (const WallCase &c : kCases) {
        SCOPED_TRACE(c.text);
        t.Append();
        t.FieldByName("When")->SetAsString(QString::fromLatin1(c.text));
        // Posted before any getter runs, so every read below comes from the stored record.
        t.Post();
        TField *f = t.FieldByName("When");
        EXPECT_EQ(f->AsString(), QString::fromLatin1(c.text));
        const QDateTime dt = f->AsDateTime();
        ASSERT_TRUE(dt.isValid());
        EXPECT_EQ(dt.date(), c.date);
        EXPECT_EQ(dt.time(), c.time);
        // An hour's shift would move the float by 1/24, about 0.0417, far outside the 1e-9
        // tolerance.
        EXPECT_NEAR(f->AsFloat(), Days(c), 1e-9);
        const QVariant v = f->AsVariant();
        ASSERT_TRUE(v.isValid());
        EXPECT_EQ(v.toDateTime().time(), c.time);
    }
}

TEST_F(BucharestTime, AValueOnAClockChangeSurvivesEverySetterAndTableRoutine)
{
    // Each road moves the value by a different route; the first three pair one getter with its
    // matching setter on an appended record.
    const struct {
        const char *how;
        // Copies the value of the current record of `from` into a new record of `to`.
        std::function<void(TDSClientDataSet &from, TDSClientDataSet &to)> copy;
    } roads[] = {
        {"AsDateTime",
         [](auto &from, auto &to) {
             to.Append();
             to.FieldByName("When")->SetAsDateTime(from.FieldByName("When")->AsDateTime());
             to.Post();
         }},
        {"AsFloat",
         [](auto &from, auto &to) {
             to.Append();
             to.FieldByName("When")->SetAsFloat(from.FieldByName("When")->AsFloat());
             to.Post();
         }},
        {"AsVariant",
         [](auto &from, auto &to) {
             to.Append();
             to.FieldByName("When")->SetAsVariant(from.FieldByName("When")->AsVariant());
             to.Post();
         }},
        {"DS_AppendRecord", [](auto &from, auto &to) { DS_AppendRecord(from, to); }},
    };
    for (const WallCase &c : kCases) {
        for (const auto &road : roads) {
            SCOPED_TRACE(std::string(c.text) + " by " + road.how);
            // Fresh tables for each case and road, so no earlier copy leaves a record behind.
            TDSClientDataSet from, to;
            MakeTable(from);
            MakeTable(to);
            // The source is always filled from text, so only the road under test differs between
            // runs.
            from.AppendRecord({1, QString::fromLatin1(c.text)});
            road.copy(from, to);
            ASSERT_FALSE(to.FieldByName("When")->IsNull());
            EXPECT_EQ(to.FieldByName("When")->AsString(), QString::fromLatin1(c.text));
        }
    }

    // Structure changes and the file format carry every value.
    TDSClientDataSet t;
    MakeTable(t);
    for (const WallCase &c : kCases)
        t.AppendRecord({1, QString::fromLatin1(c.text)});
    ASSERT_TRUE(DS_AddField(t, "Note", ftWideString, 10, "Id", QVariant(), false, "When"));
    ASSERT_TRUE(DS_ChangeFieldSize(t, "Note", 20));
    TDSClientDataSet all;
    MakeTable(all);
    DS_AppendAllRecords(t, all);
    TDSClientDataSet loaded;
    loaded.LoadFromBytes(all.SaveToBytes());
    QStringList expected, got;
    for (const WallCase &c : kCases)
        expected << QString::fromLatin1(c.text);
    // The loaded order is not what is checked, so both lists are sorted and only the set of texts
    // is compared.
    for (loaded.First(); !loaded.Eof(); loaded.Next())
        got << loaded.FieldByName("When")->AsString();
    expected.sort();
    got.sort();
    EXPECT_EQ(got, expected);
}

} // namespace

// The demo plant's rules on their own (no HTTP): the colour and message of each kind of answer,
// the state a terminal keeps, and the checks that guard the plant's data.

#include "DemoData.h"
#include "DsServer.h"
#include "PlantDb.h"
#include "PlantRules.h"
#include "PlantTexts.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

using namespace plantserver;
using namespace std::string_view_literals;

namespace
{

// Terminal identifiers. PlantRules keeps login, language, configuration and lists per terminal,
// and a second terminal lets tests show that one terminal's state never leaks into the other's.
const QString T1 = QStringLiteral("TeumxeqZrhphj8DEVICE00000000000001");
const QString T2 = QStringLiteral("TeumxeqZrhphj8DEVICE00000000000002");

class PlantRulesTest : public ::testing::Test
{
protected:
    // Every test gets its own SQLite file, with the schema and demo data written in one
    // transaction before PlantRules is built on top of it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<PlantDb>(dir.filePath(QStringLiteral("plant.sqlite")));
        db->transaction([](PlantDb &d) {
            createSchema(d);
            fillDemoData(d);
        });
        rules = std::make_unique<PlantRules>(*db);
    }

    // Members are destroyed in reverse order, so the rules go first, then the database that the
    // rules hold a reference to, and the temporary folder holding its file goes last.
    QTemporaryDir dir;
    std::unique_ptr<PlantDb> db;
    std::unique_ptr<PlantRules> rules;
};

// setup runs after the login and before call. color must match exactly, while msgContains is a
// UTF-8 fragment that the message only has to contain.
struct Case {
    const char *name;
    std::function<void(PlantRules &)> setup;
    std::function<BarcodeAnswer(PlantRules &)> call;
    int color;
    const char *msgContains;
};

// One answer per row: each case starts from fresh demo data with worker B1001 logged in on T1.
TEST_F(PlantRulesTest, BarcodeAnswersByCase)
{
    // The mode picks what the registration screen accepts, as the rows below show: 1 for finished
    // products, 2 for frames and 3 for profiles.
    auto reg = [](int mode, const char *code) {
        return
            [mode, code](PlantRules &r) { return r.registerAtLocation(T1, QString::fromUtf8(code), mode); };
    };
    auto atA01 = [](PlantRules &r) { r.setDefaultLocation(T1, QStringLiteral("L-A01")); };
    auto none = [](PlantRules &) {};
    auto remnant = [](const char *code) {
        return [code](PlantRules &r) { return r.takeRemnant(T1, QString::fromUtf8(code)); };
    };
    // These adapters reduce the frame, delivery and package answers to a BarcodeAnswer holding
    // only the message and colour, so one table can check every kind of scan.
    auto frame = [](const char *code) {
        return [code](PlantRules &r) {
            const FrameAnswer f = r.frameLocation(T1, QString::fromUtf8(code));
            return BarcodeAnswer{f.msg, f.color};
        };
    };
    // The frame stand is chosen by scanning its location on the frame screen, as the "frame
    // location chosen" row shows.
    auto atToc = [](PlantRules &r) { r.frameLocation(T1, QStringLiteral("L-TOC")); };
    auto load = [](const char *code) {
        return [code](PlantRules &r) {
            const DeliveryAnswer d = r.loadDeliveryItem(T1, QString::fromUtf8(code));
            return BarcodeAnswer{d.msg, d.color};
        };
    };
    auto on4711 = [](PlantRules &r) { r.chooseDelivery(T1, 4711); };
    auto pack = [](const char *code) {
        return [code](PlantRules &r) {
            const PackageAnswer p = r.packageScan(T1, QString::fromUtf8(code));
            return BarcodeAnswer{p.msg, p.color};
        };
    };
    auto content = [](const char *code) {
        return [code](PlantRules &r) {
            const PackageAnswer p = r.packageContent(T1, QString::fromUtf8(code));
            return BarcodeAnswer{p.msg, p.color};
        };
    };

    // An article loaded on a delivery has left the plant; one merely listed on it is still here.
    auto loadedThenAtA01 = [](PlantRules &r) {
        r.chooseDelivery(T1, 4711);
        // A failed ASSERT here returns only from the lambda, so the failure is recorded and the
        // row still runs.
        ASSERT_EQ(r.loadDeliveryItem(T1, QStringLiteral("PF-0001")).color, ColorGreen);
        r.setDefaultLocation(T1, QStringLiteral("L-A01"));
    };
    // RM-0005 is marked as loaded on delivery 4720 straight in the database, so no frame-loading
    // scan is needed. this is captured to reach db.
    auto frameLoadedThenAtToc = [this](PlantRules &r) {
        db->transaction([](PlantDb &d) {
            d.prepare("UPDATE articles SET delivery_nr = 4720, loaded = 1 WHERE barcode = 'RM-0005'")
                .bind({})
                .run();
        });
        r.frameLocation(T1, QStringLiteral("L-TOC"));
    };

    // The expected texts are Romanian because no language is set, and Romanian is the source
    // language.
    const Case cases[] = {
        {"product registered", atA01, reg(1, "PF-0015"), ColorGreen, "PF-0015 F-101 Fereastră"},
        {"product that left on a delivery", loadedThenAtA01, reg(1, "PF-0001"), ColorRed,
         "PF-0001 F-101 Fereastră PVC 1200×1400 a plecat cu livrarea 4711"},
        {"product of a delivery not loaded yet", loadedThenAtA01, reg(1, "PF-0002"), ColorGreen, "L-A01"},
        {"frame that left on a delivery", frameLoadedThenAtToc, frame("RM-0005"), ColorRed,
         "a plecat cu livrarea 4720"},
        {"product moved from its location", atA01, reg(1, "PF-0001"), ColorGreen, "de la locația L-RAMPA"},
        {"product already there", atA01, reg(1, "PF-0005"), ColorCyan, "deja la locația L-A01"},
        {"a location on the registration screen", atA01, reg(1, "L-B01"), ColorCyan,
         "este o locație (Raft B1)"},
        {"unknown code", atA01, reg(1, "XX-1"), ColorRed, "Cod necunoscut: XX-1"},
        {"frame in the products mode", atA01, reg(1, "RM-0003"), ColorRed, "nu este un produs finit"},
        {"frame in the frames mode", atA01, reg(2, "RM-0003"), ColorGreen, "L-A01"},
        {"product in the frames mode", atA01, reg(2, "PF-0016"), ColorRed, "nu este o ramă"},
        {"profile in the profiles mode", atA01, reg(3, "PR-0003"), ColorGreen, "L-A01"},
        {"sash in the profiles mode", atA01, reg(3, "CV-0003"), ColorRed, "nu este un profil"},
        {"no default location", none, reg(1, "PF-0015"), ColorRed, "Nu este setată locația prestabilită."},
        {"default location unknown", none,
         [](PlantRules &r) { return r.setDefaultLocation(T1, QStringLiteral("L-Z99")); }, ColorRed,
         "Locație necunoscută: L-Z99"},
        {"remnant without R", none, remnant("1001"), ColorRed, "nu este un cod de rest"},
        {"unknown remnant", none, remnant("R9999"), ColorRed, "Rest necunoscut: R9999"},
        {"remnant already out of stock", none, remnant("R1012"), ColorRed, "deja scos din stoc"},
        {"frame before a location", none, frame("RM-0003"), ColorRed, "Scanați întâi locația."},
        {"frame location chosen", none, frame("L-TOC"), ColorCyan, "scanați ramele"},
        {"frame registered", atToc, frame("RM-0003"), ColorGreen, "RM-0003"},
        {"sash registered", atToc, frame("CV-0004"), ColorGreen, "CV-0004"},
        {"frame already there", atToc, frame("RM-0001"), ColorCyan, "deja la locația L-TOC"},
        {"product on the frame screen", atToc, frame("PF-0015"), ColorRed, "nu este o ramă sau o cercevea"},
        {"load without a delivery", none, load("PF-0001"), ColorRed, "Nu este aleasă nicio livrare."},
        {"load an item of another delivery", on4711, load("PF-0005"), ColorRed,
         "nu face parte din această livrare"},
        {"load an article of no delivery", on4711, load("PF-0015"), ColorRed, "nu face parte"},
        {"load an unknown code", on4711, load("ZZ"), ColorRed, "Cod necunoscut"},
        {"article already packed", none, pack("PF-0013"), ColorRed, "deja în pachetul PK0001"},
        {"used package label", none, pack("PK0001"), ColorRed, "deja folosită"},
        {"closing an empty list", none, pack("PK0002"), ColorRed, "Lista pachetului este goală."},
        {"content of a package", none, content("PK0001"), ColorGreen, "Pachetul PK0001, articole: 2."},
        {"an article shows its package", none, content("PF-0014"), ColorGreen, "este în pachetul PK0001"},
        {"an article in no package", none, content("PF-0020"), ColorCyan, "nu este în niciun pachet"},
        {"unknown package", none, content("PK0999"), ColorRed, "Pachet inexistent: PK0999"},
    };
    // The same PlantRules object serves every row. The rows expecting no default location or no
    // chosen delivery come after rows that set one, so they pass only if refilling the data or
    // logging in again clears that terminal state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // fillDemoData runs again on an already filled database, so one row's registrations, loads
        // and packages are gone before the next row starts.
        db->transaction([](PlantDb &d) { fillDemoData(d); });
        ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
        c.setup(*rules);
        const BarcodeAnswer a = c.call(*rules);
        // The message is printed on failure so that a wrong colour shows which answer was given.
        EXPECT_EQ(a.color, c.color) << a.msg.toStdString();
        EXPECT_TRUE(a.msg.contains(QString::fromUtf8(c.msgContains))) << a.msg.toStdString();
    }
}

// Set-up calls answer without a worker, while every operation throws MethodError until a login
// succeeds.
TEST_F(PlantRulesTest, OperationsNeedAnActiveWorker)
{
    // Set-up calls work before any login; operations refuse with a message the terminal shows.
    EXPECT_EQ(rules->menuOptions(T1), PlantRules::kDefaultOptions);
    EXPECT_THROW(rules->takeRemnant(T1, QStringLiteral("R1001")), MethodError);

    EXPECT_FALSE(rules->login(T1, QStringLiteral("B1009"))); // blocked
    // A refused badge leaves the terminal without a worker, so operations are still refused.
    EXPECT_THROW(rules->loadDeliveryItem(T1, QStringLiteral("PF-0001")), MethodError);
    EXPECT_FALSE(rules->login(T1, QStringLiteral("NOPE")));

    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    EXPECT_EQ(rules->takeRemnant(T1, QStringLiteral("R1001")).color, ColorGreen);
    // Blocked while logged in: the next operation is refused.
    db->transaction([](PlantDb &d) { d.exec("UPDATE workers SET active = 0 WHERE badge = 'B1001'"); });
    EXPECT_THROW(rules->takeRemnant(T1, QStringLiteral("R1002")), MethodError);

    // A refused badge ends the earlier worker's login on that terminal.
    ASSERT_TRUE(rules->login(T2, QStringLiteral("B1002")));
    // B1002 is an administrator in the demo data.
    EXPECT_TRUE(rules->isAdmin(T2));
    EXPECT_FALSE(rules->login(T2, QStringLiteral("B1009")));
    EXPECT_FALSE(rules->isAdmin(T2));
    EXPECT_THROW(rules->clearPackageList(T2), MethodError);
    // EXPECT_THROW has already shown that the call throws. This repeats the call only to check
    // that the message asks for the badge.
    try {
        rules->clearPackageList(T2);
    } catch (const MethodError &e) {
        EXPECT_TRUE(e.text.contains(QStringLiteral("Scanați legitimația"))) << e.text.toStdString();
    }
}

TEST_F(PlantRulesTest, LanguageIsKeptPerTerminal)
{
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    ASSERT_TRUE(rules->login(T2, QStringLiteral("B1002")));
    // An empty name and a name with no table both fall back to the Romanian source texts.
    const struct {
        const char *ascii;
        const char *expected;
    } langs[] = {
        {"English", "Unknown remnant: R0"},
        {"Ruski", "Неизвестный остаток: R0"},
        {"Romana", "Rest necunoscut: R0"},
        {"", "Rest necunoscut: R0"},
        // A language without a table answers in the source language.
        {"Deutsch", "Rest necunoscut: R0"},
        // A name that cannot be a file name is never looked for: English.
        {"../English", "Unknown remnant: R0"},
    };
    // R0 is an unknown remnant in every language, so only the wording of the answer changes from
    // row to row.
    for (const auto &l : langs) {
        SCOPED_TRACE(l.ascii);
        rules->setLanguage(T1, QString::fromUtf8(l.ascii));
        EXPECT_EQ(rules->takeRemnant(T1, QStringLiteral("R0")).msg, QString::fromUtf8(l.expected));
    }
    rules->setLanguage(T1, QStringLiteral("English"));
    // T2 never chose a language, so T1's switch to English leaves T2 answering in Romanian.
    EXPECT_EQ(rules->takeRemnant(T2, QStringLiteral("R0")).msg, QStringLiteral("Rest necunoscut: R0"));
    // Configuration names are translated as well: the same configuration reads "Warehouse" in
    // English and "Depozit" in Romanian.
    EXPECT_TRUE(rules->configNames(T1).contains(QStringLiteral("Warehouse")));
    EXPECT_TRUE(rules->configNames(T2).contains(QStringLiteral("Depozit")));
    rules->setLanguage(T1, QStringLiteral("Ruski"));
    EXPECT_TRUE(rules->configNames(T1).contains(QStringLiteral("Склад – отгрузка")));
}

TEST_F(PlantRulesTest, ConfigurationsGiveOptionsAndOrderCodeKind)
{
    // Codes and names come as kEol-joined lists that match position by position, with three
    // configurations in this order.
    const QStringList codes = rules->configCodes(T1).split(PlantRules::kEol);
    const QStringList names = rules->configNames(T1).split(PlantRules::kEol);
    ASSERT_EQ(codes.size(), names.size());
    EXPECT_EQ(codes, (QStringList{QStringLiteral("FAB"), QStringLiteral("DEP"), QStringLiteral("OFE")}));

    const struct {
        const char *code;
        const char *options;
        int kind;
    } configs[] = {
        {"FAB", "1,2,3,8,9,10", 0},
        {"OFE", "8", 1},
        {"", "1,2,3,4,5,6,7,8,9,10", 0},
        {"GONE", "1,2,3,4,5,6,7,8,9,10", 0}, // a stale code from the terminal's settings
    };
    for (const auto &c : configs) {
        SCOPED_TRACE(c.code);
        // setConfig accepts any code; an unknown code shows up only through the fallback options
        // and kind.
        rules->setConfig(T1, QString::fromUtf8(c.code));
        EXPECT_EQ(rules->menuOptions(T1), QString::fromUtf8(c.options));
        EXPECT_EQ(rules->orderCodeKind(T1), c.kind);
    }
}

TEST_F(PlantRulesTest, OrderLookupByTheConfigurationsKindOfCode)
{
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    // A lookup counts as found only when exactly one order matches. Several matches return their
    // codes joined by "\r\n" with no message, and no match returns no codes and a "not found"
    // message.
    const struct {
        const char *config;
        std::string_view typed;
        bool found;
        const char *codes;
        const char *msgContains;
    } cases[] = {
        {"DEP", "2024-0101", true, "2024-0101", "Alfa Construct SRL"},
        {"DEP", "0102", true, "2024-0102", "Beta Residence SRL"},
        {"DEP", "2024-01", false, "2024-0101\r\n2024-0102", ""},
        {"DEP", "OF-5501", false, "", "Comandă inexistentă: OF-5501"},
        {"OFE", "of-5501", true, "OF-5501", "Alfa"},
        {"OFE", "OF-55", false, "OF-5501\r\nOF-5502", ""},
        {"OFE", "2024-0101", false, "", "Comandă inexistentă"},
        // LIKE wildcards typed by the worker match only themselves.
        {"DEP", "%", false, "", "Comandă inexistentă: %"},
        {"DEP", "2024_0101", false, "", "Comandă inexistentă"},
        // Nor does a NUL, which would end the pattern early.
        {"DEP", "\0"sv, false, "", "Comandă inexistentă"},
        {"DEP", "2024\0X"sv, false, "", "Comandă inexistentă"},
        {"OFE", "OF\0"sv, false, "", "Comandă inexistentă"},
        {"DEP", "  ", false, "", "Introduceți codul comenzii."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + std::string(c.typed));
        rules->setConfig(T1, QString::fromUtf8(c.config));
        // The string is built from its data pointer and size so that embedded NUL characters reach
        // orderLocations instead of ending the text.
        const OrderAnswer o =
            rules->orderLocations(T1, QString::fromUtf8(c.typed.data(), qsizetype(c.typed.size())));
        EXPECT_EQ(o.found, c.found);
        EXPECT_EQ(o.codes, QString::fromUtf8(c.codes));
        // An empty msgContains means the answer must carry no message at all, as the rows with
        // several matches require.
        if (*c.msgContains) {
            EXPECT_TRUE(o.msg.contains(QString::fromUtf8(c.msgContains))) << o.msg.toStdString();
        } else {
            EXPECT_TRUE(o.msg.isEmpty()) << o.msg.toStdString();
        }
    }
    rules->setConfig(T1, QStringLiteral("DEP"));
    const OrderAnswer o = rules->orderLocations(T1, QStringLiteral("2024-0101"));
    // Each order item shows its article with its location, or "fără locație" when it has none.
    EXPECT_TRUE(o.items.contains(QStringLiteral("PF-0001 F-101 Fereastră PVC 1200×1400 – L-RAMPA")));
    EXPECT_TRUE(o.items.contains(QStringLiteral("PF-0015 F-101 Fereastră PVC 1200×1400 – fără locație")));
}

// A package label is the whole code: one with anything around it is no label and creates nothing.
TEST_F(PlantRulesTest, PackageLabelIsTheWholeCode)
{
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    // For each malformed label, the list is cleared and one article is added first. A refused
    // label must then leave that article listed and in no package, shown by the cyan answer.
    for (const char *typed : {"PK0777\n", "PK0777\r\n", " PK0777", "xPK0777", "PK0777x", "PK"}) {
        SCOPED_TRACE(typed);
        rules->clearPackageList(T1);
        ASSERT_EQ(rules->packageScan(T1, QStringLiteral("PF-0015")).color, ColorGreen);
        const PackageAnswer p = rules->packageScan(T1, QString::fromUtf8(typed));
        EXPECT_EQ(p.color, ColorRed) << p.msg.toStdString();
        // packageArticleCount returns the count as text.
        EXPECT_EQ(rules->packageArticleCount(T1), QStringLiteral("1"));
        EXPECT_EQ(rules->packageContent(T1, QStringLiteral("PF-0015")).color, ColorCyan);
    }
    // The bare label still creates a package, so none of the refused variants used it up.
    EXPECT_EQ(rules->packageScan(T1, QStringLiteral("PK0777")).msg, QStringLiteral("OK. Pachet creat."));
}

TEST_F(PlantRulesTest, AnArticleGoesIntoOnePackageOnly)
{
    // Two terminals list the same article; the first to close packs it, the second packs the rest.
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    ASSERT_TRUE(rules->login(T2, QStringLiteral("B1002")));
    rules->clearPackageList(T1);
    rules->clearPackageList(T2);
    EXPECT_EQ(rules->packageScan(T1, QStringLiteral("PF-0015")).color, ColorGreen);
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PF-0015")).color, ColorGreen);
    // count is the length of the terminal's list after the scan.
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PF-0020")).count, 2);
    EXPECT_EQ(rules->packageArticleCount(T2), QStringLiteral("2"));

    // T1 closes first, so PF-0015 goes into PK0002.
    const PackageAnswer first = rules->packageScan(T1, QStringLiteral("PK0002"));
    EXPECT_EQ(first.msg, QStringLiteral("OK. Pachet creat."));
    EXPECT_EQ(first.count, 1);
    // The second package is made from the rest, and its worker is told which article it lacks.
    const PackageAnswer second = rules->packageScan(T2, QStringLiteral("PK0003"));
    EXPECT_EQ(second.color, ColorCyan);
    EXPECT_EQ(second.msg, QStringLiteral("Pachet creat. Lăsate afară, fiind împachetate între timp pe alt "
                                         "terminal: PF-0015 (PK0002)"));
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.items, QStringLiteral("PF-0020 F-101 Fereastră PVC 1200×1400"));
    EXPECT_EQ(rules->packageContent(T1, QStringLiteral("PF-0015")).msg,
              QStringLiteral("PF-0015 F-101 Fereastră PVC 1200×1400 este în pachetul PK0002."));
    // Closing empties the terminal's list, even when some of its articles were left out.
    EXPECT_EQ(rules->packageArticleCount(T2), QStringLiteral("0"));

    // A list whose every article was packed elsewhere creates nothing, and says why.
    rules->setLanguage(T2, QStringLiteral("English"));
    EXPECT_EQ(rules->packageScan(T1, QStringLiteral("PF-0021")).color, ColorGreen);
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PF-0021")).color, ColorGreen);
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PF-0022")).color, ColorGreen);
    EXPECT_EQ(rules->packageScan(T1, QStringLiteral("PF-0022")).color, ColorGreen);
    // PK0004 takes both PF-0021 and PF-0022, so every article on T2's list is already packed.
    EXPECT_EQ(rules->packageScan(T1, QStringLiteral("PK0004")).color, ColorGreen);
    const PackageAnswer refused = rules->packageScan(T2, QStringLiteral("PK0005"));
    EXPECT_EQ(refused.color, ColorRed);
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(refused.msg,
              QStringLiteral("The package was not created: every article of the list was packed "
                             "meanwhile on another terminal (PF-0021 (PK0004), PF-0022 (PK0004)). "
                             "The list was emptied."));
    // The refused label created nothing, so its content lookup fails like an unknown package.
    EXPECT_EQ(rules->packageContent(T2, QStringLiteral("PK0005")).color, ColorRed);
    EXPECT_EQ(rules->packageArticleCount(T2), QStringLiteral("0"));
    // The label stays free for the next package.
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PF-0023")).color, ColorGreen);
    EXPECT_EQ(rules->packageScan(T2, QStringLiteral("PK0005")).msg, QStringLiteral("OK. Package created."));
}

TEST_F(PlantRulesTest, DeliveryGroupCoversItsDispatches)
{
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    // Neither delivery 9999 nor group 9 exists in the demo data.
    EXPECT_FALSE(rules->chooseDelivery(T1, 9999).found);
    EXPECT_FALSE(rules->chooseDeliveryGroup(T1, 9).found);

    const DeliveryChoice g = rules->chooseDeliveryGroup(T1, 1);
    ASSERT_TRUE(g.found);
    // A group's transport joins the transports of its dispatches.
    EXPECT_EQ(g.transport, QStringLiteral("T-12, T-13"));
    EXPECT_FALSE(g.finalised);
    EXPECT_EQ(rules->loadDeliveryItem(T1, QStringLiteral("PF-0005")).color, ColorGreen); // of 4712
    EXPECT_EQ(rules->loadDeliveryItem(T1, QStringLiteral("PF-0009")).color, ColorRed);   // of group 2

    // Choosing one dispatch after the group narrows the scans to it.
    ASSERT_TRUE(rules->chooseDelivery(T1, 4711).found);
    EXPECT_EQ(rules->loadDeliveryItem(T1, QStringLiteral("PF-0006")).color, ColorRed);
    const DeliveryAnswer d = rules->loadDeliveryItem(T1, QStringLiteral("PF-0001"));
    // Each line reads loaded/total × article: after PF-0001 is loaded, one of two F-101 windows is
    // counted and no U-7 doors.
    EXPECT_EQ(d.items,
              QStringLiteral("1/2 x F-101 Fereastră PVC 1200×1400\r\n0/2 x U-7 Ușă intrare PVC 1000×2100"));
}

} // namespace

namespace
{

// Letters of the Latin script other than those of codes and units ("PF-0001", "L-A01", "mm", "OK"):
// a Russian answer holds none of the Romanian words.
bool hasRomanianWord(const QString &text)
{
    // A word here is three or more Latin letters, Romanian diacritics included, standing alone.
    // Two-letter parts such as "PF" or "OK" and mixed parts such as "A01" never match.
    static const QRegularExpression word(QStringLiteral("\\b[a-zA-ZăâîșțĂÂÎȘȚ]{3,}\\b"));
    // Demo-data names and location codes keep their Latin spelling in every language, so they are
    // not counted as Romanian.
    static const QStringList allowed = {QStringLiteral("PVC"),   QStringLiteral("SRL"),
                                        QStringLiteral("Alfa"),  QStringLiteral("Construct"),
                                        QStringLiteral("Beta"),  QStringLiteral("Residence"),
                                        QStringLiteral("RAMPA"), QStringLiteral("TOC")};
    // The first word outside the allowed list is enough to call the text Romanian.
    for (auto it = word.globalMatch(text); it.hasNext();) {
        if (!allowed.contains(it.next().captured()))
            return true;
    }
    return false;
}

} // namespace

// Every server message has its English and Russian text in the tables the terminal uses.
TEST_F(PlantRulesTest, EveryMessageIsTranslatedInTheTables)
{
    for (const char *ascii : {"English", "Ruski"}) {
        SCOPED_TRACE(ascii);
        const Lang lang = langFromAscii(QString::fromUtf8(ascii));
        // Every message identifier from 0 through PackageAllPackedElsewhere is checked in both
        // languages.
        for (int id = 0; id <= int(Txt::PackageAllPackedElsewhere); ++id) {
            const QString ro = text(Lang::Ro, Txt(id));
            const QString translated = text(lang, Txt(id));
            // Only texts with a word of two or more letters must differ. A text made only of
            // placeholders, digits or punctuation may legitimately read the same.
            if (ro.contains(QRegularExpression(QStringLiteral("\\p{L}{2,}")))) {
                EXPECT_NE(translated, ro) << "message " << id;
            }
        }
    }
}

// The worker's walk in Russian: each answer, names of the demo data included, reads Russian.
TEST_F(PlantRulesTest, RussianWalkIsRussianEndToEnd)
{
    // The steps share one terminal and run in order, so later steps rely on earlier ones.
    // Registration needs the default location from step two, loading needs delivery 4711, and the
    // second L-TOC scan lists the frames at the stand.
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    rules->setLanguage(T1, QStringLiteral("Ruski"));
    const struct {
        const char *step;
        std::function<QString(PlantRules &)> answer;
    } steps[] = {
        {"configurations", [](PlantRules &r) { return r.configNames(T1); }},
        {"default location",
         [](PlantRules &r) { return r.setDefaultLocation(T1, QStringLiteral("L-A01")).msg; }},
        {"registration",
         [](PlantRules &r) { return r.registerAtLocation(T1, QStringLiteral("PF-0015"), 1).msg; }},
        {"unknown code", [](PlantRules &r) { return r.registerAtLocation(T1, QStringLiteral("XX"), 1).msg; }},
        {"delivery items", [](PlantRules &r) { return r.chooseDelivery(T1, 4711).items; }},
        {"loading", [](PlantRules &r) { return r.loadDeliveryItem(T1, QStringLiteral("PF-0001")).msg; }},
        {"package scan", [](PlantRules &r) { return r.packageScan(T1, QStringLiteral("PF-0016")).msg; }},
        {"package list", [](PlantRules &r) { return r.packageScan(T1, QStringLiteral("PF-0017")).items; }},
        {"package content", [](PlantRules &r) { return r.packageContent(T1, QStringLiteral("PK0001")).msg; }},
        {"order", [](PlantRules &r) { return r.orderLocations(T1, QStringLiteral("2024-0101")).items; }},
        {"frame stand", [](PlantRules &r) { return r.frameLocation(T1, QStringLiteral("L-TOC")).msg; }},
        {"frames at the stand",
         [](PlantRules &r) { return r.frameLocation(T1, QStringLiteral("L-TOC")).list; }},
        {"remnant", [](PlantRules &r) { return r.takeRemnant(T1, QStringLiteral("R1001")).msg; }},
    };
    // Each answer must be non-empty, contain Cyrillic letters and hold no Romanian word outside
    // the allowed names.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        const QString answer = s.answer(*rules);
        EXPECT_FALSE(answer.isEmpty());
        EXPECT_TRUE(answer.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}"))))
            << answer.toStdString();
        EXPECT_FALSE(hasRomanianWord(answer)) << answer.toStdString();
    }
}

// A translation folder without tables (a server started with a wrong --translation-dir): every
// language reads the source texts instead of failing.
TEST_F(PlantRulesTest, FolderWithoutTablesAnswersInTheSourceLanguage)
{
    ASSERT_TRUE(rules->login(T1, QStringLiteral("B1001")));
    rules->setLanguage(T1, QStringLiteral("Ruski"));
    QTemporaryDir empty;
    // The folder is set through a free function rather than on the rules object. The terminal
    // keeps Russian as its language, but with no table found the answer falls back to the Romanian
    // source.
    setTranslationFolder(empty.path());
    EXPECT_EQ(rules->takeRemnant(T1, QStringLiteral("R0")).msg, QStringLiteral("Rest necunoscut: R0"));
    setTranslationFolder(QString()); // the default folder again
    // The Russian answer returns once the default folder is set again, without building a new
    // PlantRules.
    EXPECT_EQ(rules->takeRemnant(T1, QStringLiteral("R0")).msg, QStringLiteral("Неизвестный остаток: R0"));
}

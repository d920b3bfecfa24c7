// Scenarios of the terminal against the demo plant server, through the typed proxy over real HTTP on
// a free loopback port: login, configuration, registration, deliveries, packages, orders, remnants,
// a server restart in the middle of a delivery, and eight terminals scanning at once.

#include "DemoData.h"
#include "DsServer.h"
#include "PlantDb.h"
#include "PlantServer.h"
#include "RawClient.h"
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace plantserver;

namespace
{

// Drives the demo plant server over real loopback HTTP and checks the terminal's view of it, with
// each test answer's colour compared against these three values. Each PlantScenario test starts an
// in-process PlantServer on a port the system picks, with a fresh SQLite file in its own temporary
// folder. Each test then acts through Terminal objects, each a connection plus its typed proxy,
// that log in with a badge before any other call. Some tests seed or count rows straight through
// server->db(), which is the same database the requests change. The PlantServerExecutable tests
// launch the built executable as a child process instead, reading the port it reports on standard
// error, and check its options, its log and its start-up faults.
enum { Green = 0, Cyan = 1, Red = 2 };

// One hand-held terminal: its connection (credentials carry its device identifier) and proxy.
struct Terminal {
    // Opens the connection at once, so a refused user or password throws EDataSnapError from this
    // constructor. The proxy is then built on the open connection.
    Terminal(int port, const QString &device, const QString &password = kDefaultPassword)
    {
        connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        connection.SetParam(QStringLiteral("Port"), QString::number(port));
        // The user name is the prefix followed by the device, so each Terminal is told apart by
        // the server through its device string alone.
        connection.SetParam(QStringLiteral("DSAuthenticationUser"), kDefaultUserPrefix + device);
        connection.SetParam(QStringLiteral("DSAuthenticationPassword"), password);
        connection.Open();
        proxy = std::make_unique<TDataSnapVelkanMobileClient>(connection.DBXConnection());
    }
    // The proxy is released before the connection it was built on is closed.
    ~Terminal()
    {
        proxy.reset();
        connection.Close();
    }

    // The server's answer to one remnant scan. A colour of -1 means the call never set one.
    struct Answer {
        QString msg;
        int color = -1;
    };
    // Forwards one scanned code to the remnant operation and keeps only the message and colour.
    // The time output is dropped.
    Answer remnant(const QString &code)
    {
        Answer a;
        QDateTime t;
        proxy->GestRest_PrelucreazaCodBare(code, a.msg, a.color, t);
        return a;
    }
    // The answer to one delivery scan: the item strip with loaded and total counts per line, the
    // message, the colour, and whether the delivery is now complete.
    struct Load {
        QString items, msg;
        int color = -1;
        bool finalised = false;
    };
    // Scans one code against the delivery this terminal last chose. Without a prior choice, the
    // outcome depends on the server.
    Load load(const QString &code)
    {
        Load l;
        QDateTime t;
        proxy->Livrare_PrelucreazaCodBare(code, l.items, l.msg, l.color, l.finalised, t);
        return l;
    }

    TDSConnection connection;
    std::unique_ptr<TDataSnapVelkanMobileClient> proxy;
};

class PlantScenario : public ::testing::Test
{
protected:
    // Port 0 lets the system pick a free port, which server->port() then reports to the Terminals.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        startServer(0);
    }
    // Stops the server before the temporary folder member is destroyed, so its database file is
    // closed first.
    void TearDown() override { server.reset(); }

    // The database path depends only on the test's folder. Calling this again after a reset
    // therefore reopens the same data, which the restart test relies on. An ASSERT here ends only
    // this helper, while the failure still counts for the test.
    void startServer(int port)
    {
        PlantServerConfig config;
        config.dbPath = dir.filePath(QStringLiteral("plant.sqlite"));
        config.port = port;
        server = std::make_unique<PlantServer>(config);
        ASSERT_TRUE(server->start());
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value. The terminal is returned even when the login was refused. B1001 is the
    // default badge, and the admin check in the login test shows it is not an admin.
    std::unique_ptr<Terminal> loggedIn(const QString &device, const QString &badge = QStringLiteral("B1001"))
    {
        auto t = std::make_unique<Terminal>(server->port(), device);
        EXPECT_TRUE(t->proxy->LoginCVVelkan(badge));
        return t;
    }

    // Declared before the server, so it is destroyed after it.
    QTemporaryDir dir;
    std::unique_ptr<PlantServer> server;
};

// Returns the message of an EDataSnapError thrown by the call, or an empty string when the call
// returns normally. Any other exception passes through to the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EDataSnapError &e) {
        return e.message();
    }
    return QString();
}

TEST_F(PlantScenario, LoginWithActiveAndBlockedBadges)
{
    // Only the connection is opened here, with no badge accepted yet.
    Terminal t(server->port(), QStringLiteral("DEV-LOGIN"));
    EXPECT_FALSE(t.proxy->LoginCVVelkan(QStringLiteral("B1009"))); // blocked
    EXPECT_FALSE(t.proxy->LoginCVVelkan(QStringLiteral("B7777"))); // unknown
    // Without an accepted badge an operation fails with the server's message (the terminal logs out).
    EXPECT_EQ(errorOf([&] { t.remnant(QStringLiteral("R1001")); }),
              QStringLiteral("Niciun lucrător autentificat pe acest terminal. Scanați legitimația."));

    // A second successful login on the same terminal replaces the worker. B1001 reports no admin
    // rights, and B1002 reports admin rights right after.
    EXPECT_TRUE(t.proxy->LoginCVVelkan(QStringLiteral("B1001")));
    EXPECT_FALSE(t.proxy->EsteUserVelkanAdmin());
    EXPECT_EQ(t.remnant(QStringLiteral("R1001")).color, Green);
    EXPECT_TRUE(t.proxy->LoginCVVelkan(QStringLiteral("B1002")));
    EXPECT_TRUE(t.proxy->EsteUserVelkanAdmin());
    // After log off, the terminal has no worker. The admin flag drops and remnant scans throw
    // again, as they did before the first login.
    QDateTime when;
    t.proxy->LogOffCVVelkan(when);
    EXPECT_TRUE(when.isValid());
    EXPECT_FALSE(t.proxy->EsteUserVelkanAdmin());
    EXPECT_FALSE(errorOf([&] { t.remnant(QStringLiteral("R1002")); }).isEmpty());

    // Other credentials than the terminal's are refused when the connection opens.
    EXPECT_THROW(Terminal(server->port(), QStringLiteral("DEV-X"), QStringLiteral("wrong")), EDataSnapError);
}

TEST_F(PlantScenario, ConfigurationAndItsOptions)
{
    auto t = loggedIn(QStringLiteral("DEV-CONFIG"));
    // After login the terminal asks for the language, the two lists, sets its configuration and
    // reads the menu options.
    t->proxy->SetLanguage(QStringLiteral("English"));
    // Both lists come back as CRLF-joined strings whose entries match by position. That is why
    // their sizes must agree before a name is looked up at the index of OFE.
    const QStringList codes = t->proxy->ListaCodConfigPardix().split(QStringLiteral("\r\n"));
    const QStringList names = t->proxy->ListaDenConfigPardix().split(QStringLiteral("\r\n"));
    ASSERT_EQ(codes.size(), names.size());
    const qsizetype ofe = codes.indexOf(QStringLiteral("OFE"));
    ASSERT_GE(ofe, 0);
    EXPECT_EQ(names.at(ofe), QStringLiteral("Offer office"));

    // An empty configuration leaves all ten options on. DEP narrows them to six, and OFE narrows
    // them to option 8 alone, also switching the unique-code flag from 0 to 1.
    t->proxy->SetConfigPardix(QString());
    EXPECT_EQ(t->proxy->OptiuniPardix(), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
    t->proxy->SetConfigPardix(QStringLiteral("DEP"));
    EXPECT_EQ(t->proxy->OptiuniPardix(), QStringLiteral("1,4,5,6,7,8"));
    EXPECT_EQ(t->proxy->CodUnicitatePardix(), 0);
    t->proxy->SetConfigPardix(QStringLiteral("OFE"));
    EXPECT_EQ(t->proxy->OptiuniPardix(), QStringLiteral("8"));
    EXPECT_EQ(t->proxy->CodUnicitatePardix(), 1);
}

TEST_F(PlantScenario, RegistrationAtTheDefaultLocationInEachMode)
{
    // All three registration methods share one signature, so one member pointer type covers them.
    // The table pairs each method with a code it accepts and a code of a kind it refuses.
    auto t = loggedIn(QStringLiteral("DEV-REG"));
    using Method = void (TDataSnapVelkanMobileClient::*)(const QString &, QString &, int &, QDateTime &);
    const struct {
        const char *mode;
        Method method;
        const char *code;
        const char *wrongKind;
    } modes[] = {
        {"products", &TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBare, "PF-0015", "RM-0003"},
        {"frames", &TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBareRame, "RM-0003", "PF-0015"},
        {"profiles", &TDataSnapVelkanMobileClient::InregProdFinit_PrelucreazaCodBareProfileUnice, "PR-0003",
         "CV-0003"},
    };
    for (const auto &m : modes) {
        SCOPED_TRACE(m.mode);
        QString msg;
        int color = -1;
        QDateTime at;
        // Resets the registration state for each mode, so the default location set in one round
        // does not carry into the next. That is why the first scan is red every time.
        t->proxy->InregProdFinit_Reseteaza(at);
        (t->proxy.get()->*m.method)(QString::fromLatin1(m.code), msg, color, at);
        EXPECT_EQ(color, Red) << "no default location yet: " << msg.toStdString();

        // An unknown location is refused and a known one is accepted. The accepted one becomes the
        // default for later scans.
        t->proxy->InregProdFinit_SeteazaLocatiePrestabilita(QStringLiteral("L-Z99"), msg, color, at);
        EXPECT_EQ(color, Red);
        t->proxy->InregProdFinit_SeteazaLocatiePrestabilita(QStringLiteral("L-B02"), msg, color, at);
        EXPECT_EQ(color, Green);

        (t->proxy.get()->*m.method)(QString::fromLatin1(m.code), msg, color, at);
        EXPECT_EQ(color, Green);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("OK. ") + QString::fromLatin1(m.code)))
            << msg.toStdString();
        EXPECT_TRUE(msg.endsWith(QStringLiteral(" înregistrat la locația L-B02."))) << msg.toStdString();
        (t->proxy.get()->*m.method)(QString::fromLatin1(m.code), msg, color, at);
        EXPECT_EQ(color, Cyan) << msg.toStdString();
        (t->proxy.get()->*m.method)(QStringLiteral("L-A01"), msg, color, at);
        EXPECT_EQ(color, Cyan) << "a location: " << msg.toStdString();
        (t->proxy.get()->*m.method)(QString::fromLatin1(m.wrongKind), msg, color, at);
        EXPECT_EQ(color, Red) << msg.toStdString();
        (t->proxy.get()->*m.method)(QStringLiteral("NO-SUCH"), msg, color, at);
        EXPECT_EQ(color, Red);
    }
}

TEST_F(PlantScenario, LoadADeliveryToCompletion)
{
    auto t = loggedIn(QStringLiteral("DEV-DELIVERY"));
    QString transport;
    QString items;
    bool finalised = true;
    // An unknown delivery number returns false. The output strings are passed on, but the test
    // checks them only after the call that succeeds.
    EXPECT_FALSE(t->proxy->Livrare_SetNrDispLivrare2(9999, transport, items, finalised));
    ASSERT_TRUE(t->proxy->Livrare_SetNrDispLivrare2(4711, transport, items, finalised));
    EXPECT_EQ(transport, QStringLiteral("T-12"));
    // Each line of the strip reads loaded/total x article. For delivery 4711, two lines of two
    // pieces each mean four scans complete it.
    EXPECT_EQ(items,
              QStringLiteral("0/2 x F-101 Fereastră PVC 1200×1400\r\n0/2 x U-7 Ușă intrare PVC 1000×2100"));
    EXPECT_FALSE(finalised);

    EXPECT_EQ(t->load(QStringLiteral("PF-0009")).color, Red); // of delivery 4720
    const QStringList codes{QStringLiteral("PF-0001"), QStringLiteral("PF-0003"), QStringLiteral("PF-0002"),
                            QStringLiteral("PF-0004")};
    // Scans the four items out of order. The fourth green answer is the only one marked final.
    // Each code scanned again at once answers cyan.
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        const Terminal::Load l = t->load(code);
        EXPECT_EQ(l.color, Green) << l.msg.toStdString();
        EXPECT_EQ(l.finalised, code == codes.last());
        EXPECT_EQ(t->load(code).color, Cyan);
    }
    // A repeat scan after completion still returns the full strip, 2/2 on both lines, and the
    // final flag.
    const Terminal::Load last = t->load(QStringLiteral("PF-0004"));
    EXPECT_EQ(last.items,
              QStringLiteral("2/2 x F-101 Fereastră PVC 1200×1400\r\n2/2 x U-7 Ușă intrare PVC 1000×2100"));
    EXPECT_TRUE(last.finalised);
    // A refused code on a complete delivery shows its red message, not the final strip.
    const Terminal::Load refused = t->load(QStringLiteral("PF-0009"));
    EXPECT_EQ(refused.color, Red);
    EXPECT_FALSE(refused.finalised);

    // Choosing it again: already complete. The group holds it and 4712, not yet loaded.
    ASSERT_TRUE(t->proxy->Livrare_SetNrDispLivrare2(4711, transport, items, finalised));
    EXPECT_TRUE(finalised);
    // Group 1 covers deliveries 4711 and 4712, so the transports are joined. The group is not
    // final while 4712 has items left. Group 3 is refused.
    ASSERT_TRUE(t->proxy->Livrare_SetGrupaDispLivrare(1, transport, items, finalised));
    EXPECT_EQ(transport, QStringLiteral("T-12, T-13"));
    EXPECT_FALSE(finalised);
    EXPECT_FALSE(t->proxy->Livrare_SetGrupaDispLivrare(3, transport, items, finalised));
}

TEST_F(PlantScenario, BuildAPackage)
{
    auto t = loggedIn(QStringLiteral("DEV-PACKAGE"));
    QDateTime at;
    // Clears this terminal's package list so the counts below start from zero.
    t->proxy->PachetMobile_StergeLista(at);
    int count = -1;
    QString orders, items, msg;
    int color = -1;
    // Each row gives the expected colour, the list size after the scan, and the per-order summary.
    // A null summary is not checked. The repeat of PF-0015 and the article from another package
    // leave the count at 2.
    const struct {
        const char *code;
        int color;
        int count;
        const char *orders;
    } scans[] = {
        {"PF-0015", Green, 1, "2024-0101 – Alfa Construct SRL: 1 art."},
        {"PF-0020", Green, 2,
         "2024-0101 – Alfa Construct SRL: 1 art.\r\n2024-0102 – Beta Residence SRL: 1 art."},
        {"PF-0015", Cyan, 2, nullptr},
        {"PF-0013", Red, 2, nullptr}, // already in package PK0001
        {"RM-0004", Green, 3,
         "2024-0101 – Alfa Construct SRL: 2 art.\r\n2024-0102 – Beta Residence SRL: 1 art."},
    };
    for (const auto &s : scans) {
        SCOPED_TRACE(s.code);
        t->proxy->PachetMobile_PrelucreazaCodBare2(QString::fromLatin1(s.code), count, orders, items, msg,
                                                   color, at);
        EXPECT_EQ(color, s.color) << msg.toStdString();
        EXPECT_EQ(count, s.count);
        if (s.orders) {
            EXPECT_EQ(orders, QString::fromUtf8(s.orders));
        }
    }
    // The three accepted articles give three lines in the item list, and the same total as text.
    EXPECT_EQ(items.split(QStringLiteral("\r\n")).size(), 3);
    EXPECT_EQ(t->proxy->PachetMobile_NumarArticoleIntroduse(), QStringLiteral("3"));

    // Scanning a package label closes the list into that package. The answer still counts the
    // three articles it took, while the list count drops to 0.
    t->proxy->PachetMobile_PrelucreazaCodBare2(QStringLiteral("PK0002"), count, orders, items, msg, color,
                                               at);
    EXPECT_EQ(msg, QStringLiteral("OK. Pachet creat."));
    EXPECT_EQ(color, Green);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t->proxy->PachetMobile_NumarArticoleIntroduse(), QStringLiteral("0"));

    // Its content, and an article that shows its package.
    t->proxy->ContinutPachet_PrelucreazaCodBare2(QStringLiteral("PK0002"), count, orders, items, msg, color,
                                                 at);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(color, Green);
    t->proxy->ContinutPachet_PrelucreazaCodBare2(QStringLiteral("RM-0004"), count, orders, items, msg, color,
                                                 at);
    EXPECT_TRUE(msg.endsWith(QStringLiteral("este în pachetul PK0002."))) << msg.toStdString();
    EXPECT_EQ(count, 3);
    // A used label does not close a second package.
    t->proxy->PachetMobile_PrelucreazaCodBare2(QStringLiteral("PF-0021"), count, orders, items, msg, color,
                                               at);
    t->proxy->PachetMobile_PrelucreazaCodBare2(QStringLiteral("PK0002"), count, orders, items, msg, color,
                                               at);
    EXPECT_EQ(color, Red);
    EXPECT_EQ(count, 1);
}

// The contract's older methods, which the terminal no longer calls, keep their own parameter
// layouts (no OutOrderItems, no OutLivrareFinalizata) and the same rules.
TEST_F(PlantScenario, OlderMethodsAnswerInTheirOwnLayout)
{
    auto t = loggedIn(QStringLiteral("DEV-OLDER"));
    // Called with its name as it stands, and nothing is checked.
    t->proxy->KeppAlive();
    QString transport, items, msg;
    EXPECT_FALSE(t->proxy->Livrare_SetNrDispLivrare(9999, transport, items));
    ASSERT_TRUE(t->proxy->Livrare_SetNrDispLivrare(4712, transport, items));
    EXPECT_EQ(transport, QStringLiteral("T-13"));
    EXPECT_TRUE(items.startsWith(QStringLiteral("0/3 x F-102"))) << items.toStdString();
    // The choice made through the older method is the same one the newer scan call uses. PF-0008
    // loads green against 4712.
    EXPECT_EQ(t->load(QStringLiteral("PF-0008")).color, Green); // the choice holds for the scans

    QDateTime at;
    t->proxy->PachetMobile_StergeLista(at);
    int count = -1;
    int color = -1;
    // The older package call has no orders output. Its item list is one line per article: code,
    // article and name.
    t->proxy->PachetMobile_PrelucreazaCodBare(QStringLiteral("PF-0016"), count, items, msg, color, at);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(items, QStringLiteral("PF-0016 F-102 Fereastră PVC 600×900"));
    EXPECT_EQ(msg, QStringLiteral("Adăugat: PF-0016 F-102 Fereastră PVC 600×900"));
    EXPECT_EQ(color, Green);
    EXPECT_TRUE(at.isValid());

    // PK0001 holds two articles. An unknown label gives a count of 0 and a red answer.
    t->proxy->ContinutPachet_PrelucreazaCodBare(QStringLiteral("PK0001"), count, items, msg, color, at);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(msg, QStringLiteral("Pachetul PK0001, articole: 2."));
    EXPECT_EQ(color, Green);
    t->proxy->ContinutPachet_PrelucreazaCodBare(QStringLiteral("PK0999"), count, items, msg, color, at);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(color, Red);
}

TEST_F(PlantScenario, OrderLookupWithOneSeveralAndNoMatch)
{
    auto t = loggedIn(QStringLiteral("DEV-ORDER"));
    // The configuration is set before the lookup.
    t->proxy->SetConfigPardix(QStringLiteral("DEP"));
    QString items, codes, msg;

    // One exact match returns true and lists each item with its location, or "fără locație" when
    // it has none.
    ASSERT_TRUE(
        t->proxy->LocatiiComanda_PrelucreazaCodIntern(QStringLiteral("2024-0102"), items, codes, msg));
    EXPECT_EQ(codes, QStringLiteral("2024-0102"));
    EXPECT_TRUE(items.contains(QStringLiteral("PF-0009 F-101 Fereastră PVC 1200×1400 – L-B01")));
    EXPECT_TRUE(items.contains(QStringLiteral("RM-0005 T-101 Ramă (toc) F-101 – fără locație")));

    // A partial code matching several orders returns false with the candidates in codes and no
    // message or items, so the terminal can offer a choice. No match at all leaves codes empty and
    // sets a message.
    EXPECT_FALSE(t->proxy->LocatiiComanda_PrelucreazaCodIntern(QStringLiteral("2024"), items, codes, msg));
    EXPECT_EQ(codes, QStringLiteral("2024-0101\r\n2024-0102"));
    EXPECT_TRUE(msg.isEmpty());
    EXPECT_TRUE(items.isEmpty());

    EXPECT_FALSE(t->proxy->LocatiiComanda_PrelucreazaCodIntern(QStringLiteral("9999"), items, codes, msg));
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(msg, QStringLiteral("Comandă inexistentă: 9999"));
}

TEST_F(PlantScenario, FramesAndSashesAtALocation)
{
    auto t = loggedIn(QStringLiteral("DEV-FRAMES"));
    QString list, msg;
    int color = -1;
    // A location code answers cyan with its four items. A sash code answers green, returns true,
    // and lists that sash.
    t->proxy->LocatiiTocCcv_PrelucreazaCodBare(QStringLiteral("L-TOC"), list, msg, color);
    EXPECT_EQ(color, Cyan);
    EXPECT_EQ(list.split(QStringLiteral("\r\n")).size(), 4);
    EXPECT_TRUE(t->proxy->LocatiiTocCcv_PrelucreazaCodBare(QStringLiteral("CV-0005"), list, msg, color));
    EXPECT_EQ(color, Green);
    EXPECT_TRUE(list.contains(QStringLiteral("CV-0005 C-101 Cercevea F-101")));
}

TEST_F(PlantScenario, ARemnantLeavesTheStockOnce)
{
    auto t = loggedIn(QStringLiteral("DEV-REMNANT"));
    // The first scan takes the remnant out of the shared stock. The second is red with its own
    // message rather than an unknown-remnant message.
    const Terminal::Answer first = t->remnant(QStringLiteral("R1003"));
    EXPECT_EQ(first.color, Green);
    EXPECT_EQ(first.msg,
              QStringLiteral("OK. Restul R1003 a fost scos din stoc: P-70 Profil toc 70 mm, 2140 mm."));
    const Terminal::Answer second = t->remnant(QStringLiteral("R1003"));
    EXPECT_EQ(second.color, Red);
    EXPECT_EQ(second.msg, QStringLiteral("Restul R1003 a fost deja scos din stoc."));
}

// The language a terminal sets at login holds for that terminal only: three terminals on one server,
// each answered in its own language through the translation tables.
TEST_F(PlantScenario, EachTerminalIsAnsweredInTheLanguageItSet)
{
    // Three terminals, each logged in with its own badge and then given a language. The language
    // is set after login here.
    auto ru = loggedIn(QStringLiteral("DEV-RU"));
    auto en = loggedIn(QStringLiteral("DEV-EN"), QStringLiteral("B1002"));
    auto ro = loggedIn(QStringLiteral("DEV-RO"), QStringLiteral("B1003"));
    ru->proxy->SetLanguage(QStringLiteral("Ruski"));
    en->proxy->SetLanguage(QStringLiteral("English"));
    ro->proxy->SetLanguage(QStringLiteral("Romana"));
    // The last row scans R1001 on the English terminal after the Russian one took it out. It is
    // answered in English, so the stock is shared while the language stays per terminal.
    const struct {
        Terminal *terminal;
        const char *code;
        const char *expected;
    } cases[] = {
        {ru.get(), "R0", "Неизвестный остаток: R0"},
        {en.get(), "R0", "Unknown remnant: R0"},
        {ro.get(), "R0", "Rest necunoscut: R0"},
        {ru.get(), "R1001", "OK. Остаток R1001 списан со склада: P-70 Профиль рамы 70 мм, 1250 мм."},
        {en.get(), "R1002", "OK. Remnant R1002 taken out of stock: P-70 Frame profile 70 mm, 830 mm."},
        {ro.get(), "R1005", "OK. Restul R1005 a fost scos din stoc: P-76 Profil cercevea 76 mm, 1575 mm."},
        {en.get(), "R1001", "Remnant R1001 was already taken out of stock."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.terminal->remnant(QString::fromUtf8(c.code)).msg, QString::fromUtf8(c.expected));
    }
}

TEST_F(PlantScenario, ServerRestartInTheMiddleOfADelivery)
{
    auto t = loggedIn(QStringLiteral("DEV-RESTART"));
    t->proxy->SetLanguage(QStringLiteral("English"));
    QString transport, items;
    bool finalised = false;
    // 4720 holds PF-0009 to PF-0012, so two scans leave two to go.
    ASSERT_TRUE(t->proxy->Livrare_SetNrDispLivrare2(4720, transport, items, finalised));
    EXPECT_EQ(t->load(QStringLiteral("PF-0009")).color, Green);
    EXPECT_EQ(t->load(QStringLiteral("PF-0010")).color, Green);

    // Same database and port: sessions are gone, the terminal's state is not.
    const int port = server->port();
    server.reset();
    startServer(port);

    // The English answer and the known delivery show that the terminal's language and delivery
    // choice still apply after the restart, with no new choice made. The loaded flag survived in
    // the database.
    EXPECT_EQ(t->load(QStringLiteral("PF-0010")).msg,
              QStringLiteral("Already loaded: PF-0010 F-101 PVC window 1200×1400"));
    EXPECT_EQ(t->load(QStringLiteral("PF-0011")).color, Green);
    // The fourth of the four items completes the delivery.
    const Terminal::Load last = t->load(QStringLiteral("PF-0012"));
    EXPECT_EQ(last.color, Green);
    EXPECT_TRUE(last.finalised);
}

TEST_F(PlantScenario, EightTerminalsScanningAtOnceLoseNoUpdate)
{
    // A large delivery: every item must be loaded exactly once, whoever scans it first.
    constexpr int kExtra = 120;
    constexpr int kTerminals = 8;
    // Adds 120 articles to delivery 4720 in one transaction, raising it from 4 items to 124. For
    // example, i = 7 gives BULK-0007, padded to four digits.
    server->db().transaction([&](PlantDb &db) {
        Stmt add = db.prepare("INSERT INTO articles(barcode, kind, article, name_ro, name_en, delivery_nr) "
                              "VALUES(?, 1, 'F-101', 'Fereastră', 'Window', 4720)");
        for (int i = 0; i < kExtra; ++i) {
            add.bind({QStringLiteral("BULK-%1").arg(i, 4, 10, QLatin1Char('0'))}).run();
        }
    });
    QStringList codes{QStringLiteral("PF-0009"), QStringLiteral("PF-0010"), QStringLiteral("PF-0011"),
                      QStringLiteral("PF-0012")};
    for (int i = 0; i < kExtra; ++i) {
        codes << QStringLiteral("BULK-%1").arg(i, 4, 10, QLatin1Char('0'));
    }

    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < kTerminals; ++i) {
        // Badges cycle through B1001 to B1004 with i % 4, so pairs of terminals share a worker.
        // Each terminal chooses 4720 before any thread starts.
        terminals.push_back(
            loggedIn(QStringLiteral("DEV-CONC-%1").arg(i), QStringLiteral("B100%1").arg(1 + i % 4)));
        QString transport, items;
        bool finalised = false;
        ASSERT_TRUE(terminals.back()->proxy->Livrare_SetNrDispLivrare2(4720, transport, items, finalised));
    }

    // Shared by all threads. The counts are only read after every thread is joined.
    std::atomic<int> green{0}, cyan{0}, other{0}, remnantsOut{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kTerminals; ++i) {
        // Captures the terminal index by value and everything else by reference. Each thread uses
        // only its own Terminal.
        threads.emplace_back([&, i] {
            Terminal &t = *terminals[i];
            for (qsizetype k = 0; k < codes.size(); ++k) {
                // Each terminal walks the list from its own starting point, so they collide often.
                const QString &code = codes[(k + i * codes.size() / kTerminals) % codes.size()];
                try {
                    const int color = t.load(code).color;
                    (color == Green ? green : color == Cyan ? cyan : other)++;
                    // Every terminal also tries R1001 … R1013 once: each must leave the stock once.
                    if (k % 10 == 0 &&
                        t.remnant(QStringLiteral("R10%1").arg(1 + k / 10, 2, 10, QLatin1Char('0'))).color ==
                            Green) {
                        remnantsOut++;
                    }
                } catch (const std::exception &) {
                    // A thrown exception is counted rather than allowed to end the thread, so the
                    // totals below stay comparable.
                    other++;
                }
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    // Exactly one green per code and seven cyans for the other terminals: 124 and 868.
    EXPECT_EQ(green.load(), codes.size());
    EXPECT_EQ(cyan.load(), codes.size() * (kTerminals - 1));
    EXPECT_EQ(other.load(), 0);
    // R1001 … R1011 are in stock (R1012 is not): each leaves it exactly once.
    EXPECT_EQ(remnantsOut.load(), 11);

    // Counts the loaded rows straight from the database, so a lost update would show even if every
    // answer looked right.
    const qint64 loaded = server->db().transaction([](PlantDb &db) {
        return *db.scalarInt("SELECT COUNT(*) FROM articles WHERE delivery_nr = 4720 AND loaded = 1", {});
    });
    EXPECT_EQ(loaded, codes.size());
    QString transport, items;
    bool finalised = false;
    // Choosing the delivery again reports it complete.
    ASSERT_TRUE(terminals.front()->proxy->Livrare_SetNrDispLivrare2(4720, transport, items, finalised));
    EXPECT_TRUE(finalised);
}

// The executable itself: options, the database file kept across runs, and the password taken
// from the environment instead of the terminal's default.
TEST(PlantServerExecutable, RunsKeepsItsDataAndStopsCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The database path lies in a subfolder of the temporary folder. The second run reopens this
    // same path.
    const QString db = dir.filePath(QStringLiteral("data/plant.sqlite"));

    QProcess help;
    help.start(QStringLiteral(PLANT_SERVER_EXE), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("--write-demo-sheet"));

    // Starts the executable on a free port with the password in its environment. It accumulates
    // standard error until the listening line appears, since that line can arrive in pieces. It
    // hands the port to the check, then stops the process. An ASSERT here leaves only this lambda.
    auto run = [&](const QString &password, const std::function<void(int port)> &use) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLANT_SERVER_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.setReadChannel(QProcess::StandardError); // where the server reports its port
        p.start(QStringLiteral(PLANT_SERVER_EXE),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray err;
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        QRegularExpressionMatch m;
        while (!(m = listening.match(QString::fromLocal8Bit(err))).hasMatch()) {
            ASSERT_TRUE(p.waitForReadyRead(10000)) << err.toStdString();
            err += p.readAllStandardError();
        }
        // Everything read up to the listening line must be free of the password.
        EXPECT_FALSE(err.contains(password.toUtf8())) << "the password is never printed";
        use(m.captured(1).toInt());
        p.terminate(); // SIGTERM: a clean stop
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    };

    const QString password = QStringLiteral("demo-Pass 7");
    // With a password from the environment, a terminal using the default one is refused. The same
    // device with the new password is accepted.
    run(password, [&](int port) {
        EXPECT_THROW(Terminal(port, QStringLiteral("DEV-EXE")), EDataSnapError); // default refused now
        Terminal t(port, QStringLiteral("DEV-EXE"), password);
        ASSERT_TRUE(t.proxy->LoginCVVelkan(QStringLiteral("B1003")));
        EXPECT_EQ(t.remnant(QStringLiteral("R1005")).color, Green);
    });
    run(password, [&](int port) {
        Terminal t(port, QStringLiteral("DEV-EXE"), password);
        // Still logged in from the first run, and the remnant stayed out of stock.
        EXPECT_EQ(t.remnant(QStringLiteral("R1005")).color, Red);
    });
}

// Whether a request on the connection gets an HTTP answer.
bool answers(RawClient &client)
{
    return client.connected() && client.send("GET /datasnap/rest/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
           client.read().status != 0;
}

// Starts the executable on a free port with the given options; the port, or 0 when it exited.
int startServer(QProcess &p, const QString &db, const QStringList &options)
{
    // The server reports its port on standard error, so that channel is the one waited on.
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(PLANT_SERVER_EXE),
            QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db} + options);
    if (!p.waitForStarted(10000))
        return 0;
    QByteArray err;
    const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QRegularExpressionMatch m;
    // Waits up to 10 s for each read. Standard error read here is consumed, so later reads see
    // only what came after the listening line.
    while (!(m = listening.match(QString::fromLocal8Bit(err))).hasMatch()) {
        if (!p.waitForReadyRead(10000))
            return 0;
        err += p.readAllStandardError();
    }
    return m.captured(1).toInt();
}

// Terminals behind one NAT or proxy address share the per-address bound, which the option sets.
TEST(PlantServerExecutable, MaxPerAddressBoundsOneAddresssConnections)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("plant.sqlite"));
    // Zero, negative, non-numeric and empty values each stop the server with exit code 2 and a
    // message naming the option.
    for (const char *bad : {"0", "-1", "many", ""}) {
        SCOPED_TRACE(bad);
        QProcess p;
        p.start(QStringLiteral(PLANT_SERVER_EXE),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db,
                 QStringLiteral("--max-per-address"), QString::fromUtf8(bad)});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains("--max-per-address"));
    }

    QProcess two;
    const int port = startServer(two, db, {QStringLiteral("--max-per-address"), QStringLiteral("2")});
    ASSERT_GT(port, 0);
    {
        // Two connections from loopback fill the bound of 2. A third is turned away while the
        // first keeps working.
        RawClient a(port), b(port);
        EXPECT_TRUE(answers(a));
        EXPECT_TRUE(answers(b));
        RawClient third(port);
        EXPECT_FALSE(answers(third)) << "a third connection from the same address";
        EXPECT_TRUE(answers(a)) << "the first two keep theirs";
    }
    // Closed connections free their places.
    QThread::msleep(300);
    RawClient again(port);
    EXPECT_TRUE(answers(again));
    two.terminate();
    ASSERT_TRUE(two.waitForFinished(10000));

    // The default (64) lets three through.
    QProcess byDefault;
    // The same database without the option accepts three connections from one address.
    const int port2 = startServer(byDefault, db, {});
    ASSERT_GT(port2, 0);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(port2));
        EXPECT_TRUE(answers(*clients.back())) << i;
    }
    byDefault.terminate();
    ASSERT_TRUE(byDefault.waitForFinished(10000));
}

// Everything the server wrote to its standard error output once it stopped (SIGTERM).
QString stopAndReadLog(QProcess &p)
{
    // Waits up to 10 s. Only standard error not yet read, for example by startServer, is returned.
    p.terminate();
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardError());
}

// A line per request (method, time, outcome, address; a refused login says why, never the badge,
// the credentials or a value), a line per refused connection at most every 10 s per address, and a
// stop line naming the signal.
TEST(PlantServerExecutable, LogsEachRequestAndRefusedConnectionsWithoutValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    const int port = startServer(p, dir.filePath(QStringLiteral("plant.sqlite")),
                                 {QStringLiteral("--max-per-address"), QStringLiteral("2")});
    ASSERT_GT(port, 0);
    {
        // A blocked badge, an unknown badge, then a good one and one remnant scan. These give
        // three login outcomes and a request of another kind to find in the log.
        Terminal t(port, QStringLiteral("DEV-LOG"));
        EXPECT_FALSE(t.proxy->LoginCVVelkan(QStringLiteral("B1009")));
        EXPECT_FALSE(t.proxy->LoginCVVelkan(QStringLiteral("NOSUCHBADGE")));
        EXPECT_TRUE(t.proxy->LoginCVVelkan(QStringLiteral("B1001")));
        EXPECT_EQ(t.remnant(QStringLiteral("R1005")).color, Green);
    }
    QThread::msleep(300);
    {
        // With a bound of 2, each of the three extra clients is refused. The log must still hold a
        // single refusal line for them.
        RawClient a(port), b(port);
        EXPECT_TRUE(answers(a));
        EXPECT_TRUE(answers(b));
        for (int i = 0; i < 3; ++i) {
            RawClient refused(port);
            EXPECT_FALSE(answers(refused));
        }
    }
    const QString log = stopAndReadLog(p);
    SCOPED_TRACE(log.toStdString());
    const QString login = QStringLiteral("TDataSnapVelkanMobile.LoginCVVelkan");
    // Each login outcome must appear on a request line with its method, elapsed milliseconds and
    // loopback address.
    for (const QString &outcome : {QStringLiteral("refused: blocked worker"), QStringLiteral("refused: unknown badge"),
                                   QStringLiteral("ok: worker logged in")})
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("request (GET|POST) %1 [0-9.]+ ms: %2, from 127\\.0\\.0\\.1")
                                                        .arg(QRegularExpression::escape(login), outcome))))
            << outcome.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("GestRest_PrelucreazaCodBare")));
    EXPECT_TRUE(log.contains(QStringLiteral("HTTP 404"))); // the raw clients' unknown path
    // Three refusals in a row: one line.
    EXPECT_EQ(log.count(QStringLiteral("connection refused from 127.0.0.1")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("plant-server stopping (SIGTERM)")));
    // Neither badges, codes, the default credentials nor the session word may appear anywhere in
    // the log.
    for (const QString &secret : {QStringLiteral("B1009"), QStringLiteral("B1001"), QStringLiteral("NOSUCHBADGE"),
                                  QStringLiteral("R1005"), kDefaultPassword, kDefaultUserPrefix,
                                  QStringLiteral("dssession")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

// A certificate for the names, valid for `days` days, and its key.
bool makeCertificate(const QString &folder, const QString &name, int days)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QString::number(days), QStringLiteral("-subj"), QStringLiteral("/CN=plant-demo"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
             QDir(folder).filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
             QDir(folder).filePath(name + QStringLiteral(".pem"))});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Each start-up fault has its own message: a key that does not fit the certificate, a busy port,
// an unknown key in the configuration file; a certificate near its end is a warning at start.
TEST(PlantServerExecutable, StartFaultsAreToldApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("plant.sqlite"));
    // Runs the executable to its end and returns its exit code with its standard error. A run that
    // has not exited within 10 s is killed.
    const auto run = [&](const QStringList &options, QString &err) {
        QProcess p;
        p.start(QStringLiteral(PLANT_SERVER_EXE), QStringList{QStringLiteral("--db"), db} + options);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    };
    QString err;

    // The port of a running server.
    QProcess first;
    const int port = startServer(first, db, {});
    ASSERT_GT(port, 0);
    // Asking for the port of the running server fails with code 1 and a busy-port message that
    // says nothing of certificates.
    EXPECT_EQ(run({QStringLiteral("--port"), QString::number(port)}, err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("in use by another program"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("certificate"))) << err.toStdString();
    stopAndReadLog(first);

    // The configuration file: its values, an unknown key refused, the command line winning.
    const QString conf = dir.filePath(QStringLiteral("plant-server.conf"));
    const auto writeConf = [&](const QByteArray &text) {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // The misspelt key Prt is refused with code 2. A bad MaxPerAddress in the file gets the same
    // message as the option, and a missing file is also code 2.
    writeConf("[plant-server]\nPort=0\nPrt=57001\n");
    EXPECT_EQ(run({QStringLiteral("--config"), conf}, err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("unknown key Prt"))) << err.toStdString();
    writeConf("[plant-server]\nPort=0\nMaxPerAddress=0\n");
    EXPECT_EQ(run({QStringLiteral("--config"), conf}, err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("--max-per-address"))) << err.toStdString();
    EXPECT_EQ(run({QStringLiteral("--config"), dir.filePath(QStringLiteral("none.conf"))}, err), 2);
    // A comment line is accepted. Port=0 comes from the file, and MaxPerAddress=1 lets one
    // connection through and refuses the second.
    writeConf("; comment\n[plant-server]\nPort=0\nMaxPerAddress=1\nHost=127.0.0.1\n");
    {
        QProcess p;
        const int bound = startServer(p, db, {QStringLiteral("--config"), conf});
        ASSERT_GT(bound, 0);
        RawClient a(bound);
        EXPECT_TRUE(answers(a));
        RawClient b(bound);
        EXPECT_FALSE(answers(b)) << "MaxPerAddress=1 from the file";
        stopAndReadLog(p);
    }

    // The TLS checks need openssl to make certificates, so without it the rest of the test is
    // skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("a"), 10));
    ASSERT_TRUE(makeCertificate(dir.path(), QStringLiteral("b"), 400));
    // Certificate a with the key of certificate b fails with code 1 and the mismatch message, not
    // the busy-port one.
    EXPECT_EQ(run({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-cert"), dir.filePath(QStringLiteral("a.pem")),
                   QStringLiteral("--tls-key"), dir.filePath(QStringLiteral("b.key"))},
                  err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("does not fit the certificate"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("in use"))) << err.toStdString();
    {
        QProcess p;
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(PLANT_SERVER_EXE),
                {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-cert"),
                 dir.filePath(QStringLiteral("a.pem")), QStringLiteral("--tls-key"), dir.filePath(QStringLiteral("a.key"))});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        // Stops reading at the HTTPS listening line or after 10 s without output. The warning for
        // the 10-day certificate must come before the listening line.
        while (!out.contains("listening on https://") && p.waitForReadyRead(10000))
            out += p.readAllStandardError();
        EXPECT_TRUE(out.contains("Warning: the certificate expires on")) << out.toStdString();
        stopAndReadLog(p);
    }
}

} // namespace

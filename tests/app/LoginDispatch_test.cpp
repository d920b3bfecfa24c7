// The worker's login, menu options, timers and logout; the dispatch of a barcode on every screen.

#include "WindowFixture.h"
#include "app/platform/Feedback.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"
#include "server/DSConnection.h"
#include "storage/Exceptions.h"
#include "storage/FunctiiGenerale.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

namespace
{

// ---- the rules without a window --------------------------------------------------------------------

TEST(WindowRules, ParseOptionSet)
{
    // Each case pairs an option text with the option numbers it must yield: empty pieces are
    // skipped, and the numbers 0 to 15 are kept while the others shown (16, 20, -1) are dropped,
    // so "16,20" and ",," both give an empty set.
    const struct {
        const char *text;
        std::vector<int> options;
    } cases[] = {
        {"1,4,5,6,7,8,9", {1, 4, 5, 6, 7, 8, 9}},
        {"1,,3", {1, 3}},
        {"16,20", {}},
        {"", {}},
        {",,", {}},
        {"0,15,-1", {0, 15}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The expected set is built as one bit per option, so {1, 3} from "1,,3" becomes 2 | 8 =
        // 10.
        TMenuOptions expected = 0;
        for (int o : c.options)
            expected |= TMenuOptions(1u << o);
        EXPECT_EQ(TMainForm::ParseOptionSet(QString::fromUtf8(c.text)), expected);
    }
    // A piece that is not a number is not skipped like an empty one: the whole parse throws, which
    // is what fails a login whose configuration holds such text.
    EXPECT_THROW(TMainForm::ParseOptionSet(QStringLiteral("1,x")), EConvertError);
}

TEST(WindowRules, ColoursAndConnectionWords)
{
    // Codes 0 to 3 give green, cyan, red and white; the two outside codes tried, 5 and -1, both
    // fall back to red.
    const struct {
        int code;
        QColor colour;
    } colours[] = {{0, kGreen}, {1, kCyan}, {2, kRed}, {3, kWhite}, {5, kRed}, {-1, kRed}};
    for (const auto &c : colours) {
        EXPECT_EQ(TMainForm::MsgColorToAlphaColor(c.code), c.colour) << c.code;
        // Every colour comes back fully opaque, so a comparison with the fill of a strip does not
        // depend on alpha.
        EXPECT_EQ(TMainForm::MsgColorToAlphaColor(c.code).alpha(), 255);
    }
    // The match on connection words is case-sensitive in these cases: "Timeout:" and "Server
    // connection failed" count, while "timeout:" and "Connection Failed" do not, and a Romanian
    // message without such a word is a server error.
    const struct {
        const char *message;
        bool connection;
    } words[] = {
        {"Timeout: no answer from x within 30 s.", true},
        {"timeout: no answer", false},
        {"Server connection failed: 127.0.0.1:57001 refused the connection.", true},
        {"Connection Failed", false},
        {"could not: failed to connect", true},
        {"Niciun lucrător autentificat pe acest terminal.", false},
    };
    for (const auto &c : words)
        EXPECT_EQ(TMainForm::IsConnectionFailure(QString::fromUtf8(c.message)), c.connection) << c.message;
}

// ---- login ------------------------------------------------------------------------------------------

class Logins : public TerminalWindow
{
};

// A good badge connects, starts the keep-alive timer, and writes the configuration list to two
// files beside the data, one code a line.
TEST_F(Logins, AcceptedBadgeShowsTheMenuAndWritesTheSideFiles)
{
    Open();
    Login();
    EXPECT_TRUE(w->Connection().Connected());
    EXPECT_TRUE(w->TimerKeppAlive->isActive());
    EXPECT_FALSE(w->TimerLogout->isActive()); // 0 minutes: no inactivity logout
    EXPECT_EQ(w->lblSimbolLogin->text(), QStringLiteral("✔"));
    // The codes come back in the order FAB, DEP, OFE, the order the demo server lists them.
    EXPECT_EQ(TextToLines(LoadStringFromFileUTF8(DataFile(QStringLiteral("FListaCodConfigPardix.Text")))),
              (QStringList{QStringLiteral("FAB"), QStringLiteral("DEP"), QStringLiteral("OFE")}));
    EXPECT_EQ(
        TextToLines(LoadStringFromFileUTF8(DataFile(QStringLiteral("cbxDenConfigPardix.Items.Text")))).size(),
        3);
    EXPECT_EQ(w->cbxDenConfigPardix->count(), 3);
    // Three configurations are loaded, yet none is picked: the index stays at -1 until the worker
    // chooses.
    EXPECT_EQ(w->cbxDenConfigPardix->currentIndex(), -1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A badge the server does not know is a refusal, not a failure: no message box, only the cross
// symbol, and the open connection serves the next badge.
TEST_F(Logins, RefusedBadgeStaysOnTheLoginScreenWithoutAMessage)
{
    Open();
    Scan(QStringLiteral("B1009"));
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(w->lblSimbolLogin->text(), QStringLiteral("✖"));
    // The connection stays open for the next badge.
    EXPECT_TRUE(w->Connection().Connected());
    Scan(QStringLiteral("B1002"));
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
}

// The host name is checked before any connection is made: empty, with a port or as a URL it is
// refused with a message that carries no connection word.
TEST_F(Logins, FailuresShowTheirMessageAndStayOnTheLoginScreen)
{
    const struct {
        const char *host;
        const char *message; // part of the message
        bool connectionWord;
    } cases[] = {
        {"", "Numele serverului nu este completat", false},
        {"10.0.0.5:57001", "Numele serverului \"10.0.0.5:57001\" nu este un nume de calculator", false},
        {"http://plant", "Numele serverului \"http://plant\" nu este un nume de calculator", false},
        {"127.0.0.1 ", nullptr, false}, // surrounding blanks are cut: logs in
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        // The settings are replaced whole for each case, so the host name is the only setting the
        // window reads.
        settings = QStringLiteral("[Server]\nHostName=%1\n").arg(QString::fromUtf8(c.host));
        dialogs.clear();
        Open();
        Scan(QStringLiteral("B1001"));
        // A null message marks the one case that must log in; the window is destroyed before the
        // next case opens a fresh one.
        if (!c.message) {
            EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
            w.reset();
            continue;
        }
        EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].contains(QString::fromUtf8(c.message)))
            << dialogs.messages[0].toStdString();
        EXPECT_EQ(TMainForm::IsConnectionFailure(dialogs.messages[0]), c.connectionWord);
        // A refused host leaves no connection open behind the message.
        EXPECT_FALSE(w->Connection().Connected());
        w.reset();
    }
}

// The options of OFE are made unreadable so that the conversion error ends the login and its own
// text is the one message shown.
TEST_F(Logins, OptionTextThatIsNotANumberFailsTheLogin)
{
    server->db().exec("UPDATE configs SET options = '1,x' WHERE code = 'OFE'");
    settings += QStringLiteral("[Configuratie]\nCod=OFE\n");
    Open();
    Scan(QStringLiteral("B1001"));
    // The options are put back before any check, so a failed assertion that ends the test cannot
    // leave the bad text in the database.
    server->db().exec("UPDATE configs SET options = '8' WHERE code = 'OFE'");
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], QStringLiteral("Nu este un număr: x"));
}

// Without a configuration all ten menu buttons show; FAB shows six; OFE shows only what its option
// set allows, and a set of numbers out of range shows none.
TEST_F(Logins, MenuOptionsWithAndWithoutAConfiguration)
{
    const char *all[] = {"sbtnInregistrare",   "sbtnInregistrareCadru", "sbtnInregistrareProfil",
                         "sbtnCrearePachet",   "sbtnContinutPachet",    "sbtnLivrareNumar",
                         "sbtnLivrareGrupa",   "sbtnLocatiiCom",        "sbtnLocatiiTocCcv",
                         "sbtnGestiuneResturi"};
    const struct {
        const char *config;
        const char *options; // written into the demo configuration first (empty: as the demo has it)
        QStringList visible;
    } cases[] = {
        {"",
         "",
         {"sbtnInregistrare", "sbtnInregistrareCadru", "sbtnInregistrareProfil", "sbtnCrearePachet",
          "sbtnContinutPachet", "sbtnLivrareNumar", "sbtnLivrareGrupa", "sbtnLocatiiCom", "sbtnLocatiiTocCcv",
          "sbtnGestiuneResturi"}},
        {"FAB",
         "",
         {"sbtnInregistrare", "sbtnInregistrareCadru", "sbtnInregistrareProfil", "sbtnLocatiiCom",
          "sbtnLocatiiTocCcv", "sbtnGestiuneResturi"}},
        {"OFE", "", {"sbtnLocatiiCom"}},
        {"OFE", "2,3,10", {"sbtnInregistrareCadru", "sbtnInregistrareProfil", "sbtnLocatiiTocCcv"}},
        {"OFE", "16,20", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.options);
        // An empty options text leaves the stored value as it is, which each case restores to "8"
        // at its end.
        if (*c.options)
            server->db().exec(QStringLiteral("UPDATE configs SET options = '%1' WHERE code = 'OFE'")
                                  .arg(QString::fromUtf8(c.options))
                                  .toUtf8()
                                  .constData());
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\n[Configuratie]\nCod=%1\n")
                       .arg(QString::fromUtf8(c.config));
        Open();
        Login();
        for (const char *name : all)
            EXPECT_EQ(!Ctl(name)->isHidden(), c.visible.contains(QLatin1String(name))) << name;
        w.reset();
        server->db().exec("UPDATE configs SET options = '8' WHERE code = 'OFE'");
    }
}

// The exit button works in two steps: the first press only hides the code list, the second logs
// out, closing the connection and stopping the keep-alive timer.
TEST_F(Logins, ExitButtonHidesTheCodeListFirst)
{
    Open();
    Login();
    w->lbCoduri->show();
    Click("sbtnIesire");
    EXPECT_TRUE(w->lbCoduri->isHidden());
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    Click("sbtnIesire");
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_FALSE(w->Connection().Connected());
    EXPECT_FALSE(w->TimerKeppAlive->isActive());
}

// On the menu no screen takes a code, so the code is dropped: no waiting timer starts and the
// communication band stays hidden.
TEST_F(Logins, BarcodeOnTheMenuIsDropped)
{
    Open();
    Login();
    w->ScannerCompleted(QString(), QStringLiteral("PF-0015"));
    EXPECT_FALSE(w->TimerUseBarcode->isActive());
    EXPECT_TRUE(w->rectComunicatie->isHidden());
}

class Timers : public TerminalWindow
{
};

// The inactivity timer runs LogoutAuto minutes of LogoutMinuteMs each, so 1 × 200 gives the 200 ms
// interval checked below.
TEST_F(Timers, InactivityLogoutAfterTheSetMinutes)
{
    settings += QStringLiteral("LogoutAuto=1\n");
    TMainFormOptions options;
    options.LogoutMinuteMs = 200; // one "minute"
    Open(options);
    QSignalSpy out(w.get(), &TMainForm::loggedOut);
    Login();
    EXPECT_TRUE(w->TimerLogout->isActive());
    EXPECT_EQ(w->TimerLogout->interval(), 200);
    ASSERT_TRUE(out.wait(10000));
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_FALSE(w->Connection().Connected());
}

// With the server stopped the keep-alive call fails; the failure is shown, yet the worker stays on
// the menu and the timer keeps running.
TEST_F(Timers, KeepAliveFailureIsShownAndTheWorkerStaysLoggedIn)
{
    TMainFormOptions options;
    options.KeepAliveMs = 100;
    Open(options);
    Login();
    server->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 15000));
    // A connection failure (decided by its kind), worded by the catalogue.
    EXPECT_TRUE(dialogs.messages.value(0).startsWith(QStringLiteral("Conexiunea la server a eșuat")))
        << dialogs.messages.value(0).toStdString();
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_TRUE(w->TimerKeppAlive->isActive());
    // The window goes first so that nothing of it is still running when the server starts again.
    w.reset();
    StartServer(0);
}

// Going to the background logs the worker out and disconnects only when the switch is on; with it
// off the menu and the connection stay.
TEST_F(Timers, BackgroundLogoutFollowsTheSwitch)
{
    const struct {
        bool on;
        const char *tab;
    } cases[] = {{true, "TabLogin"}, {false, "TabMenu"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.on);
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nLogoutAutoBackgroud=%1\n").arg(c.on ? 1 : 0);
        Open();
        Login();
        emit events.enteredBackground();
        EXPECT_EQ(TabName(), QLatin1String(c.tab));
        EXPECT_EQ(w->Connection().Connected(), !c.on);
        emit events.becameActive();
        w.reset();
    }
}

// ---- dispatch ---------------------------------------------------------------------------------------

class Dispatch : public TerminalWindow
{
protected:
    // Every dispatch test starts logged in on the menu with the demo server.
    void SetUp() override
    {
        TerminalWindow::SetUp();
        Open();
        Login();
    }
};

// The frames registration screen starts white with the plain location caption and an empty memo.
TEST_F(Dispatch, RegistrationWithDefaultLocation)
{
    Click("sbtnInregistrareCadru");
    EXPECT_EQ(TabName(), QStringLiteral("TabInregProdFinit"));
    EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), QStringLiteral("Locație prestabilită"));
    EXPECT_EQ(Fill(w->RectangleInreg), kWhite);

    // Pressing the location button makes the next code a location: an unknown one is red and still
    // waited for, a known one becomes the default shown on the button; a repeated frame turns cyan
    // and a finished product is red here.
    const struct {
        bool pressLocation;
        const char *code;
        QColor colour;
        const char *caption;
    } steps[] = {
        {true, "L-Z99", kRed, "Scanați locația"},                // unknown location: still waiting
        {false, "L-A01", kGreen, "Locație prestabilită: L-A01"}, // the next barcode is the location
        {false, "RM-0003", kGreen, "Locație prestabilită: L-A01"},
        {false, "RM-0003", kCyan, "Locație prestabilită: L-A01"},
        {false, "PF-0015", kRed, "Locație prestabilită: L-A01"}, // wrong kind for frames
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.code);
        if (s.pressLocation)
            Click("btnInregProdFinit_Locatie");
        Scan(QString::fromUtf8(s.code));
        EXPECT_EQ(Fill(w->RectangleInreg), s.colour);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), QString::fromUtf8(s.caption));
        EXPECT_FALSE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).isEmpty());
        // The symbol follows the colour: a cross for red, a tick for green and cyan alike.
        EXPECT_EQ(w->lblSimbolInreg->text(), s.colour == kRed ? QStringLiteral("✖") : QStringLiteral("✔"));
    }
    // Reopening forgets the default location.
    Click("sbtnBackInreg");
    Click("sbtnInregistrareCadru");
    EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), QStringLiteral("Locație prestabilită"));
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).isEmpty());
    EXPECT_EQ(Fill(w->RectangleInreg), kWhite);
}

// Each green code adds one to the package count; a repeat is cyan and an unknown code red, both
// leaving the count as it was.
TEST_F(Dispatch, PackageCreationCountsAndSizesTheOrderMemo)
{
    Click("sbtnCrearePachet");
    EXPECT_EQ(TabName(), QStringLiteral("TabPachetMob"));
    const QFontMetricsF fm(w->MemoOrderPachetMob->font());
    const struct {
        const char *code;
        QColor colour;
        const char *count;
    } steps[] = {
        {"PF-0015", kGreen, "1"}, {"PF-0016", kGreen, "2"}, {"PF-0016", kCyan, "2"}, {"PF-0013", kRed, "2"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.code);
        Scan(QString::fromUtf8(s.code));
        EXPECT_EQ(Fill(w->rectPachetMobMsg), s.colour);
        EXPECT_EQ(w->lblArtIntrodInPachet->text(), QLatin1String(s.count));
        EXPECT_FALSE(WithoutLayoutMarks(w->lblPachetMobMsg->text()).isEmpty());
        const QString order = WithoutLayoutMarks(w->MemoOrderPachetMob->toPlainText());
        EXPECT_EQ(order, order.trimmed());
        // The memo is sized to its lines plus two: an order of 3 lines in a font 16 pixels high
        // gives a height of 5 × 16 = 80, an empty order 2 × 16 = 32.
        const int lines = order.isEmpty() ? 0 : int(order.count(QLatin1Char('\n')) + 1);
        EXPECT_EQ(w->MemoOrderPachetMob->height(), qRound((lines + 2) * fm.height())) << order.toStdString();
    }
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoPachetMob->toPlainText()).contains(QStringLiteral("PF-0016")));
}

// PK0001 holds two items, PF-0013 among them; an unknown package turns the strip red.
TEST_F(Dispatch, PackageContent)
{
    Click("sbtnContinutPachet");
    EXPECT_EQ(TabName(), QStringLiteral("TabContinutPachet"));
    Scan(QStringLiteral("PK0001"));
    EXPECT_EQ(w->lblArtInContinutPachet->text(), QStringLiteral("2"));
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoContinutPachet->toPlainText()).contains(QStringLiteral("PF-0013")));
    EXPECT_NE(Fill(w->rectContinutPachetMsg), kWhite);
    Scan(QStringLiteral("PK0999"));
    EXPECT_EQ(Fill(w->rectContinutPachetMsg), kRed);
}

// The delivery screen opens only after the number is given in an input box; the answer fills the
// label and the message strip starts 74 pixels high and white.
TEST_F(Dispatch, DeliveryUntilFinalised)
{
    Click("sbtnLivrareNumar");
    ASSERT_TRUE(dialogs.hasPending());
    EXPECT_EQ(dialogs.lastInput().caption, QStringLiteral("Număr livrare"));
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("4711")}));
    EXPECT_EQ(TabName(), QStringLiteral("TabLivrare"));
    EXPECT_EQ(WithoutLayoutMarks(w->lblNrLivrare->text()), QStringLiteral("4711 - T-12"));
    EXPECT_EQ(w->rectLivrareMsg->height(), 74);
    EXPECT_EQ(Fill(w->rectLivrareMsg), kWhite);

    Scan(QStringLiteral("PF-0009"));
    EXPECT_EQ(Fill(w->rectLivrareMsg), kRed);
    for (const char *code : {"PF-0001", "PF-0002", "PF-0003"}) {
        Scan(QString::fromUtf8(code));
        EXPECT_EQ(Fill(w->rectLivrareMsg), kGreen) << code;
        EXPECT_EQ(w->rectLivrareMsg->height(), 74);
    }
    // The last missing item finishes the delivery, and the strip grows to fill the tab.
    Scan(QStringLiteral("PF-0004"));
    EXPECT_EQ(WithoutLayoutMarks(w->lblLivrareMsg->text()), QStringLiteral("LIVRARE FINALIZATĂ"));
    EXPECT_EQ(Fill(w->rectLivrareMsg), kGreen);
    // The tall strip takes the tab height less the header, the toolbar and 50 pixels: for 800, 100
    // and 60 that is 590.
    const int tall = w->TabControl1->height() - w->rectLivrare->height() - w->ToolBarLivrare->height() - 50;
    EXPECT_EQ(w->rectLivrareMsg->height(), tall);
    // A further answer shows its message in the tall strip.
    Scan(QStringLiteral("XX-1"));
    EXPECT_EQ(Fill(w->rectLivrareMsg), kRed);
    EXPECT_EQ(w->rectLivrareMsg->height(), tall);
}

// The remnants screen fills the field with "R" and puts it back after each scan, cursor after it,
// so only the digits need typing; a second scan of the same remnant is refused.
TEST_F(Dispatch, RemnantsKeepTheRPrefix)
{
    Click("sbtnGestiuneResturi");
    EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
    const struct {
        const char *code;
        QColor colour;
    } steps[] = {{"R1001", kGreen}, {"R1001", kRed}, {"R9999", kRed}};
    for (const auto &s : steps) {
        Scan(QString::fromUtf8(s.code));
        EXPECT_EQ(Fill(w->RectangleGestRest), s.colour) << s.code;
        EXPECT_FALSE(WithoutLayoutMarks(w->MemoGestRest->toPlainText()).isEmpty());
        EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
        EXPECT_EQ(w->edtBarCode->cursorPosition(), 1);
    }
}

TEST_F(Dispatch, RemnantPrefixStaysOnTheRemnantsScreen)
{
    // Left alone, the prefix leaves the screen: back on another screen, or logged out, the
    // next code would be sent as "R" + code.
    Click("sbtnGestiuneResturi");
    Click("sbtnBackGestRest");
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());

    // A code begun on one screen never reaches another: the field is emptied when the screen changes.
    Click("sbtnGestiuneResturi");
    w->edtBarCode->setText(QStringLiteral("R10"));
    Click("sbtnBackGestRest");
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());

    // The field is emptied so that the "R" checked after the logout can only come from opening the
    // remnants screen.
    w->edtBarCode->clear();
    Click("sbtnGestiuneResturi");
    // A logout from the remnants screen also takes the "R" away, so the next badge is not
    // prefixed.
    w->Logout();
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());
}

// The screen starts white; the location code turns it cyan with a message, and a sash after it
// turns it green and is added to the list.
TEST_F(Dispatch, FramesAndSashes)
{
    Click("sbtnLocatiiTocCcv");
    EXPECT_EQ(Fill(w->RectangleLocatiiTocCcv), kWhite);
    Scan(QStringLiteral("L-TOC"));
    EXPECT_EQ(Fill(w->RectangleLocatiiTocCcv), kCyan);
    EXPECT_FALSE(WithoutLayoutMarks(w->lblLocatiiTocCcvMsg->text()).isEmpty());
    Scan(QStringLiteral("RM-0004"));
    EXPECT_EQ(Fill(w->RectangleLocatiiTocCcv), kGreen);
    EXPECT_TRUE(WithoutLayoutMarks(w->memoLocatiiTocCcvLista->toPlainText()).contains(QStringLiteral("RM-0004")));
}

// The order is chosen through an input box; after that a scanned code changes nothing, calls
// nothing and shows no band or message.
TEST_F(Dispatch, OrderLocationsScreenCallsNothingForABarcode)
{
    Click("sbtnLocatiiCom");
    ASSERT_TRUE(dialogs.hasPending());
    EXPECT_EQ(dialogs.lastInput().caption, QStringLiteral("Cod intern"));
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("2024-0101")}));
    EXPECT_EQ(TabName(), QStringLiteral("TabLocatiiComanda"));
    const QString memo = WithoutLayoutMarks(w->MemoLocatiiCom->toPlainText());
    EXPECT_FALSE(memo.isEmpty());
    Scan(QStringLiteral("2024-0102"));
    EXPECT_EQ(WithoutLayoutMarks(w->MemoLocatiiCom->toPlainText()), memo);
    EXPECT_TRUE(w->rectComunicatie->isHidden());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Dispatch, ServerStoppedKeepsTheWorker_ServerErrorLogsOut)
{
    Click("sbtnGestiuneResturi");
    // The port is kept so the new server can listen where the window still points.
    const int port = serverPort;
    // Destroying the server mid-session makes the next call fail as a connection failure.
    server.reset(); // stopped mid-session
    Scan(QStringLiteral("R1002"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The message names the unprocessed code before the reason, and the worker stays on the screen
    // with its last colour.
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Codul R1002 nu a fost prelucrat: Conexiunea la server a eșuat")))
        << dialogs.messages[0].toStdString();
    EXPECT_EQ(TabName(), QStringLiteral("TabGestRest"));
    EXPECT_EQ(Fill(w->RectangleGestRest), kWhite); // the controls keep what they showed
    EXPECT_TRUE(w->rectComunicatie->isHidden());

    // A new server with a fresh database knows no worker on this terminal: a server error without a
    // connection word ends the login.
    StartServer(port);
    Scan(QStringLiteral("R1002"));
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_FALSE(TMainForm::IsConnectionFailure(dialogs.messages[1])) << dialogs.messages[1].toStdString();
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_FALSE(w->Connection().Connected());
}

// Each keyboard button shows the code panel with its input kind, or hides it when the panel
// already shows that kind; the hints stay set while hidden, and the "R" survives every switch.
TEST_F(Dispatch, KeyboardKindButtons)
{
    Click("sbtnGestiuneResturi");
    ASSERT_FALSE(w->pnlBarCode->isHidden());
    const struct {
        const char *button;
        bool visible;
        Qt::InputMethodHints hints;
    } steps[] = {
        {"sbtn123GestRest", true, Qt::ImhDigitsOnly},       // shown with another kind: switches
        {"sbtn123GestRest", false, Qt::ImhDigitsOnly},      // shown with the number pad: hidden
        {"sbtnABCGestRest", true, Qt::ImhNoPredictiveText}, // hidden: shown
        {"sbtnABCGestRest", false, Qt::ImhNoPredictiveText},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.button);
        Click(s.button);
        EXPECT_EQ(!w->pnlBarCode->isHidden(), s.visible);
        EXPECT_EQ(w->edtBarCode->inputMethodHints(), s.hints);
        if (s.visible) {
            EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
        }
    }
}

} // namespace

namespace
{

// One code typed and two scanned during its call give three finished dispatches in order; the band
// is hidden only after the last.
TEST_F(Dispatch, BarcodesDuringACallWaitInOrder)
{
    Click("sbtnGestiuneResturi");
    // Two barcodes arrive while the first one's call runs: both wait and are dispatched in order
    // after the barcode in flight.
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    w->edtBarCode->setText(QStringLiteral("R1005"));
    w->btnCodBareOK->click();
    w->ScannerCompleted(QString(), QStringLiteral("R1003"));
    w->ScannerCompleted(QString(), QStringLiteral("R1004"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 3; }, 10000));
    EXPECT_TRUE(w->rectComunicatie->isHidden());
    EXPECT_EQ(done.count(), 3);
    EXPECT_EQ(WithoutLayoutMarks(w->MemoGestRest->toPlainText()).contains(QStringLiteral("R1004")), true)
        << WithoutLayoutMarks(w->MemoGestRest->toPlainText()).toStdString();

    // All three were taken out of stock: scanned again, each is refused.
    const struct {
        const char *code;
        QColor colour;
    } after[] = {{"R1005", kRed}, {"R1004", kRed}, {"R1003", kRed}};
    for (const auto &a : after) {
        Scan(QString::fromUtf8(a.code));
        EXPECT_EQ(Fill(w->RectangleGestRest), a.colour) << a.code;
    }
}

} // namespace

namespace
{

// With the Zebra kind the code panel is hidden and keys sent to the window are gathered; a fast
// burst ending in Return is one badge that logs in and leaves the field empty.
TEST_F(Logins, KeyboardWedgeBurstWithTheZebraKindIsOneBadge)
{
    settings += QStringLiteral("[Honeywell]\nScanerType=Zebra\n");
    Open();
    ASSERT_TRUE(w->pnlBarCode->isHidden());
    w->activateWindow();
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    // A scanner types far faster than 50 ms a key.
    QTest::keyClicks(w.get(), QStringLiteral("B1001"));
    QTest::keyClick(w.get(), Qt::Key_Return);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());
}

// A green answer plays the success tone and a refused repeat the error tone, one tone each.
TEST_F(Dispatch, SuccessAndErrorSignalsFollowTheColourAndTheSwitch)
{
    Click("sbtnGestiuneResturi");
    QSignalSpy tones(&w->FeedbackSignals(), &Feedback::signalled);
    Scan(QStringLiteral("R1006"));
    Scan(QStringLiteral("R1006"));
    ASSERT_EQ(tones.size(), 2);
    EXPECT_EQ(tones[0][0].value<Feedback::Kind>(), Feedback::Kind::Success);
    EXPECT_EQ(tones[1][0].value<Feedback::Kind>(), Feedback::Kind::Error);
    EXPECT_EQ(w->lblSimbolGestRest->text(), QStringLiteral("✖"));
    // Switched off in the settings: no tone, the symbol stays.
    w->SwitchSemnale->setChecked(false);
    Scan(QStringLiteral("R1007"));
    EXPECT_EQ(tones.size(), 2);
    EXPECT_EQ(w->lblSimbolGestRest->text(), QStringLiteral("✔"));
}

} // namespace

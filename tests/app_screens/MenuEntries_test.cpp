// What every menu entry does on opening: which entries call the server, which restart the login
// timers, and what a failed call or a server that is gone leaves on the screen; none of it ends
// the worker's login.

#include "ScreensFixture.h"

namespace
{

using plantserver::Txt;

struct Opening {
    const char *menu;
    const char *typed;  // the dialog's answer, when the entry asks for one
    const char *tab;    // the screen in front afterwards
    bool calls;         // the entry calls the server (before or after its dialog)
    bool dialogFirst;   // the dialog opens before any call
    bool clearsOnError; // the screen's memo and strip are reset even when the call failed
    bool restarts;      // restarts the login timers (when its call, if any, succeeds)
};

const Opening kOpenings[] = {
    {"sbtnInregistrare", nullptr, "TabInregProdFinit", true, false, true, true},
    {"sbtnInregistrareCadru", nullptr, "TabInregProdFinit", true, false, true, true},
    {"sbtnInregistrareProfil", nullptr, "TabInregProdFinit", true, false, true, true},
    {"sbtnCrearePachet", nullptr, "TabPachetMob", true, false, false, false},
    {"sbtnContinutPachet", nullptr, "TabContinutPachet", false, false, true, false},
    {"sbtnLivrareNumar", "4711", "TabMenu", true, true, false, true},
    {"sbtnLivrareGrupa", "1", "TabMenu", true, true, false, true},
    {"sbtnLocatiiCom", "2024-0101", "TabMenu", true, false, false, true},
    {"sbtnLocatiiTocCcv", nullptr, "TabLocatiiTocCcv", false, false, true, true},
    {"sbtnGestiuneResturi", nullptr, "TabGestRest", false, false, true, true},
};

class MenuEntries : public Screens
{
protected:
    // The screen's memo and strip after an answer, so that a reset shows.
    void FillScreen(const char *menu)
    {
        const struct {
            const char *menu;
            const char *code;
        } fills[] = {
            {"sbtnInregistrare", "PF-0015"},       {"sbtnInregistrareCadru", "RM-0003"},
            {"sbtnInregistrareProfil", "PR-0003"}, {"sbtnCrearePachet", "PF-0015"},
            {"sbtnContinutPachet", "PK0001"},      {"sbtnLocatiiTocCcv", "L-TOC"},
            {"sbtnGestiuneResturi", "R1001"},
        };
        for (const auto &f : fills) {
            if (qstrcmp(f.menu, menu) == 0) {
                Click(menu);
                Scan(U(f.code));
                ASSERT_NE(Fill(StripOf(TabName())), kWhite);
                Back();
            }
        }
    }

    TRectangle *StripOf(const QString &tab) const
    {
        if (tab == QLatin1String("TabInregProdFinit"))
            return w->RectangleInreg;
        if (tab == QLatin1String("TabPachetMob"))
            return w->rectPachetMobMsg;
        if (tab == QLatin1String("TabContinutPachet"))
            return w->rectContinutPachetMsg;
        if (tab == QLatin1String("TabLocatiiTocCcv"))
            return w->RectangleLocatiiTocCcv;
        if (tab == QLatin1String("TabGestRest"))
            return w->RectangleGestRest;
        return nullptr;
    }
    QPlainTextEdit *MemoOf(const QString &tab) const
    {
        if (tab == QLatin1String("TabInregProdFinit"))
            return w->MemoInregProdFinit;
        if (tab == QLatin1String("TabPachetMob"))
            return w->MemoPachetMob;
        if (tab == QLatin1String("TabContinutPachet"))
            return w->MemoContinutPachet;
        if (tab == QLatin1String("TabLocatiiTocCcv"))
            return w->memoLocatiiTocCcvLista;
        if (tab == QLatin1String("TabGestRest"))
            return w->MemoGestRest;
        return nullptr;
    }

    void ExpectScreenReset(const Opening &o, bool reset)
    {
        TRectangle *strip = StripOf(TabName());
        QPlainTextEdit *memo = MemoOf(TabName());
        if (!strip || !memo)
            return;
        EXPECT_EQ(Fill(strip) == kWhite, reset);
        EXPECT_EQ(WithoutLayoutMarks(memo->toPlainText()).isEmpty(), reset) << o.menu;
    }
};

// The entries that restart the login timers (the inactivity logout counts from there) when all
// goes well; the worker's answers in the dialogs decide for the delivery and order entries.
TEST_F(MenuEntries, LoginTimersRestartedOnOpening)
{
    const struct {
        const char *menu;
        const char *typed; // the dialog's answer; "-": closed without OK
        const char *tap;   // then a tap on this code of the list
        bool restarted;
    } cases[] = {
        {"sbtnLivrareNumar", "9999", nullptr, true}, // unknown: restarted all the same
        {"sbtnLivrareNumar", "12a", nullptr, false},
        {"sbtnLivrareNumar", "-", nullptr, false},
        {"sbtnLivrareGrupa", "7", nullptr, true},
        {"sbtnLocatiiCom", "9999", nullptr, true},
        {"sbtnLocatiiCom", "-", nullptr, false},
        {"sbtnLocatiiCom", "2024-01", "2024-0101", true}, // the list; its tap does not restart them
    };
    settings += QStringLiteral("LogoutAuto=5\n");
    OpenAndLogin();
    auto check = [this](const char *menu, const char *typed, bool restarted) {
        SCOPED_TRACE(std::string(menu) + " " + (typed ? typed : ""));
        dialogs.clear();
        w->TimerLogout->stop();
        Click(menu);
        if (typed) {
            ASSERT_TRUE(dialogs.hasPending());
            const bool ok = qstrcmp(typed, "-") != 0;
            ASSERT_TRUE(AnswerDialog(ok, {ok ? U(typed) : QString()}));
        }
        EXPECT_EQ(w->TimerLogout->isActive(), restarted);
        if (restarted) {
            EXPECT_EQ(w->TimerLogout->interval(), 5 * 60000);
        }
        if (TabName() != QLatin1String("TabMenu"))
            Back();
    };
    for (const Opening &o : kOpenings)
        check(o.menu, o.typed, o.restarts);
    for (const auto &c : cases) {
        check(c.menu, c.typed, c.restarted);
        if (c.tap) {
            w->TimerLogout->stop();
            const auto found = w->lbCoduri->findItems(U(c.tap), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            QTest::mouseClick(w->lbCoduri->viewport(), Qt::LeftButton, {},
                              w->lbCoduri->visualItemRect(found[0]).center());
            WaitIdle();
            EXPECT_EQ(TabName(), QStringLiteral("TabLocatiiComanda"));
            EXPECT_FALSE(w->TimerLogout->isActive());
            Back();
        }
    }
}

// The server answers with an error that names no connection failure (the worker was logged off
// on the server's side): each entry that calls shows it, opens its screen or stays on the menu,
// and the terminal keeps the worker logged in, unlike a barcode dispatch.
TEST_F(MenuEntries, ServerErrorIsShownAndTheWorkerStays)
{
    const QString notLoggedIn = ServerText(Txt::NotLoggedIn);
    for (const Opening &o : kOpenings) {
        SCOPED_TRACE(o.menu);
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nLogoutAuto=5\n");
        dialogs.clear();
        OpenAndLogin();
        FillScreen(o.menu);
        Sql("UPDATE terminals SET badge = NULL");
        w->TimerLogout->stop();
        Click(o.menu);
        if (o.typed) {
            ASSERT_TRUE(dialogs.hasPending());
            ASSERT_TRUE(AnswerDialog(true, {U(o.typed)}));
        }
        EXPECT_EQ(TabName(), U(o.tab));
        EXPECT_EQ(dialogs.messages, o.calls ? QStringList{notLoggedIn} : QStringList{});
        ExpectScreenReset(o, !o.calls || o.clearsOnError);
        if (TabName() == QLatin1String("TabInregProdFinit")) {
            EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), QStringLiteral("Locație prestabilită"));
        }
        ExpectLoggedIn();
        // A failed call leaves the login timers as they were.
        EXPECT_EQ(w->TimerLogout->isActive(), !o.calls && o.restarts);
        w.reset();
        Sql("UPDATE terminals SET badge = 'B1001'");
    }
}

// With the server gone, an entry that calls nothing on opening shows no message; one that calls
// shows the connection failure (an entry that asks first, once answered) and keeps the worker.
TEST_F(MenuEntries, ServerGoneShowsWhoCalls)
{
    for (const Opening &o : kOpenings) {
        SCOPED_TRACE(o.menu);
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\n");
        dialogs.clear();
        OpenAndLogin();
        FillScreen(o.menu);
        server->stop();
        Click(o.menu);
        if (o.typed && (o.dialogFirst || !o.calls)) {
            ASSERT_TRUE(dialogs.hasPending());
            ASSERT_TRUE(AnswerDialog(true, {U(o.typed)}));
        }
        // The order lookup asks the server for the kind of code first: no dialog without it.
        EXPECT_FALSE(dialogs.hasPending());
        EXPECT_EQ(TabName(), U(o.tab));
        ASSERT_EQ(dialogs.messages.size(), o.calls ? 1 : 0)
            << dialogs.messages.join(QLatin1Char('|')).toStdString();
        if (o.calls) {
            EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Conexiunea la server a eșuat")))
                << dialogs.messages[0].toStdString();
        }
        ExpectScreenReset(o, !o.calls || o.clearsOnError);
        EXPECT_NE(TabName(), QStringLiteral("TabLogin"));
        EXPECT_NE(w->FDSVelkanMob, nullptr);
        w.reset();
        server.reset();
        StartServer(0);
    }
}

} // namespace

// The window while the server is slow: calls run off the window's thread, every code reaches the
// server for the screen and mode it was scanned under, once, and nothing is lost without a word.
// Driven against the scriptable fake plant server.

#include "FakePlant.h"
#include "WindowFixture.h"
#include "app/platform/Feedback.h"
#include "server/DSErrors.h"
#include "translation/CVTrsStringsV2.h"

#include <QElapsedTimer>
#include <QToolButton>

#include <functional>

namespace
{

class LiveWindow : public TerminalWindow
{
protected:
    void SetUp() override
    {
        TerminalWindow::SetUp();
        demoPort = serverPort;
        serverPort = fake.port;
        Open();
        Login(QStringLiteral("B1"));
    }
    void TearDown() override
    {
        TerminalWindow::TearDown();
        serverPort = demoPort;
    }

    // Waits until no call runs and no code waits.
    void Settle(int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(20);
            if (!w->Busy() && !w->TimerUseBarcode->isActive())
                return;
        }
        FAIL() << "the window stayed busy";
    }

    // Waits until the fake server has received `count` calls of the method.
    void WaitForCalls(const QString &method, int count)
    {
        QElapsedTimer t;
        t.start();
        while (fake.CallsOf(method).size() < count && t.elapsed() < 10000)
            QTest::qWait(10);
        ASSERT_GE(fake.CallsOf(method).size(), count) << qPrintable(method);
    }

    void Type(const QString &code)
    {
        w->edtBarCode->setText(code);
        w->btnCodBareOK->click();
    }

    FakePlant fake;
    int demoPort = 0;
};

Answer Slow(int ms)
{
    Answer a;
    a.delayMs = ms;
    return a;
}

// A code scanned during a slow call waits and goes to the screen and mode it was scanned under:
// the controls that would take the worker elsewhere are disabled until it is done.
TEST_F(LiveWindow, WaitingCodesStayWithTheirScreen)
{
    struct Case {
        const char *name;
        std::function<void(TMainForm &)> open; // the screen the codes are scanned on
        const char *method;                    // what the screen sends
        const char *pressed;                   // a control pressed while the second code waits
        const char *elsewhere;                 // a method that must not receive the code
    };
    const Case cases[] = {
        {"BackThenPackage", [](TMainForm &f) { f.sbtnLocatiiTocCcvClick(); },
         "LocatiiTocCcv_PrelucreazaCodBare", "sbtnBackLocatiiTocCcv", "PachetMobile_PrelucreazaCodBare2"},
        {"DefaultLocation", [](TMainForm &f) { f.sbtnInregistrareClick(); }, "InregProdFinit_PrelucreazaCodBare",
         "btnInregProdFinit_Locatie", "InregProdFinit_SeteazaLocatiePrestabilita"},
        {"BackFromPackage", [](TMainForm &f) { f.sbtnCrearePachetClick(); }, "PachetMobile_PrelucreazaCodBare2",
         "sbtnBackPachetMob", "LocatiiTocCcv_PrelucreazaCodBare"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*w);
        Settle();
        const QString screen = TabName();
        fake.ClearCalls();
        const QString method = QString::fromLatin1(c.method);
        fake.SetMethodScript(method, [](const QString &code) { return Slow(code.endsWith('1') ? 1200 : 0); });
        Type(QStringLiteral("X-1"));
        WaitForCalls(method, 1);
        // The window lives during the call: it takes the next code and refuses to leave.
        Type(QStringLiteral("X-2"));
        auto *control = Ctl<QAbstractButton>(c.pressed);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isEnabled());
        EXPECT_FALSE(w->sbtnSettings->isEnabled());
        control->click();
        w->sbtnCrearePachetClick(); // a menu entry reached anyway changes nothing either
        w->sbtnBackClick();
        Settle();
        EXPECT_EQ(fake.CallsOf(method), (QStringList{"X-1", "X-2"}));
        EXPECT_TRUE(fake.CallsOf(QString::fromLatin1(c.elsewhere)).isEmpty());
        EXPECT_TRUE(fake.CallsOf(QStringLiteral("PachetMobile_StergeLista")).isEmpty());
        EXPECT_EQ(TabName(), screen);
        EXPECT_TRUE(control->isEnabled());
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
        fake.SetMethodScript(method, nullptr);
        w->sbtnBackClick();
        ASSERT_EQ(TabName(), QStringLiteral("TabMenu"));
    }
}

// While a call runs the window keeps its event loop: timers fire, the band counts the seconds.
TEST_F(LiveWindow, TheWindowLivesDuringASlowCall)
{
    w->sbtnGestiuneResturiClick();
    Settle();
    fake.SetMethodScript(QStringLiteral("GestRest_PrelucreazaCodBare"), [](const QString &) { return Slow(2300); });
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(50);
    QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
    Type(QStringLiteral("R1001"));
    WaitForCalls(QStringLiteral("GestRest_PrelucreazaCodBare"), 1);
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(w->rectComunicatie->isHidden());
    ASSERT_TRUE(done.wait(15000));
    // A blocked window would have let the probe fire once at most.
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(w->rectComunicatie->isHidden());
    EXPECT_EQ(fake.CallsOf(QStringLiteral("GestRest_PrelucreazaCodBare")), QStringList{"R1001"});
}

TEST_F(LiveWindow, TheBandCountsTheSecondsOfACall)
{
    w->sbtnGestiuneResturiClick();
    Settle();
    fake.SetMethodScript(QStringLiteral("GestRest_PrelucreazaCodBare"), [](const QString &) { return Slow(2300); });
    Type(QStringLiteral("R1001"));
    QElapsedTimer t;
    t.start();
    while (w->lblComunicatieSecunde->text().isEmpty() && t.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(w->lblComunicatieSecunde->text(),
              QString(w->Trs().rsAsteptareServerX).replace(QStringLiteral("%s"), QStringLiteral("1")));
    Settle();
}

// Past the bound of waiting codes each refused code is named on the notice strip with the error
// tone, without a box; every other code is sent in order.
TEST_F(LiveWindow, ABurstPastTheBoundSendsOrNamesEveryCode)
{
    w->sbtnInregistrareClick();
    Settle();
    fake.SetScript([](const QString &code) {
        return Registered(QStringLiteral("OK ") + code, 0, code == QLatin1String("S00") ? 1500 : 0);
    });
    QSignalSpy tones(&w->FeedbackSignals(), &Feedback::signalled);
    const int total = TMainForm::MaxWaitingBarCodes + 6;
    Type(QStringLiteral("S00"));
    WaitForCalls(QStringLiteral("InregProdFinit_PrelucreazaCodBare"), 1);
    for (int i = 1; i < total; ++i)
        Type(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')));
    Settle();
    QStringList sent, refused;
    for (int i = 0; i < total; ++i)
        (i <= TMainForm::MaxWaitingBarCodes ? sent : refused) << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), sent);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_FALSE(w->rectCoduriNetrimise->isHidden());
    for (const QString &code : refused)
        EXPECT_TRUE(w->lblCoduriNetrimise->text().contains(code)) << code.toStdString();
    int errors = 0;
    for (const QList<QVariant> &t : tones)
        errors += t.value(0).value<Feedback::Kind>() == Feedback::Kind::Error;
    EXPECT_EQ(errors, refused.size());
    // A tap puts the notice away.
    QTest::mouseClick(w->rectCoduriNetrimise, Qt::LeftButton);
    EXPECT_TRUE(w->rectCoduriNetrimise->isHidden());
}

// A failed call names its code; the codes behind it are not sent and are named in the same message.
TEST_F(LiveWindow, AFailedCallNamesItsCodeAndTheCodesNotSent)
{
    w->sbtnInregistrareClick();
    Settle();
    fake.SetScript([](const QString &code) {
        Answer a = Registered(QStringLiteral("OK"), 0, code == QLatin1String("C1") ? 800 : 0);
        if (code == QLatin1String("C1"))
            a.closeEarly = true;
        return a;
    });
    Type(QStringLiteral("C1"));
    WaitForCalls(QStringLiteral("InregProdFinit_PrelucreazaCodBare"), 1);
    Type(QStringLiteral("C2"));
    Type(QStringLiteral("C3"));
    Settle();
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), QStringList{"C1"});
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString &m = dialogs.messages[0];
    EXPECT_TRUE(m.startsWith(FillPercentS(w->Trs().rsCodNeprelucratXY, {QStringLiteral("C1"), QString()})))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QString(w->Trs().rsCoduriNetrimiseX).replace(QStringLiteral("%s"), QStringLiteral("C2, C3"))))
        << m.toStdString();
    // A connection that dropped after the request keeps the worker logged in.
    EXPECT_EQ(TabName(), QStringLiteral("TabInregProdFinit"));
}

// An empty or blank code is no code; blanks around a code are not sent.
TEST_F(LiveWindow, EmptyAndBlankCodesAreIgnoredAndCodesTrimmed)
{
    w->sbtnInregistrareClick();
    Settle();
    Scan(QStringLiteral("  PF-1 \t"));
    EXPECT_EQ(Fill(w->RectangleInreg), kGreen);
    for (const QString &nothing : {QString(), QStringLiteral("   "), QStringLiteral("\t")})
        Type(nothing);
    Settle();
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), QStringList{"PF-1"});
    EXPECT_EQ(Fill(w->RectangleInreg), kGreen);
    EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), QStringLiteral("OK PF-1"));
    // The remnants screen's "R" alone is the field at rest.
    w->sbtnBackClick();
    w->sbtnGestiuneResturiClick();
    Settle();
    w->btnCodBareOK->click();
    Settle();
    EXPECT_TRUE(fake.CallsOf(QStringLiteral("GestRest_PrelucreazaCodBare")).isEmpty());
    EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
}

// Text left in the field belongs to the screen it was typed on.
TEST_F(LiveWindow, TheFieldIsClearedWhenTheScreenChanges)
{
    w->sbtnInregistrareClick();
    Settle();
    w->edtBarCode->setText(QStringLiteral("PF-"));
    w->sbtnBackClick();
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());
    w->sbtnCrearePachetClick();
    Settle();
    EXPECT_TRUE(w->edtBarCode->text().isEmpty());
}

// An answer of the wrong shape is a server error with a clear message, never a green tick.
TEST_F(LiveWindow, AnswersOfTheWrongShapeAreErrors)
{
    struct Case {
        const char *name;
        QByteArray body;
        TDSErrorKind kind;
    };
    const Case cases[] = {
        {"AllNull", R"({"result":[null,null,null]})", TDSErrorKind::AnswerShape},
        {"NullColour", R"({"result":["OK",null,"2026-01-01 00:00:00.0"]})", TDSErrorKind::AnswerShape},
        {"ColourNine", R"({"result":["OK",9,"2026-01-01 00:00:00.0"]})", TDSErrorKind::UnknownColour},
        {"ColourNotANumber", R"({"result":["OK","green","2026-01-01 00:00:00.0"]})", TDSErrorKind::AnswerShape},
        {"NullBody", "null", TDSErrorKind::EmptyReply},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (TabName() != QLatin1String("TabMenu"))
            Login(QStringLiteral("B1"));
        w->sbtnInregistrareClick();
        Settle();
        dialogs.messages.clear();
        const QByteArray body = c.body;
        fake.SetScript([body](const QString &) {
            Answer a;
            a.body = body;
            return a;
        });
        QSignalSpy tones(&w->FeedbackSignals(), &Feedback::signalled);
        Scan(QStringLiteral("PF-9"));
        EXPECT_NE(Fill(w->RectangleInreg), kGreen);
        ASSERT_EQ(dialogs.messages.size(), 1);
        const QString expected = FillPercentS(
            QString(c.kind == TDSErrorKind::AnswerShape     ? w->Trs().rsServerRaspunsFormaGresita
                    : c.kind == TDSErrorKind::UnknownColour ? w->Trs().rsServerCuloareNecunoscutaX
                                                            : w->Trs().rsServerRaspunsGol),
            {QStringLiteral("9")});
        EXPECT_TRUE(dialogs.messages[0].endsWith(expected)) << dialogs.messages[0].toStdString();
        EXPECT_FALSE(dialogs.messages[0].contains(QLatin1String("OutMsgColor")));
        for (const QList<QVariant> &t : tones)
            EXPECT_NE(t.value(0).value<Feedback::Kind>(), Feedback::Kind::Success);
        fake.SetScript(nullptr);
    }
}

// A logout forced while codes wait drops them and names them.
TEST_F(LiveWindow, AForcedLogoutNamesTheCodesItDrops)
{
    w->sbtnInregistrareClick();
    Settle();
    fake.SetScript([](const QString &code) {
        return Registered(QStringLiteral("OK"), 0, code == QLatin1String("C1") ? 1000 : 0);
    });
    Type(QStringLiteral("C1"));
    WaitForCalls(QStringLiteral("InregProdFinit_PrelucreazaCodBare"), 1);
    Type(QStringLiteral("C2"));
    Type(QStringLiteral("C3"));
    w->Logout("the test");
    Settle();
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), QStringList{"C1"});
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0],
              QString(w->Trs().rsCoduriNetrimiseLaLogoutX).replace(QStringLiteral("%s"), QStringLiteral("C2, C3")));
    // The answer of the call that was running belongs to the login that ended: it is not shown.
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).isEmpty());
}

// A tap on the settings button during a slow login does nothing: it never lands on the next screen.
TEST_F(LiveWindow, TapsDuringALoginDoNotReachTheNextScreen)
{
    w->Logout("the test");
    Settle();
    fake.SetMethodScript(QStringLiteral("LoginCVVelkan"), [](const QString &) { return Slow(1000); });
    Type(QStringLiteral("B1"));
    WaitForCalls(QStringLiteral("LoginCVVelkan"), 2);
    EXPECT_FALSE(w->sbtnSettings->isEnabled());
    w->sbtnSettings->click();
    w->sbtnIesire->click();
    Settle();
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_FALSE(w->SettingsOpen());
    EXPECT_TRUE(w->sbtnIesire->isEnabled());
}

} // namespace

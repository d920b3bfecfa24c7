// The terminal under faults and odd states, against a scriptable fake plant server (slow, huge,
// malformed or failing answers, a closed connection) and the demo server: codes that arrive
// during a call, the symbol after a failure, timers during a message box, settings that cannot be
// read or written, answers too large to lay out, and the words of transport failures in every
// language.

#include "FakePlant.h"
#include "WindowFixture.h"
#include "app/platform/Feedback.h"
#include "app/widgets/BoundedText.h"
#include "server/DSErrors.h"
#include "storage/FunctiiGenerale.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsStringsV2.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

class Faults : public TerminalWindow
{
protected:
    void SetUp() override
    {
        TerminalWindow::SetUp();
        demoPort = serverPort;
    }
    void TearDown() override
    {
        TerminalWindow::TearDown();
        serverPort = demoPort;
    }

    // The window against the fake server, logged in, on the registration screen.
    void OpenOnFake(int callTimeoutMs = 30000)
    {
        serverPort = fake.port;
        Open();
        w->Connection().SetParam(QStringLiteral("CommunicationTimeout"), QString::number(callTimeoutMs));
        LoginAndRegister();
    }
    void LoginAndRegister()
    {
        Login(QStringLiteral("B1"));
        Click("sbtnInregistrare");
        ASSERT_EQ(TabName(), QStringLiteral("TabInregProdFinit"));
    }

    // Waits until no dispatch runs and no barcode waits.
    void Settle()
    {
        for (int i = 0; i < 400; ++i) {
            QTest::qWait(25);
            if (!w->Busy() && !w->TimerUseBarcode->isActive())
                return;
        }
        FAIL() << "the queue did not empty";
    }

    FakePlant fake;
    int demoPort = 0;
};

// Codes typed while a call runs are all sent, in the order they were typed.
TEST_F(Faults, CodesTypedDuringACallWaitInOrder)
{
    OpenOnFake();
    std::atomic<bool> typed{false};
    fake.SetScript([&](const QString &code) {
        if (code == QLatin1String("C1") && !typed.exchange(true)) {
            PostTyped(w->edtBarCode, QStringLiteral("C2"));
            PostTyped(w->edtBarCode, QStringLiteral("C3"));
            PostTyped(w->edtBarCode, QStringLiteral("C4"));
        }
        return Registered(QStringLiteral("OK ") + code, 0, code == QLatin1String("C1") ? 300 : 0);
    });
    Scan(QStringLiteral("C1"));
    Settle();
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")),
              (QStringList{"C1", "C2", "C3", "C4"}));
    EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), QStringLiteral("OK C4"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

// Past the queue's bound a code is refused and named on the notice strip, without a box; those
// taken are all sent in order.
TEST_F(Faults, QueueBoundRefusesTheCodeAndNamesIt)
{
    OpenOnFake();
    const int extra = TMainForm::MaxWaitingBarCodes + 1;
    std::atomic<bool> typed{false};
    fake.SetScript([&](const QString &code) {
        if (code == QLatin1String("C0") && !typed.exchange(true))
            for (int i = 1; i <= extra; ++i)
                PostTyped(w->edtBarCode, QStringLiteral("C%1").arg(i));
        return Registered(QStringLiteral("OK"), 0, code == QLatin1String("C0") ? 300 : 0);
    });
    Scan(QStringLiteral("C0"));
    Settle();
    QStringList expected{"C0"};
    for (int i = 1; i <= TMainForm::MaxWaitingBarCodes; ++i)
        expected << QStringLiteral("C%1").arg(i);
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), expected);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(w->lblCoduriNetrimise->text().endsWith(QStringLiteral(": C%1").arg(extra)))
        << w->lblCoduriNetrimise->text().toStdString();
}

// A call that ends the login (a server fault) names its code and the codes that waited behind it,
// which are not sent; the field is emptied: none of it reaches the next worker's login.
TEST_F(Faults, AFailedCallEndsTheLoginAndNamesWhatWasNotSent)
{
    OpenOnFake();
    std::atomic<bool> typed{false};
    fake.SetScript([&](const QString &code) {
        if (!typed.exchange(true)) {
            PostTyped(w->edtBarCode, QStringLiteral("C2"));
            PostTyped(w->edtBarCode, QStringLiteral("C3"));
            PostTyped(w->edtBarCode, QStringLiteral("PF-"), false);
        }
        Answer a;
        a.status = 500;
        a.delayMs = 300;
        Q_UNUSED(code);
        return a;
    });
    fake.ClearCalls();
    Scan(QStringLiteral("C1"));
    Settle();
    QTest::qWait(100);
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    EXPECT_TRUE(w->edtBarCode->text().isEmpty()) << w->edtBarCode->text().toStdString();
    EXPECT_EQ(w->WaitingBarCodes(), 0);
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), QStringList{"C1"});
    EXPECT_TRUE(fake.CallsOf(QStringLiteral("LoginCVVelkan")).isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(dialogs.messages[0],
              FillPercentS(w->Trs().rsCodNeprelucratXY, {QStringLiteral("C1"), w->Trs().rsServerHttp500}) +
                  QStringLiteral("\n\n") +
                  QString(w->Trs().rsCoduriNetrimiseX).replace(QStringLiteral("%s"), QStringLiteral("C2, C3")));
    EXPECT_TRUE(w->lblSimbolLogin->text().isEmpty());
}

// A code the camera delivers while an error box is open waits and is sent after it.
TEST_F(Faults, CodeAcceptedWhileAnErrorBoxIsOpenWaits)
{
    OpenOnFake(300);
    fake.SetScript([&](const QString &code) {
        return Registered(QStringLiteral("OK ") + code, 0, code == QLatin1String("C1") ? 1500 : 0);
    });
    dialogs.whileMessageOpen = [&](const QString &) {
        dialogs.whileMessageOpen = nullptr;
        w->ScannerCompleted(QString(), QStringLiteral("C2"));
        QTest::qWait(50); // a real box runs the event loop
    };
    Scan(QStringLiteral("C1"));
    Settle();
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), (QStringList{"C1", "C2"}));
    EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), QStringLiteral("OK C2"));
}

// A code that arrives while a box of a screen's opening is open waits for the box, instead of
// being sent from inside it.
TEST_F(Faults, CodeAcceptedWhileAnOpeningBoxIsOpenFollowsTheBox)
{
    OpenOnFake();
    w->sbtnBackClick();
    fake.failReset = true;
    fake.ClearCalls();
    QStringList sentInside;
    dialogs.whileMessageOpen = [&](const QString &) {
        dialogs.whileMessageOpen = nullptr;
        w->ScannerCompleted(QString(), QStringLiteral("C9"));
        QTest::qWait(100); // a real box runs the event loop
        sentInside = fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare"));
    };
    Click("sbtnInregistrare");
    EXPECT_TRUE(sentInside.isEmpty()) << sentInside.join(',').toStdString();
    Settle();
    EXPECT_EQ(fake.CallsOf(QStringLiteral("InregProdFinit_PrelucreazaCodBare")), QStringList{"C9"});
}

// After a failed call the strip keeps its colour and text but its symbol shows the failure; a
// connection failure keeps the worker logged in, a server fault ends the login, in every language,
// and the message is the language's own.
TEST_F(Faults, EachFailureShowsItsSymbolAndKeepsTheLoginDecisionInEveryLanguage)
{
    struct Case {
        const char *name;
        Answer answer;
        bool keepsLogin;
        TDSErrorKind kind;
        QString TCVTrsStringsV2::*entry; // its wording in the catalogue
    };
    Answer slow = Registered(QStringLiteral("late"), 0, 1500);
    Answer http500;
    http500.status = 500;
    Answer closed;
    closed.closeEarly = true;
    Answer malformed;
    malformed.body = "{\"result\":[\"a\",";
    Answer html;
    html.body = "<html><body>Proxy error</body></html>";
    Answer huge = Registered(QString(5 * 1024 * 1024, QLatin1Char('x')));
    const Case cases[] = {
        {"slow", slow, true, TDSErrorKind::Timeout, &TCVTrsStringsV2::rsServerTimeoutXY},
        // The request went out before the connection closed: the server may have done it.
        {"closed", closed, true, TDSErrorKind::MaybeDone, &TCVTrsStringsV2::rsServerPoateFacutX},
        {"HTTP 500", http500, false, TDSErrorKind::Http500, &TCVTrsStringsV2::rsServerHttp500},
        {"malformed JSON", malformed, false, TDSErrorKind::NotJson,
         &TCVTrsStringsV2::rsServerRaspunsNuEsteJsonXY},
        {"HTML", html, false, TDSErrorKind::HtmlPage, &TCVTrsStringsV2::rsServerPaginaHtml},
        {"oversized", huge, false, TDSErrorKind::ReplyTooLarge, &TCVTrsStringsV2::rsServerRaspunsPreaMareX},
    };
    for (const char *language : {"", "English", "Ruski"}) {
        SCOPED_TRACE(language);
        w.reset();
        dialogs.clear();
        if (*language) {
            translationDir = QStringLiteral(TRANSLATION_DIR);
            WriteLangToIni(dataDir.path() + QLatin1Char('/'), QString::fromLatin1(language));
        }
        OpenOnFake(500);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            fake.SetScript([](const QString &code) { return Registered(QStringLiteral("OK ") + code); });
            if (TabName() == QStringLiteral("TabLogin"))
                LoginAndRegister();
            Scan(QStringLiteral("GOOD"));
            ASSERT_EQ(w->lblSimbolInreg->text(), Feedback::symbol(Feedback::Kind::Success));
            dialogs.clear();
            fake.SetScript([&c](const QString &) { return c.answer; });
            Scan(QStringLiteral("BAD"));
            EXPECT_EQ(w->lblSimbolInreg->text(), Feedback::symbol(Feedback::Kind::Error));
            EXPECT_EQ(Fill(w->RectangleInreg), kGreen);
            EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), QStringLiteral("OK GOOD"));
            EXPECT_EQ(TabName() != QStringLiteral("TabLogin"), c.keepsLogin);
            ASSERT_EQ(dialogs.messages.size(), 1);
            const QString message = dialogs.messages[0];
            // The language's own wording of the kind; the Romanian source text without a language.
            const QString source = DSErrorSourceText(c.kind);
            const QString wording = w->Trs().*c.entry;
            // The code first, then the language's wording of what went wrong.
            const QString codePart = FillPercentS(w->Trs().rsCodNeprelucratXY, {QStringLiteral("BAD"), QString()});
            EXPECT_TRUE(message.startsWith(codePart + wording.section(QStringLiteral("%s"), 0, 0)))
                << message.toStdString();
            EXPECT_EQ(wording == source, !*language) << wording.toStdString();
            if (!c.keepsLogin) {
                EXPECT_TRUE(w->lblSimbolLogin->text().isEmpty()) << w->lblSimbolLogin->text().toStdString();
            }
        }
    }
}

// An answer of a megabyte on one line, and a list of 50,000 lines, are laid out cut, with "…".
TEST_F(Faults, HugeAnswersAreShownCut)
{
    OpenOnFake();
    const QString line(1024 * 1024, QLatin1Char('M'));
    fake.SetScript([&](const QString &) { return Registered(line); });
    Scan(QStringLiteral("C1"));
    const QString shown = WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText());
    EXPECT_EQ(shown.size(), kMaxLineChars);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    QStringList lines;
    for (int i = 0; i < 50000; ++i)
        lines << QStringLiteral("Item %1").arg(i);
    fake.SetScript([&](const QString &) { return Registered(lines.join(QLatin1Char('\n'))); });
    Scan(QStringLiteral("C2"));
    const QStringList memo = WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).split(QLatin1Char('\n'));
    EXPECT_EQ(memo.size(), kMemoMaxLines);
    EXPECT_EQ(memo.first(), QStringLiteral("Item 0"));
    EXPECT_EQ(memo.last(), QString(QChar(0x2026)));
    fake.SetScript([&](const QString &) { return Registered(line, 2); });
    Scan(QStringLiteral("C3"));
    if (!qEnvironmentVariableIsEmpty("PLANT_SHOT_DIR"))
        w->grab().save(qEnvironmentVariable("PLANT_SHOT_DIR") + QStringLiteral("/huge-answer.png"));
}

// Timers that fire while a box is open act after it closes, not inside it.
TEST_F(Faults, TimersWaitForAnOpenMessageBox)
{
    struct Case {
        const char *name;
        std::function<void(TMainForm *)> fire;
        bool logsOut;
    };
    const Case cases[] = {
        {"keep-alive", [](TMainForm *f) { f->TimerKeppAliveTimer(); }, false},
        {"inactivity logout", [](TMainForm *f) { f->TimerLogoutTimer(); }, true},
    };
    OpenOnFake(300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (TabName() == QStringLiteral("TabLogin"))
            LoginAndRegister();
        fake.SetScript([](const QString &) { return Registered(QStringLiteral("late"), 0, 1000); });
        fake.ClearCalls();
        bool actedInside = false;
        dialogs.whileMessageOpen = [&](const QString &) {
            dialogs.whileMessageOpen = nullptr;
            c.fire(w.get());
            actedInside = TabName() == QStringLiteral("TabLogin") ||
                          !fake.CallsOf(QStringLiteral("KeppAlive")).isEmpty();
        };
        Scan(QStringLiteral("SLOW")); // a time-out: the box opens, the worker stays logged in
        EXPECT_FALSE(actedInside);
        QTest::qWait(100);
        EXPECT_EQ(TabName() == QStringLiteral("TabLogin"), c.logsOut);
        if (!c.logsOut) {
            EXPECT_EQ(fake.CallsOf(QStringLiteral("KeppAlive")).size(), 1);
        }
    }
}

// The finished delivery's strip never carries the cross of a code refused on an earlier visit.
TEST_F(Faults, FinishedDeliveryStripHasNoStaleCross)
{
    OpenOnFake();
    w->sbtnBackClick();
    Click("sbtnLivrareNumar");
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("4711")}));
    ASSERT_EQ(TabName(), QStringLiteral("TabLivrare"));
    EXPECT_TRUE(w->lblSimbolLivrare->text().isEmpty());
    Scan(QStringLiteral("XX-1"));
    EXPECT_EQ(w->lblSimbolLivrare->text(), Feedback::symbol(Feedback::Kind::Error));
    w->sbtnBackClick();
    Click("sbtnLivrareNumar");
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("4711")}));
    EXPECT_EQ(WithoutLayoutMarks(w->lblLivrareMsg->text()), w->Trs().rsLIVRARE_FINALIZATA);
    EXPECT_TRUE(w->lblSimbolLivrare->text().isEmpty()) << w->lblSimbolLivrare->text().toStdString();
}

// The inactivity minutes: a value the timer cannot hold is refused where it is typed, and one
// read from the settings never overflows the interval.
TEST_F(Faults, InactivityMinutesNeverOverflowTheTimer)
{
    const int max = TMainForm::MaxLogoutMinutes(60000);
    EXPECT_EQ(max, 35791);
    for (int minutes : {40000, 71583, 100000}) {
        SCOPED_TRACE(minutes);
        w.reset();
        dialogs.clear();
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nLogoutAuto=%1\n").arg(minutes);
        Open();
        EXPECT_EQ(w->edtMinLogout->value(), max);
        Login();
        EXPECT_TRUE(w->TimerLogout->isActive());
        EXPECT_GE(w->TimerLogout->interval(), 35000 * 60000);

        w->edtMinLogout->setValue(minutes);
        emit w->edtMinLogout->editingFinished();
        EXPECT_EQ(w->edtMinLogout->value(), max);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(
            dialogs.messages[0],
            QString(w->Trs().rsMinuteLogoutPreaMulteX).replace(QStringLiteral("%s"), QString::number(max)));
    }
}

// A settings file that cannot be read: every key takes its default, the worker is told once, the
// device still has an identifier, and the administrator area stays locked with a message.
TEST_F(Faults, UnreadableSettingsFallBackAndFailClosed)
{
    for (const char *kind : {"folder", "huge file"}) {
        SCOPED_TRACE(kind);
        w.reset();
        dialogs.clear();
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Settings.ini"));
        if (QByteArray(kind) == "folder") {
            ASSERT_TRUE(QDir().mkpath(ini));
        } else {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Configuratie]\nParolaSetari=secret\n") + QByteArray(20 * 1024 * 1024, ';'));
        }
        dataPath = dir.path();
        settings.clear();
        Open();
        EXPECT_TRUE(w->ScanerZXingDelphi->isChecked());
        EXPECT_FALSE(w->pnlBarCode->isHidden());
        EXPECT_FALSE(w->sbtnStartSoftwareScanner->isHidden());
        EXPECT_EQ(w->FDeviceId.size(), 20);
        ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith(
            QString(w->Trs().rsSetariIlizibileX).section(QStringLiteral("%s"), 0, 0)));

        Click("sbtnSettings");
        Click("btnSetariAdmin");
        EXPECT_TRUE(w->rAdminSettings->isHidden());
        EXPECT_FALSE(dialogs.hasPending());
        EXPECT_EQ(dialogs.messages.last(), w->Trs().rsSetariAdminBlocate);
        dataPath.clear();
        w.reset();
    }
}

// Lang.ini that cannot be written: the language still applies, and the worker is told once.
TEST_F(Faults, LanguageAppliesThoughItCannotBeSaved)
{
    ASSERT_TRUE(QDir().mkpath(DataFile(QStringLiteral("Lang.ini"))));
    translationDir = QStringLiteral(TRANSLATION_DIR);
    Open();
    ASSERT_NE(TrsEngine, nullptr);
    EXPECT_EQ(w->cbxLimba->currentText(), LangToUnicodeName(QStringLiteral("English")));
    EXPECT_EQ(w->btnSetariAdmin->text(), QStringLiteral("Settings"));
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("The settings cannot be saved")))
        << dialogs.messages[0].toStdString();

    w->cbxLimba->setCurrentIndex(w->cbxLimba->findText(LangToUnicodeName(QStringLiteral("Ruski"))));
    w->cbxLimbaChange();
    EXPECT_EQ(w->Trs().rsSetariAdminBlocate, TrsStrings->rsSetariAdminBlocate);
    EXPECT_NE(w->btnSetariAdmin->text(), QStringLiteral("Settings"));
    EXPECT_NE(w->btnSetariAdmin->text(), QStringLiteral("Setări"));
    EXPECT_EQ(dialogs.messages.size(), 1);
}

// A read-only data folder: the right plain password unlocks though its hash cannot be stored.
TEST_F(Faults, PlainPasswordUnlocksInAReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nDeviceID=ABCDEFGHIJKLMNOPQRST\n"
                              "[Configuratie]\nParolaSetari=secret\n");
    WriteSettings(settings);
    settings.clear();
    QFile::setPermissions(dataDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Open();
    Click("sbtnSettings");
    Click("btnSetariAdmin");
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("secret")}));
    EXPECT_FALSE(w->rAdminSettings->isHidden());
    QFile::setPermissions(dataDir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The order-code list fills the menu's entries whenever it shows, on its very first use too.
TEST_F(Faults, CodeListFillsTheMenuOnFirstUse)
{
    Open();
    Login();
    Click("sbtnLocatiiCom");
    ASSERT_TRUE(dialogs.hasPending());
    ASSERT_TRUE(AnswerDialog(true, {QStringLiteral("2024-01")}));
    ASSERT_FALSE(w->lbCoduri->isHidden());
    QTest::qWait(20);
    const QRect list = w->lbCoduri->geometry();
    EXPECT_EQ(list, w->VertScrollBoxMenu->geometry());
    EXPECT_EQ(list.width(), w->TabMenu->width());
    EXPECT_GT(list.height(), w->TabMenu->height() / 2);
    auto *bar = w->findChild<QWidget *>(QStringLiteral("ToolBarMenu"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(list.intersects(bar->geometry()));
    if (!qEnvironmentVariableIsEmpty("PLANT_SHOT_DIR"))
        w->grab().save(qEnvironmentVariable("PLANT_SHOT_DIR") + QStringLiteral("/code-list.png"));
}

} // namespace

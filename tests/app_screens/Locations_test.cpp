// The location screens: the three registration modes with the default-location button, the order
// lookup with its dialog and code list, and the "R" prefix of the remnants screen.

#include "ScreensFixture.h"

namespace
{

using plantserver::Txt;

class Registration : public Screens
{
};

// Each mode sends its articles to its own method: an article of the mode's kind is refused only
// for want of a default location, one of another kind for its kind. The button waits for a
// location until one is accepted; reopening the screen forgets it on both sides.
TEST_F(Registration, EachModeWithAndWithoutADefaultLocation)
{
    const struct {
        const char *button;
        const char *article;      // of the mode's kind, without a location yet
        const char *otherArticle; // of the mode's kind too, for after the reopening
        const char *wrongKind;    // of another kind
        Txt wrongKindText;
    } modes[] = {
        {"sbtnInregistrare", "PF-0015", "PF-0016", "RM-0003", Txt::RegNotProduct},
        {"sbtnInregistrareCadru", "RM-0003", "RM-0004", "PF-0015", Txt::RegNotFrame},
        {"sbtnInregistrareProfil", "PR-0003", "PR-0004", "PF-0015", Txt::RegNotProfile},
    };
    OpenAndLogin();
    const QString normal = QStringLiteral("Locație prestabilită");
    const QString waiting = QStringLiteral("Scanați locația");
    const QString noDefault = ServerText(Txt::RegNoDefaultLocation);
    for (const auto &m : modes) {
        SCOPED_TRACE(m.button);
        const QString article = U(m.article);
        Click(m.button);
        ASSERT_EQ(TabName(), QStringLiteral("TabInregProdFinit"));
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal);

        // Without a default location.
        Scan(article);
        EXPECT_EQ(Fill(w->RectangleInreg), kRed);
        EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), noDefault);
        Scan(U(m.wrongKind));
        EXPECT_EQ(Fill(w->RectangleInreg), kRed);
        EXPECT_TRUE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).endsWith(ServerText(m.wrongKindText, {QString()})))
            << WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).toStdString();

        // Waiting: a second press keeps it; a refused location (colour 2) keeps it.
        Click("btnInregProdFinit_Locatie");
        Click("btnInregProdFinit_Locatie");
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), waiting);
        Scan(QStringLiteral("L-Z99"));
        EXPECT_EQ(Fill(w->RectangleInreg), kRed);
        EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()),
                  ServerText(Txt::UnknownLocation, {QStringLiteral("L-Z99")}));
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), waiting);
        Scan(QStringLiteral("L-A02"));
        EXPECT_EQ(Fill(w->RectangleInreg), kGreen);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal + QStringLiteral(": L-A02"));

        // With it: the article is registered there, and a location code is again an article.
        Scan(article);
        EXPECT_EQ(Fill(w->RectangleInreg), kGreen);
        EXPECT_TRUE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).contains(QStringLiteral("L-A02")));
        Scan(QStringLiteral("L-A01"));
        EXPECT_EQ(Fill(w->RectangleInreg), kCyan);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal + QStringLiteral(": L-A02"));

        // Reopening: the button, the memo and the strip start afresh and the server forgot L-A02.
        Back();
        Click(m.button);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal);
        EXPECT_TRUE(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()).isEmpty());
        EXPECT_EQ(Fill(w->RectangleInreg), kWhite);
        EXPECT_TRUE(w->lblSimbolInreg->text().isEmpty());
        Scan(U(m.otherArticle));
        EXPECT_EQ(WithoutLayoutMarks(w->MemoInregProdFinit->toPlainText()), noDefault);

        // A button left waiting is Normal after a reopening: the next location is an article.
        Click("btnInregProdFinit_Locatie");
        Back();
        Click(m.button);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal);
        Scan(QStringLiteral("L-A01"));
        EXPECT_EQ(Fill(w->RectangleInreg), kCyan);
        EXPECT_EQ(w->btnInregProdFinit_Locatie->text(), normal);
        Back();
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

// ---- order locations --------------------------------------------------------------------------------

class OrderLocations : public Screens
{
protected:
    QStringList CodeList() const
    {
        QStringList items;
        for (int i = 0; i < w->lbCoduri->count(); ++i)
            items << w->lbCoduri->item(i)->text();
        return items;
    }

    // A tap on the list item with this text.
    void Tap(const QString &text)
    {
        const auto found = w->lbCoduri->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QRect r = w->lbCoduri->visualItemRect(found[0]);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(w->lbCoduri->viewport(), Qt::LeftButton, {}, r.center());
        WaitIdle();
    }
};

TEST_F(OrderLocations, LookupByTheConfigurationsKindOfCode)
{
    const struct {
        const char *config;  // the configuration chosen at login (OFE: offer unique codes)
        const char *caption; // of the dialog and of the label
        const char *typed;
        QStringList candidates; // the code list shown on the menu (then the last one is tapped)
        const char *message;    // the message box, if any
        const char *found;      // the order code on the label once found, if any
        const char *item;       // an item of the found order
    } cases[] = {
        {"", "Cod intern", "2024-0101", {}, nullptr, "2024-0101", "PF-0001"},
        {"FAB", "Cod intern", "0102", {}, nullptr, "2024-0102", "PF-0009"},
        {"", "Cod intern", "2024-01", {"2024-0101", "2024-0102"}, nullptr, "2024-0102", "PF-0009"},
        {"", "Cod intern", "9999", {}, "Comandă inexistentă: 9999", nullptr, nullptr},
        {"", "Cod intern", "OF-5501", {}, "Comandă inexistentă: OF-5501", nullptr, nullptr},
        {"OFE", "Cod unic Ofertă", "of-5501", {}, nullptr, "OF-5501", "PF-0001"},
        {"OFE", "Cod unic Ofertă", "OF-55", {"OF-5501", "OF-5502"}, nullptr, "OF-5502", "PF-0009"},
        {"OFE", "Cod unic Ofertă", "2024-0101", {}, "Comandă inexistentă: 2024-0101", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.typed);
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\n");
        dialogs.clear();
        OpenAndLogin(U(c.config));
        Click("sbtnLocatiiCom");
        ASSERT_TRUE(dialogs.hasPending());
        EXPECT_EQ(dialogs.lastInput().caption, U(c.caption));
        EXPECT_EQ(dialogs.lastInput().prompts, QStringList{QString()});
        EXPECT_EQ(dialogs.lastInput().values, QStringList{QString()});
        EXPECT_EQ(TabName(), QStringLiteral("TabMenu")); // not before the answer
        ASSERT_TRUE(AnswerDialog(true, {U(c.typed)}));

        if (c.message) {
            EXPECT_EQ(dialogs.messages, QStringList{U(c.message)});
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
        }
        if (!c.candidates.isEmpty()) {
            EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
            ASSERT_FALSE(w->lbCoduri->isHidden());
            EXPECT_TRUE(w->lbCoduri->isVisible());
            EXPECT_EQ(CodeList(), c.candidates);
            Tap(c.candidates.back());
        }
        if (c.found) {
            EXPECT_EQ(TabName(), QStringLiteral("TabLocatiiComanda"));
            EXPECT_TRUE(w->lbCoduri->isHidden());
            EXPECT_EQ(WithoutLayoutMarks(w->lblCodLocatiiCom->text()),
                      U(c.caption) + QLatin1Char(' ') + U(c.found));
            EXPECT_TRUE(WithoutLayoutMarks(w->MemoLocatiiCom->toPlainText()).contains(U(c.item)))
                << WithoutLayoutMarks(w->MemoLocatiiCom->toPlainText()).toStdString();
            Back();
            EXPECT_TRUE(w->lbCoduri->isHidden());
        } else {
            EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
            EXPECT_TRUE(w->lbCoduri->isHidden());
        }
        ExpectLoggedIn();
        w.reset();
    }
}

// A lookup that finds nothing leaves the list of an earlier one; the exit button hides it first.
TEST_F(OrderLocations, CodeListStaysUntilALookupSucceeds)
{
    OpenAndLogin();
    Choose("sbtnLocatiiCom", QStringLiteral("2024-01"));
    ASSERT_FALSE(w->lbCoduri->isHidden());
    Choose("sbtnLocatiiCom", QStringLiteral("9999"));
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_FALSE(w->lbCoduri->isHidden());
    EXPECT_EQ(CodeList(), (QStringList{QStringLiteral("2024-0101"), QStringLiteral("2024-0102")}));
    // Closed without OK: nothing happens.
    Click("sbtnLocatiiCom");
    ASSERT_TRUE(AnswerDialog(false, {QStringLiteral("2024-0101")}));
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_EQ(dialogs.messages.size(), 1);
    Tap(QStringLiteral("2024-0101"));
    EXPECT_EQ(TabName(), QStringLiteral("TabLocatiiComanda"));
    EXPECT_EQ(WithoutLayoutMarks(w->lblCodLocatiiCom->text()), QStringLiteral("Cod intern 2024-0101"));
    EXPECT_TRUE(w->lbCoduri->isHidden());
}

// ---- remnants -----------------------------------------------------------------------------------------

class Remnants : public Screens
{
};

// The worker types the rest of the code after the "R" already in the field, by keys.
TEST_F(Remnants, TypedCodeFollowsThePrefix)
{
    OpenAndLogin();
    Click("sbtnGestiuneResturi");
    const struct {
        const char *keys;
        QColor colour;
        const char *sent;
    } steps[] = {{"1008", kGreen, "R1008"}, {"1008", kRed, "R1008"}, {"9999", kRed, "R9999"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.keys);
        ASSERT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
        ASSERT_EQ(w->edtBarCode->cursorPosition(), 1);
        QSignalSpy done(w.get(), &TMainForm::dispatchFinished);
        QTest::keyClicks(w->edtBarCode, QLatin1String(s.keys));
        QTest::keyClick(w->edtBarCode, Qt::Key_Return);
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(Fill(w->RectangleGestRest), s.colour);
        EXPECT_TRUE(WithoutLayoutMarks(w->MemoGestRest->toPlainText()).contains(U(s.sent)))
            << WithoutLayoutMarks(w->MemoGestRest->toPlainText()).toStdString();
        EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R"));
        EXPECT_EQ(w->edtBarCode->cursorPosition(), 1);
    }
}

// Only the remnants screen prefills the field: after a typed barcode and when a keyboard-kind
// button shows the barcode bar.
TEST_F(Remnants, PrefixOnlyOnTheRemnantsScreen)
{
    const struct {
        const char *menu;
        const char *suffix; // of the screen's keyboard buttons
        const char *field;  // after a barcode and after a button shows the bar
    } screens[] = {
        {"sbtnGestiuneResturi", "GestRest", "R"},
        {"sbtnInregistrare", "Inreg", ""},
        {"sbtnLocatiiTocCcv", "LocatiiTocCcv", ""},
        {"sbtnCrearePachet", "PachetMob", ""},
    };
    OpenAndLogin();
    for (const auto &s : screens) {
        SCOPED_TRACE(s.menu);
        Click(s.menu);
        Scan(QStringLiteral("R1001"));
        EXPECT_EQ(w->edtBarCode->text(), U(s.field));

        const QByteArray abc = QByteArray("sbtnABC") + s.suffix;
        const QByteArray n123 = QByteArray("sbtn123") + s.suffix;
        // A half-typed code, then the bar hidden and shown again by the buttons.
        w->edtBarCode->setText(QStringLiteral("R12"));
        Click(n123.constData()); // the bar is shown with the letters: switches to digits
        ASSERT_FALSE(w->pnlBarCode->isHidden());
        EXPECT_EQ(w->edtBarCode->text(), s.field[0] ? U(s.field) : QStringLiteral("R12"));
        w->edtBarCode->setText(QStringLiteral("R12"));
        Click(n123.constData()); // same kind: hidden, the text stays
        ASSERT_TRUE(w->pnlBarCode->isHidden());
        EXPECT_EQ(w->edtBarCode->text(), QStringLiteral("R12"));
        Click(abc.constData()); // shown again
        ASSERT_FALSE(w->pnlBarCode->isHidden());
        EXPECT_EQ(w->edtBarCode->text(), s.field[0] ? U(s.field) : QStringLiteral("R12"));
        if (s.field[0]) {
            EXPECT_EQ(w->edtBarCode->cursorPosition(), 1);
        }
        w->edtBarCode->clear();
        Back();
    }
}

} // namespace

// The delivery screen: choosing a delivery by its number or a group through the dialog, the number
// check, the transport codes, and the finalised strip with its height.

#include "ScreensFixture.h"

namespace
{

using plantserver::Txt;

class Delivery : public Screens
{
protected:
    int TallHeight() const
    {
        return w->TabControl1->height() - w->rectLivrare->height() - w->ToolBarLivrare->height() - 50;
    }
    std::optional<qint64> ChosenOnTheServer(const char *column)
    {
        const QByteArray sql = QByteArray("SELECT ") + column + " FROM terminals WHERE badge = 'B1001'";
        return SqlInt(sql.constData());
    }
};

TEST_F(Delivery, ChoosingByNumberOrGroup)
{
    const struct {
        const char *button;
        const char *typed;
        const char *message; // refused: the message box, and the terminal stays on the menu
        const char *label;   // chosen: lblLivrare, lblNrLivrare, an item of MemoLivrare
        const char *number;
        const char *item;   // a line of the delivery's items (loaded/total x article)
        const char *column; // the server's record of the choice
        int chosen;
    } cases[] = {
        {"sbtnLivrareNumar", "4711", nullptr, "Număr livrare", "4711 - T-12", "0/2 x U-7", "delivery_nr",
         4711},
        {"sbtnLivrareNumar", "0042", nullptr, "Număr livrare", "0042 - T-42", "0/1 x F-102", "delivery_nr",
         42},
        {"sbtnLivrareNumar", "12a", "Nu este un număr", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareNumar", "", "Nu este un număr", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareNumar", "4711.0", "Nu este un număr", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareNumar", "99999999999", "Nu este un număr", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareNumar", "9999", "Dispoziție de livrare inexistentă", nullptr, nullptr, nullptr, nullptr,
         0},
        {"sbtnLivrareNumar", "1", "Dispoziție de livrare inexistentă", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareGrupa", "1", nullptr, "Grupă livrare", "1 - T-12, T-13", "0/3 x F-102", "group_nr", 1},
        {"sbtnLivrareGrupa", "002", nullptr, "Grupă livrare", "002 - T-20", "0/1 x U-9", "group_nr", 2},
        {"sbtnLivrareGrupa", "4711", "Grupă livrare inexistentă", nullptr, nullptr, nullptr, nullptr, 0},
        {"sbtnLivrareGrupa", "x", "Nu este un număr", nullptr, nullptr, nullptr, nullptr, 0},
    };
    // A delivery of its own for the number with leading zeros.
    Sql("INSERT INTO deliveries(nr, transport, group_nr) VALUES(42, 'T-42', 9)");
    Sql("UPDATE articles SET delivery_nr = 42 WHERE barcode = 'PF-0024'");
    OpenAndLogin();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " '" + c.typed + "'");
        dialogs.clear();
        Sql("UPDATE terminals SET delivery_nr = NULL, group_nr = NULL");
        Click(c.button);
        ASSERT_TRUE(dialogs.hasPending());
        EXPECT_EQ(dialogs.lastInput().caption, U(c.button) == QLatin1String("sbtnLivrareNumar")
                                                   ? QStringLiteral("Număr livrare")
                                                   : QStringLiteral("Grupă livrare"));
        EXPECT_EQ(dialogs.lastInput().prompts, QStringList{QString()});
        EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
        ASSERT_TRUE(AnswerDialog(true, {U(c.typed)}));
        if (c.message) {
            EXPECT_EQ(dialogs.messages, QStringList{U(c.message)});
            EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
            EXPECT_FALSE(ChosenOnTheServer("delivery_nr").has_value());
            EXPECT_FALSE(ChosenOnTheServer("group_nr").has_value());
            ExpectLoggedIn();
            continue;
        }
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(TabName(), QStringLiteral("TabLivrare"));
        EXPECT_EQ(w->lblLivrare->text(), U(c.label));
        EXPECT_EQ(WithoutLayoutMarks(w->lblNrLivrare->text()), U(c.number));
        EXPECT_TRUE(WithoutLayoutMarks(w->MemoLivrare->toPlainText()).contains(U(c.item)))
            << WithoutLayoutMarks(w->MemoLivrare->toPlainText()).toStdString();
        EXPECT_EQ(ChosenOnTheServer(c.column), std::optional<qint64>(c.chosen));
        EXPECT_EQ(Fill(w->rectLivrareMsg), kWhite);
        EXPECT_EQ(w->rectLivrareMsg->height(), 74);
        EXPECT_TRUE(WithoutLayoutMarks(w->lblLivrareMsg->text()).isEmpty());
        Back();
    }
    // Closed without OK: nothing.
    dialogs.clear();
    Click("sbtnLivrareNumar");
    ASSERT_TRUE(AnswerDialog(false, {QStringLiteral("4711")}));
    EXPECT_EQ(TabName(), QStringLiteral("TabMenu"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The strip is tall from the moment a complete delivery is chosen, whatever the later answers
// say, until a delivery is chosen again through the dialog.
TEST_F(Delivery, FinalisedStripAndItsHeight)
{
    // Delivery 4720 (group 2's only one) already loaded.
    Sql("UPDATE articles SET loaded = 1 WHERE delivery_nr = 4720");
    OpenAndLogin();
    const QString finalised = QStringLiteral("LIVRARE FINALIZATĂ");
    const struct {
        const char *choose; // a menu entry and its number, or nothing: a barcode
        const char *value;
        QColor colour;
        const char *message; // nullptr: the finalised text
        bool tall;
    } steps[] = {
        {"sbtnLivrareNumar", "4720", kGreen, nullptr, true},
        {nullptr, "PF-0001", kRed, "PF-0001 F-101 Fereastră PVC 1200×1400 nu face parte din această livrare.",
         true},
        {nullptr, "PF-0009", kGreen, nullptr, true}, // already loaded: cyan, but the delivery is complete
        {nullptr, "XX-1", kRed, "Cod necunoscut: XX-1", true},
        {"sbtnLivrareNumar", "4711", kWhite, "", false},
        {nullptr, "PF-0001", kGreen, "OK. Încărcat: PF-0001 F-101 Fereastră PVC 1200×1400", false},
        {"sbtnLivrareGrupa", "2", kGreen, nullptr, true},
        {nullptr, "PF-0002", kRed, "PF-0002 F-101 Fereastră PVC 1200×1400 nu face parte din această livrare.",
         true},
        {"sbtnLivrareGrupa", "1", kWhite, "", false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.choose ? s.choose : "scan") + " " + s.value);
        if (s.choose) {
            if (TabName() == QLatin1String("TabLivrare"))
                Back();
            Choose(s.choose, U(s.value));
        } else {
            Scan(U(s.value));
        }
        ASSERT_EQ(TabName(), QStringLiteral("TabLivrare"));
        EXPECT_EQ(Fill(w->rectLivrareMsg), s.colour);
        EXPECT_EQ(WithoutLayoutMarks(w->lblLivrareMsg->text()), s.message ? U(s.message) : finalised);
        EXPECT_EQ(w->rectLivrareMsg->height(), s.tall ? TallHeight() : 74);
        EXPECT_FALSE(WithoutLayoutMarks(w->MemoLivrare->toPlainText()).isEmpty());
    }
    EXPECT_GT(TallHeight(), 74);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

} // namespace

// The package screens: package creation with its list on the server, and its counter.

#include "ScreensFixture.h"

namespace
{

using plantserver::Txt;

class Packages : public Screens
{
};

// Reopening "Creare Pachet" starts a new list on the server and clears the screen, but the
// counter and the order memo keep the last answer until the next article.
TEST_F(Packages, CreationClearsItsListAndKeepsTheCounter)
{
    OpenAndLogin();
    Click("sbtnCrearePachet");
    Scan(QStringLiteral("PF-0015"));
    Scan(QStringLiteral("PF-0016"));
    ASSERT_EQ(w->lblArtIntrodInPachet->text(), QStringLiteral("2"));
    const QString order = WithoutLayoutMarks(w->MemoOrderPachetMob->toPlainText());
    ASSERT_FALSE(order.isEmpty());
    Back();

    Click("sbtnCrearePachet");
    EXPECT_EQ(TabName(), QStringLiteral("TabPachetMob"));
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoPachetMob->toPlainText()).isEmpty());
    EXPECT_TRUE(WithoutLayoutMarks(w->lblPachetMobMsg->text()).isEmpty());
    EXPECT_EQ(Fill(w->rectPachetMobMsg), kWhite);
    EXPECT_TRUE(w->lblSimbolPachetMob->text().isEmpty());
    EXPECT_EQ(w->lblArtIntrodInPachet->text(), QStringLiteral("2"));
    EXPECT_EQ(WithoutLayoutMarks(w->MemoOrderPachetMob->toPlainText()), order);

    // The server's list is empty again: the same article is new, the count starts at one.
    Scan(QStringLiteral("PF-0016"));
    EXPECT_EQ(Fill(w->rectPachetMobMsg), kGreen);
    EXPECT_EQ(w->lblArtIntrodInPachet->text(), QStringLiteral("1"));
    EXPECT_FALSE(WithoutLayoutMarks(w->MemoPachetMob->toPlainText()).contains(QStringLiteral("PF-0015")));
    // A label closes the package with what this list holds.
    Scan(QStringLiteral("PK0002"));
    EXPECT_EQ(Fill(w->rectPachetMobMsg), kGreen);
    EXPECT_EQ(WithoutLayoutMarks(w->lblPachetMobMsg->text()), ServerText(Txt::PackageCreated));
    EXPECT_EQ(SqlInt("SELECT count(*) FROM articles WHERE package = 'PK0002'"), std::optional<qint64>(1));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

// An article another terminal packed in the meantime is left out of this package, and the worker
// reads which one, and where it went, on a cyan strip instead of a plain green "created".
TEST_F(Packages, AnArticlePackedMeanwhileIsNamedOnACyanStrip)
{
    OpenAndLogin();
    Click("sbtnCrearePachet");
    Scan(QStringLiteral("PF-0016"));
    Scan(QStringLiteral("PF-0017"));
    Sql("INSERT INTO packages(code, created_by, created_at) VALUES('PK0009', 'B1002', '2026-01-01 "
        "00:00:00.000')");
    Sql("UPDATE articles SET package = 'PK0009' WHERE barcode = 'PF-0016'");
    Scan(QStringLiteral("PK0002"));
    EXPECT_EQ(Fill(w->rectPachetMobMsg), kCyan);
    EXPECT_EQ(WithoutLayoutMarks(w->lblPachetMobMsg->text()),
              ServerText(Txt::PackageCreatedWithout, {QStringLiteral("PF-0016 (PK0009)")}));
    EXPECT_EQ(w->lblArtIntrodInPachet->text(), QStringLiteral("1"));
    EXPECT_TRUE(WithoutLayoutMarks(w->MemoPachetMob->toPlainText()).contains(QStringLiteral("PF-0017")));
    EXPECT_FALSE(WithoutLayoutMarks(w->MemoPachetMob->toPlainText()).contains(QStringLiteral("PF-0016")));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
}

} // namespace

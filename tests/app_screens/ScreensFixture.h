#pragma once
// The operation screens: the window of tests/app, logged in with a demo badge, against a demo plant
// server with a fresh database for every test (the screens change the plant's data: loaded items,
// default locations, package lists, remnants taken out of stock).

#include "PlantTexts.h"
#include "WindowFixture.h"

#include <QRegularExpression>

#include <optional>

class Screens : public TerminalWindow
{
protected:
    void SetUp() override
    {
        TerminalWindow::SetUp();
        server.reset();
        StartServer(0);
    }

    // Opens the window with the configuration code (empty: none) and logs in with B1001.
    void OpenAndLogin(const QString &config = QString())
    {
        if (!config.isEmpty())
            settings += QStringLiteral("[Configuratie]\nCod=%1\n").arg(config);
        Open();
        Login();
    }

    // The back button of the screen in front.
    void Back()
    {
        const auto backs =
            Tab()->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^sbtnBack")));
        ASSERT_EQ(backs.size(), 1) << TabName().toStdString();
        QToolButton *back = backs[0];
        WaitIdle();
        back->click();
        ASSERT_EQ(TabName(), QStringLiteral("TabMenu"));
    }

    // Presses a menu entry that asks for a value and answers its dialog with OK and `typed`.
    void Choose(const char *button, const QString &typed)
    {
        Click(button);
        ASSERT_TRUE(dialogs.hasPending()) << button;
        ASSERT_TRUE(AnswerDialog(true, {typed}));
    }

    // Changes the test's own plant database (one transaction, as the server's methods do).
    void Sql(const char *sql)
    {
        server->db().transaction([&](plantserver::PlantDb &db) { db.exec(sql); });
    }
    std::optional<qint64> SqlInt(const char *sql)
    {
        return server->db().transaction([&](plantserver::PlantDb &db) { return db.scalarInt(sql, {}); });
    }

    // The server's own text, in Romanian, filled with the arguments.
    static QString ServerText(plantserver::Txt id, const QStringList &args = {})
    {
        QString t = plantserver::text(plantserver::Lang::Ro, id);
        for (const QString &a : args)
            t = t.arg(a);
        return t;
    }

    // Still logged in: the connection is open and the login screen is not in front.
    void ExpectLoggedIn() const
    {
        EXPECT_NE(TabName(), QStringLiteral("TabLogin"));
        EXPECT_TRUE(w->Connection().Connected());
        EXPECT_NE(w->FDSVelkanMob, nullptr);
    }
};

inline QString U(const char *s)
{
    return QString::fromUtf8(s);
}

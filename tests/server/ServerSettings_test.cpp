// Server credentials come from the installation's Settings.ini, never from the program.
#include "server/ServerSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(ServerSettings, ReadsTheCredentialsOfTheDataFolder)
{
    struct Case {
        const char *content; // nullptr: no Settings.ini at all
        const char *prefix;
        const char *password;
        bool complete;
    };
    const Case cases[] = {
        {nullptr, "", "", false},
        {"[Server]\nDeviceID=20240501123000123ab1\n", "", "", false},
        {"[server]\nauthuserprefix=Pfx\nAUTHPASSWORD=p:w=x\n", "Pfx", "p:w=x", true},
        {"[Server]\nAuthUserPrefix=Pfx\n", "Pfx", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "<no file>");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.content) {
            QFile file(dir.filePath(QStringLiteral("Settings.ini")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const TServerCredentials credentials = ReadServerCredentials(dir.path() + QLatin1Char('/'));
        EXPECT_EQ(credentials.UserPrefix, QString::fromUtf8(c.prefix));
        EXPECT_EQ(credentials.Password, QString::fromUtf8(c.password));
        EXPECT_EQ(credentials.IsComplete(), c.complete);
        // Reading never creates or changes the file.
        EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("Settings.ini"))), c.content != nullptr);
    }
}

} // namespace

// Server credentials come from Settings.ini, with the plant's standard values where a key is missing.
#include "server/ServerSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// ReadServerCredentials takes the data folder with a trailing slash and reads Settings.ini in it.
// Section and key names match in any letter case, and values may contain ':' and '='.
TEST(ServerSettings, ReadsTheCredentialsOfTheDataFolder)
{
    struct Case {
        const char *content; // nullptr: no Settings.ini at all
        const char *prefix;
        const char *password;
        bool complete;
    };
    // A missing file or a missing key gives the standard values, and keys such as DeviceID change
    // nothing. An AuthPassword present but empty stays empty instead of taking the standard value,
    // and IsComplete then reports false.
    const Case cases[] = {
        {nullptr, "TeumxeqZrhphj8", "Q4rtx:52mKp3", true},
        {"[Server]\nDeviceID=20240501123000123ab1\n", "TeumxeqZrhphj8", "Q4rtx:52mKp3", true},
        {"[server]\nauthuserprefix=Pfx\nAUTHPASSWORD=p:w=x\n", "Pfx", "p:w=x", true},
        {"[Server]\nAuthUserPrefix=Pfx\n", "Pfx", "Q4rtx:52mKp3", true},
        {"[Server]\nAuthPassword=\n", "TeumxeqZrhphj8", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "<no file>");
        // Each case gets a fresh folder, so no Settings.ini from an earlier case can be read.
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

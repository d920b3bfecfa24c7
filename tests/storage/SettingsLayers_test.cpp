#include "storage/Exceptions.h"
#include "storage/SettingsLayers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

class SettingsLayersTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString User() const { return tmp.filePath(QStringLiteral("Settings.ini")); }
    QString Plant() const { return tmp.filePath(QStringLiteral("plant/Settings.ini")); }
    void Write(const QString &path, const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray Read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

using S = TSettingsLayers::TSource;
// The owner's, the group's and the others' bits (Qt adds the "user" bits of the caller).
const QFileDevice::Permissions kModeBits = QFileDevice::Permissions(0x7077);

// The user's file wins key by key; the plant's file fills what the user's does not set; the
// default comes last. Letter case of sections and keys does not matter across the two files.
TEST_F(SettingsLayersTest, UserFirstThenPlantThenDefault)
{
    Write(Plant(), "; the plant's defaults\n[Server]\nHostName=plant-server\nProtocol=https\nLogoutAuto=15\n"
                   "[Log]\nLevel=warning\n");
    Write(User(), "[server]\nhostname=my-server\nDeviceID=20240101\n");
    TSettingsLayers s(User(), Plant());
    const struct {
        const char *section, *key, *value;
        S source;
    } cases[] = {
        {"Server", "HostName", "my-server", S::User},  {"SERVER", "protocol", "https", S::Plant},
        {"Log", "Level", "warning", S::Plant},         {"Server", "DeviceID", "20240101", S::User},
        {"Server", "CAFile", "(default)", S::Default},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.ReadString(QLatin1String(c.section), QLatin1String(c.key), QStringLiteral("(default)")),
                  QLatin1String(c.value));
        EXPECT_EQ(s.Source(QLatin1String(c.section), QLatin1String(c.key)), c.source);
    }
    EXPECT_EQ(s.ReadInteger(QStringLiteral("Server"), QStringLiteral("LogoutAuto"), 0), 15);
    EXPECT_EQ(s.PlantKeys(), (QStringList{QStringLiteral("Server/Protocol"), QStringLiteral("Server/LogoutAuto"),
                                          QStringLiteral("Log/Level")}));
    // Device values never come from the plant.
    Write(Plant(), "[Server]\nDeviceID=shared\n");
    TSettingsLayers fresh(tmp.filePath(QStringLiteral("none.ini")), Plant());
    EXPECT_EQ(fresh.ReadUserString(QStringLiteral("Server"), QStringLiteral("DeviceID"), QStringLiteral("new")),
              QStringLiteral("new"));
}

// A value equal to the plant's stays with the plant (its later change reaches the user), also when
// the user's file held it; a different one is written to the user's file.
TEST_F(SettingsLayersTest, WritesOnlyWhatDiffersFromThePlant)
{
    Write(Plant(), "[Server]\nHostName=plant-server\nProtocol=HTTPS\nLogoutAuto=15\n");
    Write(User(), "[Server]\nLogoutAuto=15\n");
    {
        TSettingsLayers s(User(), Plant());
        s.WriteString(QStringLiteral("Server"), QStringLiteral("HostName"), QStringLiteral("plant-server"));
        s.WriteString(QStringLiteral("Server"), QStringLiteral("Protocol"), QStringLiteral("https"));
        s.WriteInteger(QStringLiteral("Server"), QStringLiteral("LogoutAuto"), 15);
        s.WriteBool(QStringLiteral("Server"), QStringLiteral("LogoutAutoBackgroud"), false);
        s.UpdateFile();
    }
    TIniFile user(User());
    EXPECT_FALSE(user.ValueExists(QStringLiteral("Server"), QStringLiteral("HostName")));
    EXPECT_FALSE(user.ValueExists(QStringLiteral("Server"), QStringLiteral("Protocol")));
    EXPECT_FALSE(user.ValueExists(QStringLiteral("Server"), QStringLiteral("LogoutAuto")));
    EXPECT_EQ(user.ReadString(QStringLiteral("Server"), QStringLiteral("LogoutAutoBackgroud"), QString()),
              QStringLiteral("0"));
    {
        TSettingsLayers s(User(), Plant());
        s.WriteString(QStringLiteral("Server"), QStringLiteral("HostName"), QStringLiteral("other"));
        s.UpdateFile();
    }
    EXPECT_EQ(TIniFile(User()).ReadString(QStringLiteral("Server"), QStringLiteral("HostName"), QString()),
              QStringLiteral("other"));
    // The plant's file is never written.
    EXPECT_EQ(Read(Plant()), QByteArray("[Server]\nHostName=plant-server\nProtocol=HTTPS\nLogoutAuto=15\n"));
}

// Fixed-set keys: known values in their canonical spelling; an unknown one gives the value the
// caller names and a problem that says where it was written.
TEST_F(SettingsLayersTest, UnknownValuesOfFixedSetKeysAreProblems)
{
    Write(Plant(), "[Log]\nLevel=verbose\n");
    Write(User(), "[Server]\nProtocol=htps\n[Honeywell]\nScanerType=zebra\nDecodorSecundar=yes\n"
                  "[Configuratie]\nSemnale=maybe\n[Other]\nA= HTTPS \n");
    TSettingsLayers s(User(), Plant());
    const QStringList protocols{QStringLiteral("http"), QStringLiteral("https")};
    EXPECT_EQ(s.ReadChoice(QStringLiteral("Other"), QStringLiteral("A"), protocols, QStringLiteral("http"),
                           QStringLiteral("https")),
              QStringLiteral("https"));
    EXPECT_EQ(s.ReadChoice(QStringLiteral("Other"), QStringLiteral("Absent"), protocols, QStringLiteral("http"),
                           QStringLiteral("https")),
              QStringLiteral("http"));
    EXPECT_TRUE(s.Problems().empty());
    EXPECT_EQ(s.ReadChoice(QStringLiteral("Server"), QStringLiteral("Protocol"), protocols, QStringLiteral("http"),
                           QStringLiteral("https")),
              QStringLiteral("https"));
    EXPECT_EQ(s.ReadChoice(QStringLiteral("Honeywell"), QStringLiteral("ScanerType"),
                           {QStringLiteral("ZXingDelphi"), QStringLiteral("Zebra")}, QStringLiteral("ZXingDelphi"),
                           QStringLiteral("ZXingDelphi"), Qt::CaseSensitive),
              QStringLiteral("ZXingDelphi"));
    EXPECT_EQ(s.ReadChoice(QStringLiteral("Log"), QStringLiteral("Level"), {QStringLiteral("info")},
                           QStringLiteral("info"), QStringLiteral("info")),
              QStringLiteral("info"));
    EXPECT_TRUE(s.ReadCheckedBool(QStringLiteral("Honeywell"), QStringLiteral("DecodorSecundar"), false));
    EXPECT_FALSE(s.ReadCheckedBool(QStringLiteral("Configuratie"), QStringLiteral("Semnale"), false));
    ASSERT_EQ(s.Problems().size(), 4u);
    EXPECT_EQ(s.Problems()[0].Value, QStringLiteral("htps"));
    EXPECT_EQ(s.Problems()[0].Used, QStringLiteral("https"));
    EXPECT_EQ(s.Problems()[0].Allowed, QStringLiteral("http, https"));
    EXPECT_EQ(s.Problems()[0].File, User());
    EXPECT_EQ(s.Problems()[2].From, S::Plant);
    EXPECT_EQ(s.Problems()[2].File, Plant());
    EXPECT_EQ(s.Problems()[3].Key, QStringLiteral("Semnale"));
}

// The user's file holds credentials: written 0600 whatever mode it had, and 0600 when new.
TEST_F(SettingsLayersTest, UserFileIsWrittenOwnerOnly)
{
    Write(User(), "[Server]\nAuthPassword=secret\n");
    QFile::setPermissions(User(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    Write(Plant(), "[Server]\nHostName=plant-server\n");
    {
        TSettingsLayers s(User(), Plant());
        s.WriteString(QStringLiteral("Server"), QStringLiteral("HostName"), QStringLiteral("x"));
        s.UpdateFile();
    }
    EXPECT_EQ(QFileInfo(User()).permissions() & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        const QString fresh = tmp.filePath(QStringLiteral("fresh.ini"));
        TSettingsLayers s(fresh, QString());
        s.WriteString(QStringLiteral("Server"), QStringLiteral("DeviceID"), QStringLiteral("1"));
        s.UpdateFile();
        EXPECT_EQ(QFileInfo(fresh).permissions() & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// The plant's file that the user may not read (not in the workers' group) is left out with its
// reason; the user's own unreadable file raises.
TEST_F(SettingsLayersTest, UnreadablePlantFileIsLeftOut)
{
    Write(User(), "[Server]\nHostName=x\n");
    Write(Plant(), "[Server]\nHostName=plant-server\nProtocol=https\n");
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QFile::setPermissions(Plant(), QFileDevice::Permissions());
    TSettingsLayers s(User(), Plant());
    EXPECT_EQ(s.Plant(), nullptr);
    EXPECT_FALSE(s.PlantError().isEmpty());
    EXPECT_EQ(s.ReadString(QStringLiteral("Server"), QStringLiteral("HostName"), QString()), QStringLiteral("x"));
    EXPECT_EQ(s.Source(QStringLiteral("Server"), QStringLiteral("Protocol")), S::Default);
    QFile::setPermissions(User(), QFileDevice::Permissions());
    EXPECT_THROW(TSettingsLayers(User(), Plant()), Exception);
}

} // namespace

/*
 * Provides the section and key names through functions, so readers and installation tools share
 * the same text. Each reader fills both credentials and falls back to the built-in standard value
 * for any key it does not find.
 */
#include "server/ServerSettings.h"

#include "storage/IniFile.h"
#include "storage/SettingsLayers.h"

#include <QDir>

QString ServerCredentialsSection()
{
    return QStringLiteral("Server");
}

QString ServerUserPrefixKey()
{
    return QStringLiteral("AuthUserPrefix");
}

QString ServerPasswordKey()
{
    return QStringLiteral("AuthPassword");
}

namespace
{
// The plant's standard credentials, used when Settings.ini does not set others.
const QString kStandardUserPrefix = QStringLiteral("TeumxeqZrhphj8");
const QString kStandardPassword = QStringLiteral("Q4rtx:52mKp3");
} // namespace

TServerCredentials ReadServerCredentials(const QString &dataFolder)
{
    // QDir::filePath joins the folder and file name whether or not dataFolder ends in a separator.
    const TIniFile ini(QDir(dataFolder).filePath(QStringLiteral("Settings.ini")));
    TServerCredentials credentials;
    credentials.UserPrefix = ini.ReadString(ServerCredentialsSection(), ServerUserPrefixKey(), kStandardUserPrefix);
    credentials.Password = ini.ReadString(ServerCredentialsSection(), ServerPasswordKey(), kStandardPassword);
    return credentials;
}

TServerCredentials ReadServerCredentials(const TSettingsLayers &settings)
{
    TServerCredentials credentials;
    credentials.UserPrefix =
        settings.ReadString(ServerCredentialsSection(), ServerUserPrefixKey(), kStandardUserPrefix);
    credentials.Password = settings.ReadString(ServerCredentialsSection(), ServerPasswordKey(), kStandardPassword);
    return credentials;
}

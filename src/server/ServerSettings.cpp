#include "server/ServerSettings.h"

#include "storage/IniFile.h"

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

TServerCredentials ReadServerCredentials(const QString &dataFolder)
{
    const TIniFile ini(QDir(dataFolder).filePath(QStringLiteral("Settings.ini")));
    TServerCredentials credentials;
    credentials.UserPrefix = ini.ReadString(ServerCredentialsSection(), ServerUserPrefixKey(), QString());
    credentials.Password = ini.ReadString(ServerCredentialsSection(), ServerPasswordKey(), QString());
    return credentials;
}

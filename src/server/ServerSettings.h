#pragma once
// The credentials the terminal presents to the application server. They are read from Settings.ini
// of the data folder (section "Server", keys "AuthUserPrefix" and "AuthPassword"); a missing key takes
// the plant's standard value, so an installation that never set them keeps working. An administrator
// may change them in the file; the terminal never writes the keys and never logs or shows the values.

#include <QString>

struct TServerCredentials {
    QString UserPrefix; // the device identifier is appended to it to form the user name
    QString Password;

    // Both values are non-empty; an empty value set in the file will be refused by the server.
    bool IsComplete() const { return !UserPrefix.isEmpty() && !Password.isEmpty(); }
};

// dataFolder: the folder that holds Settings.ini (with or without a trailing separator). Absent keys
// read as the standard values. Raises only when the file exists but cannot be read.
TServerCredentials ReadServerCredentials(const QString &dataFolder);

// The names under which an installation stores the credentials (for installers and tools).
QString ServerCredentialsSection();
QString ServerUserPrefixKey();
QString ServerPasswordKey();

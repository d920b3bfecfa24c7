#pragma once
// The credentials the terminal presents to the application server. They are read from Settings.ini
// of the data folder (or the plant's settings file) (section "Server", keys "AuthUserPrefix" and "AuthPassword"); a missing key takes
// the plant's standard value, so an installation that never set them keeps working. An administrator
// may change them in the file; the terminal never writes the keys and never logs or shows the values.

#include <QString>

class TSettingsLayers;

struct TServerCredentials {
    QString UserPrefix; // the device identifier is appended to it to form the user name
    QString Password;

    // Both values are non-empty; an empty value set in the file will be refused by the server.
    bool IsComplete() const { return !UserPrefix.isEmpty() && !Password.isEmpty(); }
};

// dataFolder: the folder that holds Settings.ini (with or without a trailing separator). Absent keys
// read as the standard values. Raises only when the file exists but cannot be read.
TServerCredentials ReadServerCredentials(const QString &dataFolder);
// The same from the user's file, else the plant's file (a plant may set them once for every user,
// in a file only the workers' group reads).
TServerCredentials ReadServerCredentials(const TSettingsLayers &settings);

// The names under which an installation stores the credentials (for installers and tools).
QString ServerCredentialsSection();
QString ServerUserPrefixKey();
QString ServerPasswordKey();

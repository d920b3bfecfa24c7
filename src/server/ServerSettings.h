#pragma once
// The credentials the terminal presents to the application server. They belong to the plant's
// installation, not to the program: they are read from Settings.ini of the data folder (section
// "Server", keys "AuthUserPrefix" and "AuthPassword"), which the installation provides. The program
// carries no built-in values, never writes the keys and never logs or shows their values.

#include <QString>

struct TServerCredentials {
    QString UserPrefix; // the device identifier is appended to it to form the user name
    QString Password;

    // Both keys are present with a value; otherwise the server will refuse the terminal.
    bool IsComplete() const { return !UserPrefix.isEmpty() && !Password.isEmpty(); }
};

// dataFolder: the folder that holds Settings.ini (with or without a trailing separator). Absent keys
// read as empty texts. Raises only when the file exists but cannot be read.
TServerCredentials ReadServerCredentials(const QString &dataFolder);

// The names under which an installation stores the credentials (for installers and tools).
QString ServerCredentialsSection();
QString ServerUserPrefixKey();
QString ServerPasswordKey();

// The support log of the terminal (opening it, the settings it records) and the secure connection
// setting with the worker's words for a refused certificate.

#include "app/MainForm.h"
#include "app/platform/AppLog.h"
#include "app/widgets/TSwitch.h"
#include "server/DSErrors.h"
#include "storage/IniFile.h"
#include "storage/SupportLog.h"
#include "translation/CVTrsStringsV2.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace
{
const QString kServer = QStringLiteral("Server");
} // namespace

// Reads only the log level, so that the log is open before LoadSettings runs. A problem with the
// level is kept in FSettingsProblems and shown later by ReportSettingsProblems, like the other
// settings problems.
void TMainForm::OpenSupportLog()
{
    // The level is read before the rest of the settings, so that what they say is logged at it.
    TSupportLog::TLevel level = TSupportLog::TLevel::Info;
    // Only Exception is caught here; when the settings cannot be opened, the level stays at Info
    // and the log still opens.
    try {
        const std::unique_ptr<TSettingsLayers> ini = OpenSettings();
        const QStringList levels = TSupportLog::LevelNames();
        // An unknown level keeps the standard one (info), which hides nothing a warning would show.
        level = TSupportLog::LevelFromText(
            ini->ReadChoice(QStringLiteral("Log"), QStringLiteral("Level"), levels, TSupportLog::LevelText(level),
                            TSupportLog::LevelText(level)),
            level);
        // LoadSettings reads [Log] Level again, and NoteSettingsProblems matches problems by
        // section and key regardless of case, so an unknown level is reported once, not twice.
        NoteSettingsProblems(*ini);
    } catch (const Exception &e) {
        qCWarning(lcApp) << "log level not read:" << e.message();
    }
    // FRootPath always ends with a separator, so the log goes to a folder named Log inside the
    // data folder. The line naming the log file is written only when Open succeeds.
    if (TSupportLog::Open(FRootPath + QStringLiteral("Log"), level))
        qCInfo(lcApp).noquote() << "support log" << TSupportLog::FileName() << "level"
                                << TSupportLog::LevelText(level);
}

void TMainForm::LogSettingsRead()
{
    // Nothing below matters when info messages are filtered out, so the settings are not read for
    // it.
    if (!lcApp().isInfoEnabled())
        return;
    // Only what support needs to see: never a password, the server's credentials or the user name
    // they form with the device identifier.
    QString protocol = ServerProtocol();
    if (protocol == QLatin1String("https")) {
        const QString caFile = ServerCAFile();
        protocol += caFile.isEmpty() ? QStringLiteral(" (certificates: system store)")
                                     : QStringLiteral(" (certificates: %1)").arg(caFile);
    }
    const QString kind = ScanerZebra->isChecked()   ? QStringLiteral("Zebra")
                         : ScanerZXing->isChecked() ? QStringLiteral("ZXing")
                                                    : QStringLiteral("ZXingDelphi");
    // FPlantKeys is set by LoadSettings and SaveSettings and never holds Server/DeviceID. With
    // keys Server/HostName and Server/Protocol, the line reads "<user file> and <plant file>
    // (Server/HostName, Server/Protocol)".
    const QString from = FPlantKeys.isEmpty()
                             ? SettingsFileName()
                             : SettingsFileName() + QStringLiteral(" and ") + FOptions.PlantSettingsFile +
                                   QStringLiteral(" (") + FPlantKeys.join(QStringLiteral(", ")) + QLatin1Char(')');
    qCInfo(lcApp).noquote() << "settings read from" << from << "- server"
                            << (edtServer->text().trimmed().isEmpty() ? QStringLiteral("(none)")
                                                                      : edtServer->text().trimmed())
                            << "port" << FOptions.ServerPort << protocol << "- scanner" << kind
                            << "- inactivity logout" << edtMinLogout->value() << "min"
                            << "- logout on leaving" << SwitchLogoutBackgroud->isChecked() << "- sounds"
                            << SwitchSemnale->isChecked() << "- configuration"
                            << (FCodConfigPardix.isEmpty() ? QStringLiteral("(none)") : FCodConfigPardix)
                            << "- language"
                            << (cbxLimba->currentText().isEmpty() ? QStringLiteral("(none)")
                                                                  : cbxLimba->currentText())
                            << "- device" << FDeviceId;
}

// The switch is the only source of the protocol: LoadSettings sets it from the file, and
// SaveSettings writes back what this returns.
QString TMainForm::ServerProtocol() const
{
    return SwitchHttps->isChecked() ? QStringLiteral("https") : QStringLiteral("http");
}

// Opens the settings on every call, so a changed CAFile is used by the next message or connection
// without a restart.
QString TMainForm::ServerCAFile() const
{
    QString file;
    // A relative path is taken from the folder of the file that names it.
    QString base = FRootPath;
    try {
        const std::unique_ptr<TSettingsLayers> settings = OpenSettings();
        file = settings->ReadString(kServer, QStringLiteral("CAFile"), QString()).trimmed();
        // A CAFile given by the plant's file, such as certs/ca.pem, resolves inside the plant
        // file's folder; one from the user's file resolves inside the data folder.
        if (settings->FromPlant(kServer, QStringLiteral("CAFile")))
            base = QFileInfo(settings->PlantFileName()).absolutePath();
    } catch (const Exception &e) {
        qCWarning(lcApp) << "CAFile not read:" << e.message();
    }
    // An empty result means the system certificate store, as LogSettingsRead reports it.
    if (file.isEmpty())
        return file;
    // Backslashes are turned into forward slashes first, and an absolute path passes through
    // absoluteFilePath unchanged.
    return QDir::cleanPath(QDir(base).absoluteFilePath(QDir::fromNativeSeparators(file)));
}

// Uses the window's current catalogue; the other overload lets a caller pass another language's
// strings.
QString TMainForm::TlsFailureMessage(TDSTlsFailure failure, const QString &host, const QString &detail) const
{
    return TlsFailureMessage(Trs(), failure, host, detail);
}

QString TMainForm::TlsFailureMessage(const TCVTrsStringsV2 &t, TDSTlsFailure failure, const QString &host,
                                     const QString &detail) const
{
    // QString::replace changes every %s in the text, not just the first.
    const auto with = [](QString text, const QString &value) {
        return text.replace(QStringLiteral("%s"), value);
    };
    switch (failure) {
    case TDSTlsFailure::UntrustedCertificate:
        return with(t.rsHttpsCertificatNeincrezatorX, host);
    case TDSTlsFailure::CertificateExpired:
        return with(t.rsHttpsCertificatExpiratX, host);
    case TDSTlsFailure::HostNameMismatch:
        return with(t.rsHttpsCertificatAltNumeX, host);
    case TDSTlsFailure::CAFileUnreadable:
        // This case names the resolved certificate file instead of the host, so the worker sees
        // which file could not be read.
        return with(t.rsHttpsFisierCANecititX, ServerCAFile());
    case TDSTlsFailure::NotSecureServer:
        return with(t.rsHttpsServerFaraTlsX, host);
    // Other leaves the switch and takes the generic text below, the only one that carries the
    // detail.
    case TDSTlsFailure::Other:
        break;
    }
    // With host "srv" and detail "handshake", this gives the generic text with srv in it, followed
    // by " (handshake)".
    return with(t.rsHttpsEsuatX, host) + QStringLiteral(" (") + detail + QLatin1Char(')');
}

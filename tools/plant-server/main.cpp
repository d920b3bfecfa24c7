// plant-server: the demo plant's application server for the barcode terminal.

#include "DemoSheet.h"
#include "PlantDb.h"
#include "PlantServer.h"
#include "PlantTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace plantserver;

namespace
{

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The password comes from a file or the environment, never from the command line, where
// every user of the machine could read it in the process list.
bool readPassword(const QCommandLineParser &args, QString &password)
{
    if (args.isSet(QStringLiteral("password-file"))) {
        QFile f(args.value(QStringLiteral("password-file")));
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("Cannot read the password file %1: %2").arg(f.fileName(), f.errorString()));
            return false;
        }
        password = QString::fromUtf8(f.readLine(4096)).trimmed();
    } else if (qEnvironmentVariableIsSet("PLANT_SERVER_PASSWORD")) {
        password = qEnvironmentVariable("PLANT_SERVER_PASSWORD");
    }
    if (password.isEmpty()) {
        say(QStringLiteral("The password must not be empty."));
        return false;
    }
    return true;
}

// Both files or neither; their contents are checked by the TLS library when the server starts.
bool readTls(const QCommandLineParser &args, const QCommandLineOption &cert, const QCommandLineOption &key,
             PlantServerConfig &config)
{
    if (!args.isSet(cert) && !args.isSet(key))
        return true;
    if (!args.isSet(cert) || !args.isSet(key)) {
        say(QStringLiteral("--tls-cert and --tls-key go together."));
        return false;
    }
    for (const auto &[option, target] :
         {std::pair{&cert, &config.tlsCertPem}, std::pair{&key, &config.tlsKeyPem}}) {
        QFile f(args.value(*option));
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
            return false;
        }
        // A PEM file is small; a larger one is not a certificate or a key.
        *target = f.read(1024 * 1024).toStdString();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plant-server"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral(
        "Demo plant application server for the barcode terminal: the terminal's 28 server methods "
        "over DataSnap REST, with demo data in a SQLite database.\n"
        "The password is read from --password-file or the environment variable "
        "PLANT_SERVER_PASSWORD; by default the terminal's own credentials are accepted.\n"
        "To try it, set the terminal's Server setting to this machine (the terminal always uses port "
        "57001) and log in with badge B1001; docs/demo.md lists the badges and barcodes for every "
        "screen, and --write-demo-sheet prints them as barcode images."));
    args.addHelpOption();
    const QString defaultDb = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                  .filePath(QStringLiteral("plant.sqlite"));
    args.addOptions({
        {QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on (default 57001; 0 picks a free one)."),
         QStringLiteral("port"), QStringLiteral("57001")},
        {QStringLiteral("db"),
         QStringLiteral("Database file, created with demo data when missing (default %1).").arg(defaultDb),
         QStringLiteral("file"), defaultDb},
        {QStringLiteral("reset"), QStringLiteral("Refill the database with the demo data.")},
        {QStringLiteral("max-per-address"),
         QStringLiteral("Connections one client address may hold at once (default 64); raise it when many "
                        "terminals reach the server through one NAT or proxy address."),
         QStringLiteral("N"), QStringLiteral("64")},
        {QStringLiteral("user-prefix"),
         QStringLiteral("User name the terminals authenticate with, before their device identifier."),
         QStringLiteral("text"), kDefaultUserPrefix},
        {QStringLiteral("password-file"), QStringLiteral("File whose first line is the terminals' password."),
         QStringLiteral("file")},
        {QStringLiteral("translation-dir"),
         QStringLiteral("Folder of the translation tables the answers are looked up in (default: Translation "
                        "beside the program, else the build's)."),
         QStringLiteral("folder")},
        {QStringLiteral("write-demo-sheet"),
         QStringLiteral(
             "Write one barcode image per demo code and an index page into the folder, then exit."),
         QStringLiteral("folder")},
    });
    // HTTPS: the certificate file may hold the chain after the server's own certificate.
    const QCommandLineOption tlsCert(
        QStringLiteral("tls-cert"),
        QStringLiteral("Serve HTTPS with this PEM certificate (needs --tls-key)."), QStringLiteral("file"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("PEM private key of the --tls-cert certificate."),
                                    QStringLiteral("file"));
    args.addOption(tlsCert);
    args.addOption(tlsKey);
    args.process(app);

    if (args.isSet(QStringLiteral("write-demo-sheet"))) {
        const QString dir = args.value(QStringLiteral("write-demo-sheet"));
        try {
            const int images = writeDemoSheet(dir);
            say(QStringLiteral("Wrote %1 barcode images and index.html to %2").arg(images).arg(dir));
            return 0;
        } catch (const DbError &e) {
            say(e.text);
            return 1;
        }
    }

    if (args.isSet(QStringLiteral("translation-dir"))) {
        setTranslationFolder(args.value(QStringLiteral("translation-dir")));
    }

    PlantServerConfig config;
    config.host = args.value(QStringLiteral("host")).toStdString();
    bool portOk = false;
    config.port = args.value(QStringLiteral("port")).toInt(&portOk);
    if (!portOk || config.port < 0 || config.port > 65535) {
        say(QStringLiteral("Invalid port: %1").arg(args.value(QStringLiteral("port"))));
        return 2;
    }
    bool perAddressOk = false;
    const uint perAddress = args.value(QStringLiteral("max-per-address")).toUInt(&perAddressOk);
    if (!perAddressOk || perAddress == 0 || perAddress > 100000) {
        say(QStringLiteral("Invalid --max-per-address: %1 (a number from 1 to 100000)")
                .arg(args.value(QStringLiteral("max-per-address"))));
        return 2;
    }
    config.maxConnectionsPerAddress = perAddress;
    config.dbPath = args.value(QStringLiteral("db"));
    config.reset = args.isSet(QStringLiteral("reset"));
    config.userPrefix = args.value(QStringLiteral("user-prefix"));
    if (args.isSet(QStringLiteral("password-file")) || qEnvironmentVariableIsSet("PLANT_SERVER_PASSWORD")) {
        if (!readPassword(args, config.password)) {
            return 2;
        }
    }
    if (!readTls(args, tlsCert, tlsKey, config))
        return 2;
    const QString dbDir = QFileInfo(config.dbPath).absolutePath();
    if (!QDir().mkpath(dbDir)) {
        say(QStringLiteral("Cannot create the folder %1").arg(dbDir));
        return 1;
    }

    // SIGINT and SIGTERM are taken by sigwait below, so that the server stops cleanly and the
    // database is closed; they are blocked before any thread starts so that every thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        PlantServer server(config);
        if (!server.start()) {
            say(QStringLiteral("Cannot listen on %1:%2%3")
                    .arg(QString::fromStdString(config.host))
                    .arg(config.port)
                    .arg(config.tlsCertPem.empty()
                             ? QString()
                             : QStringLiteral(" (or the TLS certificate and key do not fit together)")));
            return 1;
        }
        say(QStringLiteral("plant-server listening on %1://%2:%3/datasnap/rest/ (database %4)")
                .arg(config.tlsCertPem.empty() ? QStringLiteral("http") : QStringLiteral("https"),
                     QString::fromStdString(config.host))
                .arg(server.port())
                .arg(config.dbPath));
        std::fflush(stderr);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        say(QStringLiteral("plant-server stopping"));
        server.stop();
    } catch (const DbError &e) {
        say(e.text);
        return 1;
    }
    return 0;
}

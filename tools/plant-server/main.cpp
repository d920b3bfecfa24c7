// plant-server: the demo plant's application server for the barcode terminal.

#include "DemoSheet.h"
#include "PlantDb.h"
#include "PlantServer.h"
#include "PlantTexts.h"
#include "TlsFiles.h"
#include "storage/Exceptions.h"
#include "storage/IniFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plantserver;

namespace
{

// Writes one line to stderr in the locale's 8-bit encoding; every message of this program goes
// there, including the request log.
void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The password comes from a file or the environment, never from the command line, where
// every user of the machine could read it in the process list.
bool readPassword(const QString &passwordFile, QString &password)
{
    // The file wins over the environment. Only the file's first line, up to 4096 bytes, is read
    // and trimmed, whereas the environment value is taken as it is. main calls this only when one
    // of the two is set, so otherwise config.password keeps its default.
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("Cannot read the password file %1: %2").arg(f.fileName(), f.errorString()));
            return false;
        }
        password = QString::fromUtf8(f.readLine(4096)).trimmed();
    } else if (qEnvironmentVariableIsSet("PLANT_SERVER_PASSWORD")) {
        password = qEnvironmentVariable("PLANT_SERVER_PASSWORD");
    }
    // An empty file, a blank first line or an empty variable all end here, and main then exits
    // with code 2.
    if (password.isEmpty()) {
        say(QStringLiteral("The password must not be empty."));
        return false;
    }
    return true;
}

// Both files or neither; their contents are checked by the TLS library when the server starts.
bool readTls(const QString &cert, const QString &key, PlantServerConfig &config)
{
    // With neither file given the server uses plain HTTP: config keeps empty PEM strings, which
    // main tests to choose between HTTP and HTTPS.
    if (cert.isEmpty() && key.isEmpty())
        return true;
    if (cert.isEmpty() || key.isEmpty()) {
        say(QStringLiteral("--tls-cert and --tls-key (TlsCert and TlsKey) go together."));
        return false;
    }
    // Reads each file into its config field through pointers, certificate first; the first failure
    // stops the loop with false.
    for (const auto &[file, target] : {std::pair{&cert, &config.tlsCertPem}, std::pair{&key, &config.tlsKeyPem}}) {
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
            return false;
        }
        // A PEM file is small; a larger one is not a certificate or a key.
        *target = f.read(1024 * 1024).toStdString();
    }
    return true;
}

// The configuration file's keys (section [plant-server]) and the options they stand for; an option
// given on the command line wins over the file.
struct ConfigKey {
    const char *key;
    const char *option;
};
// Only these keys are accepted, so --reset, --quiet, --config and --write-demo-sheet can be given
// only on the command line. The option names must match those added to the parser, because main's
// value() looks the file's values up by option name.
constexpr ConfigKey kConfigKeys[] = {
    {"Host", "host"},         {"Port", "port"},
    {"Database", "db"},       {"MaxPerAddress", "max-per-address"},
    {"UserPrefix", "user-prefix"}, {"PasswordFile", "password-file"},
    {"TlsCert", "tls-cert"},  {"TlsKey", "tls-key"},
    {"TranslationDir", "translation-dir"},
};
const QString kConfigSection = QStringLiteral("plant-server");

// Reads the file's values into `values` (option name -> value); an unknown key or section is an
// error, not a silent default.
bool readConfig(const QString &file, QMap<QString, QString> &values)
{
    try {
        // A missing file is an error rather than an empty configuration.
        if (!QFileInfo(file).isFile()) {
            say(QStringLiteral("Cannot read the configuration file %1: no such file").arg(file));
            return false;
        }
        const TIniFile ini(file);
        // Every section must be [plant-server], compared case-insensitively, so a misspelt section
        // is refused rather than ignored.
        for (const QString &section : ini.ReadSections()) {
            if (section.compare(kConfigSection, Qt::CaseInsensitive) != 0) {
                say(QStringLiteral("%1: unknown section [%2]; the settings go under [%3]").arg(file, section, kConfigSection));
                return false;
            }
        }
        // Keys match case-insensitively, so port= sets --port. An empty value is skipped, and that
        // option keeps its command-line default.
        for (const QString &key : ini.ReadSection(kConfigSection)) {
            const auto known = std::find_if(std::begin(kConfigKeys), std::end(kConfigKeys), [&](const ConfigKey &k) {
                return key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0;
            });
            if (known == std::end(kConfigKeys)) {
                QStringList names;
                for (const ConfigKey &k : kConfigKeys)
                    names << QLatin1String(k.key);
                say(QStringLiteral("%1: unknown key %2 (known: %3)").arg(file, key, names.join(QStringLiteral(", "))));
                return false;
            }
            const QString value = ini.ReadString(kConfigSection, key, QString());
            if (!value.isEmpty())
                values[QLatin1String(known->option)] = value;
        }
    } catch (const Exception &e) {
        say(QStringLiteral("Cannot read the configuration file %1: %2").arg(file, e.message()));
        return false;
    }
    return true;
}

// Why the address cannot be bound, in the system's words ("Address already in use").
QString bindError(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found)
        return QStringLiteral("the address %1 cannot be resolved (%2)")
            .arg(QString::fromStdString(host), QString::fromUtf8(gai_strerror(rc)));
    QString why;
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0)
            why = errno == EADDRINUSE ? QStringLiteral("the port is in use by another program (%1)")
                                            .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                      : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
    }
    freeaddrinfo(found);
    // Empty when this bind succeeds, for example with port 0 or when the address freed up
    // meanwhile; main then falls back to a generic reason.
    return why;
}

} // namespace

// Exit codes: 2 for a bad option, configuration, password or TLS file pair. 1 for a failure to
// write the demo sheet, use the certificate, create the folder or listen, or for a database error.
// 0 after writing the demo sheet or after a clean stop.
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
        "57001) and log in with badge B1001; /usr/share/doc/plant-server/demo.md lists the badges and "
        "barcodes for every screen, and --write-demo-sheet prints them as barcode images. As a service: "
        "/etc/plant-server/plant-server.conf and 'systemctl enable --now plant-server' "
        "(/usr/share/doc/plant-server/administration.md)."));
    args.addHelpOption();
    // As a service the database lives in the state folder systemd gives (/var/lib/plant-server).
    const QString stateDir = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    const QString defaultDb =
        QDir(stateDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : stateDir)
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
                        "beside the program, else the terminal's /usr/lib/plant-terminal/Translation)."),
         QStringLiteral("folder")},
        {QStringLiteral("config"),
         QStringLiteral("Read the settings from this file (section [plant-server]: Host, Port, Database, "
                        "MaxPerAddress, UserPrefix, PasswordFile, TlsCert, TlsKey, TranslationDir); options "
                        "on the command line win. The service uses /etc/plant-server/plant-server.conf."),
         QStringLiteral("file")},
        {QStringLiteral("quiet"), QStringLiteral("No line per request and per refused connection.")},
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
    // QCommandLineParser::process exits the program on an unknown option or after printing --help.
    args.process(app);

    // The value of an option: the command line's, else the configuration file's, else its default.
    QMap<QString, QString> configured;
    if (args.isSet(QStringLiteral("config")) && !readConfig(args.value(QStringLiteral("config")), configured))
        return 2;
    // Both lambdas look values up by option name. For example, Port=58000 in the file and no
    // --port gives 58000, --port 59000 gives 59000, and neither gives the parser default 57001.
    const auto isSet = [&](const QString &name) { return args.isSet(name) || configured.contains(name); };
    const auto value = [&](const QString &name) {
        return args.isSet(name) || !configured.contains(name) ? args.value(name) : configured.value(name);
    };

    // Handled before the rest of the configuration is read, so it needs neither a password nor a
    // free port, and it exits with 0 or 1.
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

    // Set before the server starts, so no answer is built from the default folder's tables first.
    if (isSet(QStringLiteral("translation-dir"))) {
        setTranslationFolder(value(QStringLiteral("translation-dir")));
    }

    PlantServerConfig config;
    config.host = value(QStringLiteral("host")).toStdString();
    bool portOk = false;
    config.port = value(QStringLiteral("port")).toInt(&portOk);
    // The accepted range is 0 to 65535; text that is not a number fails toInt and also ends with
    // code 2.
    if (!portOk || config.port < 0 || config.port > 65535) {
        say(QStringLiteral("Invalid port: %1").arg(value(QStringLiteral("port"))));
        return 2;
    }
    bool perAddressOk = false;
    const uint perAddress = value(QStringLiteral("max-per-address")).toUInt(&perAddressOk);
    if (!perAddressOk || perAddress == 0 || perAddress > 100000) {
        say(QStringLiteral("Invalid --max-per-address: %1 (a number from 1 to 100000)")
                .arg(value(QStringLiteral("max-per-address"))));
        return 2;
    }
    config.maxConnectionsPerAddress = perAddress;
    config.dbPath = value(QStringLiteral("db"));
    config.reset = args.isSet(QStringLiteral("reset"));
    config.userPrefix = value(QStringLiteral("user-prefix"));
    // readPassword runs only when a password file or PLANT_SERVER_PASSWORD is given; a configured
    // file takes precedence over the variable.
    if (isSet(QStringLiteral("password-file")) || qEnvironmentVariableIsSet("PLANT_SERVER_PASSWORD")) {
        if (!readPassword(isSet(QStringLiteral("password-file")) ? value(QStringLiteral("password-file")) : QString(),
                          config.password)) {
            return 2;
        }
    }
    // names().constFirst() is the option's name, "tls-cert" or "tls-key", so the file's TlsCert
    // and TlsKey reach readTls the same way the command line does.
    if (!readTls(isSet(tlsCert.names().constFirst()) ? value(tlsCert.names().constFirst()) : QString(),
                 isSet(tlsKey.names().constFirst()) ? value(tlsKey.names().constFirst()) : QString(), config))
        return 2;
    // Checked before the server is constructed, so a bad certificate stops the start with code 1
    // and its own message; a warning does not stop it.
    if (!config.tlsCertPem.empty()) {
        const TlsCheck tls = checkTlsFiles(config.tlsCertPem, config.tlsKeyPem);
        if (!tls.usable) {
            say(QStringLiteral("Cannot serve HTTPS: %1").arg(tls.error));
            return 1;
        }
        if (!tls.warning.isEmpty())
            say(QStringLiteral("Warning: %1").arg(tls.warning));
    }
    // Without a log callback the server writes no line per request. Flushing after each line keeps
    // the log current when stderr is a pipe or a file.
    if (!args.isSet(QStringLiteral("quiet")))
        config.log = [](const QString &line) {
            say(line);
            std::fflush(stderr);
        };
    const QString dbDir = QFileInfo(config.dbPath).absolutePath();
    // Creates the database's parent folder, for example the application-data folder on a first
    // run, because the database file is created inside it when missing.
    if (!QDir().mkpath(dbDir)) {
        say(QStringLiteral("Cannot create the folder %1").arg(dbDir));
        return 1;
    }

    // SIGINT, SIGTERM and SIGHUP are taken by sigwait below, so that the server stops cleanly and the
    // database is closed; they are blocked before any thread starts so that every thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // While blocked, these signals cannot end the process by their default action; they stay
    // pending until sigwait takes one.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A DbError from constructing or running the server ends the program with code 1.
    try {
        PlantServer server(config);
        if (!server.start()) {
            // The certificate and key were checked above: what is left is the address.
            const QString why = bindError(config.host, config.port);
            say(QStringLiteral("Cannot listen on %1:%2: %3")
                    .arg(QString::fromStdString(config.host))
                    .arg(config.port)
                    .arg(why.isEmpty() ? QStringLiteral("the server library refused the address") : why));
            return 1;
        }
        // Shows server.port() rather than config.port, so the port actually chosen for --port 0
        // appears.
        say(QStringLiteral("plant-server listening on %1://%2:%3/datasnap/rest/ (database %4)")
                .arg(config.tlsCertPem.empty() ? QStringLiteral("http") : QStringLiteral("https"),
                     QString::fromStdString(config.host))
                .arg(server.port())
                .arg(config.dbPath));
        std::fflush(stderr);
        int signal = 0;
        // Blocks the main thread until one of the three signals arrives, while the server keeps
        // answering on its own threads.
        sigwait(&stopSignals, &signal);
        // Any signal that is neither SIGTERM nor SIGINT is reported as SIGHUP, the only other one
        // in the set.
        say(QStringLiteral("plant-server stopping (%1)")
                .arg(signal == SIGTERM  ? QStringLiteral("SIGTERM")
                     : signal == SIGINT ? QStringLiteral("SIGINT")
                                        : QStringLiteral("SIGHUP")));
        // Stopped explicitly; the server is then destroyed as the try block ends, and main returns
        // 0.
        server.stop();
    } catch (const DbError &e) {
        say(e.text);
        return 1;
    }
    return 0;
}

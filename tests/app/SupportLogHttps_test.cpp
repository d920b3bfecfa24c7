// The support log of the real window (what it records, what it never records, a data folder where it
// cannot be written) and the secure connection setting against the demo server over HTTPS with
// certificates made here.

#include "WindowFixture.h"
#include "app/platform/PasswordHash.h"
#include "storage/FunctiiGenerale.h"
#include "storage/IniFile.h"
#include "storage/SupportLog.h"
#include "translation/CVTrsStringsV2.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{

QString ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// ---- the support log -------------------------------------------------------------------------------

class SupportLogWindow : public TerminalWindow
{
protected:
    static void SetUpTestSuite()
    {
        TerminalWindow::SetUpTestSuite();
        // A server that accepts only this installation's own credentials, so that they are used.
        plantserver::PlantServerConfig config;
        config.dbPath = dbDir->filePath(QStringLiteral("own-credentials.sqlite"));
        config.port = 0;
        config.userPrefix = QString::fromLatin1(kUserPrefix);
        config.password = QString::fromLatin1(kServerPassword);
        ownServer = std::make_unique<plantserver::PlantServer>(config);
        ASSERT_TRUE(ownServer->start());
    }
    static void TearDownTestSuite()
    {
        ownServer.reset();
        TerminalWindow::TearDownTestSuite();
    }
    void SetUp() override
    {
        TerminalWindow::SetUp();
        TSupportLog::InstallMessageHandler();
        savedPort = serverPort;
        serverPort = ownServer->port();
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nAuthUserPrefix=%1\nAuthPassword=%2\n"
                                  "[Configuratie]\nParolaSetari=%3\n[Log]\nLevel=debug\n")
                       .arg(QLatin1String(kUserPrefix), QLatin1String(kServerPassword),
                            QLatin1String(kAdminPassword));
    }
    void TearDown() override
    {
        TerminalWindow::TearDown();
        TSupportLog::Close();
        serverPort = savedPort;
    }
    TMainFormOptions LogOptions() const
    {
        TMainFormOptions options;
        options.SupportLog = true;
        return options;
    }
    QString LogText() const { return ReadAll(DataFile(QStringLiteral("Log/terminal.log"))); }
    void Slide()
    {
        QSignalSpy done(w.get(), &TMainForm::settingsSlideFinished);
        w->sbtnSettings->click();
        ASSERT_TRUE(done.wait(5000));
    }

    static constexpr const char *kUserPrefix = "SiteUserQx81";
    static constexpr const char *kServerPassword = "Srv-Pass:93kk";
    static constexpr const char *kAdminPassword = "AdminParola-55";
    static inline std::unique_ptr<plantserver::PlantServer> ownServer;
    int savedPort = 0;
};

// A whole session at the most detailed level: start, settings, calls with colour and time, login and
// logout with their cause, the scanner kind; no password, credential or session identifier.
TEST_F(SupportLogWindow, RecordsTheSessionAndNoSecret)
{
    Open(LogOptions());
    ASSERT_TRUE(TSupportLog::IsOpen());
    // The administrator unlocks the settings (the plain stored password is replaced by its hash).
    Slide();
    Click("btnSetariAdmin");
    ASSERT_TRUE(dialogs.answer(true, {QString::fromLatin1(kAdminPassword)}));
    ASSERT_FALSE(w->rAdminSettings->isHidden());
    Click("ScanerZebra");
    Click("ScanerZXingDelphi");
    Slide();
    // Without a camera (none on a test machine) the worker reads why, and so does the log.
    Click("sbtnStartSoftwareScanner");
    const QStringList cameraMessages = dialogs.messages;
    if (w->sbtnStartSoftwareScanner->text() != QStringLiteral("Scanează"))
        Click("sbtnStartSoftwareScanner");
    Login();
    Click("sbtnGestiuneResturi");
    Scan(QStringLiteral("R9999"));
    Click("sbtnBackGestRest");
    Click("sbtnIesire");
    Scan(QStringLiteral("NO-SUCH-BADGE"));
    const QString device = w->FDeviceId;
    const QString adminHash =
        IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Configuratie"),
                      QStringLiteral("ParolaSetari"), QString());
    ASSERT_TRUE(PasswordHash::IsHashed(adminHash));
    w.reset();
    const QString log = LogText();

    for (const char *expected :
         {"I plant.app: settings read from", "- server 127.0.0.1 port", " http - scanner", "- device ",
          "scanner kind: Zebra (keyboard wedge)", "scanner kind: internal camera (ZXingDelphi)",
          "I plant.server: call DSAdmin.GetPlatformName (http 127.0.0.1) ",
          "I plant.server: call TDataSnapVelkanMobile.LoginCVVelkan ",
          "I plant.app: login: worker logged in on http 127.0.0.1",
          "I plant.server: call TDataSnapVelkanMobile.GestRest_PrelucreazaCodBare ", "ms colour 2 red",
          "I plant.app: logout: the worker's exit button",
          "W plant.app: login refused: the server did not accept the badge"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(expected))) << expected << "\n" << log.toStdString();
    }
    for (const QString &m : cameraMessages)
        EXPECT_TRUE(log.contains(QStringLiteral("W plant.app: scanner: ") + m)) << m.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("call TDataSnapVelkanMobile\\.LoginCVVelkan \\d+\\.\\d ms ok"))
            .match(log)
            .hasMatch());

    const QString userName = QString::fromLatin1(kUserPrefix) + device;
    const struct {
        const char *what;
        QString secret;
    } secrets[] = {
        {"server password", QString::fromLatin1(kServerPassword)},
        {"server user prefix", QString::fromLatin1(kUserPrefix)},
        {"user name", userName},
        {"basic credentials",
         QString::fromLatin1(
             (userName + QLatin1Char(':') + QLatin1String(kServerPassword)).toUtf8().toBase64())},
        {"administrator password", QString::fromLatin1(kAdminPassword)},
        {"administrator password hash", adminHash},
        {"session header", QStringLiteral("dssession")},
        {"badge", QStringLiteral("B1001")},
    };
    for (const auto &s : secrets)
        EXPECT_FALSE(log.contains(s.secret)) << s.what;
    // The demo server's session identifiers look like 123456.123456.123456.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d{6}\\.\\d{6}\\.\\d{6}")).match(log).hasMatch());
}

// A file where the Log folder should be: the terminal starts, logs in and works without its log.
TEST_F(SupportLogWindow, UnwritableLogFolderLeavesTheTerminalWorking)
{
    {
        QFile blocker(DataFile(QStringLiteral("Log")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Open(LogOptions());
    EXPECT_FALSE(TSupportLog::IsOpen());
    Login();
    Click("sbtnGestiuneResturi");
    Scan(QStringLiteral("R9999"));
    EXPECT_EQ(Fill(w->RectangleGestRest), kRed);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo(DataFile(QStringLiteral("Log"))).isFile());
}

// The level key of Settings.ini: off writes nothing; warning keeps the calls out.
TEST_F(SupportLogWindow, LevelKeyChoosesWhatIsWritten)
{
    const struct {
        const char *level;
        bool folder;
        bool calls;
    } cases[] = {{"off", false, false}, {"warning", true, false}, {"info", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        QDir(DataFile(QStringLiteral("Log"))).removeRecursively();
        settings.replace(QRegularExpression(QStringLiteral("Level=\\w+")),
                         QStringLiteral("Level=") + QLatin1String(c.level));
        Open(LogOptions());
        Login();
        Click("sbtnIesire");
        w.reset();
        TSupportLog::Close();
        EXPECT_EQ(QFileInfo::exists(DataFile(QStringLiteral("Log"))), c.folder);
        EXPECT_EQ(LogText().contains(QLatin1String("call TDataSnapVelkanMobile.LoginCVVelkan")), c.calls);
    }
}

// At level warning the log still shows an outage and a refused login, in English whatever the
// worker's language; the worker reads them in the own language.
TEST_F(SupportLogWindow, FailuresAreWarningsInEnglishInEveryLanguage)
{
    translationDir = QStringLiteral(TRANSLATION_DIR);
    if (!QFileInfo::exists(translationDir + QStringLiteral("/Ruski.cds")))
        GTEST_SKIP() << "the translation tables are not built";
    WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("Ruski"));
    settings.replace(QStringLiteral("Level=debug"), QStringLiteral("Level=warning"));
    // A port where nothing listens: the server is down.
    int closedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len), 0);
        closedPort = ntohs(a.sin_port);
        ::close(fd);
    }
    serverPort = closedPort;
    Open(LogOptions());
    Scan(QStringLiteral("B1001"));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_FALSE(dialogs.messages.first().contains(QLatin1String("Server connection failed")))
        << dialogs.messages.first().toStdString();
    w.reset();
    // The server is back; a blocked worker's badge is refused.
    serverPort = ownServer->port();
    Open(LogOptions());
    Scan(QStringLiteral("B1009"));
    w.reset();
    TSupportLog::Close();
    const QString log = LogText();
    SCOPED_TRACE(log.toStdString());
    const QString down = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    EXPECT_TRUE(log.contains(QStringLiteral("W plant.app: login failed: Server connection failed: %1 refused the connection.").arg(down)));
    EXPECT_TRUE(log.contains(QStringLiteral("W plant.server: call DSAdmin.GetPlatformName")));
    EXPECT_TRUE(log.contains(QStringLiteral("W plant.app: login refused: the server did not accept the badge")));
    EXPECT_FALSE(log.contains(QStringLiteral("I plant.")));
    EXPECT_FALSE(log.contains(QStringLiteral("B1009")));
}

// ---- HTTPS -----------------------------------------------------------------------------------------
#ifdef PLANT_SERVER_EXE

// A certificate and key made with openssl for the given subject alternative names.
bool MakeCertificate(const QString &folder, const QString &name, const QString &altNames)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=plant-demo"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + altNames, QStringLiteral("-keyout"),
             QDir(folder).filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
             QDir(folder).filePath(name + QStringLiteral(".pem"))});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAll().toStdString();
        return false;
    }
    return true;
}

class Https : public TerminalWindow
{
protected:
    static void SetUpTestSuite()
    {
        TerminalWindow::SetUpTestSuite();
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return;
        certDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(MakeCertificate(certDir->path(), QStringLiteral("server"),
                                    QStringLiteral("DNS:localhost,IP:127.0.0.1")));
        ASSERT_TRUE(
            MakeCertificate(certDir->path(), QStringLiteral("other"), QStringLiteral("DNS:plant.invalid")));
        // The demo server's executable with the certificate, as an installation runs it.
        tlsServer = std::make_unique<QProcess>();
        tlsServer->setReadChannel(QProcess::StandardError);
        tlsServer->start(QStringLiteral(PLANT_SERVER_EXE),
                         {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                          certDir->filePath(QStringLiteral("tls.sqlite")), QStringLiteral("--tls-cert"),
                          certDir->filePath(QStringLiteral("server.pem")), QStringLiteral("--tls-key"),
                          certDir->filePath(QStringLiteral("server.key"))});
        ASSERT_TRUE(tlsServer->waitForStarted(10000));
        QByteArray err;
        const QRegularExpression listening(QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)/"));
        QRegularExpressionMatch m;
        while (!(m = listening.match(QString::fromLocal8Bit(err))).hasMatch()) {
            ASSERT_TRUE(tlsServer->waitForReadyRead(10000)) << err.toStdString();
            err += tlsServer->readAllStandardError();
        }
        tlsPort = m.captured(1).toInt();
        // A server whose certificate names another host (in process: the name check only).
        plantserver::PlantServerConfig config;
        config.dbPath = certDir->filePath(QStringLiteral("other.sqlite"));
        config.port = 0;
        config.tlsCertPem = ReadAll(certDir->filePath(QStringLiteral("other.pem"))).toStdString();
        config.tlsKeyPem = ReadAll(certDir->filePath(QStringLiteral("other.key"))).toStdString();
        otherServer = std::make_unique<plantserver::PlantServer>(config);
        ASSERT_TRUE(otherServer->start());
    }
    static void TearDownTestSuite()
    {
        if (tlsServer) {
            tlsServer->terminate();
            tlsServer->waitForFinished(10000);
        }
        tlsServer.reset();
        otherServer.reset();
        certDir.reset();
        TerminalWindow::TearDownTestSuite();
    }
    void SetUp() override
    {
        TerminalWindow::SetUp();
        if (!certDir)
            GTEST_SKIP() << "openssl is not installed";
        savedPort = serverPort;
    }
    void TearDown() override
    {
        TerminalWindow::TearDown();
        serverPort = savedPort;
    }
    QString Cert(const char *name) const { return certDir->filePath(QString::fromLatin1(name)); }

    static inline std::unique_ptr<QTemporaryDir> certDir;
    static inline std::unique_ptr<QProcess> tlsServer;
    static inline std::unique_ptr<plantserver::PlantServer> otherServer;
    static inline int tlsPort = 0;
    int savedPort = 0;
};

// Login over HTTPS with the certificate checked against CAFile, and every refusal worded by its
// reason in the worker's language (Romanian without tables, English with them).
TEST_F(Https, LogsInWithTheRightCertificateAndNamesTheReasonOtherwise)
{
    TCVTrsStringsV2 ro;
    const auto ron = [](QString text, const QString &value) {
        return text.replace(QStringLiteral("%s"), value);
    };
    enum Peer { TlsDemo, OtherName, PlainHttp };
    const struct {
        const char *what;
        Peer peer;
        const char *host;
        QString caFile; // empty: the system's store
        bool english;
        QString message; // empty: logged in
    } cases[] = {
        {"CAFile trusts the demo's certificate", TlsDemo, "127.0.0.1", Cert("server.pem"), false, QString()},
        {"by name, relative CAFile", TlsDemo, "localhost",
         QStringLiteral("../") + QFileInfo(Cert("server.pem")).fileName(), false, QString()},
        {"system store does not know it", TlsDemo, "127.0.0.1", QString(), false,
         ron(ro.rsHttpsCertificatNeincrezatorX, QStringLiteral("127.0.0.1"))},
        {"in English", TlsDemo, "127.0.0.1", QString(), true,
         QStringLiteral(
             "The secure connection to the server 127.0.0.1 was refused: the server's certificate is "
             "not signed by a trusted authority.")},
        {"another authority", TlsDemo, "127.0.0.1", Cert("other.pem"), false,
         ron(ro.rsHttpsCertificatNeincrezatorX, QStringLiteral("127.0.0.1"))},
        {"issued for another name", OtherName, "127.0.0.1", Cert("other.pem"), false,
         ron(ro.rsHttpsCertificatAltNumeX, QStringLiteral("127.0.0.1"))},
        {"CAFile missing", TlsDemo, "127.0.0.1", Cert("missing.pem"), false,
         ron(ro.rsHttpsFisierCANecititX, Cert("missing.pem"))},
        {"plain HTTP server", PlainHttp, "127.0.0.1", Cert("server.pem"), false,
         ron(ro.rsHttpsServerFaraTlsX, QStringLiteral("127.0.0.1"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        serverPort = c.peer == TlsDemo ? tlsPort : c.peer == OtherName ? otherServer->port() : savedPort;
        // A relative CAFile is taken from the data folder.
        settings = QStringLiteral("[Server]\nHostName=%1\nProtocol=https\n").arg(QLatin1String(c.host));
        if (!c.caFile.isEmpty())
            settings += QStringLiteral("CAFile=%1\n").arg(c.caFile);
        dataPath.clear();
        if (c.caFile.startsWith(QLatin1String("../"))) {
            QDir(certDir->path()).mkpath(QStringLiteral("data"));
            dataPath = certDir->filePath(QStringLiteral("data"));
            QFile f(dataPath + QStringLiteral("/Settings.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(settings.toUtf8());
        }
        translationDir = c.english ? QStringLiteral(TRANSLATION_DIR) : QString();
        if (c.english)
            WriteLangToIni(dataDir.path() + QLatin1Char('/'), QStringLiteral("English"));
        dialogs.clear();
        Open();
        EXPECT_TRUE(w->SwitchHttps->isChecked());
        Scan(QStringLiteral("B1001"));
        if (c.message.isEmpty()) {
            EXPECT_EQ(TabName(), QStringLiteral("TabMenu"))
                << dialogs.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(w->Connection().Param(QStringLiteral("CommunicationProtocol")),
                      QStringLiteral("https"));
        } else {
            EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
            // The message names the server as the connection does: host and port.
            QString expected = c.message;
            expected.replace(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1:%1").arg(serverPort));
            EXPECT_EQ(dialogs.messages.join(QLatin1Char('|')).toStdString(), expected.toStdString());
        }
        w.reset();
    }
}

// HTTPS off against a server that speaks only HTTPS: the worker reads to switch HTTPS on, not that
// the server closed the connection; the log says it in English.
TEST_F(Https, PlainTerminalMeetingAnHttpsServerIsToldToSwitchHttpsOn)
{
    serverPort = tlsPort;
    settings = QStringLiteral("[Server]\nHostName=127.0.0.1\nProtocol=http\n");
    Open();
    Scan(QStringLiteral("B1001"));
    EXPECT_EQ(TabName(), QStringLiteral("TabLogin"));
    TCVTrsStringsV2 ro;
    EXPECT_EQ(dialogs.messages.join(QLatin1Char('|')),
              QString(ro.rsServerCereHttpsX).replace(QStringLiteral("%s"), QStringLiteral("127.0.0.1:%1").arg(tlsPort)));
}

// The switch under the server name is the Protocol key: read at start, written when the settings
// close; plain HTTP when the key is absent, and never plain HTTP for a value it does not know (a
// misspelt "https" stays secure, with a message naming the value).
TEST_F(Https, SwitchFollowsAndWritesTheProtocolKey)
{
    const struct {
        const char *stored;
        bool on;
    } cases[] = {{nullptr, false}, {"https", true}, {"HTTPS ", true}, {"http", false}, {"htps", true}, {"ftp", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        settings = QStringLiteral("[Server]\nHostName=127.0.0.1\n");
        if (c.stored)
            settings += QStringLiteral("Protocol=%1\n").arg(QLatin1String(c.stored));
        dialogs.messages.clear();
        Open();
        EXPECT_EQ(w->SwitchHttps->isChecked(), c.on);
        const bool unknown = c.stored && QByteArray(c.stored).trimmed().toLower() != "http" &&
                             QByteArray(c.stored).trimmed().toLower() != "https";
        EXPECT_EQ(dialogs.messages.join(QLatin1Char('|')).contains(QLatin1String("Protocol")), unknown)
            << dialogs.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w->findChild<TSwitch *>(QStringLiteral("SwitchHttps")), w->SwitchHttps);
        w->SwitchHttps->setChecked(!c.on);
        w.reset(); // saves the settings
        EXPECT_EQ(IniReadString(DataFile(QStringLiteral("Settings.ini")), QStringLiteral("Server"),
                                QStringLiteral("Protocol"), QString()),
                  c.on ? QStringLiteral("http") : QStringLiteral("https"));
    }
}

#endif // PLANT_SERVER_EXE

} // namespace

#pragma once
// The demo plant server: the protocol core with the 28 methods of the terminal's contract,
// backed by the plant's rules on a SQLite database filled with demo data.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace plantserver
{

class DsServer;
class PlantDb;
class PlantRules;

// The credentials the terminal presents: a fixed user name followed by its device identifier,
// and a fixed password.
inline const QString kDefaultUserPrefix = QStringLiteral("TeumxeqZrhphj8");
inline const QString kDefaultPassword = QStringLiteral("Q4rtx:52mKp3");

struct PlantServerConfig {
    QString dbPath;
    bool reset = false; // refill the demo data even when the database has data
    std::string host = "127.0.0.1";
    int port = 57001; // 0: a free port
    QString userPrefix = kDefaultUserPrefix;
    QString password = kDefaultPassword;
    std::chrono::milliseconds sessionIdle{1200000};
    // Open connections from one client address; 0: no limit (every terminal on one address).
    unsigned maxConnectionsPerAddress = 64;
    unsigned maxConnections = 1000;
    // PEM certificate and private key; both set: HTTPS instead of HTTP on the same port.
    std::string tlsCertPem;
    std::string tlsKeyPem;
    // The request and refused-connection lines (see ServerOptions::log); empty: none.
    std::function<void(const QString &line)> log;
};

class PlantServer
{
public:
    // Opens the database (created and filled with demo data when it has none); throws DbError.
    explicit PlantServer(const PlantServerConfig &config);
    ~PlantServer();
    PlantServer(const PlantServer &) = delete;
    PlantServer &operator=(const PlantServer &) = delete;

    bool start();          // serves on a thread of its own
    bool listenBlocking(); // serves on the calling thread until stop()
    void stop();
    int port() const;

    DsServer &server();
    PlantDb &db();
    PlantRules &rules();

private:
    std::unique_ptr<PlantDb> m_db;
    std::unique_ptr<PlantRules> m_rules;
    std::unique_ptr<DsServer> m_server;
};

// Checks credentials against the configured ones: the user name must begin with the prefix,
// the password must match. The comparison takes the same time wherever the texts differ.
bool credentialsMatch(const PlantServerConfig &config, const QString &user, const QString &password);

// Registers the 28 methods of class TDataSnapVelkanMobile.
void registerPlantMethods(DsServer &server, PlantRules &rules);

} // namespace plantserver

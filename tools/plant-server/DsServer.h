#pragma once
// Protocol core of the demo plant server: a DataSnap REST server over libmicrohttpd.
// Routing, Basic authentication at session start, Pragma sessions with idle expiry,
// JSON answers in 7-bit ASCII, DSAdmin/GetPlatformName, and a registry of server methods.
// A few threads serve many kept-alive connections (epoll); every connection is bounded in
// number, idle time, read time, header and body size, so that no client can hold up the others.

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plantserver
{

enum class ParamDir { In, Out, InOut, Result };
enum class ParamType { String, Int32, Boolean, DateTime };

struct ParamDecl {
    QString name;
    ParamDir dir;
    ParamType type;
};

// Who is calling: the authenticated user of the session (the terminal's user name carries the
// device identifier, so it identifies one terminal across sessions and server restarts).
struct CallContext {
    QString sessionId;
    QString user;
};

// Handlers are called one at a time (never concurrently), whatever the number of connections.
// args holds one value per declared parameter, in declaration order. On entry the In and InOut
// values are set (QString for String, int for Int32, bool for Boolean, QDateTime for DateTime,
// a null QVariant for NULL); the handler sets the Out, InOut and Result values.
using Handler = std::function<void(const CallContext &, std::vector<QVariant> &args)>;

// Thrown by a handler: the call answers 500 {"error": message}.
class MethodError : public std::runtime_error
{
public:
    explicit MethodError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 57001; // 0 picks a free port
    QString dsContext = QStringLiteral("datasnap");
    QString restContext = QStringLiteral("rest");
    QString platformName = QStringLiteral("Linux");
    std::chrono::milliseconds sessionIdle{1200000};
    // At most this many sessions are kept; a new one beyond it ends the one idle the longest.
    size_t maxSessions = 10000;
    // A connection that sends nothing for this long is closed (idle kept-alive ones included).
    std::chrono::seconds keepAliveTimeout{5};
    // Once a request has begun (its first line read), all of it, body included, must arrive within
    // this; a connection between requests must begin and finish its next one within
    // keepAliveTimeout + requestReadTimeout, however slowly it trickles bytes.
    std::chrono::seconds requestReadTimeout{30};
    // Checked while the body arrives, chunked bodies included; a larger body is never read whole.
    size_t maxBodyBytes = 16 * 1024 * 1024;
    // Memory for one connection's request line and headers; a larger header block is refused.
    size_t maxHeaderBytes = 64 * 1024;
    // Threads that serve the connections, each with its own epoll set.
    unsigned threads = 8;
    unsigned maxConnections = 1000;
    // 0: no limit per client address.
    unsigned maxConnectionsPerAddress = 64;
    // Connections the kernel queues before they are accepted.
    unsigned listenBacklog = 1024;
    // Checks the Basic credentials of a request that starts a session.
    std::function<bool(const QString &user, const QString &password)> authenticate;
    // PEM certificate (chain) and private key: when both are set the server speaks HTTPS only.
    std::string tlsCertPem;
    std::string tlsKeyPem;
    // Called (from the serving threads, one call at a time) with one line per finished request
    // (method, time taken, outcome, client address; never credentials, a session or a value) and
    // one per refused connection, at most one every 10 s per client address. Empty: no log.
    std::function<void(const QString &line)> log;
};

// A handler's word on its outcome for the request's log line ("refused: blocked worker"); it must
// hold no value of the call.
void noteCallOutcome(const QString &note);

class DsServer
{
public:
    explicit DsServer(ServerOptions options);
    ~DsServer();
    DsServer(const DsServer &) = delete;
    DsServer &operator=(const DsServer &) = delete;

    void registerMethod(const QString &className, const QString &methodName, std::vector<ParamDecl> params,
                        Handler handler);

    // Binds the socket (port 0: a free one) and serves on threads of its own; returns false when
    // the address cannot be bound.
    bool start();
    // Binds, serves and returns only after stop() (from another thread).
    bool listenBlocking();
    // Closes every connection at once, idle or not, after the calls that are running finish.
    void stop();
    int port() const;

    // Drops every session at once (tests of session renewal).
    void expireAllSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace plantserver

// The protocol server under a plant's load and hostile clients, spoken to over raw sockets:
// kept-alive and slow connections, oversized and unauthenticated bodies, verbs, the session bound,
// the read deadline, the stop.
#include "DsServer.h"
#include "RawClient.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace plantserver;
using namespace std::chrono_literals;

namespace
{

const char *const kUser = "terminal01";
const char *const kPassword = "secret:pw";

std::string basicAuth(const char *user = kUser, const char *password = kPassword)
{
    return "Authorization: Basic " +
           QByteArray(QByteArray(user) + ':' + QByteArray(password)).toBase64().toStdString() + "\r\n";
}

std::string request(const std::string &verb, const std::string &path,
                    const std::string &headers = basicAuth(), const std::string &body = std::string())
{
    std::string r = verb + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (verb == "POST" || !body.empty())
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

std::string sessionOf(const Answer &a)
{
    const size_t at = a.head.find("dssession=");
    if (at == std::string::npos)
        return std::string();
    const size_t end = a.head.find_first_of(",\r", at);
    return a.head.substr(at + 10, end - at - 10);
}

class DsServerLimitsTest : public ::testing::Test
{
protected:
    // Starts a server whose one method counts its calls, with the options changed by `tune`.
    void start(const std::function<void(ServerOptions &)> &tune = {})
    {
        ServerOptions options;
        options.port = 0;
        options.authenticate = [](const QString &user, const QString &password) {
            return user == QLatin1String(kUser) && password == QLatin1String(kPassword);
        };
        if (tune)
            tune(options);
        server = std::make_unique<DsServer>(options);
        server->registerMethod(
            QStringLiteral("TTest"), QStringLiteral("Count"),
            {{QStringLiteral("s"), ParamDir::In, ParamType::String},
             {QStringLiteral("r"), ParamDir::Result, ParamType::Int32}},
            [this](const CallContext &, std::vector<QVariant> &args) { args[1] = ++calls; });
        ASSERT_TRUE(server->start());
    }
    void TearDown() override
    {
        if (server)
            server->stop();
    }
    static std::string count() { return "/datasnap/rest/TTest/%22Count%22/"; }

    std::unique_ptr<DsServer> server;
    std::atomic<int> calls{0};
};

TEST_F(DsServerLimitsTest, OnlyGetAndPostRunAMethod)
{
    start();
    struct Case {
        const char *verb;
        int status;
        bool runs;
    };
    const Case cases[] = {
        {"GET", 200, true},     {"POST", 200, true},   {"HEAD", 405, false},    {"PUT", 405, false},
        {"DELETE", 405, false}, {"PATCH", 405, false}, {"OPTIONS", 405, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb);
        RawClient client(server->port());
        const int before = calls;
        ASSERT_TRUE(
            client.send(request(c.verb, count(), basicAuth(), c.verb == std::string("POST") ? "\"x\"" : "")));
        const Answer a = client.read(c.verb == std::string("HEAD"));
        EXPECT_EQ(a.status, c.status) << a.head;
        EXPECT_EQ(calls - before, c.runs ? 1 : 0);
    }
}

// More open connections than the server has threads, each kept alive between calls or stuck in
// the middle of its headers: a further client is still answered at once, and so is every
// kept-alive one on its next call.
TEST_F(DsServerLimitsTest, IdleAndSlowConnectionsDoNotHoldUpOthers)
{
    start([](ServerOptions &o) {
        o.threads = 2;
        o.keepAliveTimeout = 60s;
        o.requestReadTimeout = 60s;
    });
    std::vector<std::unique_ptr<RawClient>> kept;
    for (int i = 0; i < 40; ++i) {
        kept.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(kept.back()->send(request("GET", count())));
    }
    for (auto &c : kept)
        ASSERT_EQ(c->read().status, 200);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(slow.back()->send("POST " + count() + " HTTP/1.1\r\nHost: 1"));
    }
    RawClient late(server->port());
    ASSERT_TRUE(late.send(request("GET", count())));
    EXPECT_EQ(late.read().status, 200);
    for (auto &c : kept) {
        ASSERT_TRUE(c->send(request("GET", count())));
        EXPECT_EQ(c->read().status, 200);
    }
}

// A client that sends a byte now and then is never idle, yet its request must arrive in time.
TEST_F(DsServerLimitsTest, TricklingRequestIsCutAtItsReadDeadline)
{
    start([](ServerOptions &o) {
        o.keepAliveTimeout = 1s;
        o.requestReadTimeout = 1s;
    });
    RawClient client(server->port());
    ASSERT_TRUE(client.send("GET " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    bool cut = false;
    // Well past both limits together, still under the idle limit between any two bytes.
    for (int i = 0; i < 100 && !cut; ++i) {
        cut = !client.send("X") || client.closedByServer(100ms);
    }
    EXPECT_TRUE(cut);
    EXPECT_EQ(calls, 0);
}

TEST_F(DsServerLimitsTest, RequestOverItsBoundsIsNeitherReadWholeNorRun)
{
    start([](ServerOptions &o) {
        o.maxBodyBytes = 1024;
        o.maxHeaderBytes = 16 * 1024;
    });
    {
        SCOPED_TRACE("headers");
        RawClient client(server->port());
        client.send("GET " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicAuth() +
                    "X-Pad: " + std::string(64 * 1024, 'p') + "\r\n\r\n");
        const Answer a = client.read();
        EXPECT_NE(a.status, 200) << a.head;
    }
    {
        SCOPED_TRACE("declared length");
        RawClient client(server->port());
        // Only the headers go out: the answer must come without the body.
        ASSERT_TRUE(client.send("POST " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicAuth() +
                                "Content-Length: 100000000\r\n\r\n"));
        EXPECT_EQ(client.read().status, 413);
    }
    {
        SCOPED_TRACE("chunked, within the bound");
        RawClient client(server->port());
        ASSERT_TRUE(client.send("POST " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicAuth() +
                                "Transfer-Encoding: chunked\r\n\r\n2\r\n\"o\r\n2\r\nk\"\r\n0\r\n\r\n"));
        const Answer a = client.read();
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, R"({"result":[1]})");
    }
    {
        SCOPED_TRACE("chunked");
        RawClient client(server->port());
        ASSERT_TRUE(client.send("POST " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicAuth() +
                                "Transfer-Encoding: chunked\r\n\r\n"));
        // One valid JSON text of 64 KiB, so that only the bound can refuse it; the server must stop
        // reading long before its end.
        constexpr int kChunks = 64;
        bool refused = false;
        for (int i = 0; i < kChunks && !refused; ++i) {
            std::string data(1024, 'a');
            if (i == 0)
                data.front() = '"';
            if (i == kChunks - 1)
                data.back() = '"';
            refused = !client.send("400\r\n" + data + "\r\n");
        }
        if (!refused)
            client.send("0\r\n\r\n");
        const Answer a = client.read();
        EXPECT_NE(a.status, 200) << a.head;
    }
    EXPECT_EQ(calls, 1);
}

// Credentials, or the session, decide before a byte of the body is read.
TEST_F(DsServerLimitsTest, RequestIsRefusedBeforeItsBodyArrives)
{
    start();
    struct Case {
        const char *name;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"no credentials", "", 401},
        {"wrong password", basicAuth(kUser, "nope"), 403},
        {"unknown session", "Pragma: dssession=1.2.3\r\n", 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->port());
        ASSERT_TRUE(client.send("POST " + count() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers +
                                "Content-Length: 1000\r\n\r\n"));
        EXPECT_EQ(client.read().status, c.status);
    }
    EXPECT_EQ(calls, 0);
}

// At the bound, a new session ends the one idle the longest; a used one stays.
TEST_F(DsServerLimitsTest, SessionTableKeepsItsBound)
{
    start([](ServerOptions &o) { o.maxSessions = 3; });
    RawClient client(server->port());
    auto open = [&client]() {
        EXPECT_TRUE(client.send(request("GET", count())));
        return sessionOf(client.read());
    };
    auto use = [&client](const std::string &id) {
        EXPECT_TRUE(client.send(request("GET", count(), "Pragma: dssession=" + id + "\r\n")));
        return client.read().status;
    };
    const std::string a = open();
    const std::string b = open();
    const std::string c = open();
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(use(a), 200);
    const std::string d = open();
    EXPECT_EQ(use(b), 403);
    for (const std::string &kept : {a, c, d})
        EXPECT_EQ(use(kept), 200) << kept;
}

// Clients that connect while every connection is taken wait in the listen queue, neither refused
// nor reset, until the server accepts them.
TEST_F(DsServerLimitsTest, ConnectingClientsWaitInTheListenQueue)
{
    start([](ServerOptions &o) {
        o.threads = 1;
        o.maxConnections = 1;
        o.keepAliveTimeout = 60s;
    });
    RawClient held(server->port());
    ASSERT_TRUE(held.send(request("GET", count())));
    ASSERT_EQ(held.read().status, 200);

    constexpr int kClients = 50;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fds.push_back(fd);
    }
    // A connection the queue has no room for stays unanswered (its handshake is dropped).
    int waiting = 0;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    std::vector<pollfd> pending;
    for (int fd : fds)
        pending.push_back({fd, POLLOUT, 0});
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        if (::poll(pending.data(), pending.size(), 100) <= 0)
            continue;
        std::vector<pollfd> still;
        for (const pollfd &p : pending) {
            if (p.revents == 0) {
                still.push_back({p.fd, POLLOUT, 0});
                continue;
            }
            int err = 0;
            socklen_t len = sizeof err;
            char c;
            if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 &&
                ::recv(p.fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN)
                ++waiting;
        }
        pending.swap(still);
    }
    for (int fd : fds)
        ::close(fd);
    EXPECT_EQ(waiting, kClients);
}

// stop() does not wait for kept-alive connections to go idle: it closes them, also when the
// server is at its connection limit and no longer watches its listening socket.
TEST_F(DsServerLimitsTest, StopClosesIdleConnectionsAtOnce)
{
    for (unsigned limit : {1000u, 1u}) {
        SCOPED_TRACE(limit);
        start([limit](ServerOptions &o) {
            o.keepAliveTimeout = 3600s;
            o.threads = limit == 1 ? 1 : 4;
            o.maxConnections = limit;
        });
        RawClient client(server->port());
        ASSERT_TRUE(client.send(request("GET", count())));
        ASSERT_EQ(client.read().status, 200);
        // A stop that hangs must fail the test, not hold it: the server is then left to its thread.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> stopped = done->get_future();
        std::thread([s = server.get(), done]() {
            s->stop();
            done->set_value();
        }).detach();
        if (stopped.wait_for(kAnswerWait) != std::future_status::ready) {
            (void)server.release();
            FAIL() << "stop() waits for an idle connection";
        }
        EXPECT_TRUE(client.closedByServer());
        server.reset();
    }
}

} // namespace

// A call that may change data reaches the server at most once: when the kept-alive connection drops
// after the request went out, the HTTP library must not send it again on a fresh connection, and the
// caller learns that the server may or may not have done it.

#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"

#include "Loopback.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A server of raw sockets: it answers the connection's opening request and keeps the connection,
// then reads each later request whole and closes the connection without a byte of answer.
class DroppingServer
{
public:
    DroppingServer()
    {
        EXPECT_NE(listener.port, 0);
        port = listener.port;
        thread = std::thread([this] { run(); });
    }
    ~DroppingServer()
    {
        stop = true;
        listener.Close();
        thread.join();
    }

    int port = 0;
    std::atomic<int> posts{0};

private:
    // One request: headers, then as many body bytes as Content-Length says. Empty when the peer closed.
    static QByteArray readRequest(int fd)
    {
        QByteArray data;
        char buf[4096];
        while (!data.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return QByteArray();
            data.append(buf, n);
        }
        const qsizetype headerEnd = data.indexOf("\r\n\r\n") + 4;
        qsizetype length = 0;
        for (const QByteArray &line : data.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        while (data.size() < headerEnd + length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return QByteArray();
            data.append(buf, n);
        }
        return data;
    }

    void run()
    {
        while (!stop) {
            const int fd = ::accept(listener.fd, nullptr, nullptr);
            if (fd < 0)
                return;
            for (;;) {
                const QByteArray request = readRequest(fd);
                if (request.isEmpty())
                    break;
                if (request.startsWith("POST")) {
                    ++posts;
                    break; // closed without an answer
                }
                const QByteArray body = R"({"result":["Linux"]})";
                const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                         "Pragma: dssession=1.2.3,dssessionexpires=1200000\r\n"
                                         "Content-Length: " +
                                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
                ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }

    LoopbackListener listener;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(TransportOnce, ACallWhoseConnectionDropsAfterTheRequestIsNeverSentAgain)
{
    DroppingServer server;
    TDSConnection connection;
    connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.SetParam(QStringLiteral("Port"), QString::number(server.port));
    connection.Open(); // the kept-alive connection the call goes out on
    TDataSnapVelkanMobileClient proxy(connection.DBXConnection());
    QString msg;
    int colour = 0;
    QDateTime logTime;
    TDSErrorKind kind = TDSErrorKind::Other;
    try {
        proxy.GestRest_PrelucreazaCodBare(QStringLiteral("R1001"), msg, colour, logTime);
        ADD_FAILURE() << "the call succeeded";
    } catch (const EDataSnapError &e) {
        kind = e.Kind();
    }
    EXPECT_EQ(kind, TDSErrorKind::MaybeDone);
    EXPECT_TRUE(IsConnectionFailureKind(kind));
    // Give a re-send, had there been one, the time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.posts.load(), 1);

}

TEST(TransportOnce, CancellingEndsACallAtOnce)
{
    // A server that accepts and never answers.
    LoopbackListener silent;
    ASSERT_NE(silent.port, 0);
    TDSConnection connection;
    connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.SetParam(QStringLiteral("Port"), QString::number(silent.port));
    connection.SetParam(QStringLiteral("CommunicationTimeout"), QStringLiteral("60000"));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection.CancelCalls();
    });
    TDSErrorKind kind = TDSErrorKind::Other;
    try {
        connection.Open();
    } catch (const EDataSnapError &e) {
        kind = e.Kind();
    }
    canceller.join();
    // Ended by the cancel, not by the minute's time limit.
    EXPECT_EQ(kind, TDSErrorKind::ClosedEarly);
}

} // namespace

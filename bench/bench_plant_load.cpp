// A plant's load on the demo plant server, on loopback: terminals that keep their connection
// between calls load delivery items with Livrare_PrelucreazaCodBare.
//
//   BM_Steady: 200 terminals, each calling once a second (spread over the second);
//   BM_Fast:   50 terminals, each calling again as soon as it has its answer;
// each alone (attack:0) and with 100 idle and 20 slow-sending sockets open meanwhile (attack:1):
// an idle socket sends nothing, a slow one sends a request one byte every 2 s; the server closes
// both in time and they connect again at once.
//
// Every phase runs for --load_seconds (default 10; the figures in docs/performance.md use 60).
// Counters: calls answered (choosing a delivery included), failed (an error status or a malformed
// answer), lost (the connection closed or reset before the answer), repeats (an item found loaded
// already: a fast terminal that went through all its deliveries), calls/s, and the answer time of
// the loading calls from the request's first byte sent to the answer's last byte read (p50, p99, max).
//
//   BM_RequestAmongSessions: one request with 1 and with 50,000 sessions open.
//
// PLANT_LOAD_DEBUG=1 prints the first answer that found its item loaded already.
//
// One thread drives every client socket through epoll, so the clients cost little beside the server.

#include "DsServer.h"
#include "PlantDb.h"
#include "PlantServer.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace plantserver;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr int kSteadyTerminals = 200;
constexpr int kFastTerminals = 50;
constexpr int kIdleSockets = 100;
constexpr int kSlowSockets = 20;
constexpr int kItemsPerDelivery = 50;
// Deliveries each terminal owns; a fast terminal that has loaded them all starts over (its calls
// then count as repeats: answered, but no item left to load).
constexpr int kSteadyDeliveries = 3;
constexpr int kFastDeliveries = 60;
constexpr int kFirstDelivery = 100000;
constexpr auto kSlowByteEvery = std::chrono::seconds(2);

int g_seconds = 10;
std::unique_ptr<PlantServer> g_server;
QString g_dbPath;

QString itemCode(int delivery, int item)
{
    return QStringLiteral("LOAD-%1-%2").arg(delivery).arg(item, 2, 10, QLatin1Char('0'));
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// An answer is complete once its headers and Content-Length bytes of body are in `buffer`;
// returns the status and moves the body out, or 0 while incomplete.
int takeAnswer(std::string &buffer, std::string &body)
{
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
        return 0;
    }
    size_t length = 0;
    for (const char *name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        const size_t at = buffer.find(name);
        if (at != std::string::npos && at < end) {
            length = std::strtoul(buffer.c_str() + at + 17, nullptr, 10);
        }
    }
    if (buffer.size() < end + 4 + length) {
        return 0;
    }
    const int status = std::atoi(buffer.c_str() + 9);
    body = buffer.substr(end + 4, length);
    buffer.erase(0, end + 4 + length);
    return status;
}

struct Terminal {
    int fd = -1;
    std::string user;
    std::string auth;
    std::string session;
    int firstDelivery = 0;
    int deliveryIndex = 0;
    int item = kItemsPerDelivery; // the next item; a full delivery chooses the next one first
    int nextDelivery = 0;
    bool busy = false;
    bool timed = false;
    bool choosing = false;
    Clock::time_point sentAt;
    Clock::time_point nextAt;
    std::string in;
};

struct Attacker {
    int fd = -1;
    bool slow = false;
    size_t sent = 0;
    Clock::time_point nextAt;
};

struct Figures {
    long answered = 0;
    long failed = 0;
    long lost = 0;
    long repeats = 0;
    long attackerReconnects = 0;
    std::vector<double> ms;
};

std::string call(const Terminal &t, const char *method, const std::string &parameters)
{
    const std::string body = "{\"_parameters\":[" + parameters + "]}";
    std::string r = std::string("POST /datasnap/rest/TDataSnapVelkanMobile/%22") + method +
                    "%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
                    "Content-Type: text/plain;charset=UTF-8\r\n" +
                    t.auth;
    if (!t.session.empty()) {
        r += "Pragma: dssession=" + t.session + "\r\n";
    }
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Connects and logs a terminal in, keeping the session the server gives it.
bool openTerminal(Terminal &t, int port)
{
    t.fd = connectTo(port);
    if (t.fd < 0) {
        return false;
    }
    t.in.clear();
    // The session id comes in the Pragma header: read the first answer by hand.
    if (!sendAll(t.fd, call(t, "LoginCVVelkan", "\"B1001\""))) {
        return false;
    }
    char chunk[8192];
    std::string body;
    std::string raw;
    for (;;) {
        const size_t end = raw.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t at = raw.find("dssession=");
            if (at == std::string::npos || at > end) {
                return false;
            }
            t.session = raw.substr(at + 10, raw.find_first_of(",\r", at) - at - 10);
            t.in = raw;
            if (takeAnswer(t.in, body) == 200) {
                break;
            }
        }
        const ssize_t n = ::recv(t.fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        raw.append(chunk, size_t(n));
    }
    return body.find("true") != std::string::npos;
}

void setNonBlocking(int fd)
{
    const int one = 1;
    ::ioctl(fd, FIONBIO, &one);
}

class Load
{
public:
    Load(int terminals, bool fast, bool attack) : m_fast(fast)
    {
        const int port = g_server->port();
        const int owned = fast ? kFastDeliveries : kSteadyDeliveries;
        m_ok = true;
        for (int i = 0; i < terminals && m_ok; ++i) {
            Terminal t;
            t.user = (kDefaultUserPrefix + QStringLiteral("LOAD%1").arg(i, 15, 10, QLatin1Char('0')))
                         .toStdString();
            t.auth = "Authorization: Basic " +
                     QByteArray(QByteArray::fromStdString(t.user) + ':' + kDefaultPassword.toUtf8())
                         .toBase64()
                         .toStdString() +
                     "\r\n";
            t.firstDelivery = kFirstDelivery + i * owned;
            m_ok = openTerminal(t, port);
            m_terminals.push_back(std::move(t));
        }
        m_epoll = ::epoll_create1(0);
        for (size_t i = 0; i < m_terminals.size(); ++i) {
            setNonBlocking(m_terminals[i].fd);
            watch(m_terminals[i].fd, i);
        }
        if (attack) {
            for (int i = 0; i < kIdleSockets + kSlowSockets; ++i) {
                Attacker a;
                a.slow = i >= kIdleSockets;
                m_attackers.push_back(a);
                openAttacker(m_attackers.size() - 1, Clock::now());
            }
        }
    }
    ~Load()
    {
        for (Terminal &t : m_terminals) {
            if (t.fd >= 0) {
                ::close(t.fd);
            }
        }
        for (Attacker &a : m_attackers) {
            if (a.fd >= 0) {
                ::close(a.fd);
            }
        }
        ::close(m_epoll);
    }
    bool ok() const { return m_ok; }

    Figures run(std::chrono::seconds length)
    {
        Figures f;
        const auto start = Clock::now();
        const auto end = start + length;
        for (size_t i = 0; i < m_terminals.size(); ++i) {
            // Steady terminals spread their calls over the second.
            m_terminals[i].nextAt =
                start + (m_fast ? Clock::duration::zero()
                                : std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::seconds(1) * double(i) / double(m_terminals.size())));
        }
        std::vector<epoll_event> events(512);
        for (;;) {
            const auto now = Clock::now();
            bool anyBusy = false;
            Clock::time_point wake = now + std::chrono::milliseconds(100);
            for (size_t i = 0; i < m_terminals.size(); ++i) {
                Terminal &t = m_terminals[i];
                if (!t.busy && t.fd >= 0 && now < end && now >= t.nextAt) {
                    sendNext(t, f);
                }
                anyBusy = anyBusy || t.busy;
                if (!t.busy && now < end) {
                    wake = std::min(wake, t.nextAt);
                }
            }
            for (size_t i = 0; i < m_attackers.size(); ++i) {
                Attacker &a = m_attackers[i];
                if (a.slow && a.fd >= 0 && now >= a.nextAt) {
                    static const std::string request =
                        "POST /datasnap/rest/TDataSnapVelkanMobile/%22Livrare_PrelucreazaCodBare%22/ "
                        "HTTP/1.1\r\n"
                        "Host: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n" +
                        std::string(1000, ' ');
                    const char byte = request[a.sent % request.size()];
                    if (::send(a.fd, &byte, 1, MSG_NOSIGNAL) == 1) {
                        ++a.sent;
                    }
                    a.nextAt = now + kSlowByteEvery;
                }
                if (a.slow && a.fd >= 0) {
                    wake = std::min(wake, a.nextAt);
                }
            }
            if (now >= end && !anyBusy) {
                break;
            }
            const auto waitMs = std::max<long>(
                0, long(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
            const int n =
                ::epoll_wait(m_epoll, events.data(), int(events.size()), int(std::min<long>(waitMs, 100)));
            for (int k = 0; k < n; ++k) {
                const uint64_t key = events[size_t(k)].data.u64;
                if (key & kAttackerBit) {
                    attackerEvent(size_t(key & ~kAttackerBit), f);
                } else {
                    terminalEvent(m_terminals[size_t(key)], f);
                }
            }
            if (Clock::now() > end + std::chrono::seconds(30)) {
                break; // an answer overdue this long counts as lost below
            }
        }
        for (Terminal &t : m_terminals) {
            if (t.busy) {
                ++f.lost;
            }
        }
        return f;
    }

private:
    static constexpr uint64_t kAttackerBit = uint64_t(1) << 63;

    void watch(int fd, uint64_t key)
    {
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.u64 = key;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
    }

    void openAttacker(size_t i, Clock::time_point now)
    {
        Attacker &a = m_attackers[i];
        a.fd = connectTo(g_server->port());
        a.sent = 0;
        a.nextAt = now;
        if (a.fd >= 0) {
            setNonBlocking(a.fd);
            watch(a.fd, kAttackerBit | i);
        }
    }

    void attackerEvent(size_t i, Figures &f)
    {
        Attacker &a = m_attackers[i];
        char chunk[4096];
        const ssize_t n = ::recv(a.fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // Closed by the server (idle, or its request overdue): back at once.
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, a.fd, nullptr);
            ::close(a.fd);
            ++f.attackerReconnects;
            openAttacker(i, Clock::now());
        }
    }

    void sendNext(Terminal &t, Figures &f)
    {
        std::string request;
        if (t.item == kItemsPerDelivery) {
            const int delivery =
                t.firstDelivery + t.deliveryIndex++ % (m_fast ? kFastDeliveries : kSteadyDeliveries);
            request = call(t, "Livrare_SetNrDispLivrare2", std::to_string(delivery));
            t.choosing = true;
            t.timed = false;
            t.item = 0;
            t.nextDelivery = delivery;
        } else {
            const int delivery = t.nextDelivery;
            request =
                call(t, "Livrare_PrelucreazaCodBare", '"' + itemCode(delivery, t.item++).toStdString() + '"');
            t.choosing = false;
            t.timed = true;
        }
        t.busy = true;
        t.sentAt = Clock::now();
        if (!sendAll(t.fd, request)) {
            lose(t, f);
        }
    }

    void lose(Terminal &t, Figures &f)
    {
        ++f.lost;
        t.busy = false;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, t.fd, nullptr);
        ::close(t.fd);
        t.fd = -1;
    }

    void terminalEvent(Terminal &t, Figures &f)
    {
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::recv(t.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                t.in.append(chunk, size_t(n));
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                break;
            }
            lose(t, f);
            return;
        }
        std::string body;
        const int status = takeAnswer(t.in, body);
        if (status == 0) {
            return;
        }
        const auto now = Clock::now();
        t.busy = false;
        ++f.answered;
        if (status != 200) {
            ++f.failed;
        } else if (t.timed) {
            f.ms.push_back(std::chrono::duration<double, std::milli>(now - t.sentAt).count());
            // {"result":[items, msg, color, finalised, time]}: colour 0 is an item loaded.
            const QJsonArray result = QJsonDocument::fromJson(QByteArray::fromStdString(body))
                                          .object()
                                          .value(QLatin1String("result"))
                                          .toArray();
            if (result.size() != 5) {
                ++f.failed;
            } else if (result.at(2).toInt(-1) != 0) {
                if (f.repeats == 0 && qEnvironmentVariableIsSet("PLANT_LOAD_DEBUG")) {
                    std::fprintf(stderr, "first repeat: %s\n", body.c_str());
                }
                ++f.repeats;
            }
        }
        t.nextAt = m_fast ? now : t.nextAt + std::chrono::seconds(1);
        if (t.choosing) {
            t.nextAt = now; // the item follows its delivery at once
        }
    }

    bool m_fast;
    bool m_ok = false;
    int m_epoll = -1;
    std::vector<Terminal> m_terminals;
    std::vector<Attacker> m_attackers;
};

double percentile(std::vector<double> &v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Items are loaded again from scratch in every phase.
void unloadAll()
{
    g_server->db().transaction([](PlantDb &db) {
        db.exec("UPDATE articles SET loaded = 0 WHERE barcode LIKE 'LOAD-%'");
        db.exec("DELETE FROM movements");
    });
}

void runPhase(benchmark::State &state, int terminals, bool fast)
{
    const bool attack = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        unloadAll();
        Load load(terminals, fast, attack);
        if (!load.ok()) {
            state.SkipWithError("cannot log the terminals in");
            return;
        }
        state.ResumeTiming();
        Figures f = load.run(std::chrono::seconds(g_seconds));
        state.counters["answered"] = double(f.answered);
        state.counters["failed"] = double(f.failed);
        state.counters["lost"] = double(f.lost);
        state.counters["repeats"] = double(f.repeats);
        state.counters["attacker_reconnects"] = double(f.attackerReconnects);
        state.counters["calls_per_s"] = double(f.answered) / double(g_seconds);
        state.counters["p50_ms"] = percentile(f.ms, 0.50);
        state.counters["p99_ms"] = percentile(f.ms, 0.99);
        state.counters["max_ms"] = f.ms.empty() ? 0 : f.ms.back();
    }
}

void BM_Steady(benchmark::State &state)
{
    runPhase(state, kSteadyTerminals, false);
}
void BM_Fast(benchmark::State &state)
{
    runPhase(state, kFastTerminals, true);
}

BENCHMARK(BM_Steady)
    ->ArgName("attack")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_Fast)->ArgName("attack")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One authenticated request on a kept-alive connection while the server holds `range(0)`
// sessions: a request must not cost more with many sessions than with one.
void BM_RequestAmongSessions(benchmark::State &state)
{
    ServerOptions options;
    options.port = 0;
    options.maxSessions = 100000;
    options.authenticate = [](const QString &, const QString &) { return true; };
    DsServer server(options);
    if (!server.start()) {
        state.SkipWithError("cannot start the server");
        return;
    }
    Terminal t;
    t.fd = connectTo(server.port());
    t.auth = "Authorization: Basic dTpw\r\n";
    const std::string open =
        "GET /datasnap/rest/DSAdmin/GetPlatformName/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + t.auth + "\r\n";
    std::string body;
    std::string session;
    char chunk[8192];
    auto roundTrip = [&](const std::string &request) {
        if (!sendAll(t.fd, request)) {
            return false;
        }
        for (;;) {
            const size_t end = t.in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = t.in.find("dssession=");
                if (at != std::string::npos && at < end) {
                    session = t.in.substr(at + 10, t.in.find_first_of(",\r", at) - at - 10);
                }
            }
            if (takeAnswer(t.in, body) == 200) {
                return true;
            }
            const ssize_t n = ::recv(t.fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return false;
            }
            t.in.append(chunk, size_t(n));
        }
    };
    // Each request without a session opens one.
    for (long i = 0; i < state.range(0); ++i) {
        if (!roundTrip(open)) {
            state.SkipWithError("a session could not be opened");
            ::close(t.fd);
            return;
        }
    }
    const std::string again = "GET /datasnap/rest/DSAdmin/GetPlatformName/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Pragma: dssession=" +
                              session + "\r\n\r\n";
    for (auto _ : state) {
        if (!roundTrip(again)) {
            state.SkipWithError("the request failed");
            break;
        }
    }
    ::close(t.fd);
    server.stop();
}

BENCHMARK(BM_RequestAmongSessions)
    ->ArgName("sessions")
    ->Arg(1)
    ->Arg(50000)
    ->Iterations(5000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

bool setUp(const QString &dbPath)
{
    PlantServerConfig config;
    config.dbPath = dbPath;
    config.port = 0;
    // Every client of the benchmark comes from 127.0.0.1.
    config.maxConnectionsPerAddress = 0;
    g_server = std::make_unique<PlantServer>(config);
    g_server->db().transaction([](PlantDb &db) {
        Stmt delivery = db.prepare("INSERT INTO deliveries(nr, transport, group_nr) VALUES(?, 'T-L', 9)");
        Stmt add = db.prepare("INSERT INTO articles(barcode, kind, article, name_ro, name_en, delivery_nr) "
                              "VALUES(?, 1, ?, 'Fereastră PVC', 'PVC window', ?)");
        const int count = std::max(kSteadyTerminals * kSteadyDeliveries, kFastTerminals * kFastDeliveries);
        for (int d = kFirstDelivery; d < kFirstDelivery + count; ++d) {
            delivery.bind({d}).run();
            for (int i = 0; i < kItemsPerDelivery; ++i) {
                add.bind({itemCode(d, i), QStringLiteral("F-%1").arg(100 + i % 6), d}).run();
            }
        }
    });
    return g_server->start();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Our own option, taken out before the benchmark library reads the rest.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--load_seconds=", 15) == 0) {
            g_seconds = std::max(1, std::atoi(argv[i] + 15));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    // Both ends of every connection live in this process.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    benchmark::Initialize(&restCount, rest.data());
    QTemporaryDir dir;
    int rc = 0;
    try {
        if (!dir.isValid() || !setUp(dir.filePath(QStringLiteral("load.sqlite")))) {
            std::fprintf(stderr, "cannot set up the demo plant server\n");
            rc = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    g_server.reset();
    benchmark::Shutdown();
    return rc;
}

#pragma once
// One HTTP client connection over a plain socket, so that a test controls every byte and its timing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>

// Bound on waiting for an answer that should come at once; only a server that holds the request
// back reaches it.
inline constexpr std::chrono::seconds kAnswerWait{10};

struct Answer {
    int status = 0; // 0: no answer (closed, reset or nothing within the wait)
    std::string head;
    std::string body;
};

class RawClient
{
public:
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }

    bool send(const std::string &data)
    {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    // Reads one answer; a HEAD answer has no body whatever its Content-Length says.
    Answer read(bool head = false, std::chrono::milliseconds wait = kAnswerWait)
    {
        Answer a;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(deadline))
                return a;
        }
        a.head = m_buffer.substr(0, end + 4);
        m_buffer.erase(0, end + 4);
        if (a.head.rfind("HTTP/1.", 0) != 0 || a.head.size() < 12)
            return a;
        size_t length = 0;
        const size_t at = lower(a.head).find("\r\ncontent-length:");
        if (at != std::string::npos && !head)
            length = std::stoul(a.head.substr(at + 17));
        while (m_buffer.size() < length) {
            if (!fill(deadline))
                return a;
        }
        a.body = m_buffer.substr(0, length);
        m_buffer.erase(0, length);
        a.status = std::stoi(a.head.substr(9, 3));
        return a;
    }

    // True once the server has closed the connection (end of stream or reset) within the wait.
    bool closedByServer(std::chrono::milliseconds wait = kAnswerWait)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return true;
        }
    }

private:
    static std::string lower(std::string s)
    {
        for (char &c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    bool fill(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    std::string m_buffer;
};

#include "DsServer.h"

#include <microhttpd.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QTime>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace plantserver
{

namespace
{

// The framework answers with this content type whatever the body holds; clients must not rely on it.
const char *const kContentType = "text/html; charset=ISO-8859-1";

const char *const kSessionExpired =
    "{\"SessionExpired\":\"The specified session has expired due to inactivity "
    "or was an invalid Session ID\"}";

// A registered method; call copies it out of the map under registryMutex, so the handler runs
// without that lock held.
struct MethodEntry {
    QString className;
    QString methodName;
    std::vector<ParamDecl> params;
    Handler handler;
};

// A request that ends before a method runs: status and body as the framework would send them.
struct HttpFailure {
    // Thrown by admit and turned into an early Reply by begin, which adds the challenge header for
    // a 401.
    int status;
    std::string body;
    bool html;
};

QString registryKey(const QString &className, const QString &methodName)
{
    // Server class and method names are identifiers of a case-insensitive language.
    return className.toLower() + QLatin1Char('.') + methodName.toLower();
}

void appendJsonString(std::string &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'/':
            out += "\\/";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u >= 0x7f) {
                out += "\\u";
                out += hex[(u >> 12) & 0xf];
                out += hex[(u >> 8) & 0xf];
                out += hex[(u >> 4) & 0xf];
                out += hex[u & 0xf];
            } else {
                out += static_cast<char>(u);
            }
        }
    }
    out += '"';
}

// The server's date-time form: milliseconds without zero padding, and only the date (with ".0")
// at exact midnight.
QString formatDateTime(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Only exact midnight, milliseconds included, takes the short form; one millisecond past
    // midnight prints the full time.
    if (time == QTime(0, 0))
        return day + QStringLiteral(".0");
    // 14:05:09 and 7 ms prints "... 14:05:09.7" and 120 ms ".120"; parseDateTime reads these
    // digits back as the same count of milliseconds. No time zone is written.
    return day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.') +
           QString::number(time.msec());
}

// Accepts the date alone, the date followed by ".0", or the date, a space or "T", and hh:mm:ss
// with an optional dot and one to three fraction digits, optionally ending in "Z". The "Z" is
// dropped without any zone handling: the result is built from date and time as given. Any other
// shape returns nullopt.
std::optional<QDateTime> parseDateTime(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.size() < 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    QString rest = text.mid(10);
    if (rest.isEmpty())
        return QDateTime(date, QTime(0, 0));
    if (rest.startsWith(QLatin1Char('.'))) {
        // Midnight form "yyyy-mm-dd.0".
        bool ok = false;
        const int ms = rest.mid(1).toInt(&ok);
        // After a bare date only ".0" is accepted; ".5" there is refused rather than read as a
        // time.
        if (!ok || ms != 0)
            return std::nullopt;
        return QDateTime(date, QTime(0, 0));
    }
    if (rest[0] != QLatin1Char(' ') && rest[0] != QLatin1Char('T'))
        return std::nullopt;
    rest = rest.mid(1);
    if (rest.endsWith(QLatin1Char('Z')))
        rest.chop(1);
    if (rest.size() < 8)
        return std::nullopt;
    const QTime hms = QTime::fromString(rest.left(8), QStringLiteral("HH:mm:ss"));
    if (!hms.isValid())
        return std::nullopt;
    int ms = 0;
    if (rest.size() > 8) {
        // The fraction is read as a whole number of milliseconds, matching formatDateTime's
        // unpadded output: ".7" gives 7 ms. More than three digits, no digits or a character other
        // than '.' after the seconds returns nullopt.
        const QString fraction = rest.mid(9);
        if (rest[8] != QLatin1Char('.') || fraction.isEmpty() || fraction.size() > 3)
            return std::nullopt;
        bool ok = false;
        ms = fraction.toInt(&ok);
        if (!ok || ms < 0)
            return std::nullopt;
    }
    return QDateTime(date, hms.addMSecs(ms));
}

std::string percentDecode(const std::string &segment)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(segment.size());
    for (size_t i = 0; i < segment.size(); ++i) {
        // A "%" needs two hex digits (either case) after it to be decoded: "a%2Fb" gives "a/b",
        // while "100%" and "%zz" stay as they are. The result is raw bytes, which the callers
        // decode as UTF-8.
        if (segment[i] == '%' && i + 2 < segment.size()) {
            const int hi = hexValue(segment[i + 1]);
            const int lo = hexValue(segment[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += segment[i];
    }
    return out;
}

std::vector<std::string> splitPath(const std::string &path)
{
    // Empty pieces are kept: "/a//b/" gives "", "a", "", "b", ""; begin trims only the first and
    // the last.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(path.substr(start));
            break;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::vector<QString> contextSegments(const QString &context)
{
    std::vector<QString> out;
    // Empty pieces are skipped, so "/a/b/" and "a//b" both give "a", "b", and an empty context
    // gives no segments.
    for (const QString &part : context.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.push_back(part);
    return out;
}

QString typeName(ParamType type)
{
    // The type's name as used in the conversion error message.
    switch (type) {
    case ParamType::String:
        return QStringLiteral("string");
    case ParamType::Int32:
        return QStringLiteral("integer");
    case ParamType::Boolean:
        return QStringLiteral("Boolean");
    case ParamType::DateTime:
        return QStringLiteral("date-time");
    }
    return QString();
}

// One input as it arrived: a JSON value, or a path segment (text, or NULL).
struct Input {
    bool fromPath = false;
    QString pathText;
    bool pathNull = false;
    QJsonValue json;
};

// A null or missing value, from path or JSON, becomes an empty QVariant, written back as null.
// Path text: integers through toInt, Booleans "true"/"false" in any case, date-times through
// parseDateTime. JSON: strings accept text, numbers (up to 17 significant digits) or Booleans;
// integers need a whole number within int range, from a number or numeric string, so 3 and "3"
// pass while 3.5 and 1e10 fail; Booleans also accept the path words inside a string.
QVariant convertInput(const Input &input, const ParamDecl &decl)
{
    // Declared to return QVariant so it fits in a conditional beside a value, but it always throws
    // a MethodError naming the parameter and its type.
    auto fail = [&decl]() -> QVariant {
        throw MethodError(
            QStringLiteral("Parameter %1: value is not a valid %2").arg(decl.name, typeName(decl.type)));
    };
    if (input.fromPath) {
        if (input.pathNull)
            return QVariant();
        const QString &t = input.pathText;
        switch (decl.type) {
        case ParamType::String:
            return t;
        case ParamType::Int32: {
            bool ok = false;
            const int v = t.toInt(&ok);
            return ok ? QVariant(v) : fail();
        }
        case ParamType::Boolean:
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
            return fail();
        case ParamType::DateTime: {
            auto dt = parseDateTime(t);
            return dt ? QVariant(*dt) : fail();
        }
        }
        return fail();
    }
    const QJsonValue &v = input.json;
    if (v.isNull() || v.isUndefined())
        return QVariant();
    switch (decl.type) {
    case ParamType::String:
        if (v.isString())
            return v.toString();
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 17);
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return fail();
    case ParamType::Int32: {
        double d = 0;
        if (v.isDouble()) {
            d = v.toDouble();
        } else if (v.isString()) {
            bool ok = false;
            d = v.toString().toDouble(&ok);
            if (!ok)
                return fail();
        } else {
            return fail();
        }
        // Checked on the double before the cast, so an out-of-range or fractional value fails
        // instead of wrapping or truncating.
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return fail();
        return static_cast<int>(d);
    }
    case ParamType::Boolean:
        if (v.isBool())
            return v.toBool();
        if (v.isString()) {
            Input p;
            p.fromPath = true;
            p.pathText = v.toString();
            // A JSON string for a Boolean goes through the path rules, so "TRUE" and "false" are
            // accepted and any other text fails.
            return convertInput(p, decl);
        }
        return fail();
    case ParamType::DateTime:
        if (v.isString()) {
            auto dt = parseDateTime(v.toString());
            return dt ? QVariant(*dt) : fail();
        }
        return fail();
    }
    return fail();
}

// An invalid or null QVariant, or an invalid date-time, is written as null. Any other value is
// converted to the declared type rather than written by its own type, so an int stored under a
// String parameter comes out quoted.
void appendOutput(std::string &out, const QVariant &value, ParamType type)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case ParamType::String:
        appendJsonString(out, value.toString());
        return;
    case ParamType::Int32:
        out += std::to_string(value.toInt());
        return;
    case ParamType::Boolean:
        out += value.toBool() ? "true" : "false";
        return;
    case ParamType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            out += "null";
            return;
        }
        appendJsonString(out, formatDateTime(dt));
        return;
    }
    }
    out += "null";
}

std::string errorBody(const QString &message)
{
    // The error body form {"error":"<message>"}, with the message escaped like any JSON string.
    std::string body = "{\"error\":";
    appendJsonString(body, message);
    body += '}';
    return body;
}

std::string htmlPage(int status, const char *title, const char *text)
{
    // title appears twice, after the status in TITLE and alone in H1; the texts are put in without
    // escaping.
    return "<HTML><HEAD><TITLE>" + std::to_string(status) + ' ' + title + "</TITLE></HEAD><BODY><H1>" +
           title + "</H1><P>" + text + "</P></BODY></HTML>";
}

// Decodes "Basic base64(user:password)"; false when the header is not of that form.
bool decodeBasic(const std::string &header, QString &user, QString &password)
{
    // The scheme name is matched without regard to case, and the single space after it is
    // required.
    const std::string prefix = "basic ";
    if (header.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != prefix[i])
            return false;
    }
    const QByteArray encoded = QByteArray::fromStdString(header.substr(prefix.size())).trimmed();
    // Malformed base64 rejects the whole header rather than yielding a partial decode.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray pair = *decoded;
    // Split at the first colon, so the password may itself contain colons, while a user name
    // cannot.
    const int colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    user = QString::fromUtf8(pair.left(colon));
    password = QString::fromUtf8(pair.mid(colon + 1));
    return true;
}

// The session id of a "Pragma: dssession=ID[,...]" header, empty when none.
std::string pragmaSession(const std::string &pragma)
{
    size_t start = 0;
    // Items are split at commas and trimmed; the key is case-sensitive and needs a value after it.
    // "dssession=123.456.789, dssessionexpires=5" gives "123.456.789".
    while (start <= pragma.size()) {
        size_t comma = pragma.find(',', start);
        if (comma == std::string::npos)
            comma = pragma.size();
        std::string item = pragma.substr(start, comma - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.erase(item.begin());
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.pop_back();
        const std::string key = "dssession=";
        if (item.size() > key.size() && item.compare(0, key.size(), key) == 0)
            return item.substr(key.size());
        start = comma + 1;
    }
    return std::string();
}

using Clock = std::chrono::steady_clock;

// Sessions by id, kept in order of last use: a request touches one entry and drops the expired
// ones from the old end, so no request walks the whole table.
class SessionTable
{
public:
    // pos points at this id's node in m_order, so touch moves the entry to the newest end in
    // constant time.
    struct Entry {
        QString user;
        Clock::time_point lastUse;
        std::list<std::string>::iterator pos;
    };

    // Drops the sessions idle for `idle` or longer.
    void expire(Clock::time_point now, std::chrono::milliseconds idle)
    {
        while (!m_order.empty()) {
            auto it = m_entries.find(m_order.front());
            // Every touch moves its node to the back, so m_order is sorted by lastUse and the
            // first entry still young enough ends the sweep. m_entries and m_order always hold the
            // same ids, so find does not miss here.
            if (now - it->second.lastUse < idle)
                return;
            m_entries.erase(it);
            m_order.pop_front();
        }
    }
    Entry *touch(const std::string &id, Clock::time_point now)
    {
        // Null for an unknown id; otherwise the entry is stamped with now and its node spliced to
        // the back, which keeps the iterator in pos valid.
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return nullptr;
        it->second.lastUse = now;
        m_order.splice(m_order.end(), m_order, it->second.pos);
        return &it->second;
    }
    bool contains(const std::string &id) const { return m_entries.count(id) != 0; }
    // Adds a session; at the bound, the one idle the longest makes room.
    void add(const std::string &id, const QString &user, Clock::time_point now, size_t bound)
    {
        // A bound of 0 is treated as 1. With a bound of 3 and three sessions held, the least
        // recently used one is dropped before the new one goes in.
        while (!m_order.empty() && m_entries.size() >= std::max<size_t>(bound, 1)) {
            m_entries.erase(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(id);
        m_entries[id] = Entry{user, now, std::prev(m_order.end())};
    }
    void clear()
    {
        m_entries.clear();
        m_order.clear();
    }

private:
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order; // least recently used first
};

// A lock taken in the order it was asked for, so that calls run in the order they arrive. A plain
// mutex may go again and again to the thread that just released it, while the terminals of the
// other threads wait.
class FifoLock
{
public:
    // Each caller draws the next ticket and sleeps until m_serving reaches it, so holders follow
    // the order in which tickets were drawn.
    void lock()
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        const uint64_t ticket = m_next++;
        m_turn.wait(guard, [&]() { return m_serving == ticket; });
    }
    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_serving;
        }
        // Every waiter is woken, since each checks only its own ticket; waking a single one could
        // pick a thread whose turn has not come and leave the lock unused.
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    uint64_t m_next = 0;
    uint64_t m_serving = 0;
};

// What the server knows of one open connection, for the read deadline.
struct Connection {
    // Kept so the reaper can shut the socket down; left invalid when the library gives no
    // descriptor, and the reaper then passes the connection by.
    MHD_socket fd = MHD_INVALID_SOCKET;
    std::string peer; // the client's address, for the per-address count
    // A deadline applies while a request is awaited or read, not while it is answered.
    bool timed = true;
    Clock::time_point deadline;
    // Set once the reaper has shut the socket down, so it does so only once.
    bool cut = false;
};

// An answer decided before the method runs.
struct Reply {
    int status;
    std::string body;
    std::vector<std::pair<const char *, std::string>> headers;
};

// One request in progress.
struct Request {
    // Decided from the headers; sent at once when a body follows (which is then never read),
    // after the (empty) body otherwise, so that the connection stays open.
    std::optional<Reply> early;
    // False until the first onAccess call, which is the one made after the headers.
    bool headersSeen = false;
    bool post = false;
    // Counts every body byte, a GET's too, against maxBodyBytes, although only a POST's bytes are
    // kept.
    size_t received = 0;
    std::string body;
    std::vector<std::string> parts;
    std::string sessionId;
    // Session id and user from admit, passed to the handler.
    CallContext ctx;
    // For the log line.
    Clock::time_point started = Clock::now();
    QString verb;
    QString what; // Class.Method, or the path's kind when it names no method
    // Stays 0 when no answer was sent, which logRequest reports as not answered.
    int status = 0;
    QString note;
};

// The handler's note on the request being answered on this thread.
thread_local QString tCallNote;

// The numeric address of a socket address.
std::string addressText(const sockaddr *address)
{
    if (!address)
        return "?";
    char host[NI_MAXHOST] = {};
    // getnameinfo needs the length of the actual structure; anything that is not IPv6 is read as
    // IPv4. A null address or a failed lookup gives "?".
    const socklen_t length =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : static_cast<socklen_t>(sizeof(sockaddr_in));
    if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return host;
}

std::string peerOf(MHD_Connection *connection)
{
    // Gives "?" when the library has no address for the connection.
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? addressText(info->client_addr) : std::string("?");
}

} // namespace

void noteCallOutcome(const QString &note)
{
    // finish clears this note before call and reads it after, and the handler runs on that same
    // thread, so a note set during the handler reaches that request's log line.
    tCallNote = note;
}

struct DsServer::Impl {
    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    ServerOptions options;
    MHD_Daemon *daemon = nullptr;
    // The port the daemon actually bound, read back after start; it differs from options.port when
    // that asks for port 0. Stays 0 until a start succeeds.
    int boundPort = 0;

    std::mutex registryMutex;
    // Keyed by registryKey, so lookups ignore the case of class and method names.
    std::map<QString, MethodEntry> methods;

    std::mutex sessionMutex;
    SessionTable sessions;

    // Handlers run one at a time, so the plant's methods need no locking of their own.
    FifoLock callMutex;

    // Open connections, and the thread that cuts those past their read deadline.
    std::mutex connectionMutex;
    // Each Connection is allocated in onConnection at the connection's start and freed there at
    // its close; the reaper walks this set under connectionMutex.
    std::unordered_set<Connection *> connections;
    std::thread reaper;
    std::condition_variable reaperWake;
    // Guarded by connectionMutex, which the reaper holds while it checks this flag.
    bool stopping = false;

    // Connections per client address, and when each address's refusal was last logged.
    std::unordered_map<std::string, unsigned> perAddress;
    struct RefusalLog {
        Clock::time_point last;
        unsigned since = 0; // refusals not logged since then
    };
    std::unordered_map<std::string, RefusalLog> refusals;
    std::mutex logMutex;
    // Called from several daemon threads; logMutex keeps lines from interleaving inside
    // options.log. Nothing is logged when no log callback is set.
    void log(const QString &line)
    {
        if (!options.log)
            return;
        std::lock_guard<std::mutex> lock(logMutex);
        options.log(line);
    }
    void logRequest(MHD_Connection *connection, const Request &request);

    // listenBlocking() waits here for stop().
    std::mutex runMutex;
    std::condition_variable runWake;
    bool running = false;

    bool startDaemon();
    void stopDaemon();
    void reap();
    // For an idle keep-alive connection: the time to wait for the next request plus the time
    // allowed to read it.
    Clock::duration waitingLimit() const { return options.keepAliveTimeout + options.requestReadTimeout; }
    void setDeadline(MHD_Connection *connection, bool timed, Clock::duration from);

    std::string newSessionId();
    // Finds the session of the request or starts one; throws HttpFailure when neither is possible.
    std::pair<std::string, CallContext> admit(MHD_Connection *connection);
    std::string call(const CallContext &ctx, const QString &className, const QString &methodSegment,
                     bool post, const std::vector<Input> &inputs);
    std::optional<Reply> begin(MHD_Connection *connection, const char *url, const char *method,
                               Request &request);
    MHD_Result finish(MHD_Connection *connection, Request &request);

    static MHD_Result onAccess(void *cls, MHD_Connection *connection, const char *url, const char *method,
                               const char *version, const char *uploadData, size_t *uploadDataSize,
                               void **requestContext);
    static void *onRequestLine(void *cls, const char *uri, MHD_Connection *connection);
    static void onCompleted(void *cls, MHD_Connection *connection, void **requestContext,
                            MHD_RequestTerminationCode code);
    static void onConnection(void *cls, MHD_Connection *connection, void **socketContext,
                             MHD_ConnectionNotificationCode code);
    static MHD_Result onAcceptPolicy(void *cls, const sockaddr *address, socklen_t length);
};

namespace
{

MHD_Result send(MHD_Connection *connection, int status, const std::string &body,
                const std::vector<std::pair<const char *, std::string>> &headers = {})
{
    // MUST_COPY makes the library keep its own copy of the body, so the string may go away on
    // return; the response is released right after queueing. The content type is always
    // kContentType.
    MHD_Response *response =
        MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kContentType);
    for (const auto &[name, value] : headers)
        MHD_add_response_header(response, name, value.c_str());
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result send(MHD_Connection *connection, const Reply &reply)
{
    return send(connection, reply.status, reply.body, reply.headers);
}

std::string header(MHD_Connection *connection, const char *name)
{
    const char *value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? std::string(value) : std::string();
}

bool hasBody(MHD_Connection *connection)
{
    // A declared non-zero length or any Transfer-Encoding counts as a body; "Content-Length: 0"
    // does not.
    const std::string length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return (!length.empty() && length != "0") ||
           !header(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty();
}

// The path reaches the server undecoded, so that %2F inside a segment stays apart from the "/"
// between segments; segments are decoded one by one.
size_t keepEscapes(void *, MHD_Connection *, char *text)
{
    // Returning the unchanged length leaves the text exactly as received.
    return std::strlen(text);
}

} // namespace

std::string DsServer::Impl::newSessionId()
{
    // Three groups of six digits from the system generator, such as "123456.654321.100000", drawn
    // again on a collision. admit calls this with sessionMutex held, which keeps contains and the
    // following add consistent.
    auto *rng = QRandomGenerator::system();
    for (;;) {
        std::string id = std::to_string(rng->bounded(100000, 1000000)) + '.' +
                         std::to_string(rng->bounded(100000, 1000000)) + '.' +
                         std::to_string(rng->bounded(100000, 1000000));
        if (!sessions.contains(id))
            return id;
    }
}

std::pair<std::string, CallContext> DsServer::Impl::admit(MHD_Connection *connection)
{
    const std::string requested = pragmaSession(header(connection, "Pragma"));
    std::lock_guard<std::mutex> lock(sessionMutex);
    const auto now = Clock::now();
    // Drop idle sessions first, so an expired one is refused below.
    sessions.expire(now, options.sessionIdle);
    // A named session must exist: there is no fallback to credentials, so an expired id gets 403
    // with kSessionExpired even when valid credentials come along.
    if (!requested.empty()) {
        SessionTable::Entry *entry = sessions.touch(requested, now);
        if (!entry)
            throw HttpFailure{403, kSessionExpired, false};
        return {requested, CallContext{QString::fromStdString(requested), entry->user}};
    }
    QString user;
    QString password;
    const std::string authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
    // A malformed Authorization header counts as no credentials.
    const bool hasCredentials = !authorization.empty() && decodeBasic(authorization, user, password);
    // Without an authenticate callback every request without a session opens one, under the
    // decoded user name or an empty one.
    if (options.authenticate) {
        if (!hasCredentials)
            throw HttpFailure{401, htmlPage(401, "Unauthorized", "Authentication is required."), true};
        if (!options.authenticate(user, password))
            throw HttpFailure{403, htmlPage(403, "Forbidden", "The user name or password was not accepted."),
                              true};
    }
    const std::string id = newSessionId();
    sessions.add(id, user, now, options.maxSessions);
    return {id, CallContext{QString::fromStdString(id), user}};
}

// An unquoted method name under POST gets "update" in front (Foo becomes updateFoo), a quoted one
// ("Foo") is used as written under either verb, and DSAdmin names are never prefixed. Inputs fill
// the In and InOut parameters in declaration order, and missing ones stay null. The result array
// lists Out and InOut values in declaration order, then the Result values.
std::string DsServer::Impl::call(const CallContext &ctx, const QString &className,
                                 const QString &methodSegment, bool post, const std::vector<Input> &inputs)
{
    QString methodName = methodSegment;
    const bool quoted = methodName.size() >= 2 && methodName.startsWith(QLatin1Char('"')) &&
                        methodName.endsWith(QLatin1Char('"'));
    const bool admin = className.compare(QLatin1String("DSAdmin"), Qt::CaseInsensitive) == 0;
    if (quoted)
        methodName = methodName.mid(1, methodName.size() - 2);
    else if (!admin && post)
        methodName = QStringLiteral("update") + methodName;

    // Answered here before the registry lookup, with the configured platform name, so a registered
    // DSAdmin.GetPlatformName is never reached.
    if (admin && methodName.compare(QLatin1String("GetPlatformName"), Qt::CaseInsensitive) == 0) {
        if (!inputs.empty())
            throw MethodError(QStringLiteral("DSAdmin.GetPlatformName takes no input parameters"));
        std::string body = "{\"result\":[";
        appendJsonString(body, options.platformName);
        body += "]}";
        return body;
    }

    MethodEntry entry;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = methods.find(registryKey(className, methodName));
        if (it == methods.end())
            throw MethodError(QStringLiteral("Server method %1.%2 not found").arg(className, methodName));
        // Copied, so registerMethod may replace the entry while the handler runs.
        entry = it->second;
    }

    std::vector<size_t> inputSlots;
    for (size_t i = 0; i < entry.params.size(); ++i) {
        if (entry.params[i].dir == ParamDir::In || entry.params[i].dir == ParamDir::InOut)
            inputSlots.push_back(i);
    }
    // Fewer inputs than slots are allowed; more fail. With (In a, Out b, Result r) one input fits,
    // and two give "takes 1 input parameter(s), 2 given".
    if (inputs.size() > inputSlots.size()) {
        throw MethodError(QStringLiteral("%1.%2 takes %3 input parameter(s), %4 given")
                              .arg(entry.className, entry.methodName)
                              .arg(inputSlots.size())
                              .arg(inputs.size()));
    }
    std::vector<QVariant> args(entry.params.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        args[inputSlots[i]] = convertInput(inputs[i], entry.params[inputSlots[i]]);

    {
        // Handlers run one at a time in arrival order; the handler writes its outputs into args.
        std::lock_guard<FifoLock> lock(callMutex);
        entry.handler(ctx, args);
    }

    std::string body = "{\"result\":[";
    bool first = true;
    auto put = [&](size_t i) {
        if (!first)
            body += ',';
        first = false;
        appendOutput(body, i < args.size() ? args[i] : QVariant(), entry.params[i].type);
    };
    for (size_t i = 0; i < entry.params.size(); ++i) {
        if (entry.params[i].dir == ParamDir::Out || entry.params[i].dir == ParamDir::InOut)
            put(i);
    }
    for (size_t i = 0; i < entry.params.size(); ++i) {
        if (entry.params[i].dir == ParamDir::Result)
            put(i);
    }
    body += "]}";
    return body;
}

// Everything that can be decided from the request line and headers is decided here, before a
// byte of the body is read: the verb, the path, the session or credentials, the declared size.
std::optional<Reply> DsServer::Impl::begin(MHD_Connection *connection, const char *url, const char *method,
                                           Request &request)
{
    const std::string verb = method;
    request.verb = QString::fromLatin1(method).left(16);
    request.what = QStringLiteral("(no method)");
    // Any verb other than GET or POST gets 405 with an Allow header, before the path or the
    // session is looked at.
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_POST) {
        return Reply{405,
                     htmlPage(405, "Method Not Allowed", "The method is not allowed for the requested URL."),
                     {{MHD_HTTP_HEADER_ALLOW, "GET, POST"}}};
    }
    request.post = verb == MHD_HTTP_METHOD_POST;

    std::vector<std::string> parts = splitPath(url);
    // "/a/b/" splits into "", "a", "b", "": drop the leading empty part and one trailing "/".
    if (!parts.empty() && parts.front().empty())
        parts.erase(parts.begin());
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();
    std::vector<QString> prefix = contextSegments(options.dsContext);
    for (const QString &s : contextSegments(options.restContext))
        prefix.push_back(s);
    // With a context of "ds" and "rest", for example, "/ds/rest/Plant/Foo/7" leaves ds, rest,
    // Plant, Foo, 7: at least the prefix plus class and method are needed, and prefix segments are
    // compared after decoding, ignoring case. Afterwards parts holds Plant, Foo, 7.
    bool found = parts.size() >= prefix.size() + 2;
    for (size_t i = 0; found && i < prefix.size(); ++i) {
        found = QString::fromUtf8(percentDecode(parts[i])).compare(prefix[i], Qt::CaseInsensitive) == 0;
    }
    if (!found)
        return Reply{404, htmlPage(404, "Not Found", "The requested URL was not found on this server."), {}};
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
    request.parts = std::move(parts);
    // The method's name only: the path's further segments are the call's values.
    QString methodName = QString::fromUtf8(percentDecode(request.parts[1]));
    if (methodName.size() >= 2 && methodName.startsWith(QLatin1Char('"')) && methodName.endsWith(QLatin1Char('"')))
        methodName = methodName.mid(1, methodName.size() - 2);
    // Capped at 120 characters for the log line, as the verb is capped at 16 above.
    request.what = (QString::fromUtf8(percentDecode(request.parts[0])) + QLatin1Char('.') + methodName).left(120);

    try {
        // admit may throw HttpFailure; only a 401 adds the Basic challenge header.
        std::tie(request.sessionId, request.ctx) = admit(connection);
    } catch (const HttpFailure &failure) {
        if (failure.status == 401)
            return Reply{401, failure.body, {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"REST\""}}};
        return Reply{failure.status, failure.body, {}};
    }

    const std::string length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    // Only a declared length is checked here; a chunked body is bounded as it arrives, in
    // onAccess. errno catches a length beyond the range of unsigned long long.
    if (!length.empty()) {
        errno = 0;
        char *end = nullptr;
        const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
        if (errno != 0 || declared > options.maxBodyBytes) {
            return Reply{
                413, htmlPage(413, "Request Entity Too Large", "The request body is too large."), {}};
        }
    }
    return std::nullopt;
}

MHD_Result DsServer::Impl::finish(MHD_Connection *connection, Request &request)
{
    // Every answer from here, error or not, carries this header naming the session and the idle
    // period from options.sessionIdle.
    const std::string pragma =
        "dssession=" + request.sessionId + ",dssessionexpires=" + std::to_string(options.sessionIdle.count());
    int status = 200;
    std::string body;
    try {
        const QString className = QString::fromUtf8(percentDecode(request.parts[0]));
        const QString methodSegment = QString::fromUtf8(percentDecode(request.parts[1]));
        std::vector<Input> inputs;
        for (size_t i = 2; i < request.parts.size(); ++i) {
            Input in;
            in.fromPath = true;
            // Compared before decoding, so only the literal segment null is NULL and an escaped
            // spelling of it stays text.
            if (request.parts[i] == "null")
                in.pathNull = true;
            else
                in.pathText = QString::fromUtf8(percentDecode(request.parts[i]));
            inputs.push_back(in);
        }
        if (request.post && !request.body.empty()) {
            // Wrapping lets one parser read a body that is a bare scalar as well as an object.
            QJsonParseError error{};
            // A body of 5 gives the single input 5, and {"_parameters":[1,"a"]} gives the inputs 1
            // and "a", added after any path inputs. The text copy is dropped once wrapped, as only
            // the parsed value is needed.
            const QByteArray wrapped = '[' + QByteArray::fromStdString(request.body) + ']';
            request.body = std::string();
            const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
                throw MethodError(QStringLiteral("The request body is not valid JSON"));
            const QJsonValue value = doc.array().at(0);
            // Any other object, including one with "_parameters" beside other keys, is a single
            // input.
            const QJsonObject object = value.toObject();
            if (value.isObject() && object.size() == 1 && object.contains(QLatin1String("_parameters")) &&
                object.value(QLatin1String("_parameters")).isArray()) {
                for (const QJsonValue &v : object.value(QLatin1String("_parameters")).toArray()) {
                    Input in;
                    in.json = v;
                    inputs.push_back(in);
                }
            } else {
                Input in;
                in.json = value;
                inputs.push_back(in);
            }
        }
        // Cleared so that a note left from an earlier request on this thread is not logged again.
        tCallNote.clear();
        body = call(request.ctx, className, methodSegment, request.post, inputs);
        request.note = tCallNote;
    } catch (const MethodError &e) {
        status = 500;
        body = errorBody(e.text);
    } catch (const std::exception &e) {
        status = 500;
        body = errorBody(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        status = 500;
        body = errorBody(QStringLiteral("Internal server error"));
    }
    request.status = status;
    return send(connection, status, body, {{"Pragma", pragma}});
}

// The library calls this several times per request: once after the headers, once per body chunk,
// and once more with no data when the body is complete. An early reply for a request with a body
// is sent on the first call; one without a body waits for the last call, so the connection stays
// usable. The last call stops the read deadline and sends the early reply or runs finish.
MHD_Result DsServer::Impl::onAccess(void *cls, MHD_Connection *connection, const char *url,
                                    const char *method, const char *, const char *uploadData,
                                    size_t *uploadDataSize, void **requestContext)
{
    auto *self = static_cast<Impl *>(cls);
    // Normally onRequestLine has already placed a Request here; this covers the case where it did
    // not.
    if (!*requestContext)
        *requestContext = new Request;
    Request &request = *static_cast<Request *>(*requestContext);
    if (!request.headersSeen) {
        request.headersSeen = true;
        request.early = self->begin(connection, url, method, request);
        if (request.early)
            request.status = request.early->status;
        if (request.early && hasBody(connection))
            return send(connection, *request.early);
        return MHD_YES;
    }
    if (*uploadDataSize != 0) {
        // Setting *uploadDataSize to 0 afterwards tells the library the chunk was taken.
        request.received += *uploadDataSize;
        // A body past the bound ends the connection at once: nothing more is read, nothing runs.
        if (request.received > self->options.maxBodyBytes)
            return MHD_NO;
        // GET ignores its body.
        if (request.post)
            request.body.append(uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        return MHD_YES;
    }
    self->setDeadline(connection, false, Clock::duration::zero());
    if (request.early)
        return send(connection, *request.early);
    return self->finish(connection, request);
}

// Called when the request line arrives: the read deadline starts here, and the returned Request
// becomes the request context that onAccess receives.
void *DsServer::Impl::onRequestLine(void *cls, const char *, MHD_Connection *connection)
{
    auto *self = static_cast<Impl *>(cls);
    self->setDeadline(connection, true, self->options.requestReadTimeout);
    return new Request;
}

void DsServer::Impl::onCompleted(void *cls, MHD_Connection *connection, void **requestContext,
                                 MHD_RequestTerminationCode)
{
    // Logs the request, frees its Request and restarts the deadline for the wait on the next
    // request of this connection; a request whose headers never arrived is not logged.
    auto *self = static_cast<Impl *>(cls);
    auto *request = static_cast<Request *>(*requestContext);
    if (request && request->headersSeen)
        self->logRequest(connection, *request);
    delete request;
    *requestContext = nullptr;
    self->setDeadline(connection, true, self->waitingLimit());
}

void DsServer::Impl::onConnection(void *cls, MHD_Connection *connection, void **socketContext,
                                  MHD_ConnectionNotificationCode code)
{
    auto *self = static_cast<Impl *>(cls);
    // At the start the Connection gets the waiting deadline and joins the set that the reaper
    // walks; socketContext keeps it for setDeadline and for the close.
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *c = new Connection;
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        c->fd = info ? info->connect_fd : MHD_INVALID_SOCKET;
        c->deadline = Clock::now() + self->waitingLimit();
        c->peer = peerOf(connection); // its place was counted when it was accepted
        std::lock_guard<std::mutex> lock(self->connectionMutex);
        self->connections.insert(c);
        *socketContext = c;
        return;
    }
    // Called before the socket is closed: once the entry is gone, the reaper cannot touch a
    // descriptor number that a new connection may reuse.
    auto *c = static_cast<Connection *>(*socketContext);
    if (!c)
        return;
    {
        std::lock_guard<std::mutex> lock(self->connectionMutex);
        self->connections.erase(c);
        const auto count = self->perAddress.find(c->peer);
        // The address may have no count when the limit is 0, since onAcceptPolicy counts only
        // while a limit is set.
        if (count != self->perAddress.end() && --count->second == 0)
            self->perAddress.erase(count);
    }
    delete c;
    *socketContext = nullptr;
}

void DsServer::Impl::logRequest(MHD_Connection *connection, const Request &request)
{
    if (!options.log)
        return;
    // Time from the Request's creation to completion, body and handler included, printed with one
    // decimal.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - request.started).count();
    QString outcome;
    switch (request.status) {
    case 0:
        outcome = QStringLiteral("not answered (the connection ended)");
        break;
    case 200:
        outcome = request.note.isEmpty() ? QStringLiteral("ok") : request.note;
        break;
    case 401:
        outcome = QStringLiteral("HTTP 401 (no or wrong credentials)");
        break;
    case 500:
        outcome = QStringLiteral("HTTP 500 (the method's error)");
        break;
    default:
        outcome = QStringLiteral("HTTP %1").arg(request.status);
        break;
    }
    log(QStringLiteral("request %1 %2 %3 ms: %4, from %5")
            .arg(request.verb, request.what, QString::number(ms, 'f', 1), outcome,
                 QString::fromStdString(peerOf(connection))));
}

// The per-address limit is kept here rather than by the library, which refuses without a word.
MHD_Result DsServer::Impl::onAcceptPolicy(void *cls, const sockaddr *address, socklen_t)
{
    auto *self = static_cast<Impl *>(cls);
    const unsigned limit = self->options.maxConnectionsPerAddress;
    // A limit of 0 turns the check off, and nothing is counted.
    if (limit == 0)
        return MHD_YES;
    const std::string peer = addressText(address);
    unsigned suppressed = 0;
    {
        // The place is taken here, under the lock, so that connections accepted at once on several
        // threads never pass the limit together; the connection's end gives it back.
        std::lock_guard<std::mutex> lock(self->connectionMutex);
        // operator[] starts an unseen address at 0.
        unsigned &count = self->perAddress[peer];
        if (count < limit) {
            ++count;
            return MHD_YES;
        }
        // One line per address every 10 s, with the count of those refused in between.
        const auto now = Clock::now();
        // Bounds the table's size; clearing it also drops the pending counts of refusals not yet
        // logged.
        if (self->refusals.size() > 4096)
            self->refusals.clear();
        RefusalLog &entry = self->refusals[peer];
        // Within 10 s of an address's last logged refusal the refusal is only counted; the next
        // logged line reports that count.
        if (entry.last != Clock::time_point() && now - entry.last < std::chrono::seconds(10)) {
            ++entry.since;
            return MHD_NO;
        }
        suppressed = entry.since;
        entry.last = now;
        entry.since = 0;
    }
    self->log(QStringLiteral("connection refused from %1: it holds %2 connections, the limit per address "
                             "(--max-per-address)%3")
                  .arg(QString::fromStdString(peer))
                  .arg(limit)
                  .arg(suppressed ? QStringLiteral("; %1 more refused since the last such line").arg(suppressed)
                                  : QString()));
    return MHD_NO;
}

void DsServer::Impl::setDeadline(MHD_Connection *connection, bool timed, Clock::duration from)
{
    // Finds the Connection through the socket context set in onConnection and does nothing before
    // that exists. timed set to false keeps the reaper away while the answer is being prepared.
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    auto *c = static_cast<Connection *>(info->socket_context);
    std::lock_guard<std::mutex> lock(connectionMutex);
    c->timed = timed;
    c->deadline = Clock::now() + from;
}

// The library closes a connection that sends nothing for a while; one that keeps sending a byte
// now and then is cut here once its request is overdue. Shutting the socket down makes the
// library see the end of the stream and close the connection on its own thread.
void DsServer::Impl::reap()
{
    // A quarter of the shorter timeout, held between 20 and 500 ms: a 1 s read timeout with a 5 s
    // keep-alive checks every 250 ms, and 40 ms timeouts every 20 ms.
    const auto tick = std::clamp<Clock::duration>(
        std::min<Clock::duration>(options.requestReadTimeout, options.keepAliveTimeout) / 4,
        std::chrono::milliseconds(20), std::chrono::milliseconds(500));
    std::unique_lock<std::mutex> lock(connectionMutex);
    while (!stopping) {
        // Waiting releases connectionMutex, so the daemon threads can change deadlines between
        // checks; stopDaemon sets stopping under the same mutex and wakes this wait.
        reaperWake.wait_for(lock, tick);
        const auto now = Clock::now();
        for (Connection *c : connections) {
            if (c->timed && !c->cut && now >= c->deadline && c->fd != MHD_INVALID_SOCKET) {
                // Shut down only once, and only while timed, past its deadline and with a
                // descriptor.
                c->cut = true;
                ::shutdown(c->fd, SHUT_RDWR);
            }
        }
    }
}

bool DsServer::Impl::startDaemon()
{
    // A second start while a daemon exists returns false.
    if (daemon)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    // An empty host asks for the wildcard address through AI_PASSIVE; only the first result is
    // used, and the port is written into it below, so "0" only stands in as the service.
    if (getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), "0", &hints, &found) != 0 ||
        !found)
        return false;
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    freeaddrinfo(found);
    // The threads are woken for the stop through a channel of their own: waking them by shutting the
    // listening socket down misses a thread that has set that socket aside at its connection limit.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
    if (address.ss_family == AF_INET6) {
        flags |= MHD_USE_IPv6;
        // The port goes into the address itself, as the library binds the given socket address.
        reinterpret_cast<sockaddr_in6 &>(address).sin6_port = htons(static_cast<uint16_t>(options.port));
    } else {
        reinterpret_cast<sockaddr_in &>(address).sin_port = htons(static_cast<uint16_t>(options.port));
    }

    // HTTPS: libmicrohttpd's TLS (GnuTLS) with the certificate and key held in memory.
    const bool tls = !options.tlsCertPem.empty() && !options.tlsKeyPem.empty();
    // TLS only when both certificate and key are set.
    if (tls)
        flags |= MHD_USE_TLS;
    // When TLS is off the first item is MHD_OPTION_END, so the array ends before the key and
    // certificate entries are read.
    MHD_OptionItem tlsOptions[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, const_cast<char *>(options.tlsKeyPem.c_str())},
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(options.tlsCertPem.c_str())},
        {MHD_OPTION_END, 0, nullptr}};

    // Reset so that a reaper started after an earlier stop runs.
    stopping = false;
    // The limits from options are raised to at least 1 each, and the per-connection memory to at
    // least 4096 bytes; the keep-alive count is passed as the library's connection timeout.
    daemon = MHD_start_daemon(
        flags, static_cast<uint16_t>(options.port), &Impl::onAcceptPolicy, this, &Impl::onAccess, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&address), MHD_OPTION_THREAD_POOL_SIZE,
        std::max(1u, options.threads), MHD_OPTION_CONNECTION_LIMIT, std::max(1u, options.maxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(std::max<long long>(1, options.keepAliveTimeout.count())),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::max<size_t>(options.maxHeaderBytes, 4096),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, std::max(1u, options.listenBacklog), MHD_OPTION_UNESCAPE_CALLBACK,
        &keepEscapes, nullptr, MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Impl::onConnection, this, MHD_OPTION_ARRAY, tlsOptions, MHD_OPTION_END);
    if (!daemon)
        return false;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    boundPort = info ? info->port : options.port;
    // The reaper starts only after the daemon is up; running is set last, under runMutex, for
    // listenBlocking.
    reaper = std::thread([this]() { reap(); });
    std::lock_guard<std::mutex> lock(runMutex);
    running = true;
    return true;
}

void DsServer::Impl::stopDaemon()
{
    // The reaper is joined before the library stops, so it no longer walks connections while they
    // are being closed; a second call finds nothing left to join or stop.
    if (reaper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(connectionMutex);
            stopping = true;
        }
        reaperWake.notify_all();
        reaper.join();
    }
    if (daemon) {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(runMutex);
        running = false;
    }
    // Wakes a thread waiting in listenBlocking.
    runWake.notify_all();
}

DsServer::DsServer(ServerOptions options) : d(std::make_unique<Impl>(std::move(options)))
{
}

DsServer::~DsServer()
{
    // Stopping here ends the daemon threads and the reaper before the Impl they use is freed.
    stop();
}

void DsServer::registerMethod(const QString &className, const QString &methodName,
                              std::vector<ParamDecl> params, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->registryMutex);
    // A later registration under the same names, in any case, replaces the earlier one.
    d->methods[registryKey(className, methodName)] =
        MethodEntry{className, methodName, std::move(params), std::move(handler)};
}

bool DsServer::start()
{
    return d->startDaemon();
}

bool DsServer::listenBlocking()
{
    // Blocks until stop() runs on another thread; false when the start fails.
    if (!d->startDaemon())
        return false;
    std::unique_lock<std::mutex> lock(d->runMutex);
    d->runWake.wait(lock, [this]() { return !d->running; });
    return true;
}

void DsServer::stop()
{
    d->stopDaemon();
}

int DsServer::port() const
{
    // 0 until a start succeeds.
    return d->boundPort;
}

void DsServer::expireAllSessions()
{
    std::lock_guard<std::mutex> lock(d->sessionMutex);
    // The next request naming any earlier session gets 403 with kSessionExpired.
    d->sessions.clear();
}

} // namespace plantserver

#include "DsServer.h"

#include <httplib.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QTime>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace plantserver
{

namespace
{

// The framework answers with this content type whatever the body holds; clients must not rely on it.
const char *const kContentType = "text/html; charset=ISO-8859-1";

const char *const kSessionExpired =
    "{\"SessionExpired\":\"The specified session has expired due to inactivity "
    "or was an invalid Session ID\"}";

struct MethodEntry {
    QString className;
    QString methodName;
    std::vector<ParamDecl> params;
    Handler handler;
};

struct Session {
    QString user;
    std::chrono::steady_clock::time_point lastUse;
};

// A request that ends before a method runs: status and body as the framework would send them.
struct HttpFailure {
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
    if (time == QTime(0, 0))
        return day + QStringLiteral(".0");
    return day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.') +
           QString::number(time.msec());
}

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
    for (const QString &part : context.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.push_back(part);
    return out;
}

QString typeName(ParamType type)
{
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

QVariant convertInput(const Input &input, const ParamDecl &decl)
{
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
    std::string body = "{\"error\":";
    appendJsonString(body, message);
    body += '}';
    return body;
}

std::string htmlPage(int status, const char *title, const char *text)
{
    return "<HTML><HEAD><TITLE>" + std::to_string(status) + ' ' + title + "</TITLE></HEAD><BODY><H1>" +
           title + "</H1><P>" + text + "</P></BODY></HTML>";
}

// Decodes "Basic base64(user:password)"; false when the header is not of that form.
bool decodeBasic(const std::string &header, QString &user, QString &password)
{
    const std::string prefix = "basic ";
    if (header.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != prefix[i])
            return false;
    }
    const QByteArray encoded = QByteArray::fromStdString(header.substr(prefix.size())).trimmed();
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray pair = *decoded;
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

} // namespace

struct DsServer::Impl {
    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    ServerOptions options;
    httplib::Server http;
    std::thread thread;
    int boundPort = 0;
    std::atomic<bool> listenDone{false};

    std::mutex registryMutex;
    std::map<QString, MethodEntry> methods;

    std::mutex sessionMutex;
    std::map<std::string, Session> sessions;

    // Handlers run one at a time, so the plant's methods need no locking of their own.
    std::mutex callMutex;

    void setUp();
    void handle(const httplib::Request &req, httplib::Response &res);
    std::string newSessionId();
    // Finds the session of the request or starts one; throws HttpFailure when neither is possible.
    std::pair<std::string, CallContext> admit(const httplib::Request &req);
    std::string call(const CallContext &ctx, const QString &className, const QString &methodSegment,
                     const std::string &verb, const std::vector<Input> &inputs);
};

void DsServer::Impl::setUp()
{
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(std::numeric_limits<int>::max());
    http.set_keep_alive_timeout(static_cast<time_t>(options.keepAliveTimeout.count()));
    http.set_payload_max_length(options.maxBodyBytes);
    // A decoded path may hold any character, line breaks included.
    const std::string any = "[\\s\\S]*";
    auto h = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    http.Get(any, h);
    http.Post(any, h);
    http.Put(any, h);
    http.Delete(any, h);
}

std::string DsServer::Impl::newSessionId()
{
    auto *rng = QRandomGenerator::system();
    for (;;) {
        std::string id = std::to_string(rng->bounded(100000, 1000000)) + '.' +
                         std::to_string(rng->bounded(100000, 1000000)) + '.' +
                         std::to_string(rng->bounded(100000, 1000000));
        if (sessions.find(id) == sessions.end())
            return id;
    }
}

std::pair<std::string, CallContext> DsServer::Impl::admit(const httplib::Request &req)
{
    const auto now = std::chrono::steady_clock::now();
    const std::string requested = pragmaSession(req.get_header_value("Pragma"));
    std::lock_guard<std::mutex> lock(sessionMutex);
    // Drop idle sessions first, so an expired one is refused below.
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (now - it->second.lastUse >= options.sessionIdle)
            it = sessions.erase(it);
        else
            ++it;
    }
    if (!requested.empty()) {
        auto it = sessions.find(requested);
        if (it == sessions.end())
            throw HttpFailure{403, kSessionExpired, false};
        it->second.lastUse = now;
        return {requested, CallContext{QString::fromStdString(requested), it->second.user}};
    }
    QString user;
    QString password;
    const bool hasCredentials =
        req.has_header("Authorization") && decodeBasic(req.get_header_value("Authorization"), user, password);
    if (options.authenticate) {
        if (!hasCredentials)
            throw HttpFailure{401, htmlPage(401, "Unauthorized", "Authentication is required."), true};
        if (!options.authenticate(user, password))
            throw HttpFailure{403, htmlPage(403, "Forbidden", "The user name or password was not accepted."),
                              true};
    }
    const std::string id = newSessionId();
    sessions[id] = Session{user, now};
    return {id, CallContext{QString::fromStdString(id), user}};
}

std::string DsServer::Impl::call(const CallContext &ctx, const QString &className,
                                 const QString &methodSegment, const std::string &verb,
                                 const std::vector<Input> &inputs)
{
    QString methodName = methodSegment;
    const bool quoted = methodName.size() >= 2 && methodName.startsWith(QLatin1Char('"')) &&
                        methodName.endsWith(QLatin1Char('"'));
    const bool admin = className.compare(QLatin1String("DSAdmin"), Qt::CaseInsensitive) == 0;
    if (quoted) {
        methodName = methodName.mid(1, methodName.size() - 2);
    } else if (!admin) {
        if (verb == "POST")
            methodName = QStringLiteral("update") + methodName;
        else if (verb == "PUT")
            methodName = QStringLiteral("accept") + methodName;
        else if (verb == "DELETE")
            methodName = QStringLiteral("cancel") + methodName;
    }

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
        entry = it->second;
    }

    std::vector<size_t> inputSlots;
    for (size_t i = 0; i < entry.params.size(); ++i) {
        if (entry.params[i].dir == ParamDir::In || entry.params[i].dir == ParamDir::InOut)
            inputSlots.push_back(i);
    }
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
        std::lock_guard<std::mutex> lock(callMutex);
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

void DsServer::Impl::handle(const httplib::Request &req, httplib::Response &res)
{
    // The raw target keeps %2F inside a segment apart from the "/" between segments.
    std::string target = req.target;
    const size_t query = target.find('?');
    if (query != std::string::npos)
        target.resize(query);
    std::vector<std::string> parts = splitPath(target);
    // "/a/b/" splits into "", "a", "b", "": drop the leading empty part and one trailing "/".
    if (!parts.empty() && parts.front().empty())
        parts.erase(parts.begin());
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();

    std::vector<QString> prefix = contextSegments(options.dsContext);
    for (const QString &s : contextSegments(options.restContext))
        prefix.push_back(s);

    auto notFound = [&res]() {
        res.status = 404;
        res.set_content(htmlPage(404, "Not Found", "The requested URL was not found on this server."),
                        kContentType);
    };
    if (parts.size() < prefix.size() + 2) {
        notFound();
        return;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (QString::fromUtf8(percentDecode(parts[i])).compare(prefix[i], Qt::CaseInsensitive) != 0) {
            notFound();
            return;
        }
    }

    std::string sessionId;
    CallContext ctx;
    try {
        std::tie(sessionId, ctx) = admit(req);
    } catch (const HttpFailure &failure) {
        res.status = failure.status;
        if (failure.status == 401)
            res.set_header("WWW-Authenticate", "Basic realm=\"REST\"");
        res.set_content(failure.body, kContentType);
        return;
    }

    auto sessionHeader = [&]() {
        const auto ms = options.sessionIdle.count();
        res.set_header("Pragma", "dssession=" + sessionId + ",dssessionexpires=" + std::to_string(ms));
    };

    const QString className = QString::fromUtf8(percentDecode(parts[prefix.size()]));
    const QString methodSegment = QString::fromUtf8(percentDecode(parts[prefix.size() + 1]));

    try {
        std::vector<Input> inputs;
        for (size_t i = prefix.size() + 2; i < parts.size(); ++i) {
            Input in;
            in.fromPath = true;
            if (parts[i] == "null")
                in.pathNull = true;
            else
                in.pathText = QString::fromUtf8(percentDecode(parts[i]));
            inputs.push_back(in);
        }
        const bool bodyCounts = req.method == "POST" || req.method == "PUT";
        if (bodyCounts && !req.body.empty()) {
            // Wrapping lets one parser read a body that is a bare scalar as well as an object.
            QJsonParseError error{};
            const QByteArray wrapped = '[' + QByteArray::fromStdString(req.body) + ']';
            const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
                throw MethodError(QStringLiteral("The request body is not valid JSON"));
            const QJsonValue value = doc.array().at(0);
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
        const std::string body = call(ctx, className, methodSegment, req.method, inputs);
        res.status = req.method == "PUT" ? 201 : 200;
        sessionHeader();
        res.set_content(body, kContentType);
    } catch (const MethodError &e) {
        res.status = 500;
        sessionHeader();
        res.set_content(errorBody(e.text), kContentType);
    } catch (const std::exception &e) {
        res.status = 500;
        sessionHeader();
        res.set_content(errorBody(QString::fromLocal8Bit(e.what())), kContentType);
    } catch (...) {
        res.status = 500;
        sessionHeader();
        res.set_content(errorBody(QStringLiteral("Internal server error")), kContentType);
    }
}

DsServer::DsServer(ServerOptions options) : d(std::make_unique<Impl>(std::move(options)))
{
    d->setUp();
}

DsServer::~DsServer()
{
    stop();
}

void DsServer::registerMethod(const QString &className, const QString &methodName,
                              std::vector<ParamDecl> params, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->registryMutex);
    d->methods[registryKey(className, methodName)] =
        MethodEntry{className, methodName, std::move(params), std::move(handler)};
}

namespace
{
int bindServer(httplib::Server &http, const std::string &host, int port)
{
    if (port == 0)
        return http.bind_to_any_port(host);
    return http.bind_to_port(host, port) ? port : -1;
}
} // namespace

bool DsServer::start()
{
    if (d->thread.joinable())
        return false;
    const int bound = bindServer(d->http, d->options.host, d->options.port);
    if (bound <= 0)
        return false;
    d->boundPort = bound;
    d->listenDone = false;
    d->thread = std::thread([this]() {
        d->http.listen_after_bind();
        d->listenDone = true;
    });
    return true;
}

bool DsServer::listenBlocking()
{
    const int bound = bindServer(d->http, d->options.host, d->options.port);
    if (bound <= 0)
        return false;
    d->boundPort = bound;
    d->listenDone = false;
    const bool ok = d->http.listen_after_bind();
    d->listenDone = true;
    return ok;
}

void DsServer::stop()
{
    // The listener marks itself running only once its loop starts; a stop before that would be lost.
    if (d->boundPort > 0) {
        while (!d->http.is_running() && !d->listenDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d->http.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int DsServer::port() const
{
    return d->boundPort;
}

void DsServer::expireAllSessions()
{
    std::lock_guard<std::mutex> lock(d->sessionMutex);
    d->sessions.clear();
}

} // namespace plantserver

/*
 * Implements the DataSnap REST client: typed parameter values, the JSON request body and result
 * mapping, command preparation and execution, the HTTP call loop with its session handling, and
 * opening the connection from its named parameters. ExecuteUpdate sends a command's In and InOut
 * values built by BuildRequestBody through TDBXConnection::Call, writes the reply back with
 * ApplyResult and then logs the outcome. Call stores the session id from every reply and, when a
 * session it had sent has expired, retries once without one. Open checks host, port and filters,
 * builds the transport options and context path, and proves the connection with a GetPlatformName
 * request. On any failure it drops the transport again.
 */
#include "server/DSConnection.h"

#include "server/DSErrors.h"
#include "server/DSTransport.h"
#include "server/DSWire.h"
#include "server/ServerLog.h"
#include "server/ServerName.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace
{

// Gives readable type names for error messages and the support log. An empty string results only
// for a value outside the enum's four members.
QString typeName(TDBXDataType type)
{
    switch (type) {
    case TDBXDataType::WideString:
        return QStringLiteral("text");
    case TDBXDataType::Int32:
        return QStringLiteral("integer");
    case TDBXDataType::Boolean:
        return QStringLiteral("Boolean");
    case TDBXDataType::DateTime:
        return QStringLiteral("date-time");
    }
    return QString();
}

// InOut counts as both output and input, so such a parameter is written into the request body and
// also receives a value from the result.
bool isOutput(TDBXParameterDirection d)
{
    return d == TDBXParameterDirection::Out || d == TDBXParameterDirection::InOut;
}

bool isInput(TDBXParameterDirection d)
{
    return d == TDBXParameterDirection::In || d == TDBXParameterDirection::InOut;
}

// Converts one result value to the parameter's type; false when it does not fit.
bool convertResult(const QJsonValue &value, TDBXDataType type, QVariant &out)
{
    // A JSON null fits every type and makes the parameter NULL, which the getters then read as the
    // type's empty value.
    if (value.isNull()) {
        out = QVariant();
        return true;
    }
    switch (type) {
    case TDBXDataType::WideString:
        if (!value.isString())
            return false;
        out = value.toString();
        return true;
    case TDBXDataType::Int32: {
        // An empty result from ToInt32 is treated as a value that does not fit the Int32
        // parameter.
        const auto v = dswire::ToInt32(value);
        if (!v)
            return false;
        out = *v;
        return true;
    }
    case TDBXDataType::Boolean:
        if (!value.isBool())
            return false;
        out = value.toBool();
        return true;
    case TDBXDataType::DateTime: {
        if (!value.isString())
            return false;
        // An empty date text is accepted as NULL instead of failing the parse, so "" answered for
        // a date leaves that parameter NULL.
        if (value.toString().isEmpty()) {
            out = QVariant();
            return true;
        }
        const auto v = dswire::ParseDateTime(value.toString());
        if (!v)
            return false;
        out = *v;
        return true;
    }
    }
    // Reached only for a type outside the enum's four values.
    return false;
}

// Reads a time limit in milliseconds. Text that is not an integer, zero or negative gives the
// fallback, so "abc", "0" and "-5" all return it, while " 5000 " gives 5000 ms.
std::chrono::milliseconds limitParam(const QString &text, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    return ok && ms > 0 ? std::chrono::milliseconds(ms) : fallback;
}

} // namespace

// ---- TDBXValue ------------------------------------------------------------------------------------

void TDBXValue::check(TDBXDataType wanted) const
{
    // Every typed getter and setter passes through here, so reading an Int32 parameter as text
    // throws instead of converting it.
    if (FType != wanted)
        throw EDataSnapError(QStringLiteral("Parameter %1 holds a %2, not a %3.")
                                 .arg(FName, typeName(FType), typeName(wanted)));
}

void TDBXValue::SetWideString(const QString &value)
{
    check(TDBXDataType::WideString);
    // A null QString would read as NULL; an empty text is a value.
    FValue = value.isNull() ? QString(QLatin1String("")) : value;
}

void TDBXValue::SetInt32(int value)
{
    check(TDBXDataType::Int32);
    FValue = value;
}

void TDBXValue::SetBoolean(bool value)
{
    check(TDBXDataType::Boolean);
    FValue = value;
}

void TDBXValue::SetDateTime(const QDateTime &value)
{
    check(TDBXDataType::DateTime);
    // An invalid date time is stored as NULL, so it is sent as JSON null and reads back as an
    // invalid QDateTime.
    FValue = value.isValid() ? QVariant(value) : QVariant();
}

QString TDBXValue::GetWideString() const
{
    check(TDBXDataType::WideString);
    // NULL reads as a null QString, which a caller can tell apart from the empty text that
    // SetWideString stores.
    return FValue.isNull() ? QString() : FValue.toString();
}

int TDBXValue::GetInt32() const
{
    check(TDBXDataType::Int32);
    return FValue.isNull() ? 0 : FValue.toInt();
}

bool TDBXValue::GetBoolean() const
{
    check(TDBXDataType::Boolean);
    return FValue.isNull() ? false : FValue.toBool();
}

QDateTime TDBXValue::GetDateTime() const
{
    check(TDBXDataType::DateTime);
    return FValue.isNull() ? QDateTime() : FValue.toDateTime();
}

// ---- request and result ---------------------------------------------------------------------------

QByteArray BuildRequestBody(const std::vector<TDBXParameter> &params)
{
    // Only inputs are written, in index order and separated by commas. For example, an In text
    // "A", then an Out integer, then an In Int32 7 give {"_parameters":["A",7]}.
    QByteArray body;
    body.reserve(64);
    body += "{\"_parameters\":[";
    bool first = true;
    for (const TDBXParameter &p : params) {
        if (!isInput(p.Direction()))
            continue;
        if (!first)
            body += ',';
        first = false;
        const QVariant &v = p.Value().raw();
        // A NULL input is sent as JSON null whatever its declared type.
        if (v.isNull()) {
            body += "null";
            continue;
        }
        switch (p.DataType()) {
        case TDBXDataType::WideString:
            dswire::AppendJsonString(body, v.toString());
            break;
        case TDBXDataType::Int32:
            body += QByteArray::number(v.toInt());
            break;
        case TDBXDataType::Boolean:
            body += v.toBool() ? "true" : "false";
            break;
        case TDBXDataType::DateTime:
            // Dates travel as JSON strings in the dswire text format, the same form ParseDateTime
            // reads back in convertResult.
            dswire::AppendJsonString(body, dswire::FormatDateTime(v.toDateTime()));
            break;
        }
    }
    body += "]}";
    return body;
}

void ApplyResult(const QJsonArray &result, std::vector<TDBXParameter> &params)
{
    // Outputs are collected first in index order, with the ReturnValue parameter appended after
    // them. For example, an InOut, an Out and a return value expect a result array of three
    // entries in that order.
    std::vector<TDBXParameter *> targets;
    for (TDBXParameter &p : params) {
        if (isOutput(p.Direction()))
            targets.push_back(&p);
    }
    for (TDBXParameter &p : params) {
        if (p.Direction() == TDBXParameterDirection::ReturnValue)
            targets.push_back(&p);
    }
    // The worker reads that the answer is not what the terminal expects; the detail (parameter names
    // and types) is the argument, for the support log.
    if (static_cast<size_t>(result.size()) != targets.size())
        throw EDataSnapError(TDSErrorKind::AnswerShape,
                             {QStringLiteral("the answer holds %1 values where %2 were expected")
                                  .arg(result.size())
                                  .arg(targets.size())});
    // Every entry is converted into this side vector first, so a mismatch anywhere throws before
    // any parameter has been changed.
    std::vector<QVariant> values(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!convertResult(result.at(static_cast<qsizetype>(i)), targets[i]->DataType(), values[i]))
            throw EDataSnapError(TDSErrorKind::AnswerShape,
                                 {QStringLiteral("the answer holds no valid %1 for %2")
                                      .arg(typeName(targets[i]->DataType()), targets[i]->Name())});
    }
    // Reached only when all conversions succeeded; the values are moved into their parameters in
    // target order.
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->Value().setRaw(std::move(values[i]));
}

// ---- TDBXCommand ----------------------------------------------------------------------------------

void LogServerCall(const QString &method, qint64 nanoseconds, const TDBXValue *colour, const QString &error)
{
    // A failed call is a warning: a log kept at that level still shows an outage.
    if (!error.isEmpty() ? !lcServer().isWarningEnabled() : !lcServer().isInfoEnabled())
        return;
    // Nanoseconds become milliseconds with one decimal, so 12345678 ns is logged as 12.3.
    const QString ms = QString::number(static_cast<double>(nanoseconds) / 1e6, 'f', 1);
    if (!error.isEmpty()) {
        qCWarning(lcServer).noquote() << "call" << method << ms << "ms failed:" << error;
    } else if (colour && !colour->IsNull()) {
        // Codes 0 to 3 take their name from this table; any other code, negative ones included, is
        // logged with the name red.
        static const char *const names[] = {"green", "cyan", "red", "white"};
        const int code = colour->GetInt32();
        qCInfo(lcServer).noquote() << "call" << method << ms << "ms colour" << code
                                   << (code >= 0 && code < 4 ? names[code] : "red");
    } else {
        qCInfo(lcServer).noquote() << "call" << method << ms << "ms ok";
    }
}

TDBXCommand::~TDBXCommand() = default;

void TDBXCommand::Prepare(const std::vector<TDBXParamDecl> &params)
{
    // Only server-method commands are accepted; any other CommandType fails here at preparation
    // instead of at execution.
    if (CommandType != QLatin1String("DataSnap.ServerMethod"))
        throw EDataSnapError(QStringLiteral("Unsupported command type \"%1\".").arg(CommandType));
    const qsizetype dot = Text.indexOf(QLatin1Char('.'));
    // The first dot must split Text into two non-empty parts: "X" (no dot), ".M" and "C." are
    // rejected, and "A.B.C" gives class "A" and method "B.C". For example,
    // "DSAdmin.GetPlatformName" becomes the path "/DSAdmin/%22GetPlatformName%22/".
    if (dot <= 0 || dot == Text.size() - 1)
        throw EDataSnapError(
            QStringLiteral("\"%1\" does not name a server method as Class.Method.").arg(Text));
    // The method name is sent in double quotes, so the server calls it as written whatever the verb.
    FPath = '/' + QUrl::toPercentEncoding(Text.left(dot)) + "/%22" +
            QUrl::toPercentEncoding(Text.mid(dot + 1)) + "%22/";
    // Preparing again replaces the parameter list, discarding values set before, and still counts
    // as one more preparation.
    FParams.clear();
    for (const TDBXParamDecl &decl : params)
        FParams.emplace_back(decl);
    FPrepared = true;
    ++FConnection.FPrepareCount;
}

TDBXParameter &TDBXCommand::Parameters(int index)
{
    // Indexes are 0-based; a negative index or one equal to the count throws instead of reaching
    // the vector.
    if (index < 0 || index >= static_cast<int>(FParams.size()))
        throw EDataSnapError(QStringLiteral("Parameter index %1 is out of range for %2 parameters.")
                                 .arg(index)
                                 .arg(FParams.size()));
    return FParams[static_cast<size_t>(index)];
}

void TDBXCommand::ExecuteUpdate()
{
    // An unprepared command has no path or parameter list, so it is refused before any request is
    // sent.
    if (!FPrepared)
        throw EDataSnapError(QStringLiteral("The command %1 is not prepared.").arg(Text));
    QElapsedTimer timer;
    timer.start();
    // On failure the call is logged with its error text and the same exception is rethrown.
    // FLastNullValues is then left untouched, so it always describes the last call that succeeded.
    try {
        const QJsonArray result = FConnection.Call(true, FPath, BuildRequestBody(FParams), Text);
        ApplyResult(result, FParams);
    } catch (const Exception &e) {
        LogServerCall(Text, timer.nsecsElapsed(), nullptr, DSErrorLogText(e));
        throw;
    }
    // The support log names the outcome by the colour the worker sees; the values sent and received
    // (badges, barcodes, texts) stay out of it.
    const TDBXValue *colour = nullptr;
    int nulls = 0;
    // Each non-In parameter is inspected. The one named OutMsgColor supplies the logged colour,
    // and a NULL among them counts toward FLastNullValues unless it is a date, which may
    // legitimately be NULL.
    for (const TDBXParameter &p : FParams) {
        if (p.Direction() == TDBXParameterDirection::In)
            continue;
        if (p.Name() == QLatin1String("OutMsgColor"))
            colour = &p.Value();
        if (p.Value().IsNull() && p.DataType() != TDBXDataType::DateTime)
            ++nulls;
    }
    FConnection.FLastNullValues = nulls;
    LogServerCall(Text, timer.nsecsElapsed(), colour, QString());
}

// ---- TDBXConnection -------------------------------------------------------------------------------

TDBXConnection::~TDBXConnection() = default;

std::unique_ptr<TDBXCommand> TDBXConnection::CreateCommand()
{
    // The command's constructor is private and this class is its friend. The command keeps a
    // reference to this handle, which must therefore outlive it.
    return std::unique_ptr<TDBXCommand>(new TDBXCommand(*this));
}

QJsonArray TDBXConnection::Call(bool post, const QByteArray &path, const QByteArray &body,
                                const QString &what)
{
    // A closed connection has no transport; every command fails here until Open succeeds again.
    if (!FTransport)
        throw EDataSnapError(QStringLiteral("The connection to the server is closed."));
    // The loop runs at most twice. Only a session expiry on the first attempt, with a session id
    // sent, leads to another round; every other reply returns or throws.
    for (int attempt = 0;; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        // Captured before the request because the reply overwrites FSessionId. An expiry reported
        // for a call that sent no session is not retried.
        const bool hadSession = !FSessionId.isEmpty();
        // The context path is prepended here, so a command's FPath holds only the class and method
        // part.
        const TDSHttpReply reply = FTransport->perform(post, FContextPath + path, body, FSessionId);
        dswire::TDSReply parsed = dswire::ParseReply(reply.status, reply.pragma, reply.body);
        // Every reply says whether the session goes on; one without it ends ours.
        FSessionId = parsed.sessionId;
        qCDebug(lcServer) << what << "HTTP" << reply.status << reply.body.size() << "bytes" << timer.elapsed()
                          << "ms";
        switch (parsed.kind) {
        case dswire::TDSReply::Kind::Result:
            return parsed.result;
        case dswire::TDSReply::Kind::Error:
            // A recognised error kind is thrown with its kind and arguments; otherwise the
            // server's own message becomes the exception text.
            if (parsed.errorKind != TDSErrorKind::Other)
                throw EDataSnapError(parsed.errorKind, parsed.errorArgs);
            throw EDataSnapError(parsed.message);
        case dswire::TDSReply::Kind::SessionExpired:
            if (hadSession && attempt == 0) {
                // Sessions end after idle time on the server; a new one starts with the credentials.
                qCDebug(lcServer) << "session expired, starting a new one";
                // With the id cleared, the retry sends no session.
                FSessionId.clear();
                continue;
            }
            throw EDataSnapError(TDSErrorKind::SessionEnded, {parsed.message});
        }
    }
}

// ---- TDSConnection --------------------------------------------------------------------------------

TDSConnection::TDSConnection() : FDBX(new TDBXConnection())
{
    // Defaults for every parameter Open reads, so a caller sets only what differs. The two
    // timeouts equal the fallbacks Open uses for unusable values.
    SetParam(QStringLiteral("HostName"), QStringLiteral("localhost"));
    SetParam(QStringLiteral("Port"), QStringLiteral("57001"));
    SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("http"));
    SetParam(QStringLiteral("DatasnapContext"), QStringLiteral("datasnap/"));
    SetParam(QStringLiteral("Filters"), QStringLiteral("{}"));
    SetParam(QStringLiteral("RestContext"), QStringLiteral("rest"));
    SetParam(QStringLiteral("DSAuthenticationUser"), QString());
    SetParam(QStringLiteral("DSAuthenticationPassword"), QString());
    SetParam(QStringLiteral("ConnectTimeout"), QStringLiteral("10000"));
    SetParam(QStringLiteral("CommunicationTimeout"), QStringLiteral("30000"));
    SetParam(QStringLiteral("CAFile"), QString());
}

TDSConnection::~TDSConnection() = default;

void TDSConnection::SetParam(const QString &name, const QString &value)
{
    // Names are stored in lower case, so "HostName" and "hostname" address the same entry.
    FParams[name.toLower()] = value;
}

QString TDSConnection::Param(const QString &name) const
{
    return FParams.value(name.toLower());
}

void TDSConnection::Open()
{
    // Opening an open connection does nothing; parameters changed meanwhile take effect only after
    // Close and a new Open.
    if (Connected())
        return;
    const QString protocol = Param(QStringLiteral("CommunicationProtocol")).trimmed().toLower();
    // The value is trimmed and lower-cased first, so " HTTPS " is accepted as https.
    if (protocol != QLatin1String("http") && protocol != QLatin1String("https"))
        throw EDataSnapError(QStringLiteral("Unsupported communication protocol \"%1\".").arg(protocol));

    const QString host = Param(QStringLiteral("HostName")).trimmed();
    // The name comes from the settings: it must stay a host name or an address and never reshape the URL.
    // A wrong name is the worker's typing slip, so its message never names a connection failure.
    switch (CheckServerName(host)) {
    case TServerNameCheck::Valid:
        break;
    case TServerNameCheck::Empty:
        throw EDataSnapError(QStringLiteral("No server name is set."));
    case TServerNameCheck::HasPort:
        throw EDataSnapError(
            QStringLiteral("The server name \"%1\" holds a port; the server is always reached on port %2.")
                .arg(host, Param(QStringLiteral("Port"))));
    default:
        throw EDataSnapError(
            QStringLiteral("The server name \"%1\" is not a host name or an address.").arg(host));
    }
    bool portOk = false;
    const int port = Param(QStringLiteral("Port")).trimmed().toInt(&portOk);
    // The port must parse as an integer from 1 to 65535; "0", "65536", "" and "80x" are all
    // rejected.
    if (!portOk || port < 1 || port > 65535)
        throw EDataSnapError(
            QStringLiteral("The server port \"%1\" is not valid.").arg(Param(QStringLiteral("Port"))));

    const QString filters = Param(QStringLiteral("Filters")).trimmed();
    // Only an empty filter setting passes: blank text, "{}", or JSON that parses to an empty
    // object such as "{ }". Anything else, invalid JSON included, throws.
    if (!filters.isEmpty() && filters != QLatin1String("{}")) {
        const QJsonDocument doc = QJsonDocument::fromJson(filters.toUtf8());
        if (!doc.isObject() || !doc.object().isEmpty())
            throw EDataSnapError(QStringLiteral("Transport filters are not supported: %1").arg(filters));
    }

    // With the defaults this builds "/datasnap/rest". Each segment is percent-encoded and empty
    // segments are dropped, so "/datasnap//" still yields "/datasnap".
    QByteArray contextPath;
    for (const QString &part :
         Param(QStringLiteral("DatasnapContext")).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        contextPath += '/' + QUrl::toPercentEncoding(part);
    // The REST context is the server's setting like the DataSnap context; "rest" unless told.
    const QStringList restParts =
        Param(QStringLiteral("RestContext")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // An empty or all-slash RestContext falls back to the single segment "rest".
    if (restParts.isEmpty())
        contextPath += "/rest";
    for (const QString &part : restParts)
        contextPath += '/' + QUrl::toPercentEncoding(part);

    // A bare IPv6 address goes into brackets, a bracketed one stays as it is; a name in another script
    // travels in its ASCII form.
    QString hostPart;
    // For example, "::1" becomes "[::1]", and with port 57001 the host label is "[::1]:57001".
    if (host.startsWith(QLatin1Char('[')))
        hostPart = host;
    else if (host.contains(QLatin1Char(':')))
        hostPart = QLatin1Char('[') + host + QLatin1Char(']');
    else
        hostPart = QString::fromLatin1(QUrl::toAce(host));
    TDSTransportOptions options;
    options.hostLabel = hostPart + QLatin1Char(':') + QString::number(port);
    options.baseUrl = (protocol + QStringLiteral("://") + options.hostLabel).toUtf8();
    // User and password are joined with a colon and Base64-encoded as HTTP Basic credentials; the
    // header is built even when both are empty.
    const QByteArray credentials = (Param(QStringLiteral("DSAuthenticationUser")) + QLatin1Char(':') +
                                    Param(QStringLiteral("DSAuthenticationPassword")))
                                       .toUtf8();
    options.authorization = "Authorization: Basic " + credentials.toBase64();
    options.connectTimeout =
        limitParam(Param(QStringLiteral("ConnectTimeout")), std::chrono::milliseconds(10000));
    options.callTimeout =
        limitParam(Param(QStringLiteral("CommunicationTimeout")), std::chrono::milliseconds(30000));

    // CAFile is read only for https and is converted to the file system's encoding with
    // QFile::encodeName.
    if (protocol == QLatin1String("https"))
        options.caFile = QFile::encodeName(Param(QStringLiteral("CAFile")).trimmed());

    // The cancel flag is shared with every transport Open creates, so a CancelCalls made earlier
    // also applies to connections opened afterwards.
    options.cancel = FCancel;
    qCDebug(lcServer) << "opening" << protocol << options.hostLabel;
    FDBX->FTransport = std::make_unique<TDSHttpTransport>(std::move(options));
    FDBX->FContextPath = contextPath;
    // The new transport starts without a session; the reply to the first call supplies the id.
    FDBX->FSessionId.clear();
    QElapsedTimer timer;
    timer.start();
    try {
        // Sent as a GET with no body. The first result entry, if any, is kept as the platform
        // name.
        const QJsonArray result = FDBX->Call(false, QByteArrayLiteral("/DSAdmin/GetPlatformName/"),
                                             QByteArray(), QStringLiteral("open"));
        FPlatformName = result.isEmpty() ? QString() : result.at(0).toString();
        LogServerCall(QStringLiteral("DSAdmin.GetPlatformName (%1 %2)").arg(protocol, hostPart),
                      timer.nsecsElapsed(), nullptr, QString());
    } catch (const Exception &e) {
        LogServerCall(QStringLiteral("DSAdmin.GetPlatformName (%1 %2)").arg(protocol, hostPart),
                      timer.nsecsElapsed(), nullptr, DSErrorLogText(e));
        // Dropping the transport leaves Connected() false, so a failed Open leaves the object
        // closed. The catch-all below does the same for exceptions outside the Exception
        // hierarchy, without logging them.
        FDBX->FTransport.reset();
        FDBX->FSessionId.clear();
        throw;
    } catch (...) {
        FDBX->FTransport.reset();
        FDBX->FSessionId.clear();
        throw;
    }
}

void TDSConnection::Close()
{
    // Only an open connection is logged; closing a closed one just clears state that is already
    // empty.
    if (FDBX->FTransport)
        qCDebug(lcServer) << "closing";
    FDBX->FTransport.reset();
    FDBX->FSessionId.clear();
    FPlatformName.clear();
}

void TDSConnection::CancelCalls()
{
    // An atomic store into the flag shared with the transport, so this call may come from any
    // thread.
    FCancel->store(true);
}

bool TDSConnection::Connected() const
{
    // Whether a transport is present is the only open state; Open sets it last and every failure
    // path resets it.
    return FDBX->FTransport != nullptr;
}

void TDSConnection::SetConnected(bool value)
{
    // Routes to Open or Close, so setting true may throw exactly as Open does.
    if (value)
        Open();
    else
        Close();
}

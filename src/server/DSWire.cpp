#include "server/DSWire.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTime>

#include <cmath>
#include <limits>

namespace dswire
{

// The zzz part always has three digits, so 7 ms is written ".007", unlike the unpadded server form
// that ParseDateTime reads. No zone suffix is written.
QString FormatDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace
{

// Empty text is not digits, so the callers refuse a trailing "." that has no fraction after it.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Texts with "Z" or an offset parse as UTC or offset times and are moved to local time. Every
// result of ParseDateTime therefore has the local spec.
std::optional<QDateTime> parseIso(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

} // namespace

std::optional<QDateTime> ParseDateTime(const QString &raw)
{
    // Blanks around the text are ignored. Anything shorter than ten characters cannot hold the
    // date and fails at once.
    const QString text = raw.trimmed();
    if (text.size() < 10)
        return std::nullopt;
    const QStringView view(text);
    if (text.size() > 10 && text[10] == QLatin1Char('T'))
        return parseIso(text);
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    // Only zero fractions pass: ".0" and ".000" both give midnight. ".5" is refused.
    if (text[10] == QLatin1Char('.')) {
        // Midnight: the date alone with a zero fraction.
        const QStringView fraction = view.mid(11);
        if (!allDigits(fraction) || fraction.toInt() != 0)
            return std::nullopt;
        return QDateTime(date, QTime(0, 0));
    }
    // A blank must follow the date, and the whole "hh:nn:ss" must be present. Any other separator,
    // or a shorter time, is refused.
    if (text[10] != QLatin1Char(' ') || text.size() < 19)
        return std::nullopt;
    const QStringView hms = view.mid(11, 8);
    if (hms[2] != QLatin1Char(':') || hms[5] != QLatin1Char(':') || !allDigits(hms.mid(0, 2)) ||
        !allDigits(hms.mid(3, 2)) || !allDigits(hms.mid(6, 2)))
        return std::nullopt;
    int ms = 0;
    if (text.size() > 19) {
        const QStringView fraction = view.mid(20);
        // The character after the seconds must be "." followed by at least one digit, so a text
        // ending in ":ss." is refused.
        if (text[19] != QLatin1Char('.') || !allDigits(fraction))
            return std::nullopt;
        // Up to three digits are a count of milliseconds, not a decimal fraction. ".5" gives 5 ms,
        // ".50" gives 50 ms and ".500" gives 500 ms.
        if (fraction.size() <= 3) {
            ms = fraction.toInt();
        } else {
            // More digits than milliseconds can have: a decimal fraction of a second, rounded to the
            // millisecond (half up); the digits beyond the fourth cannot change that.
            ms = fraction.left(3).toInt() + (fraction[3] >= QLatin1Char('5') ? 1 : 0);
        }
    }
    // QTime rejects hour 24, minute 60 and second 60, so such texts fail even though their digits
    // passed.
    const QTime time(hms.mid(0, 2).toInt(), hms.mid(3, 2).toInt(), hms.mid(6, 2).toInt());
    if (!time.isValid())
        return std::nullopt;
    // ms reaches 1000 only when four or more digits round up: ".9995" gives 999 + 1 = 1000. Below
    // 1000, adding to a time of at most 23:59:59 cannot pass midnight.
    if (ms < 1000)
        return QDateTime(date, time.addMSecs(ms));
    // Rounded up to the next second, which may be the next day.
    const int seconds = time.msecsSinceStartOfDay() / 1000 + 1;
    // Example: 23:59:59 with ".9995" gives 86399 + 1 = 86400 seconds, which is the next day's
    // midnight. 10:00:00 with the same fraction gives 36001 seconds, which is 10:00:01.000.
    if (seconds == 86400)
        return QDateTime(date.addDays(1), QTime(0, 0));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(seconds * 1000));
}

// Only JSON numbers count; a string "42", true and null are refused. 42.5 fails the floor test and
// 2147483648 fails the range test, while -2147483648 passes.
std::optional<int> ToInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

void AppendJsonString(QByteArray &out, const QString &text)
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
                const char esc[6] = {
                    '\\', 'u', hex[(u >> 12) & 0xf], hex[(u >> 8) & 0xf], hex[(u >> 4) & 0xf], hex[u & 0xf]};
                out.append(esc, 6);
            } else {
                out += static_cast<char>(u);
            }
        }
    }
    out += '"';
}

// Example: "dssession=ABC, dssessionexpires=1200" gives "ABC". The key is matched
// case-insensitively, as a prefix of each trimmed part. A part that holds the key but no id is
// skipped.
QByteArray SessionFromPragma(const QByteArray &pragma)
{
    static const QByteArray key("dssession=");
    for (const QByteArray &part : pragma.split(',')) {
        const QByteArray item = part.trimmed();
        if (item.size() <= key.size() || item.left(key.size()).toLower() != key)
            continue;
        const QByteArray id = item.mid(key.size());
        // The first part with an id decides the result. An id that is too long, or that holds a
        // bad byte, makes the result empty, and later parts are not read.
        if (id.size() > 256)
            return QByteArray();
        for (char c : id) {
            // The id is sent back in a header: visible ASCII only.
            if (c <= 0x20 || c >= 0x7f)
                return QByteArray();
        }
        return id;
    }
    return QByteArray();
}

namespace
{

// errorKind keeps its default, Other, which marks a message the server sent itself.
TDSReply error(const QString &message)
{
    TDSReply reply;
    reply.kind = TDSReply::Kind::Error;
    reply.message = message;
    return reply;
}

// The message is the kind's source text with args filled in. The kind and args are also kept in
// the reply.
TDSReply error(TDSErrorKind kind, const QStringList &args = {})
{
    TDSReply reply = error(FillPercentS(DSErrorSourceText(kind), args));
    reply.errorKind = kind;
    reply.errorArgs = args;
    return reply;
}

// Only the first 512 bytes are examined, after trimming blanks.
bool looksLikeHtml(const QByteArray &body)
{
    const QByteArray head = body.left(512).trimmed();
    return head.startsWith('<');
}

// Numbers use 17 significant digits, enough for a double to read back unchanged; 3 prints as "3".
// Null and undefined values both read "null".
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

} // namespace

TDSReply ParseReply(long status, const QByteArray &pragma, const QByteArray &body)
{
    const QByteArray session = SessionFromPragma(pragma);
    auto withSession = [&session](TDSReply reply) {
        reply.sessionId = session;
        return reply;
    };

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A body that is valid JSON but not an object, such as an array, is treated as having no
    // members. With a good status, it ends as NoResult.
    const bool isObject = parseError.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject object = isObject ? doc.object() : QJsonObject();

    // A server error object wins over any status. An "error" member in a 500 reply yields the
    // server's text, not the Http500 message.
    if (isObject && object.contains(QLatin1String("error")))
        return withSession(error(valueText(object.value(QLatin1String("error")))));

    // A 403 without the SessionExpired member falls through to a plain Http403 error.
    if (status == 403 && isObject && object.contains(QLatin1String("SessionExpired"))) {
        TDSReply reply;
        reply.kind = TDSReply::Kind::SessionExpired;
        reply.message = valueText(object.value(QLatin1String("SessionExpired")));
        return withSession(reply);
    }
    if (status == 401)
        return withSession(error(TDSErrorKind::Http401));
    if (status == 403)
        return withSession(error(TDSErrorKind::Http403));
    // Both 200 and 201 go on to the body. Any other status, 404 for example, becomes HttpStatus
    // with "404" as its argument.
    if (status != 200 && status != 201) {
        if (status == 500)
            return withSession(error(TDSErrorKind::Http500));
        return withSession(error(TDSErrorKind::HttpStatus, {QString::number(status)}));
    }

    // A broken body behind an error status was already reported by its status, so parse faults
    // matter only from here on.
    if (parseError.error != QJsonParseError::NoError) {
        if (looksLikeHtml(body))
            return withSession(error(TDSErrorKind::HtmlPage));
        // "null" is JSON, but as a whole answer it holds nothing: an empty answer, not a malformed one.
        if (body.trimmed().isEmpty() || body.trimmed() == "null")
            return withSession(error(TDSErrorKind::EmptyReply));
        return withSession(
            error(TDSErrorKind::NotJson, {parseError.errorString(), QString::number(parseError.offset)}));
    }
    // {"result":5} gives NoResult, while {"result":[]} is a Result with an empty array.
    if (!isObject || !object.value(QLatin1String("result")).isArray())
        return withSession(error(TDSErrorKind::NoResult));
    TDSReply reply;
    reply.kind = TDSReply::Kind::Result;
    reply.result = object.value(QLatin1String("result")).toArray();
    return withSession(reply);
}

} // namespace dswire

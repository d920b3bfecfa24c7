/*
 * Classifies a typed server name by testing for slips before testing what is left as an address or
 * a host name. The order is: scheme, blanks and control characters, a user part, path characters,
 * bracketed IPv6, colon forms, and finally a host name after conversion to its ASCII form. This
 * order settles mixed cases: "a b@c" reports HasBlank, not HasUser. Address checks use inet_pton,
 * so they accept what the system parser accepts.
 */
#include "server/ServerName.h"

#include <QUrl>

#include <arpa/inet.h>

namespace
{

// toLatin1 turns characters beyond Latin-1 into "?", which inet_pton refuses. AF_INET takes only
// four-part dotted decimal, so "1.2.3" fails.
bool IsIPv4(const QString &text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool IsIPv6(const QString &text)
{
    in6_addr address{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Letters, digits, "-" and "_" in labels of 1..63 characters, no label beginning or ending with "-",
// at most 253 characters; one trailing dot is allowed.
bool IsHostName(const QString &ascii)
{
    // "host.lan." is checked as "host.lan". Two trailing dots leave an empty label and fail.
    QString name = ascii;
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    for (const QString &label : name.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label) {
            if (!IsAsciiLetterOrDigit(c) && c != u'-' && c != u'_')
                return false;
        }
    }
    // All digits and dots is an IPv4 address or nothing ("10.0.0.256", "1.2.3").
    bool numeric = true;
    for (QChar c : name)
        numeric = numeric && (c == u'.' || (c >= u'0' && c <= u'9'));
    return !numeric || IsIPv4(name);
}

} // namespace

TServerNameCheck CheckServerName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return TServerNameCheck::Empty;
    if (name.contains(QLatin1String("://")))
        return TServerNameCheck::HasScheme;
    for (QChar c : name) {
        // Covers Unicode blanks and control characters as well as the ASCII ones.
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return TServerNameCheck::HasBlank;
    }
    if (name.contains(u'@'))
        return TServerNameCheck::HasUser;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'?' || c == u'#')
            return TServerNameCheck::HasPath;
    }
    // "[::1]" is Valid. "[::1]:57001", and even "[::1]:", is HasPort. "[::1]x", "[x]" and a
    // missing "]" are NotHostName.
    if (name.startsWith(u'[')) {
        const qsizetype close = name.indexOf(u']');
        if (close < 0 || !IsIPv6(name.mid(1, close - 1)))
            return TServerNameCheck::NotHostName;
        if (close == name.size() - 1)
            return TServerNameCheck::Valid;
        return name.at(close + 1) == u':' ? TServerNameCheck::HasPort : TServerNameCheck::NotHostName;
    }
    if (name.contains(u':')) {
        // A bare IPv6 address such as "::1" is accepted before any colon is taken as a port
        // separator.
        if (IsIPv6(name))
            return TServerNameCheck::Valid;
        // One colon: host:port ("10.0.0.5:57001"), never an IPv6 address, which has at least two.
        const qsizetype colon = name.indexOf(u':');
        // An empty port counts too, so "host:" is HasPort. The part before the colon is checked by
        // this same function, so ":57001", whose host part is empty, gives NotHostName.
        if (name.count(u':') == 1 &&
            (AllDigits(QStringView(name).mid(colon + 1)) || colon == name.size() - 1))
            return CheckServerName(name.left(colon)) == TServerNameCheck::Valid
                       ? TServerNameCheck::HasPort
                       : TServerNameCheck::NotHostName;
        return TServerNameCheck::NotHostName;
    }
    // Names in other scripts travel in their ASCII form.
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty())
        return TServerNameCheck::NotHostName;
    return IsHostName(QString::fromLatin1(ace)) ? TServerNameCheck::Valid : TServerNameCheck::NotHostName;
}

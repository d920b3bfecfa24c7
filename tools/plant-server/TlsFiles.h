#pragma once
// Checks of the demo server's certificate and key before it listens: the key must fit the
// certificate, and a certificate that is expired, not yet valid or near its end is said at start,
// each with its own message (GnuTLS, the TLS library libmicrohttpd serves with).

#include <QDateTime>
#include <QString>

#include <string>

namespace plantserver
{

struct TlsCheck {
    bool usable = false; // the certificate and key can be served
    QString error;       // why not (a bad certificate, a bad key, a key that does not fit)
    QDateTime notBefore, notAfter;
    QString warning; // expired, not yet valid, or expiring within 30 days
};

// certPem may hold the chain after the server's own certificate; now is the time checked against.
TlsCheck checkTlsFiles(const std::string &certPem, const std::string &keyPem,
                       const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace plantserver

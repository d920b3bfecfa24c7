#pragma once
// Errors of the server interface. Each carries a kind: the server's own message (shown unchanged)
// or one of the failures of the way to the server and of the answer's form, whose message is the
// Romanian source text filled with the kind's arguments. The terminal words those kinds in the
// worker's language from the kind and the arguments, and tells by the kind alone whether the
// connection failed, so that decision does not depend on the language.

#include "storage/Exceptions.h"

#include <QStringList>

#include <cstdint>

enum class TDSErrorKind : std::uint8_t {
    Other,           // the server's own message, or a fault of the answer's contents
    Timeout,         // host, seconds
    Refused,         // host
    NotResolved,     // host
    ClosedEarly,     // host
    TlsRejected,     // host, detail
    ReplyTooLarge,   // limit in bytes
    ReplyUnreadable, // host, detail
    Http401,
    Http403,
    Http500,
    HttpStatus, // status
    HtmlPage,
    EmptyReply,
    NotJson, // detail, byte offset
    NoResult,
    SessionEnded, // the server's message
    MaybeDone,    // host: the connection dropped after the request went out
    AnswerShape,  // detail for the log: values missing (null), of another type or of another count
    UnknownColour, // the colour code the server sent
    NeedsHttps,    // host: the terminal spoke plain HTTP to a server that speaks only HTTPS
};

// The Romanian source text of a kind, with one "%s" per argument (empty for Other).
QString DSErrorSourceText(TDSErrorKind kind);
// The English words of an error for the support log (read by support in one language): a kind's
// failure in English with its arguments, the TLS library's detail, or the message as it came.
QString DSErrorLogText(const std::exception &error);
// Fills the "%s" of a text with the arguments in order.
QString FillPercentS(QString text, const QStringList &args);
// The server could not be reached or did not answer in time: the worker stays logged in.
bool IsConnectionFailureKind(TDSErrorKind kind);

class EDataSnapError : public Exception
{
public:
    using Exception::Exception;
    EDataSnapError(TDSErrorKind kind, const QStringList &args);

    TDSErrorKind Kind() const { return FKind; }
    const QStringList &Args() const { return FArgs; }

private:
    TDSErrorKind FKind = TDSErrorKind::Other;
    QStringList FArgs;
};

// Why a secure (HTTPS) connection was not accepted. The terminal words each reason in the worker's
// language; the message of the error itself is the kind's Romanian source text.
enum class TDSTlsFailure {
    UntrustedCertificate, // no trusted authority signed it (self-signed, unknown issuer)
    CertificateExpired,   // expired or not valid yet
    HostNameMismatch,     // issued for another name than the server's
    CAFileUnreadable,     // the certificate file named in the settings cannot be read
    NotSecureServer,      // the server does not speak TLS on that port
    Other,                // any other handshake failure (detail in the message)
};

class EDataSnapTlsError : public EDataSnapError
{
public:
    // args: host, detail (the kind TlsRejected's arguments).
    EDataSnapTlsError(const QStringList &args, TDSTlsFailure failure, QString detail)
        : EDataSnapError(TDSErrorKind::TlsRejected, args), FFailure(failure), FDetail(std::move(detail))
    {
    }
    TDSTlsFailure failure() const { return FFailure; }
    // The TLS library's own words (English), for the log and as the tail of an Other message.
    const QString &detail() const { return FDetail; }

private:
    TDSTlsFailure FFailure;
    QString FDetail;
};

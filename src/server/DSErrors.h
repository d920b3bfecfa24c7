#pragma once
// Errors of the server interface. The message is shown to the worker unchanged; connection trouble is
// worded with "connection failed" or begins with "Timeout", so the terminal can tell it from a server
// error, and no other message of ours uses those words.

#include "storage/Exceptions.h"

class EDataSnapError : public Exception
{
public:
    using Exception::Exception;
};

// Why a secure (HTTPS) connection was not accepted. The terminal words each reason in the worker's
// language; the message of the error itself stays the transport's technical one.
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
    EDataSnapTlsError(const QString &message, TDSTlsFailure failure, QString detail)
        : EDataSnapError(message), FFailure(failure), FDetail(std::move(detail))
    {
    }
    TDSTlsFailure failure() const { return FFailure; }
    // The TLS library's own words (English), for the log and as the tail of an Other message.
    const QString &detail() const { return FDetail; }

private:
    TDSTlsFailure FFailure;
    QString FDetail;
};

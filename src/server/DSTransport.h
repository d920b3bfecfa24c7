#pragma once
// HTTP transport of one open connection: one libcurl easy handle, so the TCP (or TLS) connection is
// kept alive between calls. Blocking, with a connect time limit and a call time limit.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

struct TDSHttpReply {
    long status = 0;
    QByteArray pragma; // every Pragma header of the reply, joined with ","
    QByteArray body;
};

struct TDSTransportOptions {
    QByteArray baseUrl;       // "http://host:port" without a trailing "/"
    QString hostLabel;        // "host:port", for messages
    QByteArray authorization; // the full "Authorization: Basic ..." header line
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds callTimeout{30000};
    // A plant's server answers with a few hundred kilobytes at most; far more is a fault, refused
    // before it can fill the memory or freeze the screen that would show it.
    qint64 maxReplyBytes = 4 * 1024 * 1024;
    // HTTPS: the authorities' certificates (PEM) the server's certificate is checked against; empty:
    // the system's store.
    QByteArray caFile;
    // Set from another thread to end the call in progress at once (the window closes meanwhile); the
    // call then fails as closed early.
    std::shared_ptr<std::atomic<bool>> cancel;
};

enum class TDSTlsFailure;

// The reason of a failed TLS handshake from libcurl's code, the certificate check's verdict
// (CURLINFO_SSL_VERIFYRESULT) and libcurl's error text.
TDSTlsFailure ClassifyTlsFailure(int curlCode, long verifyResult, const QString &detail);

class TDSHttpTransport
{
public:
    explicit TDSHttpTransport(TDSTransportOptions options);
    ~TDSHttpTransport();
    TDSHttpTransport(const TDSHttpTransport &) = delete;
    TDSHttpTransport &operator=(const TDSHttpTransport &) = delete;

    // GET (empty body and post = false) or POST of path (beginning with "/"). Sends "Pragma:
    // dssession=ID" when sessionId is not empty. Throws EDataSnapError of a connection kind when no
    // HTTP answer arrives (time limit, refused, unresolved, closed), ReplyTooLarge past maxReplyBytes; EDataSnapTlsError
    // (kind TlsRejected) when the server's certificate is not accepted. A POST is sent at most once:
    // when the connection drops after its body went out the call fails with MaybeDone, since the
    // server may have done it; it is never re-sent on a fresh connection behind the caller's back.
    TDSHttpReply perform(bool post, const QByteArray &path, const QByteArray &body,
                         const QByteArray &sessionId);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

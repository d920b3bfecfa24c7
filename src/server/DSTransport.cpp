#include "server/DSTransport.h"

#include "server/DSErrors.h"
#include "server/ServerLog.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString seconds(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return QString::number(limit.count() / 1000);
    return QString::number(static_cast<double>(limit.count()) / 1000.0, 'g', 6);
}

long verifyResult(CURL *c)
{
    long result = 0;
    curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &result);
    return result;
}

} // namespace

TDSTlsFailure ClassifyTlsFailure(int curlCode, long verifyResult, const QString &detail)
{
    switch (curlCode) {
    case CURLE_SSL_CACERT_BADFILE:
        return TDSTlsFailure::CAFileUnreadable;
    case CURLE_PEER_FAILED_VERIFICATION:
        // libcurl checks the name itself and leaves no verdict number for it: its text tells
        // ("... subject name matches target host name ...", "... does not match target host name ...").
        if (detail.contains(QLatin1String("target host name")))
            return TDSTlsFailure::HostNameMismatch;
        // Otherwise the chain's verdict (OpenSSL's X509_V_ERR_* numbers).
        switch (verifyResult) {
        case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        case 64: // X509_V_ERR_IP_ADDRESS_MISMATCH
            return TDSTlsFailure::HostNameMismatch;
        case 9:  // X509_V_ERR_CERT_NOT_YET_VALID
        case 10: // X509_V_ERR_CERT_HAS_EXPIRED
            return TDSTlsFailure::CertificateExpired;
        case 2:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
        case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
        case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
        case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
            return TDSTlsFailure::UntrustedCertificate;
        default:
            return TDSTlsFailure::Other;
        }
    case CURLE_SSL_CONNECT_ERROR:
        // A plain HTTP answer where a TLS record was expected.
        if (detail.contains(QLatin1String("wrong version number")) ||
            detail.contains(QLatin1String("packet length too long")))
            return TDSTlsFailure::NotSecureServer;
        return TDSTlsFailure::Other;
    default:
        return TDSTlsFailure::Other;
    }
}

struct TDSHttpTransport::Impl {
    TDSTransportOptions options;
    CURL *curl = nullptr;
    curl_slist *headers = nullptr;
    QByteArray headersSession; // the session the cached header list was built for
    bool headersPost = false;
    bool headersBuilt = false;
    QByteArray lastUrl; // libcurl parses a URL each time it is set: set it only when it changes
    TDSHttpReply reply;
    bool tooLarge = false;
    // The request body, handed to libcurl whole so that it goes out with the headers in one write.
    // When a kept-alive connection dies before the answer, libcurl sends the request again on a
    // fresh connection; onPrereq, called before each request goes out, refuses that second one.
    QByteArray body;
    int requestsStarted = 0;
    bool resendRefused = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t bytes = size * count;
        if (self->reply.body.size() + static_cast<qint64>(bytes) > self->options.maxReplyBytes) {
            self->tooLarge = true;
            return 0; // aborts the transfer
        }
        self->reply.body.append(data, static_cast<qsizetype>(bytes));
        return bytes;
    }

    static int onPrereq(void *user, char *, char *, int, int)
    {
        auto *self = static_cast<Impl *>(user);
        // Redirects are off, so a second request within one transfer is libcurl's own re-send.
        if (++self->requestsStarted > 1 && !self->body.isNull()) {
            self->resendRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto *self = static_cast<Impl *>(user);
        return self->options.cancel && self->options.cancel->load() ? 1 : 0;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Impl *>(user);
        const size_t bytes = size * count;
        const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(bytes));
        if (line.startsWith("HTTP/")) {
            // A new status line (after an interim answer): headers start over.
            self->reply.pragma.clear();
        } else if (line.size() > 7 && line.left(7).toLower() == "pragma:") {
            if (!self->reply.pragma.isEmpty())
                self->reply.pragma += ',';
            self->reply.pragma += line.mid(7).trimmed();
        }
        return bytes;
    }

    void buildHeaders(bool post, const QByteArray &sessionId)
    {
        if (headersBuilt && headersPost == post && headersSession == sessionId)
            return;
        curl_slist_free_all(headers);
        headers = nullptr;
        headers = curl_slist_append(headers, "Accept: application/json");
        if (post)
            headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
        // libcurl would otherwise wait for a "100 Continue" before sending a larger body.
        headers = curl_slist_append(headers, "Expect:");
        headers = curl_slist_append(headers, "If-Modified-Since: Mon, 1 Oct 1990 05:00:00 GMT");
        headers = curl_slist_append(headers, options.authorization.constData());
        if (!sessionId.isEmpty())
            headers = curl_slist_append(headers, ("Pragma: dssession=" + sessionId).constData());
        headersBuilt = true;
        headersPost = post;
        headersSession = sessionId;
    }
};

TDSHttpTransport::TDSHttpTransport(TDSTransportOptions options) : d(std::make_unique<Impl>())
{
    initCurlOnce();
    d->options = std::move(options);
    d->curl = curl_easy_init();
    if (!d->curl)
        throw EDataSnapError(QStringLiteral("The HTTP client could not be initialised."));
    CURL *c = d->curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d->options.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(d->options.callTimeout.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorBuffer);
    // Certificates are checked (libcurl's defaults, stated here so nobody turns them off by accident).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!d->options.caFile.isEmpty()) {
        // Only the named file counts then: the system's folder of authorities is left out.
        curl_easy_setopt(c, CURLOPT_CAINFO, d->options.caFile.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Impl::onPrereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, d.get());
    if (d->options.cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, d.get());
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
}

namespace
{
// One probe of the server's port under the other protocol: true when libcurl's transfer succeeds.
// `tune` sets what the probe asks for beyond the URL, the protocol and the limits.
template <typename Tune>
bool ProbeSucceeds(const QByteArray &url, const char *protocol, std::chrono::milliseconds timeout, Tune tune)
{
    CURL *probe = curl_easy_init();
    if (!probe)
        return false;
    curl_easy_setopt(probe, CURLOPT_URL, url.constData());
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(probe, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(probe, CURLOPT_PROTOCOLS_STR, protocol);
    tune(probe);
    const bool ok = curl_easy_perform(probe) == CURLE_OK;
    curl_easy_cleanup(probe);
    return ok;
}
} // namespace

// Whether the server of a plain-HTTP base URL completes a TLS handshake on the same port: the
// connection was closed or answered with bytes that are no HTTP, and the worker should read that
// the HTTPS switch is off rather than that the server failed. The certificate is not checked here:
// nothing is sent over this connection.
bool ServerSpeaksTls(const QByteArray &plainBaseUrl, std::chrono::milliseconds timeout)
{
    if (!plainBaseUrl.startsWith("http://"))
        return false;
    return ProbeSucceeds("https://" + plainBaseUrl.mid(7), "https", timeout, [](CURL *probe) {
        curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    });
}

// Whether the server of an HTTPS base URL answers plain HTTP on the same port (any status).
bool ServerSpeaksPlainHttp(const QByteArray &secureBaseUrl, std::chrono::milliseconds timeout)
{
    if (!secureBaseUrl.startsWith("https://"))
        return false;
    return ProbeSucceeds("http://" + secureBaseUrl.mid(8) + "/", "http", timeout,
                         [](CURL *probe) { curl_easy_setopt(probe, CURLOPT_NOBODY, 1L); });
}

TDSHttpTransport::~TDSHttpTransport()
{
    curl_slist_free_all(d->headers);
    curl_easy_cleanup(d->curl);
}

TDSHttpReply TDSHttpTransport::perform(bool post, const QByteArray &path, const QByteArray &body,
                                       const QByteArray &sessionId)
{
    CURL *c = d->curl;
    d->buildHeaders(post, sessionId);
    d->reply = TDSHttpReply();
    d->tooLarge = false;
    d->errorBuffer[0] = '\0';
    if (d->lastUrl.size() != d->options.baseUrl.size() + path.size() || !d->lastUrl.endsWith(path)) {
        d->lastUrl = d->options.baseUrl + path;
        curl_easy_setopt(c, CURLOPT_URL, d->lastUrl.constData());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    // A POST's body is never null (an empty one is ""), so that onPrereq tells it from a GET.
    d->body = post ? (body.isNull() ? QByteArray("") : body) : QByteArray();
    d->requestsStarted = 0;
    d->resendRefused = false;
    if (post) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(d->body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, d->body.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString host = d->options.hostLabel;
        const QString detail = QString::fromUtf8(d->errorBuffer[0] ? d->errorBuffer : curl_easy_strerror(rc));
        qCDebug(lcServer) << "transport error" << rc << detail << "certificate check" << verifyResult(c);
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: {
            // A kept-alive connection reports no connect time of its own, but the request on it began
            // (pre-transfer time); only a connection that never came up ran into the connect limit,
            // which libcurl caps at the call limit.
            curl_off_t connectUs = 0;
            curl_off_t pretransferUs = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectUs);
            curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
            const bool connected = connectUs > 0 || pretransferUs > 0;
            const auto limit = connected ? d->options.callTimeout
                                         : std::min(d->options.connectTimeout, d->options.callTimeout);
            throw EDataSnapError(TDSErrorKind::Timeout, {host, seconds(limit)});
        }
        case CURLE_COULDNT_CONNECT:
            throw EDataSnapError(TDSErrorKind::Refused, {host});
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            throw EDataSnapError(TDSErrorKind::NotResolved, {host});
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            // A TLS server cannot have carried out a plain request: the HTTPS switch is off.
            if (ServerSpeaksTls(d->options.baseUrl, d->options.connectTimeout))
                throw EDataSnapError(TDSErrorKind::NeedsHttps, {host});
            // A request that reached the server may have been carried out before the connection dropped.
            if (post && d->requestsStarted > 0)
                throw EDataSnapError(TDSErrorKind::MaybeDone, {host});
            throw EDataSnapError(TDSErrorKind::ClosedEarly, {host});
        case CURLE_ABORTED_BY_CALLBACK:
            // libcurl wanted to send the request again on a fresh connection: the first one went out.
            if (d->resendRefused)
                throw EDataSnapError(TDSErrorKind::MaybeDone, {host});
            throw EDataSnapError(TDSErrorKind::ClosedEarly, {host});
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        {
            TDSTlsFailure failure = ClassifyTlsFailure(rc, verifyResult(c), detail);
            // A plain server may close the connection on the handshake's bytes before its error page
            // arrives: whether it answers plain HTTP on the same port tells it apart.
            if (failure == TDSTlsFailure::Other && rc == CURLE_SSL_CONNECT_ERROR &&
                ServerSpeaksPlainHttp(d->options.baseUrl, d->options.connectTimeout))
                failure = TDSTlsFailure::NotSecureServer;
            throw EDataSnapTlsError({host, detail}, failure, detail);
        }
        case CURLE_WRITE_ERROR:
            if (d->tooLarge)
                throw EDataSnapError(TDSErrorKind::ReplyTooLarge,
                                     {QString::number(d->options.maxReplyBytes)});
            [[fallthrough]];
        default:
            // A TLS server's alert read as an answer.
            if (rc == CURLE_WEIRD_SERVER_REPLY && ServerSpeaksTls(d->options.baseUrl, d->options.connectTimeout))
                throw EDataSnapError(TDSErrorKind::NeedsHttps, {host});
            // The server was reached but its answer could not be taken (an oversized header, a malformed
            // status line, ...): a server fault, never worded as a connection failure, so the terminal
            // does not keep retrying it as one.
            throw EDataSnapError(TDSErrorKind::ReplyUnreadable, {host, detail});
        }
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    d->reply.status = status;
    return std::move(d->reply);
}

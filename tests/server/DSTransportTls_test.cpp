// The reason read from a failed TLS handshake: libcurl's code, the certificate check's verdict and
// its text decide which words the worker reads.

#include "server/DSErrors.h"
#include "server/DSTransport.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace
{

// Each row pairs libcurl's result code, the certificate check's verdict number and libcurl's error
// text with the TDSTlsFailure that ClassifyTlsFailure must return. One code can lead to several
// reasons. Under CURLE_PEER_FAILED_VERIFICATION, rows with a verdict of 0 or -1 differ only in
// their text: a host-name text gives HostNameMismatch and other text gives Other. Under
// CURLE_SSL_CONNECT_ERROR, only the text separates a server that is not secure from a reset
// connection.
TEST(TlsFailure, ReasonFromLibcurl)
{
    using F = TDSTlsFailure;
    const struct {
        CURLcode code;
        // The verdict number is not always set: rows use 0 and -1, and there the text alone
        // decides.
        long verify;
        const char *detail;
        F expected;
    } cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, 18, "SSL certificate problem: self-signed certificate",
         F::UntrustedCertificate},
        {CURLE_PEER_FAILED_VERIFICATION, 20, "unable to get local issuer certificate",
         F::UntrustedCertificate},
        {CURLE_PEER_FAILED_VERIFICATION, 19, "self-signed certificate in certificate chain",
         F::UntrustedCertificate},
        {CURLE_PEER_FAILED_VERIFICATION, 10, "certificate has expired", F::CertificateExpired},
        {CURLE_PEER_FAILED_VERIFICATION, 9, "certificate is not yet valid", F::CertificateExpired},
        // The chain passed: libcurl's own name check refused it.
        {CURLE_PEER_FAILED_VERIFICATION, 0,
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         F::HostNameMismatch},
        {CURLE_PEER_FAILED_VERIFICATION, -1,
         "SSL: certificate subject name 'x' does not match target host name 'y'", F::HostNameMismatch},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "some verdict without a number", F::Other},
        {CURLE_PEER_FAILED_VERIFICATION, 62, "hostname mismatch", F::HostNameMismatch},
        {CURLE_PEER_FAILED_VERIFICATION, 7, "certificate signature failure", F::Other},
        {CURLE_SSL_CACERT_BADFILE, 0, "error setting certificate file: /x.pem", F::CAFileUnreadable},
        {CURLE_SSL_CONNECT_ERROR, 0, "error:0A00010B:SSL routines::wrong version number", F::NotSecureServer},
        {CURLE_SSL_CONNECT_ERROR, 0, "OpenSSL SSL_connect: Connection reset by peer", F::Other},
        {CURLE_SSL_CERTPROBLEM, 0, "unable to use client certificate", F::Other},
    };
    for (const auto &c : cases) {
        // Each row's detail text differs, so it names the row that failed.
        SCOPED_TRACE(c.detail);
        // Every detail here is ASCII, so fromLatin1 keeps it unchanged.
        EXPECT_EQ(ClassifyTlsFailure(c.code, c.verify, QString::fromLatin1(c.detail)), c.expected);
    }
}

} // namespace

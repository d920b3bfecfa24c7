/*
 * Checks a PEM certificate and private key with GnuTLS before the server listens, filling a
 * TlsCheck. It parses the certificate for its validity window, then parses the key on its own so a
 * bad key is told apart from a bad certificate. Last, it loads both into throwaway credentials to
 * see whether they fit, and each GnuTLS object is freed right after its step. Only when all three
 * steps pass is usable set; the window is then compared with now to pick at most one warning.
 */
#include "TlsFiles.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace plantserver
{

namespace
{
// Points GnuTLS at the string's bytes without copying; the field is non-const, hence the
// const_cast. The string must stay alive while the datum is used, which holds for the caller's
// parameters here.
gnutls_datum_t datum(const std::string &text)
{
    return gnutls_datum_t{reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())),
                          static_cast<unsigned>(text.size())};
}
} // namespace

TlsCheck checkTlsFiles(const std::string &certPem, const std::string &keyPem, const QDateTime &now)
{
    TlsCheck check;
    const gnutls_datum_t cert = datum(certPem);
    const gnutls_datum_t key = datum(keyPem);

    gnutls_x509_crt_t crt = nullptr;
    if (gnutls_x509_crt_init(&crt) < 0) {
        check.error = QStringLiteral("the TLS library could not start");
        return check;
    }
    // The first certificate of the file is the server's own.
    int rc = gnutls_x509_crt_import(crt, &cert, GNUTLS_X509_FMT_PEM);
    if (rc < 0) {
        gnutls_x509_crt_deinit(crt);
        check.error = QStringLiteral("the certificate file holds no PEM certificate (%1)")
                          .arg(QString::fromUtf8(gnutls_strerror(rc)));
        return check;
    }
    check.notBefore = QDateTime::fromSecsSinceEpoch(gnutls_x509_crt_get_activation_time(crt), Qt::UTC);
    check.notAfter = QDateTime::fromSecsSinceEpoch(gnutls_x509_crt_get_expiration_time(crt), Qt::UTC);
    gnutls_x509_crt_deinit(crt);

    gnutls_x509_privkey_t pkey = nullptr;
    gnutls_x509_privkey_init(&pkey);
    rc = gnutls_x509_privkey_import(pkey, &key, GNUTLS_X509_FMT_PEM);
    gnutls_x509_privkey_deinit(pkey);
    if (rc < 0) {
        check.error = QStringLiteral("the key file holds no unencrypted PEM private key (%1)")
                          .arg(QString::fromUtf8(gnutls_strerror(rc)));
        return check;
    }

    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    rc = gnutls_certificate_set_x509_key_mem(credentials, &cert, &key, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(credentials);
    // Tested before the generic failure, so a mismatched pair gets its own message.
    if (rc == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
        check.error = QStringLiteral("the private key does not fit the certificate (it belongs to another one)");
        return check;
    }
    if (rc < 0) {
        check.error = QStringLiteral("the certificate and key cannot be used: %1")
                          .arg(QString::fromUtf8(gnutls_strerror(rc)));
        return check;
    }
    check.usable = true;

    const auto day = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")); };
    // Not-yet-valid is tested first, and the last branch warns under 30 days (2,592,000 s). With
    // 10 days 5 hours left, secsTo is 882,000 and integer division gives "in 10 days"; with under
    // one day left it says 0 days.
    if (now < check.notBefore)
        check.warning = QStringLiteral("the certificate is not valid before %1: terminals refuse it until then")
                            .arg(day(check.notBefore));
    else if (now >= check.notAfter)
        check.warning = QStringLiteral("the certificate expired on %1: terminals refuse it; renew it")
                            .arg(day(check.notAfter));
    else if (now.secsTo(check.notAfter) < 30LL * 24 * 3600)
        check.warning = QStringLiteral("the certificate expires on %1 (in %2 days): renew it before then")
                            .arg(day(check.notAfter))
                            .arg(now.secsTo(check.notAfter) / (24 * 3600));
    return check;
}

} // namespace plantserver

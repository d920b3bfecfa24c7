/*
 * Stores passwords as "pbkdf2-sha256$iterations$salt$hash", with a base64 salt and a
 * PBKDF2-HMAC-SHA256 hash, and checks a password against such a string or against a plain stored
 * value. Make draws a 16-byte random salt and derives a 32-byte hash. Verify parses the stored
 * string and re-derives with its salt and count. It then compares the result in constant time.
 * OpenSSL failures throw std::runtime_error.
 */
#include "app/platform/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace PasswordHash
{
namespace
{

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// Bounds on a stored iteration count: a tampered file must not make the check hang or run
// with next to no work.
constexpr int MinIterations = 1000;
constexpr int MaxIterations = 10000000;

// length sets the output size; Verify passes the stored hash's size, which Parse has fixed at 32
// bytes.
QByteArray Derive(const QString &password, const QByteArray &salt, int iterations, int length)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ; only a length difference returns
// early.
bool EqualConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Needs exactly four '$'-separated parts, a count from 1000 to 10000000, and strictly valid
// base64. The salt must be 1 to 64 bytes. For example "pbkdf2-sha256$999$..." fails on its count.
bool Parse(const QString &stored, Parsed &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < MinIterations || out.iterations > MaxIterations)
        return false;
    const auto decode = [](const QString &text, QByteArray &into) {
        auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        into = *r;
        return true;
    };
    if (!decode(parts[2], out.salt) || !decode(parts[3], out.hash))
        return false;
    // A shortened hash would still match its own prefix: only the full length counts.
    return !out.salt.isEmpty() && out.salt.size() <= 64 && out.hash.size() == HashBytes;
}

} // namespace

// An empty password gives an empty string, which Verify reads as NoPassword. Verify accepts only
// counts from 1000 to 10000000.
QString Make(const QString &password, int iterations)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random bytes for the password salt");
    const QByteArray hash = Derive(password, salt, iterations, HashBytes);
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool IsHashed(const QString &stored)
{
    return stored.startsWith(Scheme + QLatin1Char('$'));
}

VerifyResult Verify(const QString &password, const QString &stored)
{
    // An empty stored value is NoPassword whatever password is given.
    if (stored.isEmpty())
        return VerifyResult::NoPassword;
    if (IsHashed(stored)) {
        Parsed p;
        // A malformed hashed string is a Mismatch; it never falls through to the plain comparison
        // below.
        if (!Parse(stored, p))
            return VerifyResult::Mismatch;
        return EqualConstantTime(Derive(password, p.salt, p.iterations, int(p.hash.size())), p.hash)
                   ? VerifyResult::Match
                   : VerifyResult::Mismatch;
    }
    // A plain value from an older settings file: exact comparison, letter case included.
    return EqualConstantTime(password.toUtf8(), stored.toUtf8()) ? VerifyResult::MatchPlain
                                                                 : VerifyResult::Mismatch;
}

} // namespace PasswordHash

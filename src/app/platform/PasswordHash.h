#pragma once

#include <QString>

// The administrator password as stored in Settings.ini: "pbkdf2-sha256$<iterations>$<salt>$<hash>",
// salt and hash in base64, PBKDF2-HMAC-SHA256 with a random 16-byte salt and a 32-byte hash.
namespace PasswordHash
{

constexpr int DefaultIterations = 120000;

// A new stored value for a password (fresh salt). An empty password gives an empty value:
// no password.
QString Make(const QString &password, int iterations = DefaultIterations);

// True when the stored value has our self-describing form (anything else non-empty is a plain
// legacy value).
bool IsHashed(const QString &stored);

enum class VerifyResult {
    NoPassword, // stored value empty: nothing to check
    Match,
    Mismatch,
    MatchPlain, // a plain legacy value matched: the caller stores Make(password) in its place
};

// Checks an entered password against a stored value in constant time. A malformed hashed
// value never matches.
VerifyResult Verify(const QString &password, const QString &stored);

} // namespace PasswordHash

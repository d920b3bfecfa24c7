/*
 * Tests for PasswordHash, which turns a password into a stored string of four '$'-separated fields
 * and later checks typed text against that string. The fields are a scheme tag, an iteration
 * count, a base64 salt and a base64 hash. Verify gives one of four results: Match for a good
 * hashed value, MatchPlain for an exact match against a stored value that is not hashed,
 * NoPassword when the stored value is empty, and Mismatch otherwise. Any hashed value that cannot
 * be parsed, or whose iteration count is out of range, always yields Mismatch, even when the typed
 * text equals the stored text.
 */
#include "app/platform/PasswordHash.h"

#include <gtest/gtest.h>

using PasswordHash::VerifyResult;

namespace
{

// Iterations kept low in tests that make many hashes; the format carries the count.
constexpr int FastIterations = 1000;

// A round trip. The stored string must not contain the password, and entered text that differs
// only in letter case, only by 'ă' against 'a', or that is empty must all be refused.
TEST(PasswordHash, MadeValueVerifiesOnlyTheSamePassword)
{
    const QString stored = PasswordHash::Make(QStringLiteral("Parolă1"), FastIterations);
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Parolă1")));
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("Parolă1"), stored), VerifyResult::Match);
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("parolă1"), stored), VerifyResult::Mismatch);
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("Parola1"), stored), VerifyResult::Mismatch);
    EXPECT_EQ(PasswordHash::Verify(QString(), stored), VerifyResult::Mismatch);
}

// Make draws a new salt on each call, so two values made from the same password differ, yet each
// one still verifies.
TEST(PasswordHash, EachValueHasItsOwnSalt)
{
    const QString a = PasswordHash::Make(QStringLiteral("1234"), FastIterations);
    const QString b = PasswordHash::Make(QStringLiteral("1234"), FastIterations);
    EXPECT_NE(a, b);
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("1234"), b), VerifyResult::Match);
}

TEST(PasswordHash, EmptyPasswordMeansNone)
{
    // Make on an empty password returns an empty string, so an empty stored value stands for no
    // password at all, and Verify then answers NoPassword whatever is typed.
    EXPECT_TRUE(PasswordHash::Make(QString()).isEmpty());
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("anything"), QString()), VerifyResult::NoPassword);
}

TEST(PasswordHash, DefaultIterationsAreStoredInTheValue)
{
    const QString stored = PasswordHash::Make(QStringLiteral("x"));
    // Field 1 of the '$'-split string is the iteration count, e.g. "pbkdf2-sha256$4096$…" gives
    // 4096.
    EXPECT_EQ(stored.section(QLatin1Char('$'), 1, 1).toInt(), PasswordHash::DefaultIterations);
}

// A value written by any standard PBKDF2-HMAC-SHA256 ("password", salt "salt", 4096 rounds,
// the published test vector) is read by ours: the stored form is plain PBKDF2, not a variant.
TEST(PasswordHash, ReadsAStandardVector)
{
    const QString stored =
        QStringLiteral("pbkdf2-sha256$4096$c2FsdA==$xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=");
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("password"), stored), VerifyResult::Match);
    EXPECT_EQ(PasswordHash::Verify(QStringLiteral("passwore"), stored), VerifyResult::Mismatch);
}

// One row of the parameter table; name labels failures and becomes the generated test's name
// suffix.
struct VerifyCase {
    const char *name;
    QString entered;
    QString stored;
    VerifyResult expected;
};

class PasswordHashVerify : public testing::TestWithParam<VerifyCase>
{
};

TEST_P(PasswordHashVerify, Table)
{
    const VerifyCase &c = GetParam();
    EXPECT_EQ(PasswordHash::Verify(c.entered, c.stored), c.expected) << c.name;
}

// The same standard vector as above; each damaged case below is made from it with one field
// changed, so only that change can explain a Mismatch.
const QString Good =
    QStringLiteral("pbkdf2-sha256$4096$c2FsdA==$xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=");

// Both 1 and 2000000000 iterations are refused, so Verify keeps the stored count within bounds
// before it derives anything from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordHashVerify,
    testing::Values(
        // Plain values of older settings files: exact match, letter case included.
        VerifyCase{"plain match", QStringLiteral("Admin"), QStringLiteral("Admin"), VerifyResult::MatchPlain},
        VerifyCase{"plain other case", QStringLiteral("admin"), QStringLiteral("Admin"),
                   VerifyResult::Mismatch},
        VerifyCase{"plain prefix", QStringLiteral("Adm"), QStringLiteral("Admin"), VerifyResult::Mismatch},
        VerifyCase{"plain with blank", QStringLiteral("Admin "), QStringLiteral("Admin"),
                   VerifyResult::Mismatch},
        VerifyCase{"plain diacritics", QStringLiteral("țară"), QStringLiteral("țară"),
                   VerifyResult::MatchPlain},
        // A damaged hashed value never unlocks, whatever is typed (the typed text being the
        // damaged value itself included).
        VerifyCase{"too few parts", QStringLiteral("password"), QStringLiteral("pbkdf2-sha256$4096$c2FsdA=="),
                   VerifyResult::Mismatch},
        VerifyCase{"damaged typed as is", QStringLiteral("pbkdf2-sha256$x"),
                   QStringLiteral("pbkdf2-sha256$x"), VerifyResult::Mismatch},
        VerifyCase{"iterations not a number", QStringLiteral("password"),
                   QString(Good).replace(QStringLiteral("$4096$"), QStringLiteral("$40a6$")),
                   VerifyResult::Mismatch},
        VerifyCase{"iterations too few", QStringLiteral("password"),
                   QString(Good).replace(QStringLiteral("$4096$"), QStringLiteral("$1$")),
                   VerifyResult::Mismatch},
        VerifyCase{"iterations beyond bound", QStringLiteral("password"),
                   QString(Good).replace(QStringLiteral("$4096$"), QStringLiteral("$2000000000$")),
                   VerifyResult::Mismatch},
        VerifyCase{"salt not base64", QStringLiteral("password"),
                   QString(Good).replace(QStringLiteral("c2FsdA=="), QStringLiteral("c2F*dA==")),
                   VerifyResult::Mismatch},
        VerifyCase{"hash cut short", QStringLiteral("password"), Good.left(Good.size() - 12),
                   VerifyResult::Mismatch},
        VerifyCase{"good", QStringLiteral("password"), Good, VerifyResult::Match}),
    [](const testing::TestParamInfo<VerifyCase> &info) {
        // gtest parameter names may hold only letters, digits and underscores, so "too few parts"
        // becomes "too_few_parts".
        std::string n = info.param.name;
        // Each char is cast to unsigned char because isalnum is undefined for negative values
        // other than EOF, which bytes of non-ASCII text could produce.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

} // namespace

// Wire forms without a network: date-times, integers, the request body, reply reading and the
// mapping of a result list onto typed parameters.
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{

// Builds a local QDateTime from its parts, with the time parts defaulting to zero, so dt(2024, 5,
// 1) is midnight; every call in this file gives a valid date, and refused inputs use a default
// QDateTime instead.
QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(DSWire, ParsesTheServersDateTimeForms)
{
    // Each case pairs a wire text with the value ParseDateTime must return; an invalid expected
    // value means the result must be an empty optional.
    struct Case {
        const char *text;
        QDateTime expected; // invalid: must be refused
    };
    // In the space form, up to three fraction digits are a millisecond count as written, so ".5"
    // is 5 ms and ".50" is 50 ms, while after a "T" the same ".5" is half a second, 500 ms. Four
    // or more digits are a fraction rounded to the millisecond: ".99951" gives 1000 ms and carries
    // into second 8, and ".9999" at 23:59:59 carries into the next day. After a bare date only a
    // zero fraction is allowed.
    const Case cases[] = {
        {"2024-05-01 13:45:07.5", dt(2024, 5, 1, 13, 45, 7, 5)}, // milliseconds without padding
        {"2024-05-01 13:45:07.50", dt(2024, 5, 1, 13, 45, 7, 50)},
        {"2024-05-01 13:45:07.005", dt(2024, 5, 1, 13, 45, 7, 5)},
        {"2024-05-01 13:45:07.999", dt(2024, 5, 1, 13, 45, 7, 999)},
        {"2024-05-01 13:45:07.0", dt(2024, 5, 1, 13, 45, 7)},
        {"2024-05-01 13:45:07", dt(2024, 5, 1, 13, 45, 7)},
        {"2024-05-01.0", dt(2024, 5, 1)}, // midnight
        {"2024-05-01", dt(2024, 5, 1)},
        {"2024-05-01T13:45:07.5", dt(2024, 5, 1, 13, 45, 7, 500)}, // ISO: a decimal fraction
        {"2024-05-01T13:45:07", dt(2024, 5, 1, 13, 45, 7)},
        {"2024-05-01.5", QDateTime()},
        // More than three digits: a decimal fraction of a second, rounded to the millisecond.
        {"2024-05-01 13:45:07.1234", dt(2024, 5, 1, 13, 45, 7, 123)},
        {"2024-05-01 13:45:07.1235", dt(2024, 5, 1, 13, 45, 7, 124)},
        {"2024-05-01 13:45:07.0005", dt(2024, 5, 1, 13, 45, 7, 1)},
        {"2024-05-01 13:45:07.1234567890123456789", dt(2024, 5, 1, 13, 45, 7, 123)},
        {"2024-05-01 13:45:07.99951", dt(2024, 5, 1, 13, 45, 8)},
        {"2024-05-01 23:59:59.9999", dt(2024, 5, 2)},
        {"2024-05-01 13:45:07.12a4", QDateTime()},
        {"2024-05-01 13:45:07.1234 ", dt(2024, 5, 1, 13, 45, 7, 123)},
        {"2024-05-01 25:00:00.0", QDateTime()},
        {"2024-02-30 10:00:00.0", QDateTime()},
        {"2024-05-01 13:45", QDateTime()},
        {"2024-05-01 13:45:07.", QDateTime()},
        {"2024-05-01 13:45:07.-1", QDateTime()},
        {"", QDateTime()},
        {"yesterday", QDateTime()},
    };
    for (const Case &c : cases) {
        // Tags any failure with the input text, so the failing case of the table can be told
        // apart.
        SCOPED_TRACE(c.text);
        const auto parsed = dswire::ParseDateTime(QString::fromLatin1(c.text));
        if (c.expected.isValid()) {
            // ASSERT ends the test before an empty optional could be dereferenced on the next
            // line, which leaves the remaining cases unchecked.
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, c.expected);
        } else {
            EXPECT_FALSE(parsed.has_value());
        }
    }
}

TEST(DSWire, WritesTheClientsDateTimeForm)
{
    // FormatDateTime always writes three zero-padded millisecond digits, so 5 ms becomes ".005", a
    // form that ParseDateTime reads back as the same 5 ms.
    EXPECT_EQ(dswire::FormatDateTime(dt(2024, 5, 1, 13, 45, 7, 5)),
              QStringLiteral("2024-05-01 13:45:07.005"));
    EXPECT_EQ(dswire::FormatDateTime(dt(2024, 5, 1)), QStringLiteral("2024-05-01 00:00:00.000"));
}

TEST(DSWire, AcceptsWholeNumbersWithAFractionPart)
{
    struct Case {
        const char *json;
        std::optional<int> expected;
    };
    // ToInt32 accepts a JSON number only if it is whole and within the int32 range: "4.2e1" is
    // exactly 42 and passes, 42.5 and values one past either bound are refused, and so are
    // strings, booleans and null. The lowest bound is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit in an int.
    const Case cases[] = {
        {"42", 42},
        {"42.0", 42},
        {"-7.000", -7},
        {"4.2e1", 42},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"42.5", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"\"42\"", {}},
        {"true", {}},
        {"null", {}},
        {"1e300", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Wraps each scalar in brackets so that the document is an array and the value can be read
        // back as its element 0.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + c.json + "]");
        ASSERT_TRUE(doc.isArray());
        EXPECT_EQ(dswire::ToInt32(doc.array().at(0)), c.expected);
    }
}

TEST(DSWire, RequestBodyCarriesInputsInIndexOrderAndAnyTextExactly)
{
    std::vector<TDBXParameter> params;
    // The directions are mixed on purpose: only the In and InOut parameters a, b, c, d and e
    // should reach the body, in declaration order, while x (Out) and r (ReturnValue) are left out
    // even though x holds a value.
    for (const TDBXParamDecl &d : std::vector<TDBXParamDecl>{
             {QStringLiteral("a"), TDBXParameterDirection::In, TDBXDataType::WideString},
             {QStringLiteral("x"), TDBXParameterDirection::Out, TDBXDataType::WideString},
             {QStringLiteral("b"), TDBXParameterDirection::In, TDBXDataType::Int32},
             {QStringLiteral("c"), TDBXParameterDirection::InOut, TDBXDataType::Boolean},
             {QStringLiteral("d"), TDBXParameterDirection::In, TDBXDataType::DateTime},
             {QStringLiteral("e"), TDBXParameterDirection::In, TDBXDataType::WideString},
             {QStringLiteral("r"), TDBXParameterDirection::ReturnValue, TDBXDataType::Int32}})
        params.emplace_back(d);
    const QString text = QStringLiteral("ș\"\\/\r\n\t\x01 null ") + QChar(0xd83d); // unpaired surrogate too
    params[0].Value().SetWideString(text);
    params[1].Value().SetWideString(QStringLiteral("not sent"));
    params[2].Value().SetInt32(-5);
    params[3].Value().SetBoolean(true);
    params[4].Value().SetDateTime(dt(2024, 5, 1, 13, 45, 7, 5));
    // params[5] stays NULL
    const QByteArray body = BuildRequestBody(params);
    EXPECT_EQ(body, QByteArray(R"({"_parameters":["\u0219\"\\/\r\n\t\u0001 null \ud83d",-5,true,)"
                               R"("2024-05-01 13:45:07.005",null]})"));
    // Every byte must be below 0x80, so the body is plain ASCII whatever text the parameters hold.
    for (char c : body)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    // What a JSON reader makes of it is the text we started from.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Only the first 11 characters are compared; they end before the unpaired surrogate, so the
    // check does not depend on how the JSON reader treats it.
    EXPECT_EQ(doc.object().value(QLatin1String("_parameters")).toArray().at(0).toString().left(11),
              text.left(11));
}

TEST(DSWire, ReadsTheSessionFromPragma)
{
    struct Case {
        const char *pragma;
        const char *id;
    };
    const Case cases[] = {
        {"dssession=962936.585703.822312,dssessionexpires=1200000", "962936.585703.822312"},
        {"no-cache, dssession=1.2.3", "1.2.3"},
        {"dssessionexpires=5,DSSession=abc", "abc"},
        {"", ""},
        {"no-cache", ""},
        {"dssession=", ""},
        {"dssession=a b", ""},
        {"dssession=a\x01", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dswire::SessionFromPragma(c.pragma), QByteArray(c.id)) << c.pragma;
}

TEST(DSWire, ClassifiesReplies)
{
    using K = dswire::TDSReply::Kind;
    struct Case {
        long status;
        const char *body;
        K kind;
        const char *message; // exact for server texts, a fragment for ours
        bool exact;
    };
    // A 2xx reply with a result array is Result. An "error" member makes the reply Error, carrying
    // the server's text even with status 200, and a SessionExpired member makes it SessionExpired.
    // Any other body becomes an Error whose message names the HTTP status or describes what is
    // wrong with the answer.
    const Case cases[] = {
        {200, R"({"result":["a",1]})", K::Result, "", false},
        {201, R"({"result":[]})", K::Result, "", false},
        {500, R"({"error":"Cod de bare necunoscut: \u0219"})", K::Error, "Cod de bare necunoscut: ș", true},
        {200, R"({"error":"Timeout in the database"})", K::Error, "Timeout in the database", true},
        {403, R"({"SessionExpired":"The specified session has expired"})", K::SessionExpired, "", false},
        {403, "<HTML><BODY>Forbidden</BODY></HTML>", K::Error, "HTTP 403", false},
        {401, "", K::Error, "HTTP 401", false},
        {500, "<html>Internal</html>", K::Error, "HTTP 500", false},
        {404, "<html>Not found</html>", K::Error, "starea HTTP 404", false},
        {200, "<!DOCTYPE html><html></html>", K::Error, "pagină HTML", false},
        {200, R"({"result":["a",)", K::Error, "nu este JSON valid", false},
        {200, "", K::Error, "este gol", false},
        {200, R"({"result":"a"})", K::Error, "lista de rezultate", false},
        {200, R"(["a"])", K::Error, "lista de rezultate", false},
        {200, "\xff\xfe", K::Error, "nu este JSON valid", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = dswire::ParseReply(c.status, "dssession=7.7.7,dssessionexpires=1", c.body);
        EXPECT_EQ(reply.kind, c.kind);
        EXPECT_EQ(reply.sessionId, QByteArray("7.7.7"));
        // Only Error replies carry a message to compare.
        if (c.kind != K::Error)
            continue;
        const QString expected = QString::fromUtf8(c.message);
        if (c.exact) {
            EXPECT_EQ(reply.message, expected);
        } else {
            EXPECT_TRUE(reply.message.contains(expected)) << reply.message.toStdString();
            // A fault of the answer's form has a kind of its own, worded again by the terminal.
            EXPECT_NE(reply.errorKind, TDSErrorKind::Other);
            // The whole message must be rebuilt from errorKind's source text with errorArgs filled
            // in, so the message can be reproduced from the kind and the arguments alone.
            EXPECT_EQ(reply.message, FillPercentS(DSErrorSourceText(reply.errorKind), reply.errorArgs));
            // A fault in the answer's form must not be worded like a timeout or a failed
            // connection.
            for (const char *word : {"Timeout", "connection failed", "failed to connect"})
                EXPECT_FALSE(reply.message.contains(QLatin1String(word))) << reply.message.toStdString();
        }
    }
}

// The fixture declares one input, three outputs and a boolean return value, so ApplyResult expects
// a list of exactly four entries: the outputs in order, then the result.
class ApplyResultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const TDBXParamDecl &d : std::vector<TDBXParamDecl>{
                 {QStringLiteral("sBC"), TDBXParameterDirection::In, TDBXDataType::WideString},
                 {QStringLiteral("OutMsg"), TDBXParameterDirection::Out, TDBXDataType::WideString},
                 {QStringLiteral("OutMsgColor"), TDBXParameterDirection::Out, TDBXDataType::Int32},
                 {QStringLiteral("OutLogTime"), TDBXParameterDirection::Out, TDBXDataType::DateTime},
                 {QStringLiteral("ReturnParameter"), TDBXParameterDirection::ReturnValue,
                  TDBXDataType::Boolean}})
            params.emplace_back(d);
        params[0].Value().SetWideString(QStringLiteral("in"));
    }
    QJsonArray array(const char *json) { return QJsonDocument::fromJson(json).array(); }
    std::vector<TDBXParameter> params;
};

TEST_F(ApplyResultTest, PutsValuesOnOutputsThenResult)
{
    // "2.0" is accepted for Int32 just as ToInt32 accepts it, and "2024-05-01.0" is midnight; the
    // input parameter keeps its value.
    ApplyResult(array(R"(["Mesaj",2.0,"2024-05-01.0",true])"), params);
    EXPECT_EQ(params[0].Value().GetWideString(), QStringLiteral("in"));
    EXPECT_EQ(params[1].Value().GetWideString(), QStringLiteral("Mesaj"));
    EXPECT_EQ(params[2].Value().GetInt32(), 2);
    EXPECT_EQ(params[3].Value().GetDateTime(), dt(2024, 5, 1));
    EXPECT_TRUE(params[4].Value().GetBoolean());

    // A null entry leaves the parameter NULL, and its getters then return the type's default: an
    // empty string, 0 and false.
    ApplyResult(array(R"([null,null,null,null])"), params);
    EXPECT_TRUE(params[1].Value().IsNull());
    EXPECT_EQ(params[1].Value().GetWideString(), QString());
    EXPECT_EQ(params[2].Value().GetInt32(), 0);
    EXPECT_FALSE(params[4].Value().GetBoolean());
}

TEST_F(ApplyResultTest, RefusesWrongCountsAndTypesWithoutChangingAnything)
{
    // Known values are put in first so that each refused list can be shown to leave them alone.
    // Even a fault in the third or fourth entry (the "someday" date, a 1 given for the boolean)
    // must not change the entries before it, so ApplyResult checks the whole list before it writes
    // anything.
    ApplyResult(array(R"(["keep",1,"2024-05-01 10:00:00.0",false])"), params);
    const char *bad[] = {
        R"(["a",1,"2024-05-01.0"])",        R"(["a",1,"2024-05-01.0",true,5])",
        R"([1,1,"2024-05-01.0",true])",     R"(["a",1.5,"2024-05-01.0",true])",
        R"(["a","1","2024-05-01.0",true])", R"(["a",1,"someday",true])",
        R"(["a",1,"2024-05-01.0",1])",
    };
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ApplyResult(array(json), params), EDataSnapError);
        EXPECT_EQ(params[1].Value().GetWideString(), QStringLiteral("keep"));
        EXPECT_EQ(params[2].Value().GetInt32(), 1);
    }
}

TEST_F(ApplyResultTest, ReadingAParameterAsAnotherTypeIsAnError)
{
    // A value keeps the type it was declared with: reading it or setting it as another type
    // throws.
    EXPECT_THROW(params[0].Value().GetInt32(), EDataSnapError);
    EXPECT_THROW(params[2].Value().SetWideString(QStringLiteral("x")), EDataSnapError);
}

} // namespace

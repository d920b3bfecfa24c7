// The protocol server core, spoken to over raw HTTP: routing, inputs, sessions and answers.
#include "DsServer.h"

#include <httplib.h>

#include <QDateTime>
#include <gtest/gtest.h>

#include <thread>

using namespace plantserver;

namespace
{

// These are the only user and password the authenticate callback in SetUp accepts. The password
// holds a colon, so the 200 answers to the fixture client show that the server splits Basic
// credentials at the first colon only.
const char *const kUser = "terminal01";
const char *const kPassword = "secret:pw";

// Describes what a handler received: one item per input, "~" for NULL.
QString describe(const std::vector<QVariant> &args, const std::vector<ParamDecl> &decls)
{
    QStringList items;
    // decls and args are walked in parallel, so args must have at least as many items as decls.
    // Out and Result slots are skipped, which leaves only what the request supplied.
    for (size_t i = 0; i < decls.size(); ++i) {
        if (decls[i].dir != ParamDir::In && decls[i].dir != ParamDir::InOut)
            continue;
        // NULL is tested before the type switch, so an input sent as null reads "~" whatever its
        // declared type.
        if (args[i].isNull()) {
            items << QStringLiteral("~");
            continue;
        }
        switch (decls[i].type) {
        case ParamType::String:
            // Brackets keep an empty string, written "[]", apart from NULL, written "~".
            items << QLatin1Char('[') + args[i].toString() + QLatin1Char(']');
            break;
        case ParamType::Int32:
            items << QString::number(args[i].toInt());
            break;
        case ParamType::Boolean:
            items << (args[i].toBool() ? QStringLiteral("T") : QStringLiteral("F"));
            break;
        case ParamType::DateTime:
            items << args[i].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            break;
        }
    }
    // For example, the inputs "abc", 42 and true give "[abc],42,T", and the echo handler prefixes
    // its own label.
    return items.join(QLatin1Char(','));
}

// Each test gets a fresh server with the methods below under class TTest, and a client that sends
// the accepted Basic credentials.
class DsServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerOptions options;
        // Port 0 lets the system pick a free port, which the client reads back through
        // server->port() after start().
        options.port = 0;
        options.keepAliveTimeout = std::chrono::seconds(1);
        // idle() is virtual so that a derived fixture can shorten the session lifetime. The value
        // also comes back to the client as dssessionexpires.
        options.sessionIdle = idle();
        options.authenticate = [](const QString &user, const QString &password) {
            return user == QLatin1String(kUser) && password == QLatin1String(kPassword);
        };
        server = std::make_unique<DsServer>(options);
        // One echo per verb prefix, so a test can see which method a request reached.
        const std::vector<ParamDecl> decls{{QStringLiteral("s"), ParamDir::In, ParamType::String},
                                           {QStringLiteral("i"), ParamDir::In, ParamType::Int32},
                                           {QStringLiteral("b"), ParamDir::In, ParamType::Boolean},
                                           {QStringLiteral("r"), ParamDir::Result, ParamType::String}};
        // The same handler is registered under four names. The routing table shows a POST to
        // "Echo" reaching "updateEcho", so the label in the answer reveals which method a request
        // reached.
        for (const char *name : {"Echo", "updateEcho", "acceptEcho", "cancelEcho"}) {
            const QString label = QString::fromLatin1(name);
            server->registerMethod(QStringLiteral("TTest"), label, decls,
                                   [label, decls](const CallContext &, std::vector<QVariant> &args) {
                                       // args[3] is the Result slot of decls, and writing it is
                                       // how the handler returns its echo string.
                                       args[3] = label + QLatin1Char(':') + describe(args, decls);
                                   });
        }
        server->registerMethod(QStringLiteral("TTest"), QStringLiteral("Outputs"),
                               {{QStringLiteral("a"), ParamDir::Out, ParamType::String},
                                {QStringLiteral("n"), ParamDir::InOut, ParamType::Int32},
                                {QStringLiteral("r"), ParamDir::Result, ParamType::Boolean},
                                {QStringLiteral("t"), ParamDir::Out, ParamType::DateTime},
                                {QStringLiteral("z"), ParamDir::Out, ParamType::String}},
                               [](const CallContext &ctx, std::vector<QVariant> &args) {
                                   // The Out string mixes a non-ASCII letter, a slash, a quote, a
                                   // backslash, CR and LF with ctx.user. This checks the JSON
                                   // escaping and that the session's user reaches the handler.
                                   args[0] = QStringLiteral("Uș/\"\\\r\n") + ctx.user;
                                   // n is InOut: the request's value arrives in args[1] and the
                                   // doubled value goes back, so 21 becomes 42.
                                   args[1] = args[1].toInt() * 2;
                                   args[2] = true;
                                   // The answer shows this time as "2024-05-01 13:45:07.5".
                                   args[3] = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7, 5));
                                   // args[4] left unset: NULL
                               });
        server->registerMethod(QStringLiteral("TTest"), QStringLiteral("Fails"), {},
                               [](const CallContext &, std::vector<QVariant> &) {
                                   throw MethodError(QStringLiteral("Codul nu există"));
                               });
        // port() only makes sense once start() has succeeded, and an ASSERT here ends the test
        // early.
        ASSERT_TRUE(server->start());
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        // With URL encoding off, paths go out exactly as written, so the cases' %2F, %22, %25 and
        // double slashes reach the server untouched.
        client->set_url_encode(false);
        client->set_basic_auth(kUser, kPassword);
    }
    void TearDown() override
    {
        // The client is released first, so that none of its connections is still open when stop()
        // runs.
        client.reset();
        server->stop();
    }
    // The default idle time is 1200000 ms, twenty minutes.
    virtual std::chrono::milliseconds idle() const { return std::chrono::milliseconds(1200000); }

    std::unique_ptr<DsServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(DsServerTest, RoutesVerbsPathAndBodyInputs)
{
    struct Case {
        const char *verb;
        const char *path;
        const char *body;
        int status;
        const char *answer;
    };
    // The cases show the following rules. Prefix, class and method match in any letter case, and
    // the trailing slash is optional. %2F and %25 decode within a segment, a "null" segment is
    // NULL and an empty segment is an empty string. A GET body is ignored. A POST to a bare name
    // reaches the "update" method, while a quoted name reaches the method itself. A POST body is a
    // "_parameters" array after the path inputs, or one bare value. -7.0 is accepted as Int32 but
    // 1.5 is not. Extra inputs, bad numbers, broken JSON and unknown names give 500, and paths
    // outside /datasnap/rest give 404.
    const Case cases[] = {
        {"GET", "/datasnap/rest/TTest/Echo/abc/42/true/", nullptr, 200, R"({"result":["Echo:[abc],42,T"]})"},
        {"GET", "/DataSnap/REST/ttest/echo/abc/42/true", nullptr, 200, R"({"result":["Echo:[abc],42,T"]})"},
        {"GET", "/datasnap/rest/TTest/Echo/a%2Fb%25c/null/", nullptr, 200,
         R"({"result":["Echo:[a\/b%c],~,~"]})"},
        {"GET", "/datasnap/rest/TTest/Echo//", nullptr, 200, R"({"result":["Echo:[],~,~"]})"},
        {"GET", "/datasnap/rest/TTest/Echo/%C8%99/", "[\"ignored\"]", 200,
         R"({"result":["Echo:[\u0219],~,~"]})"},
        {"POST", "/datasnap/rest/TTest/Echo/", R"({"_parameters":["null",-7.0,false]})", 200,
         R"({"result":["updateEcho:[null],-7,F"]})"},
        {"POST", "/datasnap/rest/TTest/%22Echo%22/", R"({"_parameters":["",null]})", 200,
         R"({"result":["Echo:[],~,~"]})"},
        {"POST", "/datasnap/rest/TTest/Echo/x/", "5", 200, R"({"result":["updateEcho:[x],5,~"]})"},
        {"POST", "/datasnap/rest/TTest/Echo/", R"({"other":1})", 500, nullptr},
        {"GET", "/datasnap/rest/TTest/Echo/a/1/true/extra/", nullptr, 500, nullptr},
        {"POST", "/datasnap/rest/TTest/%22Echo%22/", R"({"_parameters":["a",1,true,4]})", 500, nullptr},
        {"GET", "/datasnap/rest/TTest/Echo/a/notanumber/", nullptr, 500, nullptr},
        {"POST", "/datasnap/rest/TTest/%22Echo%22/", R"({"_parameters":["a",1.5]})", 500, nullptr},
        {"POST", "/datasnap/rest/TTest/%22Echo%22/", R"({"_parameters":[)", 500, nullptr},
        {"GET", "/datasnap/rest/TTest/Missing/", nullptr, 500, nullptr},
        {"GET", "/datasnap/rest/TNone/Echo/", nullptr, 500, nullptr},
        {"GET", "/datasnap/rest/DSAdmin/GetPlatformName/", nullptr, 200, R"({"result":["Linux"]})"},
        {"POST", "/datasnap/rest/DSAdmin/GetPlatformName/", nullptr, 200, R"({"result":["Linux"]})"},
        {"GET", "/other/rest/TTest/Echo/", nullptr, 404, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.verb) + ' ' + c.path);
        // PUT and POST send the body as text/plain, and an empty one when the case has none.
        httplib::Result r = c.verb == std::string("GET")      ? client->Get(c.path)
                            : c.verb == std::string("DELETE") ? client->Delete(c.path)
                            : c.verb == std::string("PUT")
                                ? client->Put(c.path, c.body ? c.body : "", "text/plain")
                                : client->Post(c.path, c.body ? c.body : "", "text/plain");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.answer) {
            EXPECT_EQ(r->body, c.answer);
        }
        // Every 500 answer, whatever its cause, must start with {"error":". rfind with position 0
        // is a starts-with check.
        if (c.status == 500) {
            EXPECT_EQ(r->body.rfind("{\"error\":\"", 0), 0u) << r->body;
        }
    }
}

TEST_F(DsServerTest, AnswersInAsciiWithOutputsInOrderAndResultLast)
{
    // The body supplies only the InOut n, because Out parameters take no input.
    auto r = client->Post("/datasnap/rest/TTest/%22Outputs%22/", R"({"_parameters":[21]})", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"result":["U\u0219\/\"\\\r\nterminal01",42,"2024-05-01 13:45:07.5",null,true]})");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=ISO-8859-1");
}

TEST_F(DsServerTest, HandlerErrorIs500WithItsTextAndKeepsTheSession)
{
    auto r = client->Get("/datasnap/rest/TTest/Fails/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, R"({"error":"Codul nu exist\u0103"})");
    EXPECT_NE(r->get_header_value("Pragma").find("dssession="), std::string::npos);
}

TEST_F(DsServerTest, CredentialsAreCheckedWhenASessionStarts)
{
    httplib::Client anonymous("127.0.0.1", server->port());
    // With no credentials and no session, the answer is 401 with a Basic challenge.
    auto none = anonymous.Get("/datasnap/rest/DSAdmin/GetPlatformName/");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401);
    EXPECT_EQ(none->get_header_value("WWW-Authenticate").rfind("Basic", 0), 0u);

    httplib::Client wrong("127.0.0.1", server->port());
    wrong.set_basic_auth(kUser, "nope");
    // With a wrong password, the answer is 403 and the body holds no JSON object.
    auto refused = wrong.Get("/datasnap/rest/DSAdmin/GetPlatformName/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body.find("{"), std::string::npos);

    auto ok = client->Get("/datasnap/rest/DSAdmin/GetPlatformName/");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    const std::string pragma = ok->get_header_value("Pragma");
    ASSERT_EQ(pragma.rfind("dssession=", 0), 0u) << pragma;
    // The advertised expiry is the fixture's idle() value in milliseconds.
    EXPECT_NE(pragma.find(",dssessionexpires=1200000"), std::string::npos) << pragma;
    // "dssession=" is 10 characters, and the id runs up to the first comma. For example,
    // "dssession=AB,dssessionexpires=1200000" gives "AB".
    const std::string id = pragma.substr(10, pragma.find(',') - 10);

    // The session alone admits later requests, and the handler sees the session's user.
    auto again = anonymous.Post("/datasnap/rest/TTest/%22Outputs%22/", {{"Pragma", "dssession=" + id}},
                                R"({"_parameters":[1]})", "text/plain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    // The anonymous client sends no credentials, so only the session header admits it. The user
    // inside Outputs is the one who opened the session.
    EXPECT_NE(again->body.find("terminal01"), std::string::npos);
    // The answer carries the same session id back.
    EXPECT_EQ(again->get_header_value("Pragma").substr(0, 10 + id.size()), "dssession=" + id);

    // expireAllSessions drops every session. This client still sends valid Basic credentials, yet
    // naming an expired id gives 403 with "SessionExpired" rather than a new session.
    server->expireAllSessions();
    auto expired = client->Get("/datasnap/rest/DSAdmin/GetPlatformName/", {{"Pragma", "dssession=" + id}});
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 403);
    EXPECT_NE(expired->body.find("\"SessionExpired\""), std::string::npos);
}

// Same fixture, but sessions expire after 150 ms without a request.
class DsServerIdleTest : public DsServerTest
{
protected:
    std::chrono::milliseconds idle() const override { return std::chrono::milliseconds(150); }
};

TEST_F(DsServerIdleTest, SessionExpiresWhenIdle)
{
    auto first = client->Get("/datasnap/rest/DSAdmin/GetPlatformName/");
    ASSERT_TRUE(first);
    const std::string pragma = first->get_header_value("Pragma");
    const std::string id = pragma.substr(10, pragma.find(',') - 10);
    httplib::Headers withSession{{"Pragma", "dssession=" + id}};
    // Each request renews the idle time.
    for (int i = 0; i < 3; ++i) {
        // The three 60 ms gaps total 180 ms, which is more than the 150 ms idle time. The 200
        // answers therefore show that each request restarts the idle time rather than the first
        // request fixing the session's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        auto r = client->Get("/datasnap/rest/DSAdmin/GetPlatformName/", withSession);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    // 250 ms without a request is past the 150 ms limit, so the session is gone even though Basic
    // credentials are still sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto late = client->Get("/datasnap/rest/DSAdmin/GetPlatformName/", withSession);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 403);
}

} // namespace

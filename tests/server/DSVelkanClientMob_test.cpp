// The typed proxy over a real HTTP connection to the protocol server on a free loopback port.
#include "server/DSErrors.h"
#include "server/DSVelkanClientMob.h"

#include "DsServer.h"
#include "Loopback.h"

#include <httplib.h>

#include <QDateTime>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plantserver;

namespace
{

// The authenticate callback in SetUp compares user and password exactly. The password's colon,
// blank and non-ASCII letter must therefore reach the server unchanged for Open to succeed.
const QString kUser = QStringLiteral("TestPrefix20240501123000123ab1");
const QString kPassword = QStringLiteral("pass:word ș");

// What the server-side handler puts into output number i of a method (outputs and result alike),
// so that a swapped index or a wrong type shows up.
QVariant serverValue(ParamType type, size_t i)
{
    // Each value depends on the slot's index, so a client that reads slot k from slot k+1 gets a
    // different value. Int32 at index 2 gives -1002 and at index 3 gives -1003. Boolean is true at
    // odd indexes, so LoginCVVelkan ("iS rB", result at index 1) returns true. Text holds its
    // index plus a non-ASCII letter, CR LF, a slash and a quoted null, so a slip in escaping
    // shows.
    switch (type) {
    case ParamType::String:
        return QStringLiteral("out%1 ș\r\n/\"null\"").arg(i);
    case ParamType::Int32:
        return -1000 - static_cast<int>(i);
    case ParamType::Boolean:
        return i % 2 == 1;
    case ParamType::DateTime:
        // A fixed moment plus 7 ms per index: index 3 is 21 ms after index 0. Milliseconds must
        // therefore survive the round trip for outputs to match.
        return QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7).addMSecs(static_cast<int>(i) * 7));
    }
    // Reached only for a type outside the four cases above.
    return QVariant();
}

// A slash, a non-ASCII letter and the word null, which must arrive as plain text.
const QString kTextIn = QStringLiteral("AB/12 ș null");
const int kIntIn = 123456;

// Inputs handed to a proxy method, and its outputs collected in index order (result last).
struct Io {
    QString s = kTextIn;
    int n = kIntIn;
    QVariantList outs;
    template <typename... A> void out(const A &...values)
    {
        (outs.push_back(QVariant::fromValue(values)), ...);
    }
};

using P = TDataSnapVelkanMobileClient;

// name is the method's name on the server. call invokes the proxy method and passes its outputs to
// Io::out in signature order, results last.
struct MethodCase {
    const char *name;
    // The method's declaration as the server knows it: i = in, o = out, r = result;
    // S text, I integer, B Boolean, D date-time.
    const char *signature;
    std::function<void(P &, Io &)> call;
};

// Built once as a function-local static and shared by the server setup and the tests. It holds 28
// entries, the count EveryMethodSendsItsInputsAndReadsItsOutputsByIndex expects to reach the
// server.
const std::vector<MethodCase> &methodCases()
{
    static const std::vector<MethodCase> cases{
        {"KeppAlive", "", [](P &p, Io &) { p.KeppAlive(); }},
        {"LoginCVVelkan", "iS rB", [](P &p, Io &io) { io.out(p.LoginCVVelkan(io.s)); }},
        {"LogOffCVVelkan", "oD",
         [](P &p, Io &io) {
             QDateTime t;
             p.LogOffCVVelkan(t);
             io.out(t);
         }},
        {"SetLanguage", "iS", [](P &p, Io &io) { p.SetLanguage(io.s); }},
        {"InregProdFinit_PrelucreazaCodBare", "iS oS oI oD",
         [](P &p, Io &io) {
             // Outputs go to locals passed by reference and are then pushed in the order of the o
             // items. Output k of io.outs thus lines up with the k-th non-input slot of the
             // signature.
             QString m;
             int c = 0;
             QDateTime t;
             p.InregProdFinit_PrelucreazaCodBare(io.s, m, c, t);
             io.out(m, c, t);
         }},
        {"InregProdFinit_PrelucreazaCodBareProfileUnice", "iS oS oI oD",
         [](P &p, Io &io) {
             QString m;
             int c = 0;
             QDateTime t;
             p.InregProdFinit_PrelucreazaCodBareProfileUnice(io.s, m, c, t);
             io.out(m, c, t);
         }},
        {"InregProdFinit_PrelucreazaCodBareRame", "iS oS oI oD",
         [](P &p, Io &io) {
             QString m;
             int c = 0;
             QDateTime t;
             p.InregProdFinit_PrelucreazaCodBareRame(io.s, m, c, t);
             io.out(m, c, t);
         }},
        {"InregProdFinit_SeteazaLocatiePrestabilita", "iS oS oI oD",
         [](P &p, Io &io) {
             QString m;
             int c = 0;
             QDateTime t;
             p.InregProdFinit_SeteazaLocatiePrestabilita(io.s, m, c, t);
             io.out(m, c, t);
         }},
        {"InregProdFinit_Reseteaza", "oD",
         [](P &p, Io &io) {
             QDateTime t;
             p.InregProdFinit_Reseteaza(t);
             io.out(t);
         }},
        {"Livrare_PrelucreazaCodBare", "iS oS oS oI oB oD",
         [](P &p, Io &io) {
             QString items, m;
             int c = 0;
             bool done = false;
             QDateTime t;
             p.Livrare_PrelucreazaCodBare(io.s, items, m, c, done, t);
             io.out(items, m, c, done, t);
         }},
        {"Livrare_SetNrDispLivrare", "iI oS oS rB",
         [](P &p, Io &io) {
             QString a, b;
             // The integer input uses io.n. The result r is pushed last because "rB" is the
             // signature's last item.
             const bool r = p.Livrare_SetNrDispLivrare(io.n, a, b);
             io.out(a, b, r);
         }},
        {"Livrare_SetNrDispLivrare2", "iI oS oS oB rB",
         [](P &p, Io &io) {
             QString a, b;
             bool done = false;
             const bool r = p.Livrare_SetNrDispLivrare2(io.n, a, b, done);
             io.out(a, b, done, r);
         }},
        {"Livrare_SetGrupaDispLivrare", "iI oS oS oB rB",
         [](P &p, Io &io) {
             QString a, b;
             bool done = false;
             const bool r = p.Livrare_SetGrupaDispLivrare(io.n, a, b, done);
             io.out(a, b, done, r);
         }},
        {"PachetMobile_NumarArticoleIntroduse", "rS",
         [](P &p, Io &io) { io.out(p.PachetMobile_NumarArticoleIntroduse()); }},
        {"PachetMobile_PrelucreazaCodBare", "iS oI oS oS oI oD",
         [](P &p, Io &io) {
             // The integer output is pushed first because "oI" is the first item after the input.
             int n = 0, c = 0;
             QString items, m;
             QDateTime t;
             p.PachetMobile_PrelucreazaCodBare(io.s, n, items, m, c, t);
             io.out(n, items, m, c, t);
         }},
        {"PachetMobile_PrelucreazaCodBare2", "iS oI oS oS oS oI oD",
         [](P &p, Io &io) {
             int n = 0, c = 0;
             QString order, items, m;
             QDateTime t;
             p.PachetMobile_PrelucreazaCodBare2(io.s, n, order, items, m, c, t);
             io.out(n, order, items, m, c, t);
         }},
        {"PachetMobile_StergeLista", "oD",
         [](P &p, Io &io) {
             QDateTime t;
             p.PachetMobile_StergeLista(t);
             io.out(t);
         }},
        {"ContinutPachet_PrelucreazaCodBare", "iS oI oS oS oI oD",
         [](P &p, Io &io) {
             int n = 0, c = 0;
             QString items, m;
             QDateTime t;
             p.ContinutPachet_PrelucreazaCodBare(io.s, n, items, m, c, t);
             io.out(n, items, m, c, t);
         }},
        {"ContinutPachet_PrelucreazaCodBare2", "iS oI oS oS oS oI oD",
         [](P &p, Io &io) {
             int n = 0, c = 0;
             QString order, items, m;
             QDateTime t;
             p.ContinutPachet_PrelucreazaCodBare2(io.s, n, order, items, m, c, t);
             io.out(n, order, items, m, c, t);
         }},
        {"LocatiiComanda_PrelucreazaCodIntern", "iS oS oS oS rB",
         [](P &p, Io &io) {
             QString items, codes, m;
             const bool r = p.LocatiiComanda_PrelucreazaCodIntern(io.s, items, codes, m);
             io.out(items, codes, m, r);
         }},
        {"LocatiiTocCcv_PrelucreazaCodBare", "iS oS oS oI rB",
         [](P &p, Io &io) {
             QString frames, m;
             int c = 0;
             const bool r = p.LocatiiTocCcv_PrelucreazaCodBare(io.s, frames, m, c);
             io.out(frames, m, c, r);
         }},
        {"GestRest_PrelucreazaCodBare", "iS oS oI oD",
         [](P &p, Io &io) {
             QString m;
             int c = 0;
             QDateTime t;
             p.GestRest_PrelucreazaCodBare(io.s, m, c, t);
             io.out(m, c, t);
         }},
        {"CodUnicitatePardix", "rI", [](P &p, Io &io) { io.out(p.CodUnicitatePardix()); }},
        {"ListaCodConfigPardix", "rS", [](P &p, Io &io) { io.out(p.ListaCodConfigPardix()); }},
        {"ListaDenConfigPardix", "rS", [](P &p, Io &io) { io.out(p.ListaDenConfigPardix()); }},
        {"SetConfigPardix", "iS", [](P &p, Io &io) { p.SetConfigPardix(io.s); }},
        {"OptiuniPardix", "rS", [](P &p, Io &io) { io.out(p.OptiuniPardix()); }},
        {"EsteUserVelkanAdmin", "rB", [](P &p, Io &io) { io.out(p.EsteUserVelkanAdmin()); }},
    };
    return cases;
}

// Turns a signature into ParamDecls. The first letter gives the direction (i In, o Out, anything
// else Result), and the second gives the type (S, I, B, else DateTime). For example, "iS rB"
// becomes {p0 In String, p1 Result Boolean}. The empty signature of KeppAlive yields no
// declarations, because SkipEmptyParts drops the empty item.
std::vector<ParamDecl> declsOf(const char *signature)
{
    std::vector<ParamDecl> decls;
    for (const QString &item : QString::fromLatin1(signature).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const ParamDir dir = item[0] == QLatin1Char('i')   ? ParamDir::In
                             : item[0] == QLatin1Char('o') ? ParamDir::Out
                                                           : ParamDir::Result;
        const ParamType type = item[1] == QLatin1Char('S')   ? ParamType::String
                               : item[1] == QLatin1Char('I') ? ParamType::Int32
                               : item[1] == QLatin1Char('B') ? ParamType::Boolean
                                                             : ParamType::DateTime;
        // The name uses the size before the push, so pN is the parameter's own position and
        // matches the index serverValue receives.
        decls.push_back({QStringLiteral("p%1").arg(decls.size()), dir, type});
    }
    return decls;
}

// A server that knows the plant's 28 methods: each records its inputs and answers with serverValue.
class ProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the server pick a free port, which SetUp reads back through server->port().
        ServerOptions options;
        options.port = 0;
        options.keepAliveTimeout = std::chrono::seconds(1);
        options.authenticate = [](const QString &user, const QString &password) {
            return user == kUser && password == kPassword;
        };
        server = std::make_unique<DsServer>(options);
        for (const MethodCase &m : methodCases()) {
            const QString name = QString::fromLatin1(m.name);
            const std::vector<ParamDecl> decls = declsOf(m.signature);
            // Every method is registered under the same class name. The handler copies name and
            // decls so that each handler knows its own signature.
            server->registerMethod(QStringLiteral("TDataSnapVelkanMobile"), name, decls,
                                   [this, name, decls](const CallContext &ctx, std::vector<QVariant> &args) {
                                       // Only the next call fails. The flag is cleared before
                                       // throwing, and nothing is recorded, so received and
                                       // sessions are left as they were.
                                       if (failNext) {
                                           failNext = false;
                                           throw MethodError(QStringLiteral("Cod de bare necunoscut"));
                                       }
                                       QVariantList ins;
                                       // Inputs are gathered in order. Every other slot, out or
                                       // result, is filled with serverValue at its own index.
                                       for (size_t i = 0; i < decls.size(); ++i) {
                                           if (decls[i].dir == ParamDir::In)
                                               ins << args[i];
                                           else
                                               args[i] = serverValue(decls[i].type, i);
                                       }
                                       // Holds only the latest inputs per method, so a later call
                                       // of the same method overwrites the earlier one.
                                       received[name] = ins;
                                       // Records the session of every call that reached the
                                       // handler, in order.
                                       sessions << ctx.sessionId;
                                       // OptiuniPardix has only its result, at index 0. When a
                                       // text is set, it replaces serverValue there, which lets a
                                       // test choose the returned text.
                                       if (name == QLatin1String("OptiuniPardix") && textToSend)
                                           args[0] = *textToSend;
                                   });
        }
        // Stops the test at once when the server cannot start.
        ASSERT_TRUE(server->start());
        // The host name has blanks around it, and the tests that open still expect success, so the
        // blanks must be tolerated.
        connection.SetParam(QStringLiteral("HostName"), QStringLiteral(" 127.0.0.1 "));
        connection.SetParam(QStringLiteral("Port"), QString::number(server->port()));
        connection.SetParam(QStringLiteral("DSAuthenticationUser"), kUser);
        connection.SetParam(QStringLiteral("DSAuthenticationPassword"), kPassword);
    }
    void TearDown() override
    {
        // The connection closes before the server stops.
        connection.Close();
        server->stop();
    }

    std::unique_ptr<DsServer> server;
    TDSConnection connection;
    // Keyed by method name, with the inputs of the last successful call.
    std::map<QString, QVariantList> received;
    QStringList sessions;
    // Set by a test to make the next method call throw MethodError.
    bool failNext = false;
    // When set, the text OptiuniPardix returns, in place of serverValue.
    std::optional<QString> textToSend;
};

TEST_F(ProxyTest, EveryMethodSendsItsInputsAndReadsItsOutputsByIndex)
{
    connection.Open();
    ASSERT_TRUE(connection.Connected());
    // Open has already talked to the server, so the platform name is known before any proxy call.
    EXPECT_EQ(connection.PlatformName(), QStringLiteral("Linux"));
    P proxy(connection.DBXConnection());
    for (const MethodCase &m : methodCases()) {
        SCOPED_TRACE(m.name);
        const std::vector<ParamDecl> decls = declsOf(m.signature);
        Io io;
        ASSERT_NO_THROW(m.call(proxy, io));

        QVariantList expectedIns, expectedOuts;
        // Every In slot expects kTextIn for text and kIntIn otherwise, and every other slot
        // expects serverValue at its index. For "iI oS oS rB": inputs {123456}, outputs {text 1,
        // text 2, true}.
        for (size_t i = 0; i < decls.size(); ++i) {
            if (decls[i].dir == ParamDir::In)
                expectedIns << (decls[i].type == ParamType::String ? QVariant(kTextIn) : QVariant(kIntIn));
            else
                expectedOuts << serverValue(decls[i].type, i);
        }
        // Exactly one entry under this name shows the call reached the server under the right
        // method name.
        ASSERT_EQ(received.count(QString::fromLatin1(m.name)), 1u);
        EXPECT_EQ(received[QString::fromLatin1(m.name)], expectedIns);
        ASSERT_EQ(io.outs.size(), expectedOuts.size());
        for (qsizetype i = 0; i < io.outs.size(); ++i) {
            // Types are compared as well as values, so a number read with another type fails even
            // where the values compare equal.
            EXPECT_EQ(io.outs[i].metaType(), expectedOuts[i].metaType()) << "output " << i;
            EXPECT_EQ(io.outs[i], expectedOuts[i]) << "output " << i;
        }
    }
    // Every case reached the server under its own name.
    EXPECT_EQ(received.size(), 28u);
}

TEST_F(ProxyTest, TextsTravelUnchangedBothWays)
{
    connection.Open();
    P proxy(connection.DBXConnection());
    // Covers a null string, the word null, URL-special characters, a character outside the BMP,
    // surrounding blanks and control characters, text that looks like JSON, and 5000 characters.
    const QString texts[] = {
        QString(),
        QStringLiteral("null"),
        QStringLiteral("a/b\\c%2F?x=1#y"),
        QStringLiteral("Ușă Fereastră 中文 😀 Ĳ"),
        QStringLiteral("  blanks kept \r\n second line\t"),
        QStringLiteral("\"quoted\" {\"_parameters\":[1]}"),
        QString(5000, QLatin1Char('x')),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_TRUE(proxy.LoginCVVelkan(text)); // the result has index 1: true by serverValue
        // A null input arrives as an empty string, so the expected value swaps null for empty.
        EXPECT_EQ(received[QStringLiteral("LoginCVVelkan")],
                  QVariantList{QVariant(text.isNull() ? QString(QLatin1String("")) : text)});
        // Makes the server return this same text, testing the way back. It stays set until the
        // next row replaces it.
        textToSend = text;
        // QString equality treats null and empty as equal, so the null row passes with an empty
        // reply.
        EXPECT_EQ(proxy.OptiuniPardix(), text);
    }
}

TEST_F(ProxyTest, EachMethodIsPreparedOncePerProxy)
{
    connection.Open();
    // Counted from after Open, so only the proxies' own preparations are measured.
    const int before = connection.DBXConnection()->PrepareCount();
    {
        P proxy(connection.DBXConnection());
        for (int i = 0; i < 3; ++i) {
            QString items, msg;
            int color = 0;
            bool done = false;
            QDateTime t;
            proxy.Livrare_PrelucreazaCodBare(QStringLiteral("X"), items, msg, color, done, t);
            proxy.OptiuniPardix();
        }
        // Two methods each called three times give 2 preparations: each command is prepared on
        // first use and then reused.
        EXPECT_EQ(connection.DBXConnection()->PrepareCount() - before, 2);
    }
    // A new proxy prepares its own commands.
    P second(connection.DBXConnection());
    second.OptiuniPardix();
    // After the first proxy went out of scope, a second proxy preparing one method brings the
    // count to 3.
    EXPECT_EQ(connection.DBXConnection()->PrepareCount() - before, 3);
}

TEST_F(ProxyTest, AFailedCallLeavesOutTextsEmptyAndCarriesTheServersText)
{
    connection.Open();
    P proxy(connection.DBXConnection());
    QString items = QStringLiteral("old items"), msg = QStringLiteral("old message");
    int color = 7;
    bool done = true;
    QDateTime t;
    // The server throws for this call only, with its own text.
    failNext = true;
    try {
        proxy.Livrare_PrelucreazaCodBare(QStringLiteral("X"), items, msg, color, done, t);
        FAIL() << "no error";
    } catch (const EDataSnapError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cod de bare necunoscut"));
    }
    // Both out texts held old values before the call and must be empty after the failure.
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(msg.isEmpty());
    // The session survives a server error.
    EXPECT_NO_THROW(proxy.KeppAlive());
}

TEST_F(ProxyTest, AnExpiredSessionIsRenewedOnce)
{
    connection.Open();
    P proxy(connection.DBXConnection());
    proxy.KeppAlive();
    proxy.KeppAlive();
    // Two calls on the same session record the same id.
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0], sessions[1]);
    server->expireAllSessions();
    // After expiry the call must still succeed: the session is renewed once.
    EXPECT_NO_THROW(proxy.KeppAlive());
    ASSERT_EQ(sessions.size(), 3);
    // The handler ran once more, under a new session.
    EXPECT_NE(sessions[2], sessions[1]);
    proxy.KeppAlive();
    // Later calls keep the renewed session.
    EXPECT_EQ(sessions[3], sessions[2]);
}

TEST_F(ProxyTest, OpenFailsOnRefusedCredentialsAndStaysClosed)
{
    // The authenticate callback refuses this password.
    connection.SetParam(QStringLiteral("DSAuthenticationPassword"), QStringLiteral("wrong"));
    try {
        connection.Open();
        FAIL() << "opened";
    } catch (const EDataSnapError &e) {
        // The refusal surfaces as HTTP 403 in the message.
        EXPECT_TRUE(e.message().contains(QLatin1String("HTTP 403"))) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
    // A proxy on the unopened connection must throw on its first call.
    P proxy(connection.DBXConnection());
    EXPECT_THROW(proxy.KeppAlive(), EDataSnapError);
}

// Returns Open's error message, or "<opened>" when Open succeeds, so a test expecting an error
// shows a readable value.
QString openError(TDSConnection &connection)
{
    try {
        connection.Open();
    } catch (const EDataSnapError &e) {
        return e.message();
    }
    return QStringLiteral("<opened>");
}

TEST_F(ProxyTest, AStoppedServerIsAConnectionFailure)
{
    connection.Open();
    P proxy(connection.DBXConnection());
    proxy.KeppAlive();
    // The session was live before the server stopped, so this call fails on the transport alone.
    server->stop();
    QString items = QStringLiteral("old"), msg = QStringLiteral("old");
    int color = 0;
    bool done = false;
    QDateTime t;
    try {
        proxy.Livrare_PrelucreazaCodBare(QStringLiteral("X"), items, msg, color, done, t);
        FAIL() << "no error";
    } catch (const EDataSnapError &e) {
        // A stopped server counts as a connection failure, unlike the bad answers in
        // CannedReplyTest.
        EXPECT_TRUE(IsConnectionFailureKind(e.Kind())) << e.what();
    }
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(msg.isEmpty());
}

TEST_F(ProxyTest, ParametersAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char *name;
        const char *value;
        const char *fragment;
    };
    // Each row sets one bad parameter. Open must fail with a message containing the fragment, in
    // any case, and the connection must stay closed.
    const Case cases[] = {
        {"HostName", "", "No server name"},
        {"HostName", "evil.example/x?y", "not a host name"},
        {"HostName", "user@host", "not a host name"},
        {"HostName", "10.0.0.5:57001", "holds a port"},
        {"Port", "70000", "port"},
        {"Port", "abc", "port"},
        {"CommunicationProtocol", "ftp", "protocol"},
        {"Filters", "{\"ZLibCompression\":{}}", "filters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A fresh connection per row, so no bad value carries over into the next row.
        TDSConnection other;
        other.SetParam(QStringLiteral("Port"), QString::number(server->port()));
        other.SetParam(QString::fromLatin1(c.name), QString::fromUtf8(c.value));
        const QString message = openError(other);
        EXPECT_TRUE(message.contains(QLatin1String(c.fragment), Qt::CaseInsensitive))
            << message.toStdString();
        EXPECT_FALSE(other.Connected());
    }
}

TEST_F(ProxyTest, HttpsChecksTheServer)
{
    // A plain HTTP server cannot complete a TLS handshake: the call fails as a connection failure
    // instead of falling back to clear text.
    connection.SetParam(QStringLiteral("CommunicationProtocol"), QStringLiteral("https"));
    // Bounds the wait for the handshake that cannot complete.
    connection.SetParam(QStringLiteral("ConnectTimeout"), QStringLiteral("2000"));
    const QString message = openError(connection);
    // The same opening text as the refused-port message in DSConnectionFailures.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Conexiunea la server a eșuat"))) << message.toStdString();
    EXPECT_FALSE(connection.Connected());
}

TEST(DSConnectionContexts, BothContextsOfTheServerAreFollowed)
{
    ServerOptions options;
    options.port = 0;
    // The server's two contexts differ from the client's defaults, so both must be set for calls
    // to reach it.
    options.dsContext = QStringLiteral("Plant/ds");
    options.restContext = QStringLiteral("api");
    DsServer server(options);
    server.registerMethod(
        QStringLiteral("TDataSnapVelkanMobile"), QStringLiteral("OptiuniPardix"),
        {{QStringLiteral("r"), ParamDir::Result, ParamType::String}},
        [](const CallContext &, std::vector<QVariant> &args) { args[0] = QStringLiteral("1,2"); });
    ASSERT_TRUE(server.start());
    TDSConnection connection;
    connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.SetParam(QStringLiteral("Port"), QString::number(server.port()));
    // Given in another case and with a trailing slash; the Open and the call below still succeed
    // with it.
    connection.SetParam(QStringLiteral("DatasnapContext"), QStringLiteral("plant/ds/"));
    // The usual REST context misses this server.
    EXPECT_TRUE(openError(connection).contains(QLatin1String("404")));
    // Once the REST context matches too, Open succeeds.
    connection.SetParam(QStringLiteral("RestContext"), QStringLiteral("api"));
    connection.Open();
    P proxy(connection.DBXConnection());
    EXPECT_EQ(proxy.OptiuniPardix(), QStringLiteral("1,2"));
    connection.Close();
    server.stop();
}

TEST(DSConnectionFailures, NoAnswerInTimeIsATimeoutAndNoServerIsAConnectionFailure)
{
    // Accepts connections but never answers.
    LoopbackListener silent;
    TDSConnection connection;
    connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.SetParam(QStringLiteral("Port"), QString::number(silent.port));
    // 300 ms appears in the message as 0.3 s, next to host and port.
    connection.SetParam(QStringLiteral("CommunicationTimeout"), QStringLiteral("300"));
    EXPECT_EQ(openError(connection),
              QStringLiteral("Timeout: niciun răspuns de la 127.0.0.1:%1 în 0.3 s.").arg(silent.port));

    // A port where nothing listens any more.
    int port = 0;
    {
        // Closed at the end of the scope, leaving a port where nothing listens.
        LoopbackListener closed;
        port = closed.port;
    }
    connection.SetParam(QStringLiteral("Port"), QString::number(port));
    EXPECT_EQ(openError(connection),
              QStringLiteral("Conexiunea la server a eșuat: 127.0.0.1:%1 a refuzat conexiunea.").arg(port));
}

// A server that answers every method call with one canned reply, to see how each kind of bad
// answer reaches the worker.
class CannedReplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every GET and POST, whatever the path, goes to answer.
        http.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); });
        http.Post(".*", [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); });
        http.set_keep_alive_timeout(1);
        // Binding before listening yields the port before the server thread starts.
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this]() { http.listen_after_bind(); });
        // Waits until the server accepts, so Open does not race the listener thread.
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        connection.SetParam(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        connection.SetParam(QStringLiteral("Port"), QString::number(port));
    }
    void TearDown() override
    {
        connection.Close();
        http.stop();
        thread.join();
    }
    // Counts every request and adds the session header to each reply. Paths containing DSAdmin
    // always get the platform reply, so Open succeeds whatever canned status and body a test sets.
    // Every other request waits delayMs, then gets the canned status, an optional X-Detail header
    // and the body.
    void answer(const httplib::Request &req, httplib::Response &res)
    {
        ++calls;
        res.set_header("Pragma", "dssession=1.2.3,dssessionexpires=1200000");
        if (req.path.find("DSAdmin") != std::string::npos) {
            res.set_content(R"({"result":["Linux"]})", "text/html");
            return;
        }
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        res.status = status;
        if (!header.empty())
            res.set_header("X-Detail", header);
        res.set_content(body, "text/html");
    }

    httplib::Server http;
    std::thread thread;
    int port = 0;
    // Atomic because the server thread increments it while the test thread resets and reads it.
    std::atomic<int> calls{0};
    int status = 200;
    std::string body;
    std::string header; // an extra reply header when not empty
    int delayMs = 0;
    TDSConnection connection;
};

TEST_F(CannedReplyTest, EachBadAnswerHasItsMessageAndIsNoConnectionFailure)
{
    struct Case {
        int status;
        const char *body;
        const char *message; // exact when it starts with "=", else a fragment
        int calls;           // requests the call takes
    };
    // Rows cover a server error text, HTTP errors, HTML, broken JSON, and results of the wrong
    // shape: one value for five outputs, or 2.5 where the colour integer is read. They also cover
    // an empty result, an expired session and a header that is too large. In the session row the
    // canned reply stays the same, so the renewed attempt meets the same expiry and the call ends
    // after 2 requests.
    const Case cases[] = {
        {500, R"({"error":"Pachetul nu exist\u0103"})", "=Pachetul nu există", 1},
        {403, "<html><body>403 Forbidden</body></html>", "HTTP 403", 1},
        {401, "", "HTTP 401", 1},
        {200, "<html><body>Proxy error</body></html>", "pagină HTML", 1},
        {200, R"({"result":["a","b",)", "nu este JSON valid", 1},
        // The worker reads what is wrong in the own words, never a parameter's name.
        {200, R"({"result":["a"]})", "=Serverul a trimis un răspuns incomplet sau de altă formă decât cea așteptată.", 1},
        {200, R"({"result":["a","b",2.5,false,"2024-05-01.0"]})", "=Serverul a trimis un răspuns incomplet sau de altă formă decât cea așteptată.", 1},
        {200, "null", "=Răspunsul serverului este gol.", 1},
        {403, R"({"SessionExpired":"The specified session has expired"})", "a încheiat sesiunea", 2},
        // A header longer than the HTTP client takes (100 KiB): the server answered, badly.
        {200, "\x01big header", "nu a putut fi citit", 1},
    };
    connection.Open();
    P proxy(connection.DBXConnection());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        status = c.status;
        body = c.body;
        header.clear();
        // The marker body selects a 200 KiB X-Detail header, beyond the client's limit.
        if (body == "\x01big header")
            header.assign(200 * 1024, 'h');
        // Reset before each call, so calls counts only the requests this call takes.
        calls = 0;
        QString items = QStringLiteral("old"), msg = QStringLiteral("old");
        int color = 0;
        bool done = false;
        QDateTime t;
        QString message;
        try {
            proxy.Livrare_PrelucreazaCodBare(QStringLiteral("X"), items, msg, color, done, t);
        } catch (const EDataSnapError &e) {
            message = e.message();
        }
        // A leading "=" means the rest must equal the message exactly.
        if (c.message[0] == '=')
            EXPECT_EQ(message, QString::fromUtf8(c.message + 1));
        else
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        // A bad answer must never read as a timeout or a lost connection.
        for (const char *word : {"Timeout", "connection failed", "failed to connect"})
            EXPECT_FALSE(message.contains(QLatin1String(word))) << message.toStdString();
        // Out texts end up empty on every failed row.
        EXPECT_TRUE(items.isEmpty());
        EXPECT_TRUE(msg.isEmpty());
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(CannedReplyTest, ACallThatIsNotAnsweredInTimeOnAKeptConnectionNamesTheCallLimit)
{
    // The call limit is 300 ms and the server waits 700 ms, so the call on the connection kept
    // from Open runs out of time.
    connection.SetParam(QStringLiteral("CommunicationTimeout"), QStringLiteral("300"));
    connection.Open();
    P proxy(connection.DBXConnection());
    delayMs = 700;
    QString message;
    try {
        proxy.KeppAlive();
    } catch (const EDataSnapError &e) {
        message = e.message();
    }
    // The message names the call limit in the same form as a timed-out Open.
    EXPECT_EQ(message, QStringLiteral("Timeout: niciun răspuns de la 127.0.0.1:%1 în 0.3 s.").arg(port))
        << message.toStdString();
}

TEST_F(CannedReplyTest, WholeNumberFractionsAndTheMidnightFormAreRead)
{
    connection.Open();
    P proxy(connection.DBXConnection());
    // An integer sent with a zero fraction is read as 42.
    body = R"({"result":[42.0]})";
    EXPECT_EQ(proxy.CodUnicitatePardix(), 42);
    // A date with a trailing .0 and no time is read as midnight of that day.
    body = R"({"result":["2024-05-01.0"]})";
    QDateTime t;
    proxy.InregProdFinit_Reseteaza(t);
    EXPECT_EQ(t, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    // The server committed the operation; a finer time than milliseconds must not turn it into an error.
    body = R"({"result":["","Livrat",0,false,"2024-05-01 13:45:07.1234"]})";
    QString items, msg;
    int color = -1;
    bool done = true;
    proxy.Livrare_PrelucreazaCodBare(QStringLiteral("X"), items, msg, color, done, t);
    EXPECT_EQ(msg, QStringLiteral("Livrat"));
    // Digits beyond milliseconds are dropped: .1234 is read as 123 ms.
    EXPECT_EQ(t, QDateTime(QDate(2024, 5, 1), QTime(13, 45, 7, 123)));
}

} // namespace

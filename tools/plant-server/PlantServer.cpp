/*
 * Builds the demo plant server and wires the terminal's method names to PlantRules. The
 * constructor prepares the database and its demo data, creates the rules on that database, and
 * then creates a DsServer whose authenticator is credentialsMatch. registerPlantMethods then binds
 * each method name to a lambda. Each lambda reads its in-parameters from an argument vector, calls
 * the matching PlantRules method with the authenticated user, and writes the outputs back into the
 * same vector. Every handler is wrapped so that a DbError reaches the caller as a MethodError, and
 * start, stop and the accessors forward to the owned objects.
 */
#include "PlantServer.h"

#include "DemoData.h"
#include "DsServer.h"
#include "PlantDb.h"
#include "PlantRules.h"

#include <QDateTime>

namespace plantserver
{

namespace
{

// Every method is registered under this one class name, so the terminal reaches them all as
// methods of it.
const QString kClass = QStringLiteral("TDataSnapVelkanMobile");

// A declaration's position in the list is the index its value takes in the args vector given to
// the handler, so in-parameters are read and outputs written by those indices.
ParamDecl in(const char *name, ParamType type)
{
    return {QString::fromLatin1(name), ParamDir::In, type};
}
ParamDecl out(const char *name, ParamType type)
{
    return {QString::fromLatin1(name), ParamDir::Out, type};
}
// Every function result is declared under the same name, ReturnValue, and it sits last in each
// list here.
ParamDecl result(ParamType type)
{
    return {QStringLiteral("ReturnValue"), ParamDir::Result, type};
}

constexpr ParamType S = ParamType::String;
constexpr ParamType I = ParamType::Int32;
constexpr ParamType B = ParamType::Boolean;
constexpr ParamType D = ParamType::DateTime;

// The local time when the answer is built; it fills every OutLogTime output.
QVariant logTime()
{
    return QDateTime::currentDateTime();
}

// A database failure answers like any other server error: a 500 with its message.
Handler guarded(std::function<void(const QString &user, std::vector<QVariant> &args)> fn)
{
    // Only DbError is translated; a MethodError or any other exception thrown by fn passes through
    // unchanged.
    return [fn = std::move(fn)](const CallContext &ctx, std::vector<QVariant> &args) {
        try {
            fn(ctx.user, args);
        } catch (const DbError &e) {
            throw MethodError(e.text);
        }
    };
}

// Because every registration goes through guarded, no handler can let a DbError escape.
void reg(DsServer &server, const char *name, std::vector<ParamDecl> params,
         std::function<void(const QString &user, std::vector<QVariant> &args)> fn)
{
    server.registerMethod(kClass, QString::fromLatin1(name), std::move(params), guarded(std::move(fn)));
}

// The shape shared by the three registration modes, the default location and the remnants.
std::vector<ParamDecl> barcodeMsgParams()
{
    // Indices: 0 the scanned barcode, 1 message, 2 colour, 3 log time; setBarcodeAnswer writes
    // exactly slots 1 to 3.
    return {in("sBC", S), out("OutMsg", S), out("OutMsgColor", I), out("OutLogTime", D)};
}

void setBarcodeAnswer(std::vector<QVariant> &args, const BarcodeAnswer &a)
{
    args[1] = a.msg;
    args[2] = a.color;
    args[3] = logTime();
}

// withOrders inserts OutOrderItems at index 2 and shifts the later outputs by one. Without it,
// items is at 2 and the log time at 5; with it, items is at 3 and the log time at 6.
// setPackageAnswer must get the same flag, or it writes to the wrong slots.
std::vector<ParamDecl> packageParams(bool withOrders)
{
    std::vector<ParamDecl> p{in("sBC", S), out("NrArtIntrod", I)};
    if (withOrders) {
        p.push_back(out("OutOrderItems", S));
    }
    p.insert(p.end(), {out("OutItems", S), out("OutMsg", S), out("OutMsgColor", I), out("OutLogTime", D)});
    return p;
}

void setPackageAnswer(std::vector<QVariant> &args, const PackageAnswer &a, bool withOrders)
{
    // Starts at 1 because index 0 holds the scanned barcode; the running index follows the
    // optional slot in packageParams.
    std::size_t i = 1;
    args[i++] = a.count;
    if (withOrders) {
        args[i++] = a.orderItems;
    }
    args[i++] = a.items;
    args[i++] = a.msg;
    args[i++] = a.color;
    args[i] = logTime();
}

} // namespace

// The lambdas keep a raw pointer to rules, so rules must outlive every call the server makes to
// them.
void registerPlantMethods(DsServer &server, PlantRules &rules)
{
    PlantRules *r = &rules;
    // In declaration order of the contract.
    reg(server, "KeppAlive", {}, [](const QString &, std::vector<QVariant> &) {});
    // a[1] is the Boolean result that follows the single badge parameter.
    reg(server, "LoginCVVelkan", {in("sCodBare", S), result(B)},
        [r](const QString &user, std::vector<QVariant> &a) { a[1] = r->login(user, a[0].toString()); });
    reg(server, "LogOffCVVelkan", {out("OutLogTime", D)}, [r](const QString &user, std::vector<QVariant> &a) {
        r->logOff(user);
        a[0] = logTime();
    });
    reg(server, "SetLanguage", {in("ALangASCII", S)},
        [r](const QString &user, std::vector<QVariant> &a) { r->setLanguage(user, a[0].toString()); });
    reg(server, "InregProdFinit_PrelucreazaCodBare", barcodeMsgParams(),
        [r](const QString &user, std::vector<QVariant> &a) {
            setBarcodeAnswer(a, r->registerAtLocation(user, a[0].toString(), 1));
        });
    // The profile variant passes mode 3 and the frame variant below passes mode 2, following the
    // mode numbering in PlantRules, not the order of registration.
    reg(server, "InregProdFinit_PrelucreazaCodBareProfileUnice", barcodeMsgParams(),
        [r](const QString &user, std::vector<QVariant> &a) {
            setBarcodeAnswer(a, r->registerAtLocation(user, a[0].toString(), 3));
        });
    reg(server, "InregProdFinit_PrelucreazaCodBareRame", barcodeMsgParams(),
        [r](const QString &user, std::vector<QVariant> &a) {
            setBarcodeAnswer(a, r->registerAtLocation(user, a[0].toString(), 2));
        });
    reg(server, "InregProdFinit_SeteazaLocatiePrestabilita", barcodeMsgParams(),
        [r](const QString &user, std::vector<QVariant> &a) {
            setBarcodeAnswer(a, r->setDefaultLocation(user, a[0].toString()));
        });
    reg(server, "InregProdFinit_Reseteaza", {out("OutLogTime", D)},
        [r](const QString &user, std::vector<QVariant> &a) {
            r->resetRegistration(user);
            a[0] = logTime();
        });
    reg(server, "Livrare_PrelucreazaCodBare",
        {in("sBC", S), out("OutItems", S), out("OutMsg", S), out("OutMsgColor", I),
         out("OutLivrareFinalizata", B), out("OutLogTime", D)},
        [r](const QString &user, std::vector<QVariant> &a) {
            const DeliveryAnswer d = r->loadDeliveryItem(user, a[0].toString());
            a[1] = d.items;
            a[2] = d.msg;
            a[3] = d.color;
            a[4] = d.finalised;
            a[5] = logTime();
        });
    reg(server, "Livrare_SetNrDispLivrare",
        {in("Value", I), out("OutCodTransport", S), out("OutItems", S), result(B)},
        [r](const QString &user, std::vector<QVariant> &a) {
            const DeliveryChoice c = r->chooseDelivery(user, a[0].toInt());
            a[1] = c.transport;
            a[2] = c.items;
            a[3] = c.found;
        });
    // Calls the same chooseDelivery as the method above; the extra finalised output moves the
    // result from index 3 to index 4.
    reg(server, "Livrare_SetNrDispLivrare2",
        {in("Value", I), out("OutCodTransport", S), out("OutItems", S), out("OutLivrareFinalizata", B),
         result(B)},
        [r](const QString &user, std::vector<QVariant> &a) {
            const DeliveryChoice c = r->chooseDelivery(user, a[0].toInt());
            a[1] = c.transport;
            a[2] = c.items;
            a[3] = c.finalised;
            a[4] = c.found;
        });
    reg(server, "Livrare_SetGrupaDispLivrare",
        {in("Value", I), out("OutCoduriTransport", S), out("OutItems", S), out("OutLivrareFinalizata", B),
         result(B)},
        [r](const QString &user, std::vector<QVariant> &a) {
            // For a group, transport carries the group's codes joined by ", " rather than a single
            // code.
            const DeliveryChoice c = r->chooseDeliveryGroup(user, a[0].toInt());
            a[1] = c.transport;
            a[2] = c.items;
            a[3] = c.finalised;
            a[4] = c.found;
        });
    reg(server, "PachetMobile_NumarArticoleIntroduse", {result(S)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->packageArticleCount(user); });
    reg(server, "PachetMobile_PrelucreazaCodBare", packageParams(false),
        [r](const QString &user, std::vector<QVariant> &a) {
            setPackageAnswer(a, r->packageScan(user, a[0].toString()), false);
        });
    // Differs from the variant above only in also returning the order items, which shifts the
    // remaining outputs by one slot.
    reg(server, "PachetMobile_PrelucreazaCodBare2", packageParams(true),
        [r](const QString &user, std::vector<QVariant> &a) {
            setPackageAnswer(a, r->packageScan(user, a[0].toString()), true);
        });
    reg(server, "PachetMobile_StergeLista", {out("OutLogTime", D)},
        [r](const QString &user, std::vector<QVariant> &a) {
            r->clearPackageList(user);
            a[0] = logTime();
        });
    reg(server, "ContinutPachet_PrelucreazaCodBare", packageParams(false),
        [r](const QString &user, std::vector<QVariant> &a) {
            setPackageAnswer(a, r->packageContent(user, a[0].toString()), false);
        });
    reg(server, "ContinutPachet_PrelucreazaCodBare2", packageParams(true),
        [r](const QString &user, std::vector<QVariant> &a) {
            setPackageAnswer(a, r->packageContent(user, a[0].toString()), true);
        });
    reg(server, "LocatiiComanda_PrelucreazaCodIntern",
        {in("sCodIntern", S), out("OutItems", S), out("OutCoduriInterne", S), out("OutMsg", S), result(B)},
        [r](const QString &user, std::vector<QVariant> &a) {
            const OrderAnswer o = r->orderLocations(user, a[0].toString());
            a[1] = o.items;
            // When the order is found this is its own code; otherwise it lists the candidate
            // codes, one a line.
            a[2] = o.codes;
            a[3] = o.msg;
            a[4] = o.found;
        });
    reg(server, "LocatiiTocCcv_PrelucreazaCodBare",
        {in("sCodBare", S), out("OutListaRame", S), out("OutMsg", S), out("OutMsgColor", I), result(B)},
        [r](const QString &user, std::vector<QVariant> &a) {
            const FrameAnswer f = r->frameLocation(user, a[0].toString());
            a[1] = f.list;
            a[2] = f.msg;
            a[3] = f.color;
            a[4] = f.ok;
        });
    reg(server, "GestRest_PrelucreazaCodBare", barcodeMsgParams(),
        [r](const QString &user, std::vector<QVariant> &a) {
            setBarcodeAnswer(a, r->takeRemnant(user, a[0].toString()));
        });
    // These set-up methods go straight to PlantRules, which accepts them before a worker has
    // logged in.
    reg(server, "CodUnicitatePardix", {result(I)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->orderCodeKind(user); });
    reg(server, "ListaCodConfigPardix", {result(S)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->configCodes(user); });
    reg(server, "ListaDenConfigPardix", {result(S)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->configNames(user); });
    reg(server, "SetConfigPardix", {in("ACod", S)},
        [r](const QString &user, std::vector<QVariant> &a) { r->setConfig(user, a[0].toString()); });
    reg(server, "OptiuniPardix", {result(S)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->menuOptions(user); });
    reg(server, "EsteUserVelkanAdmin", {result(B)},
        [r](const QString &user, std::vector<QVariant> &a) { a[0] = r->isAdmin(user); });
}

bool credentialsMatch(const PlantServerConfig &config, const QString &user, const QString &password)
{
    // Compared over the whole length so that the time taken tells nothing about where they differ.
    const QByteArray given = password.toUtf8();
    const QByteArray wanted = config.password.toUtf8();
    // A length mismatch sets diff to 1 at the start, yet the loop still runs over every byte of
    // the given password. The index into wanted wraps with i % max(1, size), so a shorter wanted
    // is never read past its end and an empty one causes no division by zero. For example, given
    // "abc" against wanted "ab", byte 2 is compared with wanted[0], and the result is already
    // false from the length.
    unsigned diff = given.size() == wanted.size() ? 0u : 1u;
    for (qsizetype i = 0; i < given.size(); ++i) {
        diff |= unsigned(quint8(given[i]) ^ quint8(wanted[i % qMax<qsizetype>(1, wanted.size())]));
    }
    // An empty configured password refuses every login; the prefix test comes after the byte
    // comparison.
    return diff == 0 && !wanted.isEmpty() && user.startsWith(config.userPrefix);
}

PlantServer::PlantServer(const PlantServerConfig &config) : m_db(std::make_unique<PlantDb>(config.dbPath))
{
    // Creating the schema and filling the demo data run inside one PlantDb::transaction call. The
    // data is refilled when reset is set or when the database has none; a DbError propagates out
    // of the constructor.
    m_db->transaction([&](PlantDb &db) {
        createSchema(db);
        if (config.reset || !hasDemoData(db)) {
            fillDemoData(db);
        }
    });
    // The rules are created after the data exists, and the server after the rules, so registration
    // binds to a live rules object.
    m_rules = std::make_unique<PlantRules>(*m_db);
    ServerOptions options;
    options.host = config.host;
    options.port = config.port;
    options.sessionIdle = config.sessionIdle;
    options.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    options.maxConnections = config.maxConnections;
    options.tlsCertPem = config.tlsCertPem;
    options.tlsKeyPem = config.tlsKeyPem;
    options.log = config.log;
    // config is captured by value, so the authenticator keeps its own prefix and password after
    // the constructor's argument is gone.
    options.authenticate = [config](const QString &user, const QString &password) {
        return credentialsMatch(config, user, password);
    };
    m_server = std::make_unique<DsServer>(std::move(options));
    registerPlantMethods(*m_server, *m_rules);
}

PlantServer::~PlantServer()
{
    // The server is stopped first. The members then go in reverse declaration order, server before
    // rules before database, so the handlers' pointer to the rules never outlives the rules.
    if (m_server) {
        m_server->stop();
    }
}

bool PlantServer::start()
{
    return m_server->start();
}

bool PlantServer::listenBlocking()
{
    // Blocks the calling thread until stop() is called from another one.
    return m_server->listenBlocking();
}

void PlantServer::stop()
{
    m_server->stop();
}

int PlantServer::port() const
{
    return m_server->port();
}

// The references returned here stay valid as long as this PlantServer lives.
DsServer &PlantServer::server()
{
    return *m_server;
}

PlantDb &PlantServer::db()
{
    return *m_db;
}

PlantRules &PlantServer::rules()
{
    return *m_rules;
}

} // namespace plantserver

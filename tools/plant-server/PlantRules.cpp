/*
 * Implements the terminal operations of the plant demo on top of PlantDb. Each public method runs
 * inside one m_db.transaction, so its reads and writes are atomic and an exception rolls them all
 * back. Most begin with loadTerminal, which creates the calling user's terminals row on first use
 * and reads the language, configuration and the choices the screens keep between calls (badge,
 * default location, delivery or group, frame location). loadWorkingTerminal also requires an
 * active worker badge and throws MethodError otherwise. Answers carry text in the terminal's
 * language with a color, and each change to an article, remnant or package is also written to
 * movements.
 */
#include "PlantRules.h"

#include "DemoData.h"
#include "DsServer.h"
#include "PlantDb.h"
#include "PlantTexts.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace plantserver
{

// Line break between the items of every list joined for the terminal.
const QString PlantRules::kEol = QStringLiteral("\r\n");
// Menu offered when the terminal's configuration is empty or not found in configs.
const QString PlantRules::kDefaultOptions = QStringLiteral("1,2,3,4,5,6,7,8,9,10");

namespace
{

// In-memory copy of one terminals row; NULL text columns read as empty strings, NULL numbers as
// empty optionals.
struct Terminal {
    QString user;
    QString badge;
    Lang lang = Lang::Ro;
    QString config;
    QString defaultLocation;
    std::optional<int> delivery;
    std::optional<int> group;
    QString frameLocation;
};

// An empty optional becomes a null QVariant, which Stmt::bind stores as SQL NULL.
QVariant optInt(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// Empty text is stored as NULL rather than as an empty string.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

Terminal loadTerminal(PlantDb &db, const QString &user)
{
    // INSERT OR IGNORE leaves an existing row untouched and otherwise creates one with the table's
    // defaults, so the SELECT below finds a row for any user; if the transaction later throws, the
    // creation is rolled back too.
    db.prepare("INSERT OR IGNORE INTO terminals(user) VALUES(?)").bind({user}).run();
    Stmt s = db.prepare("SELECT badge, lang, config, default_location, delivery_nr, group_nr, frame_location "
                        "FROM terminals WHERE user = ?");
    s.bind({user});
    Terminal t;
    t.user = user;
    // Without a row the member defaults of Terminal stand.
    if (s.next()) {
        t.badge = s.text(0);
        t.lang = langFromCode(s.text(1));
        t.config = s.text(2);
        t.defaultLocation = s.text(3);
        if (!s.isNull(4)) {
            t.delivery = int(s.integer(4));
        }
        if (!s.isNull(5)) {
            t.group = int(s.integer(5));
        }
        t.frameLocation = s.text(6);
    }
    return t;
}

Terminal loadWorkingTerminal(PlantDb &db, const QString &user)
{
    Terminal t = loadTerminal(db, user);
    // A worker blocked after logging in loses the terminal at the next operation.
    if (t.badge.isEmpty() ||
        !db.scalarInt("SELECT 1 FROM workers WHERE badge = ? AND active = 1", {t.badge}).has_value()) {
        // The exception leaves transaction(), which rolls back everything done so far, including a
        // terminals row just created.
        throw MethodError(text(t.lang, Txt::NotLoggedIn));
    }
    return t;
}

QString now()
{
    // Local time as text with milliseconds, stored in movements.at.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void logMovement(PlantDb &db, const Terminal &t, const QString &barcode, const QString &what)
{
    // A terminal without a logged-in worker records its badge as NULL.
    db.prepare("INSERT INTO movements(at, user, badge, barcode, what) VALUES(?, ?, ?, ?, ?)")
        .bind({now(), t.user, textOrNull(t.badge), barcode, what})
        .run();
}

struct ArticleRow {
    QString barcode;
    int kind = 0;
    QString label; // barcode, article and name, as shown in lists
    QString order;
    QString location;
    std::optional<int> delivery;
    bool loaded = false;
    QString package;
};

// Barcode "B7" and article "A1" give "B7 A1 " followed by the name that dataName picks for the
// language.
QString articleLabel(Lang lang, const QString &barcode, const QString &article, const QString &nameRo,
                     const QString &nameEn)
{
    return barcode + QLatin1Char(' ') + article + QLatin1Char(' ') + dataName(lang, nameRo, nameEn);
}

// One row by barcode; the label is built in the given language, a NULL package or location reads
// as empty, and loaded is true for any nonzero value.
std::optional<ArticleRow> findArticle(PlantDb &db, Lang lang, const QString &barcode)
{
    Stmt s = db.prepare("SELECT barcode, kind, article, name_ro, name_en, order_code, location, delivery_nr, "
                        "loaded, package FROM articles WHERE barcode = ?");
    s.bind({barcode});
    if (!s.next()) {
        return std::nullopt;
    }
    ArticleRow a;
    a.barcode = s.text(0);
    a.kind = int(s.integer(1));
    a.label = articleLabel(lang, a.barcode, s.text(2), s.text(3), s.text(4));
    a.order = s.text(5);
    a.location = s.text(6);
    if (!s.isNull(7)) {
        a.delivery = int(s.integer(7));
    }
    a.loaded = s.integer(8) != 0;
    a.package = s.text(9);
    return a;
}

std::optional<QString> findLocation(PlantDb &db, Lang lang, const QString &code)
{
    Stmt s = db.prepare("SELECT name_ro, name_en FROM locations WHERE code = ?");
    s.bind({code});
    // No row means the code is not a location; otherwise its name in the terminal's language.
    return s.next() ? std::optional<QString>(dataName(lang, s.text(0), s.text(1))) : std::nullopt;
}

// Lines "barcode article name" of a statement whose first four columns are barcode, article,
// name_ro and name_en; a fifth column, when asked for, is appended after " – ".
QStringList articleLines(Stmt &s, Lang lang, bool withLocation = false)
{
    QStringList lines;
    while (s.next()) {
        QString line = articleLabel(lang, s.text(0), s.text(1), s.text(2), s.text(3));
        if (withLocation) {
            const QString where = s.isNull(4) ? text(lang, Txt::OrderNoLocation) : s.text(4);
            line += QStringLiteral(" – ") + where;
        }
        lines << line;
    }
    return lines;
}

// The deliveries a terminal has chosen: one dispatch, or every dispatch of a group.
constexpr const char *kChosenDeliveries =
    "SELECT nr FROM deliveries WHERE (?1 IS NOT NULL AND nr = ?1) OR (?2 IS NOT NULL AND group_nr = ?2)";

// Text lines per article and whether every article of the chosen deliveries is loaded.
struct DeliveryState {
    QString items;
    bool complete = false;
};

DeliveryState deliveryState(PlantDb &db, Lang lang, const std::optional<int> &delivery,
                            const std::optional<int> &group)
{
    // The SQL is rebuilt from the shared subquery on each call but comes out the same, so
    // PlantDb's cache reuses one statement; in that subquery ?1 is the delivery and ?2 the group,
    // and both NULL select no delivery.
    Stmt s = db.prepare(
        (QByteArray("SELECT article, MIN(name_ro), MIN(name_en), SUM(loaded), COUNT(*) FROM articles "
                    "WHERE delivery_nr IN (") +
         kChosenDeliveries + ") GROUP BY article ORDER BY article")
            .constData());
    s.bind({optInt(delivery), optInt(group)});
    QStringList lines;
    qint64 loaded = 0;
    qint64 total = 0;
    // Rows are grouped by article code, so one line counts all pieces of that article across the
    // chosen deliveries: with 2 of 5 loaded, DeliveryLine gets 2, 5 and the code with its name.
    while (s.next()) {
        loaded += s.integer(3);
        total += s.integer(4);
        const QString what = s.text(0) + QLatin1Char(' ') + dataName(lang, s.text(1), s.text(2));
        lines << text(lang, Txt::DeliveryLine).arg(s.integer(3)).arg(s.integer(4)).arg(what);
    }
    // The totals over all lines decide completeness; with no articles on the chosen deliveries
    // both are 0, so complete is true.
    return {lines.join(PlantRules::kEol), loaded == total};
}

bool deliveryChosen(PlantDb &db, const Terminal &t)
{
    if (!t.delivery && !t.group) {
        return false;
    }
    // Counting the matching deliveries also treats a chosen number no longer present in deliveries
    // as not chosen.
    Stmt s = db.prepare((QByteArray("SELECT COUNT(*) FROM (") + kChosenDeliveries + ")").constData());
    s.bind({optInt(t.delivery), optInt(t.group)});
    return s.next() && s.integer(0) > 0;
}

struct Lists {
    int count = 0;
    QString items;
    QString orders;
};

// The articles and orders of the terminal's open package list (package empty) or of a package.
Lists packageLists(PlantDb &db, Lang lang, const QString &user, const QString &package)
{
    // count is the number of article lines; order lines count articles per order through a join
    // with orders, so an article whose order_code has no orders row appears in items but in no
    // order line.
    Lists l;
    if (package.isEmpty()) {
        // The open list keeps scan order through pos, while a package's articles are listed by
        // barcode.
        Stmt s = db.prepare("SELECT a.barcode, a.article, a.name_ro, a.name_en FROM package_lists p "
                            "JOIN articles a ON a.barcode = p.barcode WHERE p.user = ? ORDER BY p.pos");
        s.bind({user});
        const QStringList lines = articleLines(s, lang);
        l.count = int(lines.size());
        l.items = lines.join(PlantRules::kEol);
        Stmt o = db.prepare(
            "SELECT a.order_code, o.client, COUNT(*) FROM package_lists p "
            "JOIN articles a ON a.barcode = p.barcode JOIN orders o ON o.code_intern = a.order_code "
            "WHERE p.user = ? GROUP BY a.order_code ORDER BY a.order_code");
        o.bind({user});
        QStringList orders;
        while (o.next()) {
            orders << text(lang, Txt::PackageOrderLine).arg(o.text(0), o.text(1)).arg(o.integer(2));
        }
        l.orders = orders.join(PlantRules::kEol);
    } else {
        Stmt s = db.prepare(
            "SELECT barcode, article, name_ro, name_en FROM articles WHERE package = ? ORDER BY barcode");
        s.bind({package});
        const QStringList lines = articleLines(s, lang);
        l.count = int(lines.size());
        l.items = lines.join(PlantRules::kEol);
        Stmt o = db.prepare("SELECT a.order_code, o.client, COUNT(*) FROM articles a "
                            "JOIN orders o ON o.code_intern = a.order_code "
                            "WHERE a.package = ? GROUP BY a.order_code ORDER BY a.order_code");
        o.bind({package});
        QStringList orders;
        while (o.next()) {
            orders << text(lang, Txt::PackageOrderLine).arg(o.text(0), o.text(1)).arg(o.integer(2));
        }
        l.orders = orders.join(PlantRules::kEol);
    }
    return l;
}

// {} as lists gives empty texts and a count of 0.
PackageAnswer listAnswer(const Lists &l, const QString &msg, int color)
{
    PackageAnswer a;
    a.count = l.count;
    a.items = l.items;
    a.orderItems = l.orders;
    a.msg = msg;
    a.color = color;
    return a;
}

// An article loaded on a delivery has left the plant: no location of ours holds it any more.
QString leftOnDelivery(Lang lang, const ArticleRow &a)
{
    // An article without a delivery number shows 0.
    return text(lang, Txt::RegLeftOnDelivery).arg(a.label).arg(a.delivery.value_or(0));
}

// "barcode (package)" for each article of the terminal's list that has a package already.
QStringList listedButPacked(PlantDb &db, const QString &user)
{
    // packageScan calls this before its update: afterwards the newly packed articles would carry a
    // package as well and be reported too.
    Stmt s = db.prepare(
        "SELECT a.barcode, a.package FROM package_lists p JOIN articles a ON a.barcode = p.barcode "
        "WHERE p.user = ? AND a.package IS NOT NULL ORDER BY p.pos");
    s.bind({user});
    QStringList out;
    while (s.next()) {
        out << QStringLiteral("%1 (%2)").arg(s.text(0), s.text(1));
    }
    return out;
}

QString framesAt(PlantDb &db, Lang lang, const QString &location)
{
    Stmt s = db.prepare("SELECT barcode, article, name_ro, name_en FROM articles "
                        "WHERE location = ? AND kind IN (2, 4) ORDER BY barcode");
    s.bind({location});
    return articleLines(s, lang).join(PlantRules::kEol);
}

} // namespace

bool PlantRules::login(const QString &user, const QString &badge)
{
    // The row is ensured first so that the UPDATE below always finds it.
    return m_db.transaction([&](PlantDb &db) {
        loadTerminal(db, user);
        const std::optional<qint64> active = db.scalarInt("SELECT active FROM workers WHERE badge = ?", {badge});
        // Only active exactly 1 is accepted; a known badge with any other value counts as a
        // blocked worker.
        const bool accepted = active.has_value() && *active == 1;
        // The request's log line says why, never which badge.
        noteCallOutcome(accepted             ? QStringLiteral("ok: worker logged in")
                        : active.has_value() ? QStringLiteral("refused: blocked worker")
                                             : QStringLiteral("refused: unknown badge"));
        // A new login starts the worker's screens afresh; a refused badge leaves nobody logged in.
        db.prepare(
              "UPDATE terminals SET badge = ?, default_location = NULL, delivery_nr = NULL, group_nr = NULL, "
              "frame_location = NULL WHERE user = ?")
            .bind({accepted ? QVariant(badge) : QVariant(), user})
            .run();
        // The terminal's language and configuration are left as they were, whatever the outcome.
        return accepted;
    });
}

void PlantRules::logOff(const QString &user)
{
    // Only the badge is cleared; default location, delivery choice and frame location stay until
    // the next login resets them.
    m_db.transaction([&](PlantDb &db) {
        loadTerminal(db, user);
        db.prepare("UPDATE terminals SET badge = NULL WHERE user = ?").bind({user}).run();
    });
}

void PlantRules::setLanguage(const QString &user, const QString &langAscii)
{
    // The ASCII form is turned into a Lang and stored as its code, the form loadTerminal reads
    // back through langFromCode.
    m_db.transaction([&](PlantDb &db) {
        loadTerminal(db, user);
        db.prepare("UPDATE terminals SET lang = ? WHERE user = ?")
            .bind({langCode(langFromAscii(langAscii)), user})
            .run();
    });
}

QString PlantRules::configCodes(const QString &)
{
    // The user is not used and no terminals row is created; codes come in pos order, the order
    // configNames uses too, so both lists line up entry by entry.
    return m_db.transaction([&](PlantDb &db) {
        Stmt s = db.prepare("SELECT code FROM configs ORDER BY pos");
        // Binding nothing still resets the cached statement before its rows are read again.
        s.bind({});
        QStringList codes;
        while (s.next()) {
            codes << s.text(0);
        }
        return codes.join(kEol);
    });
}

QString PlantRules::configNames(const QString &user)
{
    return m_db.transaction([&](PlantDb &db) {
        // The terminal is read only for its language.
        const Terminal t = loadTerminal(db, user);
        Stmt s = db.prepare("SELECT name_ro, name_en FROM configs ORDER BY pos");
        s.bind({});
        QStringList names;
        while (s.next()) {
            names << dataName(t.lang, s.text(0), s.text(1));
        }
        return names.join(kEol);
    });
}

void PlantRules::setConfig(const QString &user, const QString &code)
{
    m_db.transaction([&](PlantDb &db) {
        loadTerminal(db, user);
        // The terminal sends its stored code even when it is empty or no longer offered: that
        // means no configuration, not an error.
        const bool known = db.scalarInt("SELECT 1 FROM configs WHERE code = ?", {code}).has_value();
        // An unknown code is stored as an empty string, which menuOptions and orderCodeKind then
        // treat as no configuration.
        db.prepare("UPDATE terminals SET config = ? WHERE user = ?")
            .bind({known ? code : QString(), user})
            .run();
    });
}

QString PlantRules::menuOptions(const QString &user)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadTerminal(db, user);
        // An empty or unknown configuration finds no row, and a NULL options column reads as no
        // value; either way the default menu applies.
        return db.scalarText("SELECT options FROM configs WHERE code = ?", {t.config})
            .value_or(kDefaultOptions);
    });
}

int PlantRules::orderCodeKind(const QString &user)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadTerminal(db, user);
        // 0 when the terminal has no known configuration.
        return int(db.scalarInt("SELECT code_kind FROM configs WHERE code = ?", {t.config}).value_or(0));
    });
}

bool PlantRules::isAdmin(const QString &user)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadTerminal(db, user);
        // Needs no logged-in worker: without a badge no worker matches and the answer is false; a
        // blocked admin is not an admin.
        return db.scalarInt("SELECT 1 FROM workers WHERE badge = ? AND active = 1 AND admin = 1", {t.badge})
            .has_value();
    });
}

void PlantRules::resetRegistration(const QString &user)
{
    m_db.transaction([&](PlantDb &db) {
        // Requires a working terminal; only the default location is cleared.
        loadWorkingTerminal(db, user);
        db.prepare("UPDATE terminals SET default_location = NULL WHERE user = ?").bind({user}).run();
    });
}

BarcodeAnswer PlantRules::setDefaultLocation(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) -> BarcodeAnswer {
        const Terminal t = loadWorkingTerminal(db, user);
        const std::optional<QString> name = findLocation(db, t.lang, barcode);
        // An unknown code leaves the previous default location in place.
        if (!name) {
            return {text(t.lang, Txt::UnknownLocation).arg(barcode), ColorRed};
        }
        db.prepare("UPDATE terminals SET default_location = ? WHERE user = ?").bind({barcode, user}).run();
        return {text(t.lang, Txt::DefaultLocationSet).arg(barcode, *name), ColorGreen};
    });
}

BarcodeAnswer PlantRules::registerAtLocation(const QString &user, const QString &barcode, int mode)
{
    return m_db.transaction([&](PlantDb &db) -> BarcodeAnswer {
        const Terminal t = loadWorkingTerminal(db, user);
        // A location scanned here is only reported, not taken as the new default;
        // setDefaultLocation does that.
        if (const std::optional<QString> name = findLocation(db, t.lang, barcode)) {
            return {text(t.lang, Txt::RegIsLocation).arg(barcode, *name), ColorCyan};
        }
        const std::optional<ArticleRow> a = findArticle(db, t.lang, barcode);
        if (!a) {
            return {text(t.lang, Txt::UnknownCode).arg(barcode), ColorRed};
        }
        // Indexed by the wanted kind's value, so the array needs an entry at each position that
        // KindProduct, KindFrame and KindProfile take.
        static constexpr Txt wrongKind[] = {Txt::RegNotProduct, Txt::RegNotProduct, Txt::RegNotFrame,
                                            Txt::RegNotProfile};
        // Mode 2 asks for a frame, 3 for a profile, any other value for a product.
        const int wanted = mode == 2 ? KindFrame : mode == 3 ? KindProfile : KindProduct;
        if (a->kind != wanted) {
            return {text(t.lang, wrongKind[wanted]).arg(a->label), ColorRed};
        }
        // Refusals come in this order: wrong kind, loaded, no default location; none of them
        // writes anything.
        if (a->loaded) {
            return {leftOnDelivery(t.lang, *a), ColorRed};
        }
        if (t.defaultLocation.isEmpty()) {
            return {text(t.lang, Txt::RegNoDefaultLocation), ColorRed};
        }
        // Scanning an article again at its own place changes nothing and records no movement.
        if (a->location == t.defaultLocation) {
            return {text(t.lang, Txt::RegAlreadyThere).arg(a->label, t.defaultLocation), ColorCyan};
        }
        db.prepare("UPDATE articles SET location = ? WHERE barcode = ?")
            .bind({t.defaultLocation, barcode})
            .run();
        logMovement(db, t, barcode, QStringLiteral("location ") + t.defaultLocation);
        // An article without a location gets RegOk, one moved from another place gets RegMoved
        // naming the old place.
        if (a->location.isEmpty()) {
            return {text(t.lang, Txt::RegOk).arg(a->label, t.defaultLocation), ColorGreen};
        }
        return {text(t.lang, Txt::RegMoved).arg(a->label, t.defaultLocation, a->location), ColorGreen};
    });
}

DeliveryChoice PlantRules::chooseDelivery(const QString &user, int number)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        DeliveryChoice c;
        // A delivery whose transport is NULL reads as not found, like an unknown number; either
        // way the terminal's choice is left unchanged.
        const std::optional<QString> transport =
            db.scalarText("SELECT transport FROM deliveries WHERE nr = ?", {number});
        if (!transport) {
            return c;
        }
        // Choosing a single delivery clears the group, so at most one of the two is set;
        // chooseDeliveryGroup does the reverse.
        db.prepare("UPDATE terminals SET delivery_nr = ?, group_nr = NULL WHERE user = ?")
            .bind({number, user})
            .run();
        const DeliveryState st = deliveryState(db, t.lang, number, std::nullopt);
        c.found = true;
        c.transport = *transport;
        c.items = st.items;
        c.finalised = st.complete;
        return c;
    });
}

DeliveryChoice PlantRules::chooseDeliveryGroup(const QString &user, int group)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        DeliveryChoice c;
        // Transports come in delivery number order; none means the group has no deliveries and the
        // choice is left unchanged.
        Stmt s = db.prepare("SELECT transport FROM deliveries WHERE group_nr = ? ORDER BY nr");
        s.bind({group});
        QStringList transports;
        while (s.next()) {
            transports << s.text(0);
        }
        if (transports.isEmpty()) {
            return c;
        }
        db.prepare("UPDATE terminals SET delivery_nr = NULL, group_nr = ? WHERE user = ?")
            .bind({group, user})
            .run();
        const DeliveryState st = deliveryState(db, t.lang, std::nullopt, group);
        c.found = true;
        c.transport = transports.join(QStringLiteral(", "));
        c.items = st.items;
        c.finalised = st.complete;
        return c;
    });
}

DeliveryAnswer PlantRules::loadDeliveryItem(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        DeliveryAnswer r;
        // Checked before the barcode, so nothing is loaded while no delivery is chosen.
        if (!deliveryChosen(db, t)) {
            r.msg = text(t.lang, Txt::NoDeliveryChosen);
            r.color = ColorRed;
            return r;
        }
        const std::optional<ArticleRow> a = findArticle(db, t.lang, barcode);
        if (!a) {
            r.msg = text(t.lang, Txt::UnknownCode).arg(barcode);
            r.color = ColorRed;
        } else {
            // ?3 is the article's own delivery: a row comes back only when it is among the chosen
            // ones; an article without a delivery is refused before next() runs.
            Stmt in = db.prepare(
                (QByteArray("SELECT 1 FROM (") + kChosenDeliveries + ") WHERE nr = ?3").constData());
            in.bind({optInt(t.delivery), optInt(t.group), optInt(a->delivery)});
            if (!a->delivery || !in.next()) {
                r.msg = text(t.lang, Txt::NotInDelivery).arg(a->label);
                r.color = ColorRed;
            } else if (a->loaded) {
                r.msg = text(t.lang, Txt::AlreadyLoaded).arg(a->label);
                r.color = ColorCyan;
            } else {
                // Only an article of a chosen delivery not loaded yet is marked, and the movement
                // records its delivery number.
                db.prepare("UPDATE articles SET loaded = 1 WHERE barcode = ?").bind({barcode}).run();
                logMovement(db, t, barcode, QStringLiteral("loaded %1").arg(*a->delivery));
                r.msg = text(t.lang, Txt::Loaded).arg(a->label);
                r.color = ColorGreen;
            }
        }
        // The list is rebuilt for every outcome, refusals included, so the screen always shows
        // current counts.
        const DeliveryState st = deliveryState(db, t.lang, t.delivery, t.group);
        r.items = st.items;
        // A refused code keeps its red message in view even on a complete delivery.
        r.finalised = st.complete && r.color != ColorRed;
        return r;
    });
}

void PlantRules::clearPackageList(const QString &user)
{
    m_db.transaction([&](PlantDb &db) {
        loadWorkingTerminal(db, user);
        // Only the user's open list is removed; packages already made are untouched.
        db.prepare("DELETE FROM package_lists WHERE user = ?").bind({user}).run();
    });
}

PackageAnswer PlantRules::packageScan(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        // A package label closes the open list into a new package; any other code is an article
        // for the list.
        if (isPackageLabel(barcode)) {
            // A label already in packages is refused and the open list stays as it is.
            if (db.scalarInt("SELECT 1 FROM packages WHERE code = ?", {barcode})) {
                return listAnswer(packageLists(db, t.lang, user, {}),
                                  text(t.lang, Txt::PackageLabelUsed).arg(barcode), ColorRed);
            }
            db.prepare("INSERT INTO packages(code, created_by, created_at) VALUES(?, ?, ?)")
                .bind({barcode, textOrNull(t.badge), now()})
                .run();
            // An article packed meanwhile from another terminal's list stays in its package; the
            // worker is told which ones the new package lacks, so that the labels on the goods and
            // the server agree.
            const QStringList leftOut = listedButPacked(db, user);
            // package IS NULL skips articles packed meanwhile; the count of changed rows is the
            // number that went into the new package.
            const int packed =
                db.prepare("UPDATE articles SET package = ?1 WHERE package IS NULL AND barcode IN "
                           "(SELECT barcode FROM package_lists WHERE user = ?2)")
                    .bind({barcode, user})
                    .run();
            // The open list is emptied whatever the outcome, left-out articles included.
            db.prepare("DELETE FROM package_lists WHERE user = ?").bind({user}).run();
            // Nothing packed: the package row is removed again so the label can be used later, and
            // the answer carries empty lists.
            if (packed == 0) {
                db.prepare("DELETE FROM packages WHERE code = ?").bind({barcode}).run();
                return listAnswer({},
                                  leftOut.isEmpty() ? text(t.lang, Txt::PackageListEmpty)
                                                    : text(t.lang, Txt::PackageAllPackedElsewhere)
                                                          .arg(leftOut.join(QStringLiteral(", "))),
                                  ColorRed);
            }
            logMovement(db, t, barcode, QStringLiteral("package created"));
            // With B1 and B2 listed and B2 already in P9, B1 is packed into the new package and
            // the cyan message names "B2 (P9)".
            if (!leftOut.isEmpty()) {
                return listAnswer(
                    packageLists(db, t.lang, user, barcode),
                    text(t.lang, Txt::PackageCreatedWithout).arg(leftOut.join(QStringLiteral(", "))),
                    ColorCyan);
            }
            return listAnswer(packageLists(db, t.lang, user, barcode), text(t.lang, Txt::PackageCreated),
                              ColorGreen);
        }
        const std::optional<ArticleRow> a = findArticle(db, t.lang, barcode);
        // Green stays only when the article is added to the list.
        QString msg;
        int color = ColorGreen;
        if (!a) {
            msg = text(t.lang, Txt::UnknownCode).arg(barcode);
            color = ColorRed;
        } else if (!a->package.isEmpty()) {
            msg = text(t.lang, Txt::PackageArticleInPackage).arg(a->label, a->package);
            color = ColorRed;
        } else if (db.scalarInt("SELECT 1 FROM package_lists WHERE user = ? AND barcode = ?",
                                {user, barcode})) {
            msg = text(t.lang, Txt::PackageAlreadyInList).arg(a->label);
            color = ColorCyan;
        } else {
            // pos is one more than the user's highest, 1 on an empty list, so the list keeps the
            // order of scanning.
            db.prepare("INSERT INTO package_lists(user, barcode, pos) "
                       "VALUES(?1, ?2, (SELECT IFNULL(MAX(pos), 0) + 1 FROM package_lists WHERE user = ?1))")
                .bind({user, barcode})
                .run();
            msg = text(t.lang, Txt::PackageAdded).arg(a->label);
        }
        // Every article outcome answers with the current open list.
        return listAnswer(packageLists(db, t.lang, user, {}), msg, color);
    });
}

QString PlantRules::packageArticleCount(const QString &user)
{
    return m_db.transaction([&](PlantDb &db) {
        loadWorkingTerminal(db, user);
        // COUNT(*) always yields a row; the number goes back as text.
        return QString::number(
            db.scalarInt("SELECT COUNT(*) FROM package_lists WHERE user = ?", {user}).value_or(0));
    });
}

PackageAnswer PlantRules::packageContent(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        // A known package code is shown whether or not it has the shape of a label; a label-shaped
        // code unknown to packages is refused before any article lookup.
        if (db.scalarInt("SELECT 1 FROM packages WHERE code = ?", {barcode})) {
            const Lists l = packageLists(db, t.lang, user, barcode);
            return listAnswer(l, text(t.lang, Txt::PackageContent).arg(barcode).arg(l.count), ColorGreen);
        }
        if (isPackageLabel(barcode)) {
            return listAnswer({}, text(t.lang, Txt::PackageUnknown).arg(barcode), ColorRed);
        }
        const std::optional<ArticleRow> a = findArticle(db, t.lang, barcode);
        if (!a) {
            return listAnswer({}, text(t.lang, Txt::UnknownCode).arg(barcode), ColorRed);
        }
        // An article without a package gets cyan and empty lists.
        if (a->package.isEmpty()) {
            return listAnswer({}, text(t.lang, Txt::PackageArticleNoPackage).arg(a->label), ColorCyan);
        }
        return listAnswer(packageLists(db, t.lang, user, a->package),
                          text(t.lang, Txt::PackageArticleShowsPackage).arg(a->label, a->package),
                          ColorGreen);
    });
}

OrderAnswer PlantRules::orderLocations(const QString &user, const QString &code)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        OrderAnswer r;
        // Surrounding spaces are removed before any matching.
        const QString typed = code.trimmed();
        if (typed.isEmpty()) {
            r.msg = text(t.lang, Txt::OrderEmptyCode);
            return r;
        }
        // A nonzero code_kind of the terminal's configuration means offer codes are typed; no
        // known configuration means internal codes.
        const bool offerCodes =
            db.scalarInt("SELECT code_kind FROM configs WHERE code = ?", {t.config}).value_or(0);
        // Column names cannot be bound: one fixed statement per kind of code.
        Stmt exact = db.prepare(offerCodes ? "SELECT code_intern, code_offer, client FROM orders "
                                             "WHERE code_offer = ? COLLATE NOCASE"
                                           : "SELECT code_intern, code_offer, client FROM orders "
                                             "WHERE code_intern = ? COLLATE NOCASE");
        exact.bind({typed});
        struct Match {
            QString intern, offer, client;
        };
        std::vector<Match> matches;
        // The exact match ignores ASCII letter case and can still find several orders with the
        // same code.
        while (exact.next()) {
            matches.push_back({exact.text(0), exact.text(1), exact.text(2)});
        }
        if (matches.empty()) {
            // A plain substring search without letter case (ASCII, as NOCASE above): no character of
            // the typed code is a wildcard, and instr() compares by length, so a NUL is a character
            // like any other rather than the end of a pattern.
            Stmt partial =
                db.prepare(offerCodes ? "SELECT code_intern, code_offer, client FROM orders WHERE "
                                        "instr(upper(code_offer), upper(?)) > 0 ORDER BY code_offer"
                                      : "SELECT code_intern, code_offer, client FROM orders WHERE "
                                        "instr(upper(code_intern), upper(?)) > 0 ORDER BY code_intern");
            partial.bind({typed});
            while (partial.next()) {
                matches.push_back({partial.text(0), partial.text(1), partial.text(2)});
            }
        }
        if (matches.empty()) {
            r.msg = text(t.lang, Txt::OrderUnknown).arg(typed);
            return r;
        }
        // Several matches answer only their codes, one per line, and found stays false: typing
        // "12" against A12 and B120 gives "A12\r\nB120".
        if (matches.size() > 1) {
            QStringList codes;
            for (const Match &m : matches) {
                codes << (offerCodes ? m.offer : m.intern);
            }
            r.codes = codes.join(kEol);
            return r;
        }
        // A single match lists its articles with locations, and the message gives the client and
        // the number of lines.
        const Match &m = matches.front();
        Stmt items = db.prepare("SELECT barcode, article, name_ro, name_en, location FROM articles "
                                "WHERE order_code = ? ORDER BY barcode");
        // Articles are found by internal code, whichever kind of code was typed.
        items.bind({m.intern});
        const QStringList lines = articleLines(items, t.lang, true);
        r.found = true;
        r.items = lines.join(kEol);
        r.codes = offerCodes ? m.offer : m.intern;
        r.msg = text(t.lang, Txt::OrderSummary).arg(m.client).arg(lines.size());
        return r;
    });
}

FrameAnswer PlantRules::frameLocation(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) {
        const Terminal t = loadWorkingTerminal(db, user);
        FrameAnswer r;
        // A location code selects where the next frames go and lists the frames already there.
        if (const std::optional<QString> name = findLocation(db, t.lang, barcode)) {
            db.prepare("UPDATE terminals SET frame_location = ? WHERE user = ?").bind({barcode, user}).run();
            r.ok = true;
            r.list = framesAt(db, t.lang, barcode);
            r.msg = text(t.lang, Txt::FrameLocationChosen).arg(barcode, *name);
            r.color = ColorCyan;
            return r;
        }
        const std::optional<ArticleRow> a = findArticle(db, t.lang, barcode);
        if (!a) {
            r.msg = text(t.lang, Txt::UnknownCode).arg(barcode);
            r.color = ColorRed;
        } else if (a->kind != KindFrame && a->kind != KindSash) {
            r.msg = text(t.lang, Txt::FrameNotFrameOrSash).arg(a->label);
            r.color = ColorRed;
        } else if (a->loaded) {
            r.msg = leftOnDelivery(t.lang, *a);
            r.color = ColorRed;
        } else if (t.frameLocation.isEmpty()) {
            r.msg = text(t.lang, Txt::FrameNoLocation);
            r.color = ColorRed;
        } else if (a->location == t.frameLocation) {
            r.ok = true;
            r.msg = text(t.lang, Txt::RegAlreadyThere).arg(a->label, t.frameLocation);
            r.color = ColorCyan;
        } else {
            db.prepare("UPDATE articles SET location = ? WHERE barcode = ?")
                .bind({t.frameLocation, barcode})
                .run();
            logMovement(db, t, barcode, QStringLiteral("location ") + t.frameLocation);
            r.ok = true;
            r.msg = text(t.lang, Txt::RegOk).arg(a->label, t.frameLocation);
            r.color = ColorGreen;
        }
        // Whenever a frame location is set, the answer lists its frames, refusals included.
        if (!t.frameLocation.isEmpty()) {
            r.list = framesAt(db, t.lang, t.frameLocation);
        }
        return r;
    });
}

BarcodeAnswer PlantRules::takeRemnant(const QString &user, const QString &barcode)
{
    return m_db.transaction([&](PlantDb &db) -> BarcodeAnswer {
        const Terminal t = loadWorkingTerminal(db, user);
        // Remnant codes start with an uppercase R; the test is case-sensitive.
        if (!barcode.startsWith(QLatin1Char('R'))) {
            return {text(t.lang, Txt::RemnantNotRemnant).arg(barcode), ColorRed};
        }
        Stmt s = db.prepare("SELECT profile, length_mm, in_stock, profile_ro, profile_en FROM remnants "
                            "WHERE code = ?");
        s.bind({barcode});
        if (!s.next()) {
            return {text(t.lang, Txt::RemnantUnknown).arg(barcode), ColorRed};
        }
        // in_stock 0 means it was taken out already; a second take is refused without change.
        if (s.integer(2) == 0) {
            return {text(t.lang, Txt::RemnantAlreadyOut).arg(barcode), ColorRed};
        }
        const QString profile = s.text(0) + QLatin1Char(' ') + dataName(t.lang, s.text(3), s.text(4));
        const qint64 length = s.integer(1);
        db.prepare("UPDATE remnants SET in_stock = 0 WHERE code = ?").bind({barcode}).run();
        logMovement(db, t, barcode, QStringLiteral("remnant out of stock"));
        // The message gives code, profile with its name and the length in mm.
        return {text(t.lang, Txt::RemnantTakenOut).arg(barcode, profile).arg(length), ColorGreen};
    });
}

} // namespace plantserver

/*
 * Builds the demo plant's database and describes its content for the demo sheet. createSchema runs
 * the statements of kSchema in order, and fillDemoData empties every table and inserts the
 * constant tables below, taking each article's kind and names from its type through typeOf.
 * demoCodes and demoNames read the same constant tables, so the sheet and the name lists follow
 * whatever fillDemoData inserts. fillDemoData writes the meta row 'demo' as its last step, and
 * hasDemoData checks only for that row.
 */
#include "DemoData.h"

#include "PlantDb.h"

#include <QRegularExpression>

namespace plantserver
{

namespace
{

// Run in array order by createSchema, and each table whose columns reference another table comes
// after it. IF NOT EXISTS leaves an existing table as it is, its columns included, so a changed
// column list here does not alter a database that already has the table.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS workers(badge TEXT PRIMARY KEY, name TEXT NOT NULL, active INTEGER NOT NULL, "
    "admin INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS configs(code TEXT PRIMARY KEY, pos INTEGER NOT NULL, name_ro TEXT NOT NULL, "
    "name_en TEXT NOT NULL, options TEXT NOT NULL, code_kind INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS locations(code TEXT PRIMARY KEY, name_ro TEXT NOT NULL, name_en TEXT NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS orders(code_intern TEXT PRIMARY KEY, code_offer TEXT NOT NULL UNIQUE, "
    "client TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS deliveries(nr INTEGER PRIMARY KEY, transport TEXT NOT NULL, "
    "group_nr INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS packages(code TEXT PRIMARY KEY, created_by TEXT, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS articles(barcode TEXT PRIMARY KEY, kind INTEGER NOT NULL, article TEXT NOT "
    "NULL, "
    "name_ro TEXT NOT NULL, name_en TEXT NOT NULL, order_code TEXT REFERENCES orders(code_intern), "
    "location TEXT REFERENCES locations(code), delivery_nr INTEGER REFERENCES deliveries(nr), "
    "loaded INTEGER NOT NULL DEFAULT 0, package TEXT REFERENCES packages(code))",
    "CREATE INDEX IF NOT EXISTS articles_delivery ON articles(delivery_nr)",
    "CREATE INDEX IF NOT EXISTS articles_order ON articles(order_code)",
    "CREATE INDEX IF NOT EXISTS articles_package ON articles(package)",
    "CREATE INDEX IF NOT EXISTS articles_location ON articles(location)",
    "CREATE TABLE IF NOT EXISTS remnants(code TEXT PRIMARY KEY, profile TEXT NOT NULL, profile_ro TEXT NOT "
    "NULL, "
    "profile_en TEXT NOT NULL, length_mm INTEGER NOT NULL, in_stock INTEGER NOT NULL)",
    // State of each terminal, keyed by the user name it authenticates with.
    "CREATE TABLE IF NOT EXISTS terminals(user TEXT PRIMARY KEY, badge TEXT, lang TEXT NOT NULL DEFAULT "
    "'ro', "
    "config TEXT NOT NULL DEFAULT '', default_location TEXT, delivery_nr INTEGER, group_nr INTEGER, "
    "frame_location TEXT)",
    "CREATE TABLE IF NOT EXISTS package_lists(user TEXT NOT NULL, barcode TEXT NOT NULL REFERENCES "
    "articles(barcode), pos INTEGER NOT NULL, PRIMARY KEY(user, barcode))",
    "CREATE TABLE IF NOT EXISTS movements(id INTEGER PRIMARY KEY, at TEXT NOT NULL, user TEXT NOT NULL, "
    "badge TEXT, barcode TEXT NOT NULL, what TEXT NOT NULL)",
};

// One worker's login badge, stored as a workers row; demoCodes describes an inactive worker as
// blocked and an active admin as administrator.
struct Worker {
    const char *badge;
    const char *name;
    bool active;
    bool admin;
};
// One active administrator (B1002) and one inactive worker (B1009); the other three are active,
// ordinary workers.
constexpr Worker kWorkers[] = {
    {"B1001", "Ion Popescu", true, false},  {"B1002", "Maria Ionescu", true, true},
    {"B1003", "Andrei Stan", true, false},  {"B1004", "Elena Marin", true, false},
    {"B1009", "Vasile Toma", false, false},
};

// A terminal configuration. options is a comma-separated list of menu option numbers kept as text;
// the pos column is not held here but taken from the entry's place in kConfigs.
struct Config {
    const char *code;
    const char *nameRo;
    const char *nameEn;
    const char *options;
    int codeKind;
};
// fillDemoData numbers these 0, 1, 2 in this order into the pos column.
constexpr Config kConfigs[] = {
    {"FAB", "Fabrică – producție", "Factory – production", "1,2,3,8,9,10", 0},
    {"DEP", "Depozit – expediție", "Warehouse – dispatch", "1,4,5,6,7,8", 0},
    {"OFE", "Birou oferte", "Offer office", "8", 1},
};

struct Location {
    const char *code;
    const char *nameRo;
    const char *nameEn;
};
constexpr Location kLocations[] = {
    {"L-A01", "Raft A1", "Rack A1"},
    {"L-A02", "Raft A2", "Rack A2"},
    {"L-B01", "Raft B1", "Rack B1"},
    {"L-B02", "Raft B2", "Rack B2"},
    {"L-RAMPA", "Rampă de încărcare", "Loading dock"},
    {"L-TOC", "Stand rame și cercevele", "Frame and sash stand"},
};

// Both codes name one order: the schema makes code_intern the key and code_offer unique, and
// articles reference code_intern.
struct Order {
    const char *intern;
    const char *offer;
    const char *client;
};
constexpr Order kOrders[] = {
    {"2024-0101", "OF-5501", "Alfa Construct SRL"},
    {"2024-0102", "OF-5502", "Beta Residence SRL"},
};

// group ties deliveries together; demoCodes lists the groups 1 and 2 by hand, so a new group
// number here also needs adding to that loop.
struct Delivery {
    int nr;
    const char *transport;
    int group;
};
// Two deliveries in group 1 and one in group 2; the article table below uses each of these
// numbers.
constexpr Delivery kDeliveries[] = {{4711, "T-12", 1}, {4712, "T-13", 1}, {4720, "T-20", 2}};

// An article type. Articles copy kind and both names from it when inserted, and kind also indexes
// the section names in demoCodes, so it must stay within 1 to 4.
struct ArticleType {
    const char *article;
    int kind;
    const char *nameRo;
    const char *nameEn;
};
// typeOf searches this table linearly by article code; every article and every remnant profile
// must name one of these entries, or filling and the demo sheet both throw.
constexpr ArticleType kTypes[] = {
    {"F-101", KindProduct, "Fereastră PVC 1200×1400", "PVC window 1200×1400"},
    {"F-102", KindProduct, "Fereastră PVC 600×900", "PVC window 600×900"},
    {"U-7", KindProduct, "Ușă intrare PVC 1000×2100", "PVC entrance door 1000×2100"},
    {"U-9", KindProduct, "Ușă balcon 800×2200", "Balcony door 800×2200"},
    {"T-101", KindFrame, "Ramă (toc) F-101", "Frame F-101"},
    {"T-102", KindFrame, "Ramă (toc) F-102", "Frame F-102"},
    {"C-101", KindSash, "Cercevea F-101", "Sash F-101"},
    {"C-102", KindSash, "Cercevea F-102", "Sash F-102"},
    {"P-70", KindProfile, "Profil toc 70 mm", "Frame profile 70 mm"},
    {"P-76", KindProfile, "Profil cercevea 76 mm", "Sash profile 76 mm"},
};

// One labelled item. fillDemoData turns a null pointer or a delivery of 0 into SQL NULL, and
// demoCodes leaves the matching phrase out of the item's description.
struct Article {
    const char *barcode;
    const char *article;
    const char *order; // nullptr: none
    const char *location;
    int delivery; // 0: none
    const char *package;
};
// Items of one kind stay adjacent (products, frames, sashes, profiles), so each kind gets a single
// heading on the sheet. The only package used is kReadyPackage's code, the one package row
// fillDemoData inserts, as articles.package references packages.
constexpr Article kArticles[] = {
    // Finished products: three deliveries, one ready package, and free ones for new packages.
    {"PF-0001", "F-101", "2024-0101", "L-RAMPA", 4711, nullptr},
    {"PF-0002", "F-101", "2024-0101", "L-RAMPA", 4711, nullptr},
    {"PF-0003", "U-7", "2024-0101", "L-RAMPA", 4711, nullptr},
    {"PF-0004", "U-7", "2024-0101", "L-RAMPA", 4711, nullptr},
    {"PF-0005", "F-102", "2024-0101", "L-A01", 4712, nullptr},
    {"PF-0006", "F-102", "2024-0101", "L-A01", 4712, nullptr},
    {"PF-0007", "F-102", "2024-0101", "L-A01", 4712, nullptr},
    {"PF-0008", "U-9", "2024-0101", "L-A02", 4712, nullptr},
    {"PF-0009", "F-101", "2024-0102", "L-B01", 4720, nullptr},
    {"PF-0010", "F-101", "2024-0102", "L-B01", 4720, nullptr},
    {"PF-0011", "F-102", "2024-0102", "L-B01", 4720, nullptr},
    {"PF-0012", "U-9", "2024-0102", "L-B02", 4720, nullptr},
    {"PF-0013", "F-101", "2024-0102", "L-B02", 0, "PK0001"},
    {"PF-0014", "F-102", "2024-0102", "L-B02", 0, "PK0001"},
    {"PF-0015", "F-101", "2024-0101", nullptr, 0, nullptr},
    {"PF-0016", "F-102", "2024-0101", nullptr, 0, nullptr},
    {"PF-0017", "U-7", "2024-0101", nullptr, 0, nullptr},
    {"PF-0018", "U-9", "2024-0101", nullptr, 0, nullptr},
    {"PF-0019", "F-101", "2024-0101", nullptr, 0, nullptr},
    {"PF-0020", "F-101", "2024-0102", nullptr, 0, nullptr},
    {"PF-0021", "F-102", "2024-0102", nullptr, 0, nullptr},
    {"PF-0022", "U-7", "2024-0102", nullptr, 0, nullptr},
    {"PF-0023", "U-9", "2024-0102", nullptr, 0, nullptr},
    {"PF-0024", "F-102", "2024-0102", nullptr, 0, nullptr},
    // Frames and sashes of the two orders.
    {"RM-0001", "T-101", "2024-0101", "L-TOC", 0, nullptr},
    {"RM-0002", "T-102", "2024-0101", "L-TOC", 0, nullptr},
    {"RM-0003", "T-101", "2024-0101", nullptr, 0, nullptr},
    {"RM-0004", "T-102", "2024-0101", nullptr, 0, nullptr},
    {"RM-0005", "T-101", "2024-0102", nullptr, 0, nullptr},
    {"RM-0006", "T-102", "2024-0102", nullptr, 0, nullptr},
    {"RM-0007", "T-101", "2024-0102", nullptr, 0, nullptr},
    {"RM-0008", "T-102", "2024-0102", nullptr, 0, nullptr},
    {"CV-0001", "C-101", "2024-0101", "L-TOC", 0, nullptr},
    {"CV-0002", "C-102", "2024-0101", "L-TOC", 0, nullptr},
    {"CV-0003", "C-101", "2024-0101", nullptr, 0, nullptr},
    {"CV-0004", "C-102", "2024-0101", nullptr, 0, nullptr},
    {"CV-0005", "C-101", "2024-0102", nullptr, 0, nullptr},
    {"CV-0006", "C-102", "2024-0102", nullptr, 0, nullptr},
    {"CV-0007", "C-101", "2024-0102", nullptr, 0, nullptr},
    {"CV-0008", "C-102", "2024-0102", nullptr, 0, nullptr},
    // Profile bars, not bound to an order.
    {"PR-0001", "P-70", nullptr, "L-A02", 0, nullptr},
    {"PR-0002", "P-70", nullptr, "L-A02", 0, nullptr},
    {"PR-0003", "P-70", nullptr, nullptr, 0, nullptr},
    {"PR-0004", "P-70", nullptr, nullptr, 0, nullptr},
    {"PR-0005", "P-76", nullptr, "L-A02", 0, nullptr},
    {"PR-0006", "P-76", nullptr, nullptr, 0, nullptr},
    {"PR-0007", "P-76", nullptr, nullptr, 0, nullptr},
    {"PR-0008", "P-76", nullptr, nullptr, 0, nullptr},
};

// length goes into length_mm; fillDemoData copies the profile type's article code and both names
// into the row.
struct Remnant {
    const char *code;
    const char *profile; // article type of the profile
    int length;
    bool inStock;
};
// Only R1012 is out of stock; demoCodes marks it "already out of stock".
constexpr Remnant kRemnants[] = {
    {"R1001", "P-70", 1250, true}, {"R1002", "P-70", 830, true},  {"R1003", "P-70", 2140, true},
    {"R1004", "P-70", 640, true},  {"R1005", "P-76", 1575, true}, {"R1006", "P-76", 990, true},
    {"R1007", "P-76", 3020, true}, {"R1008", "P-76", 720, true},  {"R1009", "P-70", 1410, true},
    {"R1010", "P-76", 2600, true}, {"R1011", "P-70", 505, true},  {"R1012", "P-70", 1880, false},
};

// The one code that gets a packages row; articles PF-0013 and PF-0014 are in it.
constexpr const char *kReadyPackage = "PK0001";
// Label codes with no packages row and no articles; isPackageLabel accepts them, and the sheet
// lists them as unused labels.
constexpr const char *kFreeLabels[] = {"PK0002", "PK0003", "PK0004", "PK0005", "PK0006"};

// Returns the kTypes entry whose article equals the given code, compared with qstrcmp. An unknown
// code throws DbError, which stops fillDemoData or demoCodes at that entry.
const ArticleType &typeOf(const char *article)
{
    for (const ArticleType &t : kTypes) {
        if (qstrcmp(t.article, article) == 0) {
            return t;
        }
    }
    throw DbError(QStringLiteral("Demo data: unknown article type %1").arg(QLatin1String(article)));
}

QVariant textOrNull(const char *s)
{
    // A null pointer becomes a default-constructed QVariant, the form fillDemoData binds for the
    // nullable columns; anything else is decoded as UTF-8.
    return s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

QString u(const char *s)
{
    // The Romanian names contain diacritics and the dimensions a multiplication sign, so the
    // literals are decoded as UTF-8 rather than Latin-1.
    return QString::fromUtf8(s);
}

} // namespace

bool isPackageLabel(const QString &code)
{
    // Anchored to the whole text: "$" alone would also accept a trailing line break.
    static const QRegularExpression label(QRegularExpression::anchoredPattern(QStringLiteral("PK[0-9]+")));
    // Case-sensitive and digits only after the prefix: "PK0002" and "PK7" match, while "pk1", "PK"
    // and "PK12a" do not.
    return label.match(code).hasMatch();
}

void createSchema(PlantDb &db)
{
    // One statement per exec call, in kSchema's order, so each referenced table exists before the
    // table that references it.
    for (const char *sql : kSchema) {
        db.exec(sql);
    }
}

bool hasDemoData(PlantDb &db)
{
    // The row's value is not checked; its presence alone, written last by fillDemoData, marks a
    // completed fill.
    return db.scalarText("SELECT value FROM meta WHERE key = 'demo'", {}).has_value();
}

void fillDemoData(PlantDb &db)
{
    // Children before parents, for the foreign keys.
    for (const char *table : {"movements", "package_lists", "terminals", "remnants", "articles", "packages",
                              "deliveries", "orders", "locations", "configs", "workers", "meta"}) {
        // Builds "DELETE FROM <table>" from the fixed list, which names all twelve tables of
        // kSchema, so terminal state, package lists and movements are emptied too.
        db.exec(QByteArray("DELETE FROM ").append(table).constData());
    }

    // Each table gets one prepared statement, reused for every row with a fresh bind and run.
    Stmt worker = db.prepare("INSERT INTO workers(badge, name, active, admin) VALUES(?, ?, ?, ?)");
    for (const Worker &w : kWorkers) {
        worker.bind({u(w.badge), u(w.name), w.active, w.admin}).run();
    }
    Stmt config = db.prepare(
        "INSERT INTO configs(code, pos, name_ro, name_en, options, code_kind) VALUES(?, ?, ?, ?, ?, ?)");
    int pos = 0;
    for (const Config &c : kConfigs) {
        config.bind({u(c.code), pos++, u(c.nameRo), u(c.nameEn), u(c.options), c.codeKind}).run();
    }
    Stmt location = db.prepare("INSERT INTO locations(code, name_ro, name_en) VALUES(?, ?, ?)");
    for (const Location &l : kLocations) {
        location.bind({u(l.code), u(l.nameRo), u(l.nameEn)}).run();
    }
    Stmt order = db.prepare("INSERT INTO orders(code_intern, code_offer, client) VALUES(?, ?, ?)");
    for (const Order &o : kOrders) {
        order.bind({u(o.intern), u(o.offer), u(o.client)}).run();
    }
    Stmt delivery = db.prepare("INSERT INTO deliveries(nr, transport, group_nr) VALUES(?, ?, ?)");
    for (const Delivery &d : kDeliveries) {
        delivery.bind({d.nr, u(d.transport), d.group}).run();
    }
    // The package row must exist before the articles that reference it; its creator badge and time
    // are fixed literals in the statement.
    db.prepare("INSERT INTO packages(code, created_by, created_at) VALUES(?, 'B1002', '2024-05-01 08:00:00')")
        .bind({u(kReadyPackage)})
        .run();
    // loaded is always inserted as 0, and kind, article code and both names come from the type
    // rather than from the Article entry.
    Stmt article =
        db.prepare("INSERT INTO articles(barcode, kind, article, name_ro, name_en, order_code, location, "
                   "delivery_nr, loaded, package) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
    for (const Article &a : kArticles) {
        // An unknown type throws here, before this article's row is bound.
        const ArticleType &t = typeOf(a.article);
        // A delivery of 0 binds as an empty QVariant, like the null pointers, so delivery_nr stays
        // NULL instead of referring to a delivery numbered 0.
        article
            .bind({u(a.barcode), t.kind, u(t.article), u(t.nameRo), u(t.nameEn), textOrNull(a.order),
                   textOrNull(a.location), a.delivery ? QVariant(a.delivery) : QVariant(),
                   textOrNull(a.package)})
            .run();
    }
    Stmt remnant =
        db.prepare("INSERT INTO remnants(code, profile, profile_ro, profile_en, length_mm, in_stock) "
                   "VALUES(?, ?, ?, ?, ?, ?)");
    for (const Remnant &r : kRemnants) {
        // profile stores the type's article code, and profile_ro and profile_en are copies of its
        // names.
        const ArticleType &t = typeOf(r.profile);
        remnant.bind({u(r.code), u(t.article), u(t.nameRo), u(t.nameEn), r.length, r.inStock}).run();
    }
    // Written after every insert above, so hasDemoData finds the marker only once the whole fill
    // has run.
    db.exec("INSERT INTO meta(key, value) VALUES('demo', '1')");
}

// Names in the order configurations, locations, article types; remnant profiles need no entries of
// their own, since their names are those of the profile types already listed.
std::vector<DemoName> demoNames()
{
    std::vector<DemoName> names;
    const auto add = [&](const char *ro, const char *en) {
        names.push_back({QString::fromUtf8(ro), QString::fromUtf8(en)});
    };
    for (const Config &c : kConfigs) {
        add(c.nameRo, c.nameEn);
    }
    for (const Location &l : kLocations) {
        add(l.nameRo, l.nameEn);
    }
    for (const ArticleType &t : kTypes) {
        add(t.nameRo, t.nameEn);
    }
    return names;
}

// Entries come out in loop order: badges, locations, articles by kind, remnants, package labels,
// delivery numbers, delivery groups, order codes. writeDemoSheet starts a new heading whenever the
// section changes, so this order is the order of the sheet.
std::vector<DemoCode> demoCodes()
{
    std::vector<DemoCode> codes;
    const QString badges = QStringLiteral("Login badges");
    for (const Worker &w : kWorkers) {
        // B1002 reads "<name>, active, administrator", an active non-admin "<name>, active", and
        // the inactive B1009 "<name>, blocked: refused".
        codes.push_back({u(w.badge), badges,
                         u(w.name) + (w.active ? (w.admin ? QStringLiteral(", active, administrator")
                                                          : QStringLiteral(", active"))
                                               : QStringLiteral(", blocked: refused"))});
    }
    for (const Location &l : kLocations) {
        codes.push_back({u(l.code), QStringLiteral("Locations"), u(l.nameEn)});
    }
    for (const Article &a : kArticles) {
        const ArticleType &t = typeOf(a.article);
        // Indexed by ArticleKind: 1 products, 2 frames, 3 profiles, 4 sashes; index 0 is never
        // used, as no kind is 0.
        static const char *const sections[] = {"", "Finished products", "Frames", "Profiles", "Sashes"};
        // Phrases are added only for the fields that are set; PF-0013, for example, reads "F-101
        // PVC window 1200×1400, order 2024-0102, in package PK0001, at L-B02".
        QString what = u(t.article) + QLatin1Char(' ') + u(t.nameEn);
        if (a.order) {
            what += QStringLiteral(", order ") + u(a.order);
        }
        if (a.delivery) {
            what += QStringLiteral(", delivery %1").arg(a.delivery);
        }
        if (a.package) {
            what += QStringLiteral(", in package ") + u(a.package);
        }
        if (a.location) {
            what += QStringLiteral(", at ") + u(a.location);
        }
        codes.push_back({u(a.barcode), QLatin1String(sections[t.kind]), what});
    }
    for (const Remnant &r : kRemnants) {
        // R1012, for example, reads "Frame profile 70 mm, 1880 mm, already out of stock"; in-stock
        // remnants end after the length.
        codes.push_back({u(r.code), QStringLiteral("Remnants"),
                         QStringLiteral("%1, %2 mm%3")
                             .arg(u(typeOf(r.profile).nameEn))
                             .arg(r.length)
                             .arg(r.inStock ? QString() : QStringLiteral(", already out of stock"))});
    }
    codes.push_back({u(kReadyPackage), QStringLiteral("Package labels"), QStringLiteral("ready package")});
    for (const char *label : kFreeLabels) {
        codes.push_back(
            {u(label), QStringLiteral("Package labels"), QStringLiteral("unused label: closes a package")});
    }
    // Delivery numbers, delivery groups and order codes pass false as the scannable field, so the
    // sheet shows them as text to type, without an image.
    for (const Delivery &d : kDeliveries) {
        codes.push_back({QString::number(d.nr), QStringLiteral("Delivery numbers"),
                         QStringLiteral("transport %1, group %2").arg(u(d.transport)).arg(d.group), false});
    }
    // Each group collects its deliveries in kDeliveries' order: group 1 gives "deliveries 4711,
    // 4712" and group 2 "deliveries 4720".
    for (const int group : {1, 2}) {
        QStringList members;
        for (const Delivery &d : kDeliveries) {
            if (d.group == group) {
                members << QString::number(d.nr);
            }
        }
        codes.push_back({QString::number(group), QStringLiteral("Delivery groups"),
                         QStringLiteral("deliveries ") + members.join(QStringLiteral(", ")), false});
    }
    // Two entries per order, the internal code and the offer code, both typed rather than scanned.
    for (const Order &o : kOrders) {
        codes.push_back({u(o.intern), QStringLiteral("Order codes"),
                         QStringLiteral("internal code of %1's order").arg(u(o.client)), false});
        codes.push_back({u(o.offer), QStringLiteral("Order codes"),
                         QStringLiteral("offer unique code of %1's order").arg(u(o.client)), false});
    }
    return codes;
}

} // namespace plantserver

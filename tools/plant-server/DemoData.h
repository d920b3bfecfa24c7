#pragma once
// Schema of the demo plant's database and the demo data that fills it: workers' badges,
// configurations with their menu options, storage locations, finished products, frames, sashes,
// profiles, remnants, orders, delivery dispatches in groups and one ready package.

#include <QString>

#include <vector>

namespace plantserver
{

class PlantDb;

// Kinds of article, matching the registration modes 1 to 3 of the terminal; sashes have no
// registration mode of their own and are placed with the frames.
enum ArticleKind { KindProduct = 1, KindFrame = 2, KindProfile = 3, KindSash = 4 };

// A package label is "PK" followed by digits; scanning an unused one closes the package list.
bool isPackageLabel(const QString &code);

// Inside a transaction: creates the tables that are missing.
void createSchema(PlantDb &db);
// Inside a transaction: true when the demo data has been filled in.
bool hasDemoData(PlantDb &db);
// Inside a transaction: empties every table (terminal state included) and fills the demo data.
void fillDemoData(PlantDb &db);

// One entry of the demo sheet: a code to scan or type, the screen it is meant for, and what it is.
struct DemoCode {
    QString code;
    QString section;
    QString description;
    bool scannable = true; // false: typed into a dialog (delivery numbers, order codes)
};
std::vector<DemoCode> demoCodes();

// A name of the demo data that a terminal shows (configurations, locations, articles): Romanian, and
// the database's English name.
struct DemoName {
    QString ro;
    QString en;
};
std::vector<DemoName> demoNames();

} // namespace plantserver

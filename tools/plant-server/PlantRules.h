#pragma once
// The plant's rules behind the terminal's server methods. Every call names the terminal by the
// user name it authenticated with; the terminal's state (worker, language, configuration,
// default location, chosen delivery or group, open package list) lives in the database, so a
// restart of the server loses nothing. Each call is one transaction.

#include <QString>

namespace plantserver
{

class PlantDb;

// Colour codes of the answers.
enum MsgColor { ColorGreen = 0, ColorCyan = 1, ColorRed = 2, ColorWhite = 3 };

struct BarcodeAnswer {
    QString msg;
    int color = ColorWhite;
};

struct DeliveryChoice {
    bool found = false;
    QString transport; // transport code, or the group's codes joined by ", "
    QString items;
    bool finalised = false;
};

struct DeliveryAnswer {
    QString items;
    QString msg;
    int color = ColorWhite;
    bool finalised = false;
};

struct PackageAnswer {
    int count = 0;
    QString orderItems;
    QString items;
    QString msg;
    int color = ColorWhite;
};

struct OrderAnswer {
    bool found = false;
    QString items;
    QString codes; // found: the order's code; otherwise the candidate codes, one a line
    QString msg;
};

struct FrameAnswer {
    bool ok = false;
    QString list;
    QString msg;
    int color = ColorWhite;
};

class PlantRules
{
public:
    explicit PlantRules(PlantDb &db) : m_db(db) {}

    // Login and set-up. These work before a worker has logged in.
    bool login(const QString &user, const QString &badge);
    void logOff(const QString &user);
    void setLanguage(const QString &user, const QString &langAscii);
    QString configCodes(const QString &user);
    QString configNames(const QString &user);
    void setConfig(const QString &user, const QString &code);
    QString menuOptions(const QString &user);
    int orderCodeKind(const QString &user);
    bool isAdmin(const QString &user);

    // Operations: each needs a logged-in worker (MethodError otherwise).
    void resetRegistration(const QString &user);
    BarcodeAnswer setDefaultLocation(const QString &user, const QString &barcode);
    // mode: 1 finished products, 2 frames, 3 profiles
    BarcodeAnswer registerAtLocation(const QString &user, const QString &barcode, int mode);

    DeliveryChoice chooseDelivery(const QString &user, int number);
    DeliveryChoice chooseDeliveryGroup(const QString &user, int group);
    DeliveryAnswer loadDeliveryItem(const QString &user, const QString &barcode);

    void clearPackageList(const QString &user);
    PackageAnswer packageScan(const QString &user, const QString &barcode);
    QString packageArticleCount(const QString &user);
    PackageAnswer packageContent(const QString &user, const QString &barcode);

    OrderAnswer orderLocations(const QString &user, const QString &code);
    FrameAnswer frameLocation(const QString &user, const QString &barcode);
    BarcodeAnswer takeRemnant(const QString &user, const QString &barcode);

    // Lines of a multi-line answer are joined with CR LF.
    static const QString kEol;

    // Options offered when the terminal has chosen no (or an unknown) configuration: every screen.
    static const QString kDefaultOptions;

private:
    PlantDb &m_db;
};

} // namespace plantserver

#pragma once
// The server's own messages and the names of its demo data, in the language each terminal set at
// login. Romanian is the source: every other language is looked up in that language's translation
// table (<folder>/<Language>.cds, built from translations/<Language>.po) with the terminal's own
// translation engine. Each message may hold %1, %2 ... filled by QString::arg in order.

#include <QString>
#include <QStringList>

namespace plantserver
{

// A terminal's language: the ASCII name the terminal sends ("Romana", "English", "Ruski" ...).
class Lang
{
public:
    Lang() = default; // Romanian
    static const Lang Ro;
    static const Lang En;
    const QString &ascii() const { return m_ascii; }
    bool isRomanian() const { return m_ascii.isEmpty(); }
    bool operator==(const Lang &other) const { return m_ascii == other.m_ascii; }

private:
    friend Lang langFromAscii(const QString &asciiName);
    explicit Lang(const QString &ascii) : m_ascii(ascii) {}
    QString m_ascii; // empty for Romanian
};

// "Romana" (also "Romanian", "ro") or an empty name → Romanian; "en" → English; any other plain name
// (letters, digits, "_", "-") is that language; a name that could not be a file name → English.
Lang langFromAscii(const QString &asciiName);
// The code kept in the database: "ro", "en" or the language's ASCII name; langFromCode reads it back.
QString langCode(const Lang &lang);
Lang langFromCode(const QString &code);

// The folder of the translation tables. Unset, the server reads "Translation" beside its executable,
// else the build's translation folder. A language whose table is missing or damaged answers Romanian.
void setTranslationFolder(const QString &folder);
QString translationFolder();

enum class Txt {
    NotLoggedIn,
    UnknownCode,
    // registration at a location
    RegOk,
    RegMoved,
    RegAlreadyThere,
    RegIsLocation,
    RegNoDefaultLocation,
    RegNotProduct,
    RegNotFrame,
    RegNotProfile,
    DefaultLocationSet,
    UnknownLocation,
    // deliveries
    NoDeliveryChosen,
    Loaded,
    AlreadyLoaded,
    NotInDelivery,
    DeliveryLine,
    // packages
    PackageAdded,
    PackageAlreadyInList,
    PackageArticleInPackage,
    PackageCreated,
    PackageListEmpty,
    PackageLabelUsed,
    PackageOrderLine,
    PackageContent,
    PackageArticleShowsPackage,
    PackageArticleNoPackage,
    PackageUnknown,
    // orders
    OrderUnknown,
    OrderEmptyCode,
    OrderSummary,
    OrderNoLocation,
    // frames and sashes
    FrameLocationChosen,
    FrameNoLocation,
    FrameNotFrameOrSash,
    // remnants
    RemnantNotRemnant,
    RemnantUnknown,
    RemnantTakenOut,
    RemnantAlreadyOut,
    // articles gone from under a terminal's feet
    RegLeftOnDelivery,
    PackageCreatedWithout,
    PackageAllPackedElsewhere,
};

QString text(const Lang &lang, Txt id);
// Every message in Romanian, in the order of Txt (for the translation template).
QStringList allTexts();
// A name of the demo data: nameRo in Romanian, else its translation from the language's table. A
// language without a table answers in Romanian, names included; a name the table lacks is the
// database's English name (nameEn) in English and the Romanian name in any other language, so that an
// answer never mixes English into another language.
QString dataName(const Lang &lang, const QString &nameRo, const QString &nameEn);

} // namespace plantserver

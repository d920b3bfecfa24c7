#pragma once
// The server's own messages in the two languages a terminal can ask for. Each text may hold
// %1, %2 ... filled by QString::arg in order.

#include <QString>

namespace plantserver
{

enum class Lang { Ro, En };

// The terminal's ASCII language name: "Romana" (also "Romanian", "ro") or an empty name → Ro,
// any other language → En.
Lang langFromAscii(const QString &asciiName);
QString langCode(Lang lang);
Lang langFromCode(const QString &code);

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

QString text(Lang lang, Txt id);

} // namespace plantserver

#include "PlantTexts.h"

#include <array>
#include <utility>

namespace plantserver
{

namespace
{

struct Entry {
    Txt id;
    const char *ro;
    const char *en;
};

// Kept in the order of Txt so that a lookup is an index.
constexpr Entry kTexts[] = {
    {Txt::NotLoggedIn, "Niciun lucrător autentificat pe acest terminal. Scanați legitimația.",
     "No worker is logged in on this terminal. Scan your badge."},
    {Txt::UnknownCode, "Cod necunoscut: %1", "Unknown code: %1"},
    {Txt::RegOk, "OK. %1 înregistrat la locația %2.", "OK. %1 registered at location %2."},
    {Txt::RegMoved, "OK. %1 mutat de la locația %3 la locația %2.",
     "OK. %1 moved from location %3 to location %2."},
    {Txt::RegAlreadyThere, "%1 este deja la locația %2.", "%1 is already at location %2."},
    {Txt::RegIsLocation, "%1 este o locație (%2).", "%1 is a location (%2)."},
    {Txt::RegNoDefaultLocation, "Nu este setată locația prestabilită.", "No default location is set."},
    {Txt::RegNotProduct, "%1 nu este un produs finit.", "%1 is not a finished product."},
    {Txt::RegNotFrame, "%1 nu este o ramă.", "%1 is not a frame."},
    {Txt::RegNotProfile, "%1 nu este un profil.", "%1 is not a profile."},
    {Txt::DefaultLocationSet, "Locație prestabilită: %1 (%2)", "Default location: %1 (%2)"},
    {Txt::UnknownLocation, "Locație necunoscută: %1", "Unknown location: %1"},
    {Txt::NoDeliveryChosen, "Nu este aleasă nicio livrare.", "No delivery is chosen."},
    {Txt::Loaded, "OK. Încărcat: %1", "OK. Loaded: %1"},
    {Txt::AlreadyLoaded, "Deja încărcat: %1", "Already loaded: %1"},
    {Txt::NotInDelivery, "%1 nu face parte din această livrare.", "%1 is not part of this delivery."},
    {Txt::DeliveryLine, "%1/%2 x %3", "%1/%2 x %3"},
    {Txt::PackageAdded, "Adăugat: %1", "Added: %1"},
    {Txt::PackageAlreadyInList, "Deja în listă: %1", "Already in the list: %1"},
    {Txt::PackageArticleInPackage, "%1 este deja în pachetul %2.", "%1 is already in package %2."},
    {Txt::PackageCreated, "OK. Pachet creat.", "OK. Package created."},
    {Txt::PackageListEmpty, "Lista pachetului este goală.", "The package list is empty."},
    {Txt::PackageLabelUsed, "Eticheta %1 este deja folosită de un pachet.",
     "Label %1 is already used by a package."},
    {Txt::PackageOrderLine, "%1 – %2: %3 art.", "%1 – %2: %3 pcs"},
    {Txt::PackageContent, "Pachetul %1: %2 articole.", "Package %1: %2 articles."},
    {Txt::PackageArticleShowsPackage, "%1 este în pachetul %2.", "%1 is in package %2."},
    {Txt::PackageArticleNoPackage, "%1 nu este în niciun pachet.", "%1 is in no package."},
    {Txt::PackageUnknown, "Pachet inexistent: %1", "No such package: %1"},
    {Txt::OrderUnknown, "Comandă inexistentă: %1", "No such order: %1"},
    {Txt::OrderEmptyCode, "Introduceți codul comenzii.", "Enter the order code."},
    {Txt::OrderSummary, "%1: %2 articole", "%1: %2 articles"},
    {Txt::OrderNoLocation, "fără locație", "no location"},
    {Txt::FrameLocationChosen, "Locația %1 (%2): scanați ramele și cercevelele.",
     "Location %1 (%2): scan the frames and sashes."},
    {Txt::FrameNoLocation, "Scanați întâi locația.", "Scan the location first."},
    {Txt::FrameNotFrameOrSash, "%1 nu este o ramă sau o cercevea.", "%1 is neither a frame nor a sash."},
    {Txt::RemnantNotRemnant, "%1 nu este un cod de rest (începe cu R).",
     "%1 is not a remnant code (it begins with R)."},
    {Txt::RemnantUnknown, "Rest necunoscut: %1", "Unknown remnant: %1"},
    {Txt::RemnantTakenOut, "OK. Restul %1 a fost scos din stoc: %2, %3 mm.",
     "OK. Remnant %1 taken out of stock: %2, %3 mm."},
    {Txt::RemnantAlreadyOut, "Restul %1 a fost deja scos din stoc.",
     "Remnant %1 was already taken out of stock."},
    {Txt::RegLeftOnDelivery, "%1 a plecat cu livrarea %2 și nu mai poate fi înregistrat la o locație.",
     "%1 has left on delivery %2 and cannot be registered at a location."},
    {Txt::PackageCreatedWithout,
     "Pachet creat. Lăsate afară, fiind împachetate între timp pe alt terminal: %1",
     "Package created. Left out, packed meanwhile on another terminal: %1"},
    {Txt::PackageAllPackedElsewhere,
     "Pachetul nu a fost creat: toate articolele listei au fost împachetate între timp pe alt terminal (%1). "
     "Lista a fost golită.",
     "The package was not created: every article of the list was packed meanwhile on another terminal (%1). "
     "The list was emptied."},
};

constexpr bool inOrder()
{
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (static_cast<std::size_t>(kTexts[i].id) != i) {
            return false;
        }
    }
    return std::size(kTexts) == static_cast<std::size_t>(Txt::PackageAllPackedElsewhere) + 1;
}
static_assert(inOrder(), "kTexts must list every Txt in declaration order");

} // namespace

Lang langFromAscii(const QString &asciiName)
{
    // Only Romanian and English texts exist; a worker who chose any third language reads
    // English more readily than Romanian.
    const QString name = asciiName.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("Romana"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Romanian"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("ro"), Qt::CaseInsensitive) == 0) {
        return Lang::Ro;
    }
    return Lang::En;
}

QString langCode(Lang lang)
{
    return lang == Lang::En ? QStringLiteral("en") : QStringLiteral("ro");
}

Lang langFromCode(const QString &code)
{
    return code == QLatin1String("en") ? Lang::En : Lang::Ro;
}

QString text(Lang lang, Txt id)
{
    const Entry &e = kTexts[static_cast<std::size_t>(id)];
    return QString::fromUtf8(lang == Lang::En ? e.en : e.ro);
}

} // namespace plantserver

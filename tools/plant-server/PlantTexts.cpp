/*
 * Gives the server's messages and demo-data names in a terminal's language. A message is a fixed
 * Romanian string picked by its Txt index, and any other language looks that Romanian text up in a
 * per-language engine. The engines live in one process-wide registry under a single mutex. Each
 * engine is created on the first request for its language, and is remembered even when its table
 * failed to load. setTranslationFolder empties the registry, so later requests reload from the new
 * folder.
 */
#include "PlantTexts.h"

#include "translation/CVTrsEngineV2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>
#include <mutex>

namespace plantserver
{

// Default-constructed, so its name is empty, which isRomanian reads as Romanian.
const Lang Lang::Ro;
// langFromAscii("English") compares equal to this whichever branch it takes, because == compares
// only the name.
const Lang Lang::En(QStringLiteral("English"));

namespace
{

struct Entry {
    Txt id;
    const char *ro;
};

// Kept in the order of Txt so that a lookup is an index. The translations are in translations/*.po.
constexpr Entry kTexts[] = {
    {Txt::NotLoggedIn, "Niciun lucrător autentificat pe acest terminal. Scanați legitimația."},
    {Txt::UnknownCode, "Cod necunoscut: %1"},
    {Txt::RegOk, "OK. %1 înregistrat la locația %2."},
    {Txt::RegMoved, "OK. %1 mutat de la locația %3 la locația %2."},
    {Txt::RegAlreadyThere, "%1 este deja la locația %2."},
    {Txt::RegIsLocation, "%1 este o locație (%2)."},
    {Txt::RegNoDefaultLocation, "Nu este setată locația prestabilită."},
    {Txt::RegNotProduct, "%1 nu este un produs finit."},
    {Txt::RegNotFrame, "%1 nu este o ramă."},
    {Txt::RegNotProfile, "%1 nu este un profil."},
    {Txt::DefaultLocationSet, "Locație prestabilită: %1 (%2)"},
    {Txt::UnknownLocation, "Locație necunoscută: %1"},
    {Txt::NoDeliveryChosen, "Nu este aleasă nicio livrare."},
    {Txt::Loaded, "OK. Încărcat: %1"},
    {Txt::AlreadyLoaded, "Deja încărcat: %1"},
    {Txt::NotInDelivery, "%1 nu face parte din această livrare."},
    {Txt::DeliveryLine, "%1/%2 x %3"},
    {Txt::PackageAdded, "Adăugat: %1"},
    {Txt::PackageAlreadyInList, "Deja în listă: %1"},
    {Txt::PackageArticleInPackage, "%1 este deja în pachetul %2."},
    {Txt::PackageCreated, "OK. Pachet creat."},
    {Txt::PackageListEmpty, "Lista pachetului este goală."},
    {Txt::PackageLabelUsed, "Eticheta %1 este deja folosită de un pachet."},
    {Txt::PackageOrderLine, "%1 – %2: %3 art."},
    {Txt::PackageContent, "Pachetul %1, articole: %2."},
    {Txt::PackageArticleShowsPackage, "%1 este în pachetul %2."},
    {Txt::PackageArticleNoPackage, "%1 nu este în niciun pachet."},
    {Txt::PackageUnknown, "Pachet inexistent: %1"},
    {Txt::OrderUnknown, "Comandă inexistentă: %1"},
    {Txt::OrderEmptyCode, "Introduceți codul comenzii."},
    {Txt::OrderSummary, "%1, articole: %2"},
    {Txt::OrderNoLocation, "fără locație"},
    {Txt::FrameLocationChosen, "Locația %1 (%2): scanați ramele și cercevelele."},
    {Txt::FrameNoLocation, "Scanați întâi locația."},
    {Txt::FrameNotFrameOrSash, "%1 nu este o ramă sau o cercevea."},
    {Txt::RemnantNotRemnant, "%1 nu este un cod de rest (începe cu R)."},
    {Txt::RemnantUnknown, "Rest necunoscut: %1"},
    {Txt::RemnantTakenOut, "OK. Restul %1 a fost scos din stoc: %2, %3 mm."},
    {Txt::RemnantAlreadyOut, "Restul %1 a fost deja scos din stoc."},
    {Txt::RegLeftOnDelivery, "%1 a plecat cu livrarea %2 și nu mai poate fi înregistrat la o locație."},
    {Txt::PackageCreatedWithout,
     "Pachet creat. Lăsate afară, fiind împachetate între timp pe alt terminal: %1"},
    {Txt::PackageAllPackedElsewhere,
     "Pachetul nu a fost creat: toate articolele listei au fost împachetate între timp pe alt terminal (%1). "
     "Lista a fost golită."},
};

// Each entry's id must equal its index, and the count must reach the last enumerator. A missing,
// duplicated or reordered entry therefore fails the build instead of making text() show the wrong
// message.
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

// One engine per language, made at its first use. The engine serves one caller at a time (its
// lookups move the table's cursor), and the server answers on several threads: one lock for all.
struct Engines {
    std::mutex lock;
    QString folder;
    std::map<QString, std::unique_ptr<TCVTrsEngineV2>> byLang; // none where the table did not load
};

Engines &engines()
{
    static Engines e;
    return e;
}

// The order is: Translation beside the executable (only with a QCoreApplication, which
// applicationDirPath needs), then the installed terminal's tables, then the build's folder.
// Failing all three, it uses a relative "Translation", which engineOf resolves against the working
// directory.
QString defaultFolder()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Translation");
        if (QFileInfo(beside).isDir()) {
            return beside;
        }
    }
    // Installed from the packages: the terminal's tables, when it is installed on the same machine.
    const QString installed = QStringLiteral("/usr/lib/plant-terminal/Translation");
    if (QFileInfo(installed).isDir())
        return installed;
#ifdef PLANT_BUILD_TRANSLATION_DIR
    return QStringLiteral(PLANT_BUILD_TRANSLATION_DIR);
#else
    return QStringLiteral("Translation");
#endif
}

// The engine of a language, or none; called with the lock held.
TCVTrsEngineV2 *engineOf(Engines &e, const Lang &lang)
{
    auto it = e.byLang.find(lang.ascii());
    if (it == e.byLang.end()) {
        // The folder is resolved once on first use and then kept until setTranslationFolder
        // replaces it.
        if (e.folder.isEmpty()) {
            e.folder = defaultFolder();
        }
        std::unique_ptr<TCVTrsEngineV2> engine;
        // For folder /srv/t and English, the table checked is /srv/t/English.cds; the engine gets
        // the folder with its trailing slash and the bare language name.
        const QString stdPath = QDir(e.folder).absolutePath() + QLatin1Char('/');
        if (QFileInfo(stdPath + lang.ascii() + QStringLiteral(".cds")).isFile()) {
            try {
                engine = std::make_unique<TCVTrsEngineV2>(stdPath, lang.ascii());
            } catch (const std::exception &ex) {
                qWarning("plant-server: the %s translation table does not load: %s",
                         qUtf8Printable(lang.ascii()), ex.what());
            }
        } else {
            qWarning("plant-server: no %s translation table in %s; answering in Romanian",
                     qUtf8Printable(lang.ascii()), qUtf8Printable(stdPath));
        }
        // A null engine is stored too, so a missing or broken table warns once and is not retried
        // until setTranslationFolder clears the map.
        it = e.byLang.emplace(lang.ascii(), std::move(engine)).first;
    }
    return it->second.get();
}

} // namespace

// text and dataName use an engine only under this lock, so clearing the map here never frees one
// in the middle of a lookup.
void setTranslationFolder(const QString &folder)
{
    Engines &e = engines();
    const std::lock_guard<std::mutex> guard(e.lock);
    e.folder = folder;
    e.byLang.clear();
}

// Does not store the default, so engineOf still resolves it itself on first use.
QString translationFolder()
{
    Engines &e = engines();
    const std::lock_guard<std::mutex> guard(e.lock);
    return e.folder.isEmpty() ? defaultFolder() : e.folder;
}

// The Romanian names match case-insensitively, but "en" only in lower case. Any other name, "EN"
// included, becomes English only when IsPlainLangName rejects it.
Lang langFromAscii(const QString &asciiName)
{
    const QString name = asciiName.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("Romana"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Romanian"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("ro"), Qt::CaseInsensitive) == 0) {
        return Lang::Ro;
    }
    if (name == QLatin1String("en") || !TCVTrsEngineV2::IsPlainLangName(name)) {
        return Lang::En;
    }
    return Lang(name);
}

// Round-trips through langFromCode: "ro" gives Ro and "en" gives En. A name such as "Ruski" comes
// back as the same language when IsPlainLangName accepts it.
QString langCode(const Lang &lang)
{
    if (lang.isRomanian()) {
        return QStringLiteral("ro");
    }
    return lang == Lang::En ? QStringLiteral("en") : lang.ascii();
}

Lang langFromCode(const QString &code)
{
    return langFromAscii(code);
}

// Indexes kTexts by the enum value, which the static_assert keeps valid, and Romanian returns
// without taking the lock. The caller fills %1... after translation, so the placeholders are
// filled in the translated text.
QString text(const Lang &lang, Txt id)
{
    const QString ro = QString::fromUtf8(kTexts[static_cast<std::size_t>(id)].ro);
    if (lang.isRomanian()) {
        return ro;
    }
    Engines &e = engines();
    const std::lock_guard<std::mutex> guard(e.lock);
    TCVTrsEngineV2 *engine = engineOf(e, lang);
    return engine ? engine->TranslateAnyText(ro) : ro;
}

QStringList allTexts()
{
    QStringList result;
    for (const Entry &e : kTexts) {
        result << QString::fromUtf8(e.ro);
    }
    return result;
}

// The order is: Romanian, or a language with no table, gives nameRo; next comes the table's
// translation of nameRo; next nameEn for English when it is not empty; else nameRo. For example,
// English with nameRo missing from its table and nameEn "Frame" gives "Frame".
QString dataName(const Lang &lang, const QString &nameRo, const QString &nameEn)
{
    if (lang.isRomanian()) {
        return nameRo;
    }
    Engines &e = engines();
    const std::lock_guard<std::mutex> guard(e.lock);
    TCVTrsEngineV2 *engine = engineOf(e, lang);
    if (!engine) {
        // No table: the messages are Romanian, and so is every name in them (one language a message).
        return nameRo;
    }
    QString translated;
    if (engine->FindTranslatedText(nameRo, translated)) {
        return translated;
    }
    // The database's English name is English; in another language a name its table lacks stays
    // Romanian, as every text a table lacks does.
    return lang == Lang::En && !nameEn.isEmpty() ? nameEn : nameRo;
}

} // namespace plantserver

/*
 * Resolves each setting through two TIniFile layers. Layer picks the user's file when it holds the
 * key, else the plant's file, and every read and Source rely on that one choice. ReadChoice and
 * ReadCheckedBool read the raw text, accept only known values and append anything else to
 * FProblems together with the file it came from. Writes touch only the user's file; with
 * keepPlantValue, a value equal to the plant's deletes the user's entry instead, so the key goes
 * on following the plant. Nothing reaches disk until UpdateFile.
 */
#include "storage/SettingsLayers.h"

#include "storage/Exceptions.h"

#include <QFileInfo>

TSettingsLayers::TSettingsLayers(const QString &userFile, const QString &plantFile)
    : FUser(std::make_unique<TIniFile>(userFile)), FPlantFileName(plantFile)
{
    FUser->SetOwnerOnly(true);
    if (plantFile.isEmpty() || !QFileInfo::exists(plantFile))
        return;
    // An Exception from the plant's TIniFile is caught here, so FPlant stays null and each later
    // plant lookup tests it before use.
    try {
        FPlant = std::make_unique<TIniFile>(plantFile);
    } catch (const Exception &e) {
        FPlantError = e.message();
    }
}

TSettingsLayers::~TSettingsLayers() = default;

// A key present in the user's file wins even when its value is empty; nullptr means neither layer
// has it.
const TIniFile *TSettingsLayers::Layer(const QString &section, const QString &key) const
{
    if (FUser->ValueExists(section, key))
        return FUser.get();
    if (FPlant && FPlant->ValueExists(section, key))
        return FPlant.get();
    return nullptr;
}

QString TSettingsLayers::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Each typed read asks only the layer that holds the key, so a plant value is never hidden by
    // the user's file lacking that key.
    const TIniFile *layer = Layer(section, key);
    return layer ? layer->ReadString(section, key, defaultValue) : defaultValue;
}

int TSettingsLayers::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const TIniFile *layer = Layer(section, key);
    return layer ? layer->ReadInteger(section, key, defaultValue) : defaultValue;
}

bool TSettingsLayers::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    const TIniFile *layer = Layer(section, key);
    return layer ? layer->ReadBool(section, key, defaultValue) : defaultValue;
}

QString TSettingsLayers::ReadUserString(const QString &section, const QString &key,
                                        const QString &defaultValue) const
{
    return FUser->ReadString(section, key, defaultValue);
}

QString TSettingsLayers::ReadChoice(const QString &section, const QString &key, const QStringList &allowed,
                                    const QString &defaultValue, const QString &onUnknown,
                                    Qt::CaseSensitivity cs)
{
    // Reading with an empty default makes absent and blank keys alike give defaultValue. Example:
    // allowed {"Auto","Manual"} and text " manual " with CaseInsensitive return "Manual"; "Half"
    // records a problem listing "Auto, Manual" and returns onUnknown.
    const QString value = ReadString(section, key, QString()).trimmed();
    if (value.isEmpty())
        return defaultValue;
    for (const QString &a : allowed) {
        if (a.compare(value, cs) == 0)
            return a;
    }
    AddProblem(section, key, value, allowed.join(QStringLiteral(", ")), onUnknown);
    return onUnknown;
}

void TSettingsLayers::AddProblem(const QString &section, const QString &key, const QString &value,
                                 const QString &allowed, const QString &used)
{
    // A problem for a key no layer holds (Source Default) is attributed to the user's file.
    const TSource from = Source(section, key);
    FProblems.push_back(
        TProblem{section, key, value, allowed, used, from, from == TSource::Plant ? FPlantFileName : FUser->FileName()});
}

bool TSettingsLayers::ReadCheckedBool(const QString &section, const QString &key, bool defaultValue)
{
    const QString value = ReadString(section, key, QString()).trimmed();
    if (value.isEmpty())
        return defaultValue;
    bool isNumber = false;
    // The result comes from the layer's ReadInteger, while toInt with base 0 only decides whether
    // the text is numeric, so "2" and "0x10" give true; text starting with '$' also takes the
    // ReadInteger result.
    const int n = ReadInteger(section, key, 0);
    value.toInt(&isNumber, 0);
    if (isNumber || value.startsWith(QLatin1Char('$')))
        return n != 0;
    // Words match after lowercasing, so "Yes" and "OFF" are accepted; anything else, e.g. "maybe",
    // records a problem naming "1" or "0" as the value used.
    const QString t = value.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
        return false;
    AddProblem(section, key, value, QStringLiteral("0, 1, true, false"),
               defaultValue ? QStringLiteral("1") : QStringLiteral("0"));
    return defaultValue;
}

TSettingsLayers::TSource TSettingsLayers::Source(const QString &section, const QString &key) const
{
    const TIniFile *layer = Layer(section, key);
    if (!layer)
        return TSource::Default;
    return layer == FUser.get() ? TSource::User : TSource::Plant;
}

QStringList TSettingsLayers::PlantKeys() const
{
    QStringList keys;
    if (!FPlant)
        return keys;
    for (const QString &section : FPlant->ReadSections()) {
        for (const QString &key : FPlant->ReadSection(section)) {
            // Keys the user overrides are left out, so the list shows only plant values actually
            // in effect.
            if (!FUser->ValueExists(section, key))
                keys << section + QLatin1Char('/') + key;
        }
    }
    return keys;
}

void TSettingsLayers::WriteString(const QString &section, const QString &key, const QString &value,
                                  bool keepPlantValue)
{
    // The plant's value is compared with the trimmed new value, ignoring case; when they differ
    // the user's file receives value untrimmed.
    if (keepPlantValue && FPlant && FPlant->ValueExists(section, key) &&
        FPlant->ReadString(section, key, QString()).compare(value.trimmed(), Qt::CaseInsensitive) == 0) {
        FollowPlant(section, key);
        return;
    }
    FUser->WriteString(section, key, value);
}

void TSettingsLayers::WriteInteger(const QString &section, const QString &key, int value, bool keepPlantValue)
{
    if (keepPlantValue && FPlant && FPlant->ValueExists(section, key) &&
        FPlant->ReadInteger(section, key, value == 0 ? 1 : 0) == value) {
        FollowPlant(section, key);
        return;
    }
    FUser->WriteInteger(section, key, value);
}

void TSettingsLayers::WriteBool(const QString &section, const QString &key, bool value, bool keepPlantValue)
{
    if (keepPlantValue && FPlant && FPlant->ValueExists(section, key) &&
        FPlant->ReadBool(section, key, !value) == value) {
        FollowPlant(section, key);
        return;
    }
    FUser->WriteBool(section, key, value);
}

void TSettingsLayers::FollowPlant(const QString &section, const QString &key)
{
    if (FUser->ValueExists(section, key))
        FUser->DeleteKey(section, key);
}

void TSettingsLayers::UpdateFile()
{
    // Only the user's file is written; the plant's file never is.
    FUser->UpdateFile();
}

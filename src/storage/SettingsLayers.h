#pragma once
// The settings a program reads from two INI files: the plant's file, shared by every user of the
// machine (an administrator's defaults, e.g. /etc/plant-terminal/Settings.ini), and the user's own
// file, which overrides it key by key. A key is looked up in the user's file first, then in the
// plant's file, then takes the caller's default. Writes go to the user's file only, which is kept
// owner-only (mode 0600): it may hold the server's credentials.
//
// Keys with a fixed set of values are read with ReadChoice: an unknown value is never taken as
// some other value without a word. It is recorded as a problem (what was written, where, what is
// used instead) for the program to say to the worker and to the log.

#include "storage/IniFile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TSettingsLayers
{
public:
    enum class TSource { Default, Plant, User };

    // A value of a fixed-set key that is none of the allowed ones.
    struct TProblem {
        QString Section;
        QString Key;
        QString Value;   // as written
        QString Allowed; // the allowed values, comma separated
        QString Used;    // the value used instead
        TSource From = TSource::User;
        QString File; // the file it was read from
    };

    // The user's file raises when it exists but cannot be read (as TIniFile does). The plant's file
    // (empty: none) that cannot be read is left out with a note in PlantError(): a plant's file that
    // the user's group may not read must not keep the terminal from starting.
    TSettingsLayers(const QString &userFile, const QString &plantFile);
    ~TSettingsLayers();
    TSettingsLayers(const TSettingsLayers &) = delete;
    TSettingsLayers &operator=(const TSettingsLayers &) = delete;

    // The standard place of the plant's file.
    static QString DefaultPlantFile() { return QStringLiteral("/etc/plant-terminal/Settings.ini"); }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    // Only the user's file: values that belong to one device (its identifier).
    QString ReadUserString(const QString &section, const QString &key, const QString &defaultValue) const;

    // One of `allowed` (blanks around ignored, letter case as `cs` says), returned in its spelling in
    // `allowed`. An absent or empty key gives defaultValue; any other value gives `onUnknown` and a
    // problem.
    QString ReadChoice(const QString &section, const QString &key, const QStringList &allowed,
                       const QString &defaultValue, const QString &onUnknown,
                       Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    // A boolean key: 0/1 (any number), true/false, yes/no, on/off. Other text gives defaultValue and
    // a problem.
    bool ReadCheckedBool(const QString &section, const QString &key, bool defaultValue);

    // A value a caller refused by rules of its own (read with ReadString): recorded like the problems
    // above, with the file it came from.
    void AddProblem(const QString &section, const QString &key, const QString &value, const QString &allowed,
                    const QString &used);

    // Where the value of a key comes from.
    TSource Source(const QString &section, const QString &key) const;
    bool FromPlant(const QString &section, const QString &key) const { return Source(section, key) == TSource::Plant; }
    // "Section/Key" of every key the plant's file sets and the user's file does not.
    QStringList PlantKeys() const;

    const std::vector<TProblem> &Problems() const { return FProblems; }

    // Writes the user's value of a key; with keepPlantValue, a value equal to the plant's is not
    // written (and leaves the user's file if it was there), so that the plant's later changes still
    // reach this user.
    void WriteString(const QString &section, const QString &key, const QString &value, bool keepPlantValue = true);
    void WriteInteger(const QString &section, const QString &key, int value, bool keepPlantValue = true);
    void WriteBool(const QString &section, const QString &key, bool value, bool keepPlantValue = true);
    // Writes the user's file (mode 0600). Raises on failure.
    void UpdateFile();

    TIniFile &User() { return *FUser; }
    const TIniFile &User() const { return *FUser; }
    // The plant's file, or nullptr when there is none or it could not be read.
    const TIniFile *Plant() const { return FPlant.get(); }
    const QString &PlantFileName() const { return FPlantFileName; }
    // Why the plant's file was left out (empty when it was read or does not exist).
    const QString &PlantError() const { return FPlantError; }

private:
    void FollowPlant(const QString &section, const QString &key);
    const TIniFile *Layer(const QString &section, const QString &key) const;

    std::unique_ptr<TIniFile> FUser;
    std::unique_ptr<TIniFile> FPlant;
    QString FPlantFileName;
    QString FPlantError;
    std::vector<TProblem> FProblems;
};

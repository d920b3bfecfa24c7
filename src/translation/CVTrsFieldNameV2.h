#pragma once

#include <QString>

#include <map>
#include <vector>

class TClientDataSet;

// Display names of data fields: one entry per known field, named rsNC_ + the field's name, holding its
// caption in the current language (Romanian by default). Lookups go through a small cache keyed by the
// field name in upper case, so a column asked for repeatedly costs one map search.
//
// The entries are generated from TrsFieldNames.def; that file is the one list of (name, Romanian default)
// in declared order, and both InitStrings and the message catalogue's Translate walk the table built
// from it.
class TCVTrsFieldNameV2
{
public:
    // One entry of the catalogue: its name (the translation key), its Romanian default and the member
    // that holds its current text.
    struct TEntry {
        QString Name;
        QString Default;
        QString TCVTrsFieldNameV2::*Member;
    };

    TCVTrsFieldNameV2();
    virtual ~TCVTrsFieldNameV2();
    TCVTrsFieldNameV2(const TCVTrsFieldNameV2 &) = delete;
    TCVTrsFieldNameV2 &operator=(const TCVTrsFieldNameV2 &) = delete;

    // Every entry back to its Romanian default; the cache is left as it is.
    void InitStrings();
    // Forgets every cached display name.
    void ClearCache();

    // Display name of a field: from the cache, else from the entry rsNC_<AFieldName> (letter case
    // ignored), else the name itself; the answer is cached either way.
    QString TranslateFieldName(const QString &AFieldName);
    // Sets the display label of every field of the dataset to its display name, in field order.
    void TranslateDataSetFields(TClientDataSet *ADataSet);
    // Reverse lookup among cached display names (exact text, first in key order): the upper-case field
    // name, or the input when no cached display name matches.
    QString FieldName(const QString &ATranslatedFieldName) const;
    // Puts (or replaces) a display name in the cache; it wins over the entry until the cache is cleared.
    void AddFieldName(const QString &AFieldName, const QString &ADisplayText);

    // Number of cached rows (for callers that report or test the cache).
    int CacheCount() const { return static_cast<int>(FcdsFN.size()); }

    // All entries in declared order.
    static const std::vector<TEntry> &Entries();
    // The entry named rsNC_ + AFieldName without regard to ASCII letter case, or nullptr.
    static const TEntry *FindEntry(const QString &AFieldName);
    // The cache key of a field name: ASCII letters a..z in upper case, everything else as it is.
    static QString FieldKey(const QString &AFieldName);

private:
    // Cache: upper-case field name -> display name, kept in key order for FieldName.
    std::map<QString, QString> FcdsFN;

public:
#define TRS_FIELD(name, def) QString name;
#include "translation/TrsFieldNames.def"
#undef TRS_FIELD
};

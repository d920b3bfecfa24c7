#pragma once

#include "translation/CVTrsFieldNameV2.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;

// Translation callback of the catalogues: called once per entry with the entry's name and its current
// text; returns true when Text now holds the text to store. The engine binds its variable-text lookup
// to this.
using TTranslateVarTextFunc = std::function<bool(const QString &AVarName, QString &Text, bool AddIfNotFound,
                                                 const QString &AOrigin, bool AReports)>;

// The message catalogue: every run-time message, caption and prompt as a named entry whose default is
// Romanian. Entries are public members read by name (TrsStrings->rsScaneaza); only InitStrings and
// Translate write them.
//
// The entries are generated from TrsStrings.def, the one list of (name, Romanian default) in declared
// order. The catalogue owns the field display-name catalogue and refills it in the same pass.
class TCVTrsStringsV2
{
public:
    // One entry: its name (the translation key), its Romanian default and the member holding its text.
    struct TEntry {
        QString Name;
        QString Default;
        QString TCVTrsStringsV2::*Member;
    };

    TCVTrsStringsV2();
    virtual ~TCVTrsStringsV2();
    TCVTrsStringsV2(const TCVTrsStringsV2 &) = delete;
    TCVTrsStringsV2 &operator=(const TCVTrsStringsV2 &) = delete;

    // Every entry of both catalogues back to its Romanian default (the field-name cache is kept).
    void InitStrings();
    // Refills both catalogues for the current language through AFunc. Starts from the Romanian defaults,
    // so an entry the language lacks shows Romanian, never the previous language. An error thrown by
    // AFunc stops the refill where it stands and reaches the caller.
    void Translate(const TTranslateVarTextFunc &AFunc);
    // Sets the display label of every field of the dataset from the field-name catalogue.
    void TraduceCampurileCDS(TClientDataSet *cds);

    TCVTrsFieldNameV2 *TrsFN() const { return FTrsFN.get(); }
    TCVTrsFieldNameV2 *FN() const { return FTrsFN.get(); }

    // All entries of the message catalogue in declared order.
    static const std::vector<TEntry> &Entries();

    // Value translators: DinRO turns a stored Romanian code into the display text of the current
    // language, InRO turns a display text back into the stored code. Unknown values come back as they
    // are, followed by " ???" where the function has swStrict and it is true.
    QString TraduceTipProfilDinRO(const QString &Den_RO, bool swStrict) const;
    QString TraduceTipProfilInRO(const QString &Den_Trs, bool swStrict) const;
    QString TraduceTipArtFeroDinRO(const QString &Den_RO, bool swStrict) const;
    QString TraduceTipArtFeroInRO(const QString &Den_Trs, bool swStrict) const;
    QString TraduceTipFeronerieDinRO(const QString &Den_RO, bool swStrict) const;
    QString TraduceTipFeronerieInRO(const QString &Den_Trs, bool swStrict) const;
    QString TraduceUM_DinRO(const QString &Den_RO, bool swStrict) const;
    QString TraduceUM_InRO(const QString &Den_Trs, bool swStrict) const;
    QString TraduceTipFerUsaDinRO(const QString &Den_RO) const;
    QString TraduceTipFerUsaInRO(const QString &Den_Trs) const;
    QString TraduceTipSelectieOchiDinRO(const QString &Den_RO) const;

    // Numbered server messages: "<MsgID>: <text>" for the numbers the catalogue knows, else Msg.
    QString TraduceMesajServerBD(int MsgID, const QString &Msg, const QString &CodFurnizor) const;
    QString TraduceMesajServerAditionalGlazing(int MsgID, const QString &Msg,
                                               const QString &Utilizator) const;

    // True when TipProfil is the current text of one of the six T-profile types.
    bool Trs_ProfilT(const QString &TipProfil) const;

#define TRS_STRING(name, def) QString name;
#include "translation/TrsStrings.def"
#undef TRS_STRING

private:
    std::unique_ptr<TCVTrsFieldNameV2> FTrsFN;
};

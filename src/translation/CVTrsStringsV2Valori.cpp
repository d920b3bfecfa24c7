// Value translators of the message catalogue: stored Romanian codes <-> display texts, and the
// numbered server messages.
#include "translation/CVTrsStringsV2.h"

#include <QStringView>

namespace
{

using TMember = QString TCVTrsStringsV2::*;

// One stored code and the entry that shows it. DinRO: the row takes part in code -> text;
// InRO: the row's text is recognised on the way back.
struct TCodeRow {
    // The stored Romanian code, as a view over a UTF-16 literal so the table can be constexpr; it
    // is compared with a QString directly and copied into a QString only when inRO returns it.
    QStringView Code;
    // The table holds no texts: the text is read through s.*Member at each call, so it always
    // follows the latest InitStrings or Translate.
    TMember Member;
    // Example: SprosInt and SprosExt have InRO false, so their texts are shown for the codes, but
    // a display text equal to one of them is not mapped back (unless an earlier InRO row has the
    // same text) and comes back unchanged.
    bool DinRO;
    bool InRO;
};

// Order matters: the first equal code (or text) wins, so two entries translated alike resolve to the
// earlier row.
constexpr TCodeRow kTipProfil[] = {
    {u"Accesoriu", &TCVTrsStringsV2::vtpAccesoriu, true, true},
    {u"Toc", &TCVTrsStringsV2::vtpToc, true, true},
    {u"Cercevea", &TCVTrsStringsV2::vtpCercevea, true, true},
    {u"CerceveaExt", &TCVTrsStringsV2::vtpCerceveaExt, true, true},
    {u"CerceveaBandou", &TCVTrsStringsV2::vtpCerceveaBandou, true, true},
    {u"CerceveaFaraBg", &TCVTrsStringsV2::vtpCerceveaFaraBg, true, true},
    {u"CerceveaExtFaraBg", &TCVTrsStringsV2::vtpCerceveaExtFaraBg, true, true},
    {u"CerceveaInversor", &TCVTrsStringsV2::vtpCerceveaInversor, true, true},
    {u"Stulp", &TCVTrsStringsV2::vtpStulp, true, true},
    {u"TipStulp", &TCVTrsStringsV2::vtpTipStulp, true, true},
    {u"Bandou", &TCVTrsStringsV2::vtpBandou, true, true},
    {u"BandouC", &TCVTrsStringsV2::vtpBandouC, true, true},
    {u"BandouT", &TCVTrsStringsV2::vtpBandouT, true, true},
    {u"BandouFaraBg", &TCVTrsStringsV2::vtpBandouCFaraBg, true, true},
    {u"TipBandou", &TCVTrsStringsV2::vtpTipBandou, true, true},
    {u"SprosT", &TCVTrsStringsV2::vtpSprosT, true, true},
    {u"SprosT_C", &TCVTrsStringsV2::vtpSprosT_C, true, true},
    {u"Imbinare", &TCVTrsStringsV2::vtpImbinare, true, true},
    {u"Imbinare90", &TCVTrsStringsV2::vtpImbinare90, true, true},
    {u"Imbinare135", &TCVTrsStringsV2::vtpImbinare135, true, true},
    {u"ImbinareVar", &TCVTrsStringsV2::vtpImbinareVar, true, true},
    {u"ElementImbinare", &TCVTrsStringsV2::vtpElementImbinare, true, true},
    {u"TipImbinare", &TCVTrsStringsV2::vtpTipImbinare, true, true},
    {u"Prag", &TCVTrsStringsV2::vtpPrag, true, true},
    {u"PragAuto", &TCVTrsStringsV2::vtpPragAuto, true, true},
    {u"PragNul", &TCVTrsStringsV2::vtpPragNul, true, true},
    {u"Otel", &TCVTrsStringsV2::vtpOtel, true, true},
    {u"Bagheta", &TCVTrsStringsV2::vtpSipca, true, true},
    {u"PrSupBagheta", &TCVTrsStringsV2::vtpPrSupSipca, true, true},
    {u"Lacrimar", &TCVTrsStringsV2::vtpLacrimar, true, true},
    {u"AdausToc", &TCVTrsStringsV2::vtpAdausToc, true, true},
    {u"TipAdausToc", &TCVTrsStringsV2::vtpTipAdausToc, true, true},
    {u"ProfilAuxiliar", &TCVTrsStringsV2::vtpProfilAuxiliar, true, true},
    {u"ProfilPlacare", &TCVTrsStringsV2::vtpProfilPlacare, true, true},
    {u"Spros", &TCVTrsStringsV2::vtpSpros, true, true},
    {u"SprosInt", &TCVTrsStringsV2::vtpSprosInt, true, false},
    {u"SprosExt", &TCVTrsStringsV2::vtpSprosExt, true, false},
    {u"Feronerie", &TCVTrsStringsV2::vtpFeronerie_DimDebGen, true, true},
    {u"TipDist", &TCVTrsStringsV2::vtpTipDist, true, true},
    {u"Geam", &TCVTrsStringsV2::vtpGeam, true, true},
};

// CasetaManer is shown but not recognised on the way back.
constexpr TCodeRow kTipArtFero[] = {
    {u"Maner", &TCVTrsStringsV2::vtafManer, true, true},
    {u"Cremon", &TCVTrsStringsV2::vtafCremon, true, true},
    {u"CasetaManer", &TCVTrsStringsV2::vtafCasetaManer, true, false},
    {u"MecanismStulp", &TCVTrsStringsV2::vtafMecanismStulp, true, true},
    {u"Broasca", &TCVTrsStringsV2::vtafBroasca, true, true},
    {u"BalamaUsa", &TCVTrsStringsV2::vtafBalamaUsa, true, true},
    {u"Blocator", &TCVTrsStringsV2::vtafBlocator, true, true},
    {u"Butuc", &TCVTrsStringsV2::vtafButuc, true, true},
    {u"TijaCremon", &TCVTrsStringsV2::vtafTijaCremon, true, true},
    {u"PinPeTija", &TCVTrsStringsV2::vtafPinPeTija, true, true},
};

// This table and kTipFerUsa share the codes "Usa" and "Fereastra" but read different members, so
// the same code can show a different text in each.
constexpr TCodeRow kTipFeronerie[] = {
    {u"Usa", &TCVTrsStringsV2::vrsFeronerie_Usa, true, true},
    {u"Fereastra", &TCVTrsStringsV2::vrsFeronerie_Fereastra, true, true},
};

constexpr TCodeRow kTipFerUsa[] = {
    {u"Usa", &TCVTrsStringsV2::toUsa, true, true},
    {u"UsaBalcon", &TCVTrsStringsV2::toUsaBalcon, true, true},
    {u"Fereastra", &TCVTrsStringsV2::toFereastra, true, true},
};

// rsUM_Perim shares the code "per" with rsUM_PER: it is only recognised on the way back, after every
// other row, so a language may word the perimeter unit differently and still map to "per".
constexpr TCodeRow kUM[] = {
    {u"ml", &TCVTrsStringsV2::rsUM_ML, true, true},
    {u"mm", &TCVTrsStringsV2::rsUM_MM, true, true},
    {u"mp", &TCVTrsStringsV2::rsUM_MP, true, true},
    {u"mc", &TCVTrsStringsV2::rsUM_MC, true, true},
    {u"buc", &TCVTrsStringsV2::rsUM_BUC, true, true},
    {u"per", &TCVTrsStringsV2::rsUM_PER, true, true},
    {u"set", &TCVTrsStringsV2::rsUM_SET, true, true},
    {u"ex", &TCVTrsStringsV2::rsUM_EX, true, true},
    {u"tabel", &TCVTrsStringsV2::rsUM_TAB, true, true},
    {u"functii", &TCVTrsStringsV2::rsUM_FUNC, true, true},
    {u"script", &TCVTrsStringsV2::rsUM_SCRIPT, true, true},
    {u"km", &TCVTrsStringsV2::rsUM_KM, true, true},
    {u"kg", &TCVTrsStringsV2::rsUM_Kg, true, false},
    {u"g", &TCVTrsStringsV2::rsUM_g, true, false},
    {u"min", &TCVTrsStringsV2::rsUM_Min, true, false},
    {u"per", &TCVTrsStringsV2::rsUM_Perim, false, true},
};

// Every row has InRO false: only the code-to-text direction uses this table, and the codes are
// whole Romanian phrases matched exactly.
constexpr TCodeRow kTipSelectieOchi[] = {
    {u"Oricare", &TCVTrsStringsV2::rsTSO_Oricare, true, false},
    {u"Ochi cu cercevea", &TCVTrsStringsV2::rsTSO_OchiCuCcv, true, false},
    {u"Ochi cu termopan", &TCVTrsStringsV2::rsTSO_OchiCuTermopan, true, false},
    {u"Tocul ferestrei", &TCVTrsStringsV2::rsTSO_OchiRadacina, true, false},
    {u"Tocul ferestrei (inclusiv panou)", &TCVTrsStringsV2::rsTSO_OchiRadacinaSiPanou, true, false},
    {u"Ochi in tocul ferestrei", &TCVTrsStringsV2::rsTSO_OchiInToc, true, false},
    {u"Tocul complet sau ochi neimpartit pe tocul de jos",
     &TCVTrsStringsV2::rsTSO_ToculCompletSauOchiNeimpartitPeToculDeJos, true, false},
    {u"Cercevea", &TCVTrsStringsV2::rsTSO_Ccv, true, false},
    {u"Dimensiunea totala a ferestrei", &TCVTrsStringsV2::rsTSO_DimensiuniTotale, true, false},
    {u"Dimensiunea totala a ferestrei (inclusiv panou)", &TCVTrsStringsV2::rsTSO_DimensiuniTotaleSiPanou,
     true, false},
};

// With Yes, the literal "ALL" passes through unchanged in either direction when no row matches;
// only the profile-type translators pass Yes.
enum class TPassAll { No, Yes };

QString unknownValue(const QString &value, bool swStrict)
{
    return swStrict ? value + QStringLiteral(" ???") : value;
}

template <size_t N>
QString dinRO(const TCVTrsStringsV2 &s, const TCodeRow (&rows)[N], const QString &Den_RO, bool swStrict,
              TPassAll passAll)
{
    if (Den_RO.isEmpty())
        return QString();
    for (const TCodeRow &row : rows) {
        if (row.DinRO && row.Code == Den_RO)
            return s.*(row.Member);
    }
    // Checked only after no row matched.
    if (passAll == TPassAll::Yes && Den_RO == u"ALL")
        return Den_RO;
    return unknownValue(Den_RO, swStrict);
}

// Compares Den_Trs with the current text of each InRO row, so the result depends on the language
// last loaded. In kUM both rsUM_PER and rsUM_Perim lead to "per", whichever of the two texts is
// given.
template <size_t N>
QString inRO(const TCVTrsStringsV2 &s, const TCodeRow (&rows)[N], const QString &Den_Trs, bool swStrict,
             TPassAll passAll)
{
    // Returning here also means an entry whose text is empty can never match below.
    if (Den_Trs.isEmpty())
        return QString();
    for (const TCodeRow &row : rows) {
        // When two members are translated alike, the earlier row's code is returned.
        if (row.InRO && s.*(row.Member) == Den_Trs)
            return row.Code.toString();
    }
    if (passAll == TPassAll::Yes && Den_Trs == u"ALL")
        return Den_Trs;
    return unknownValue(Den_Trs, swStrict);
}

// Several numbers may share one member: 7 and 8 both read the password-length text.
struct TMsgRow {
    int MsgID;
    TMember Member;
};

// Message 7 has no entry of its own: it shares the password-length text of 8.
constexpr TMsgRow kMesajeServerBD[] = {
    {1, &TCVTrsStringsV2::rsE001_EroareDeConectareBD},
    {6, &TCVTrsStringsV2::rsE006_CodFurnizorInvalid},
    {7, &TCVTrsStringsV2::rsE008_ParolaMin10Max30},
    {8, &TCVTrsStringsV2::rsE008_ParolaMin10Max30},
    {10, &TCVTrsStringsV2::rsE010_NuExistaFurnizor},
    {24, &TCVTrsStringsV2::rsE024_SaDepasitNrMaxDeCereriNesolutionate},
    {26, &TCVTrsStringsV2::rsE026_ParolaInvalida},
    {42, &TCVTrsStringsV2::rsE042_NuAvetiAlocataOGrupaPentruBazaDeDate},
    {55, &TCVTrsStringsV2::rsE055_ErrSchimbareParola},
};

// Number 55 here reads a different member from 55 in kMesajeServerBD, and 2 and 5 exist only in
// this table.
constexpr TMsgRow kMesajeServerAditionalGlazing[] = {
    {2, &TCVTrsStringsV2::rsUtilizatorSauParolaGresita},
    {5, &TCVTrsStringsV2::rsUtilizatorulExistaDeja},
    {55, &TCVTrsStringsV2::rsE055Termopan_ErrSchimbareParola},
};

// Puts AValue in place of the first "%s" and turns "%%" into "%". The text comes from a translation
// table, i.e. from outside the program, so it is never handed to a printf-style formatter: a stray
// "%d" or a second "%s" in a translation stays as written instead of reading arguments that are not
// there.
QString fillPlaceholder(const QString &AText, const QString &AValue)
{
    QString result;
    result.reserve(AText.size() + AValue.size());
    bool filled = false;
    // Example: "50%% din %s" with "abc" gives "50% din abc"; "%s si %s" gives "abc si %s".
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        // A '%' at the very end, or followed by anything other than '%' or a first 's', is copied
        // as it stands.
        if (c == u'%' && i + 1 < AText.size()) {
            const QChar next = AText.at(i + 1);
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            // Only the first "%s" is filled; any later one is copied literally.
            if (next == u's' && !filled) {
                result += AValue;
                filled = true;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// The first row with the number wins; its text is prefixed with the number and ": ". Only message
// 55 gets AValue55 filled in. Example: ID 7 gives "7: " plus the text of rsE008_ParolaMin10Max30.
// An unknown ID returns Msg unchanged.
template <size_t N>
QString mesajServer(const TCVTrsStringsV2 &s, const TMsgRow (&rows)[N], int MsgID, const QString &Msg,
                    const QString &AValue55)
{
    for (const TMsgRow &row : rows) {
        if (row.MsgID != MsgID)
            continue;
        const QString &text = s.*(row.Member);
        return QString::number(MsgID) + QStringLiteral(": ") +
               (MsgID == 55 ? fillPlaceholder(text, AValue55) : text);
    }
    // The fixed English text is used only when both hold: -1 with a non-empty Msg returns Msg.
    if (Msg.isEmpty() && MsgID == -1)
        return QStringLiteral("-1 The server returned an empty or invalid content");
    return Msg;
}

} // namespace

// The profile-type translators are the only ones that let "ALL" through.
QString TCVTrsStringsV2::TraduceTipProfilDinRO(const QString &Den_RO, bool swStrict) const
{
    return dinRO(*this, kTipProfil, Den_RO, swStrict, TPassAll::Yes);
}

QString TCVTrsStringsV2::TraduceTipProfilInRO(const QString &Den_Trs, bool swStrict) const
{
    return inRO(*this, kTipProfil, Den_Trs, swStrict, TPassAll::Yes);
}

QString TCVTrsStringsV2::TraduceTipArtFeroDinRO(const QString &Den_RO, bool swStrict) const
{
    return dinRO(*this, kTipArtFero, Den_RO, swStrict, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceTipArtFeroInRO(const QString &Den_Trs, bool swStrict) const
{
    return inRO(*this, kTipArtFero, Den_Trs, swStrict, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceTipFeronerieDinRO(const QString &Den_RO, bool swStrict) const
{
    return dinRO(*this, kTipFeronerie, Den_RO, swStrict, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceTipFeronerieInRO(const QString &Den_Trs, bool swStrict) const
{
    return inRO(*this, kTipFeronerie, Den_Trs, swStrict, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceUM_DinRO(const QString &Den_RO, bool swStrict) const
{
    return dinRO(*this, kUM, Den_RO, swStrict, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceUM_InRO(const QString &Den_Trs, bool swStrict) const
{
    return inRO(*this, kUM, Den_Trs, swStrict, TPassAll::No);
}

// This variant, like the other translators without a swStrict parameter, returns unknown values
// unmarked.
QString TCVTrsStringsV2::TraduceTipFerUsaDinRO(const QString &Den_RO) const
{
    return dinRO(*this, kTipFerUsa, Den_RO, false, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceTipFerUsaInRO(const QString &Den_Trs) const
{
    return inRO(*this, kTipFerUsa, Den_Trs, false, TPassAll::No);
}

QString TCVTrsStringsV2::TraduceTipSelectieOchiDinRO(const QString &Den_RO) const
{
    return dinRO(*this, kTipSelectieOchi, Den_RO, false, TPassAll::No);
}

// CodFurnizor is substituted only into message 55.
QString TCVTrsStringsV2::TraduceMesajServerBD(int MsgID, const QString &Msg, const QString &CodFurnizor) const
{
    return mesajServer(*this, kMesajeServerBD, MsgID, Msg, CodFurnizor);
}

QString TCVTrsStringsV2::TraduceMesajServerAditionalGlazing(int MsgID, const QString &Msg,
                                                            const QString &Utilizator) const
{
    return mesajServer(*this, kMesajeServerAditionalGlazing, MsgID, Msg, Utilizator);
}

// Compares against the current texts, not the codes, and case-sensitively, so only the wording of
// the language last loaded is recognised.
bool TCVTrsStringsV2::Trs_ProfilT(const QString &TipProfil) const
{
    for (TMember m :
         {&TCVTrsStringsV2::vtpBandou, &TCVTrsStringsV2::vtpBandouC, &TCVTrsStringsV2::vtpBandouT,
          &TCVTrsStringsV2::vtpBandouCFaraBg, &TCVTrsStringsV2::vtpSprosT, &TCVTrsStringsV2::vtpSprosT_C}) {
        if (this->*m == TipProfil)
            return true;
    }
    return false;
}

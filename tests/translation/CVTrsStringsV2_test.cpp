// Both catalogues as a whole: declared order, the texts quoted for the entries that code reads, and the
// refill through a translation callback.
#include "storage/DSClientDataSet.h"
#include "translation/CVTrsStringsV2.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// Reads a name list from the test data folder, one name per line. Blanks around each name are
// trimmed and empty lines are dropped. A file that cannot be opened yields an empty list, which
// the order test rejects instead of passing after zero comparisons.
QStringList readNames(const QString &file)
{
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    // trimmed() also removes a stray carriage return. The empty piece after the final newline and
    // any blank lines are then dropped by the isEmpty check.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Collects the Name of each entry in the catalogue's own iteration order. It works for both
// catalogues because it only needs a Name member.
template <typename TEntries> QStringList entryNames(const TEntries &entries)
{
    QStringList names;
    for (const auto &e : entries)
        names << e.Name;
    return names;
}

// Scans the message catalogue first, then the field-name catalogue. If both held the same name,
// the message catalogue's default would win.
QString defaultOf(const QString &name)
{
    for (const auto &e : TCVTrsStringsV2::Entries())
        if (e.Name == name)
            return e.Default;
    for (const auto &e : TCVTrsFieldNameV2::Entries())
        if (e.Name == name)
            return e.Default;
    // A missing name gets a marker text that no default matches, so comparing against it fails
    // visibly.
    return QStringLiteral("<no such entry>");
}

// A language as the engine's variable-text lookup presents it to the catalogue: rows found by entry
// name, the translation padded with as many spaces as the text had blanks around it, texts without a
// letter answered unchanged, unknown names not found.
struct TFakeLanguage {
    // Keyed by entry name. Each value is the bare translation, without the blanks of the Romanian
    // text.
    QHash<QString, QString> Rows;

    // Matches the callback shape Translate passes: entry name, text in and out, and three
    // arguments this fake ignores. It returns true when it answers, false for "not found".
    bool operator()(const QString &AVarName, QString &Text, bool, const QString &, bool) const
    {
        // A text without any letter, such as "%s" or " 12 ", is reported found and left unchanged,
        // before the row lookup.
        if (!std::any_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.isLetter(); }))
            return true;
        const auto it = Rows.constFind(AVarName);
        if (it == Rows.constEnd())
            return false;
        // Counts leading characters with a code of 32 or less, so spaces and control characters
        // count. For "Nu se poate crea directorul ", lead is 0 and trail is 1. The English row
        // then becomes "Cannot create the folder ", as the refill test expects.
        qsizetype lead = 0;
        while (lead < Text.size() && Text.at(lead).unicode() <= 32)
            ++lead;
        qsizetype trail = 0;
        // The bound size() - lead keeps trail from counting the leading blanks a second time.
        while (trail < Text.size() - lead && Text.at(Text.size() - 1 - trail).unicode() <= 32)
            ++trail;
        Text = QString(lead, u' ') + it.value() + QString(trail, u' ');
        return true;
    }
};

} // namespace

// Compares each catalogue's declared order with a name list kept as test data, position by
// position.
TEST(Catalogues, DeclaredOrderMatchesTheNameLists)
{
    // Each case pairs a data file with the names read from one catalogue.
    const struct {
        const char *file;
        QStringList names;
    } cases[] = {
        {"trs_strings_names.txt", entryNames(TCVTrsStringsV2::Entries())},
        {"trs_fieldnames_names.txt", entryNames(TCVTrsFieldNameV2::Entries())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QStringList expected = readNames(QString::fromLatin1(c.file));
        // An empty list means the file is missing or holds no names. That must stop the case
        // rather than pass it.
        ASSERT_FALSE(expected.isEmpty());
        // The size mismatch is only reported here, so the loop can still point at the first
        // differing position. The ASSERT_EQ inside the loop leaves the whole test at the first
        // mismatch.
        EXPECT_EQ(c.names.size(), expected.size());
        for (qsizetype i = 0; i < std::min(c.names.size(), expected.size()); ++i)
            ASSERT_EQ(c.names[i], expected[i]) << "at position " << i;
    }
    // The lists themselves give the sizes the rest of the program relies on.
    EXPECT_EQ(TCVTrsStringsV2::Entries().size(), 1010u);
    EXPECT_EQ(TCVTrsFieldNameV2::Entries().size(), 523u);
}

// Quotes, word for word, the defaults of the entries that code reads by name.
TEST(Catalogues, QuotedDefaultsAreExact)
{
    const struct {
        const char *name;
        const char *text;
    } cases[] = {
        {"rsGrupaLivrare", "Grupă livrare"},
        {"rsGrupaLivrareInexistenta", "Grupă livrare inexistentă"},
        {"rsNuEsteUnNumar", "Nu este un număr"},
        {"rsNumarLivrare", "Număr livrare"},
        {"rsDispozitieLivrareInexistenta", "Dispoziție de livrare inexistentă"},
        {"rsCodIntern", "Cod intern"},
        {"rsLIVRARE_FINALIZATA", "LIVRARE FINALIZATĂ"},
        {"rsLocatieVida", "Locație vidă!"},
        {"rsLocatiePrestabilita", "Locație prestabilită"},
        {"rsLocatieMaiMareDe12", "Locația trebuie să aibă mai puțin de 12 caractere"},
        {"rsScaneaza", "Scanează"},
        {"rsStop", "Stop"},
        {"rsScanatiLocatia", "Scanați locația"},
        {"rsPrefixSauSufixInvalidPentruLocatiaX", "Prefix sau sufix invalid pentru locația: %s"},
        {"rsDejaInLocatie", "Deja în locație!"},
        {"rsCodBareNegasit", "Cod bare negăsit!"},
        {"rsCodBareNerecunoscut", "Cod bare nerecunoscut!"},
        {"rsNuSeLivreaza", "NU SE LIVREAZĂ!"},
        {"rsXNerealizatNuSeIncarca", "%s nerealizat. Nu se încarcă."},
        {"rsXNerealizat", "%s nerealizat."},
        {"rsDefectNuSeIncarca", "Defect. Nu se încarcă."},
        {"rsProdusulEsteDefect", "Produsul este defect"},
        {"rsOKPachetCreat", "OK. Pachet creat."},
        {"rsOKResturileAuFostScoaseDinStoc", "OK. Resturile au fost scoase din stoc."},
        {"rsOptimizareaNuEsteGasita", "Optimizarea nu este găsită."},
        {"rsSertar", "Sertar"},
        {"rsStoc", "Stoc"},
        {"rsGrupa", "Grupă"},
        {"rsNuEsteSelectataNiciODispozitieDeLivrare", "Nu este selectată nici o dispoziție de livrare"},
        {"rsDispozitiaDeLivrareNumarulXExista", "Dispoziția de livrare numărul %s există!"},
        {"rsNuExistaCodulInternX", "Nu există codul intern: \"%s\""},
        {"rsNuExistaCodulUnicDeOfertaX", "Nu există codul unic de ofertă: \"%s\""},
        {"rsDoarAdministratorulPoateModificaLivrarileFinalizate",
         "Doar administratorul poate modifica livrările finalizate"},
        {"rsNuAvetiDreptulDeAModificaDispozitiileDeLivrare",
         "Nu aveți dreptul de a modifica dispozițiile de livrare!"},
        {"toFereastra", "Fereastră"},
        {"toUsa", "Ușă"},
        {"toUsaBalcon", "UșăBalcon"},
        {"vrsFeronerie_Usa", "Ușă"},
        {"vrsFeronerie_Fereastra", "Fereastră"},
        {"rsTSO_Oricare", "Oricare"},
        {"rsTSO_OchiCuCcv", "Ochi cu cercevea"},
        {"rsTSO_OchiCuTermopan", "Ochi cu termopan"},
        {"rsTSO_OchiRadacina", "Tocul ferestrei"},
        {"rsTSO_OchiRadacinaSiPanou", "Tocul ferestrei (inclusiv panou)"},
        {"rsTSO_OchiInToc", "Ochi în tocul ferestrei"},
        {"rsTSO_ToculCompletSauOchiNeimpartitPeToculDeJos",
         "Tocul complet sau ochi neîmpărțit pe tocul de jos"},
        {"rsTSO_Ccv", "Cercevea"},
        {"rsTSO_DimensiuniTotale", "Dimensiunea totală a ferestrei"},
        {"rsTSO_DimensiuniTotaleSiPanou", "Dimensiunea totală a ferestrei (inclusiv panou)"},
        {"rsNuSePoateCreaDir", "Nu se poate crea directorul "},
        {"rsParolaGresita", "Parolă greșită!"},
        {"rsParola", "Parolă"},
        {"rsSetari", "Setări"},
        {"rsSchimbaParola", "Schimbă parola"},
        {"rsE001_EroareDeConectareBD", "Eroare de conectare la baza de date"},
        {"rsE006_CodFurnizorInvalid", "Cod furnizor invalid"},
        {"rsE008_ParolaMin10Max30", "Parola trebuie să aiba minim 10 caractere și maxim 30"},
        {"rsE010_NuExistaFurnizor", "Furnizorul nu există"},
        {"rsE024_SaDepasitNrMaxDeCereriNesolutionate", "Sa depășit numărul maxim de cereri nesoluționate"},
        {"rsE026_ParolaInvalida", "Parolă invalidă"},
        {"rsE042_NuAvetiAlocataOGrupaPentruBazaDeDate", "Nu aveți alocată o grupă pentru baza de date"},
        {"rsE055_ErrSchimbareParola",
         "Codul de furnizor %s nu este înregistrat pe server, nu aveți email sau trebuie să mai asteptați 10 "
         "minute de la ultima cerere de schimbare a parolei"},
        {"rsE055Termopan_ErrSchimbareParola",
         "Utilizatorul %s nu este înregistrat pe server sau trebuie să mai asteptați 10 minute de la ultima "
         "cerere de schimbare a parolei"},
        {"rsUM_ML", "ml"},
        {"rsUM_MM", "mm"},
        {"rsUM_MP", "mp"},
        {"rsUM_MC", "mc"},
        {"rsUM_BUC", "buc"},
        {"rsUM_PER", "per"},
        {"rsUM_SET", "set"},
        {"rsUM_EX", "ex"},
        {"rsUM_TAB", "tabel"},
        {"rsUM_FUNC", "funcții"},
        {"rsUM_SCRIPT", "script"},
        {"rsUM_KM", "km"},
        {"rsUM_Kg", "kg"},
        {"rsUM_g", "g"},
        {"rsUM_Min", "min"},
        {"rsUM_Perim", "per"},
        {"vtpAccesoriu", "Accesoriu"},
        {"vtpToc", "Toc"},
        {"vtpCercevea", "Cercevea"},
        {"vtpCerceveaExt", "CerceveaExt"},
        {"vtpCerceveaBandou", "CerceveaBandou"},
        {"vtpCerceveaFaraBg", "CerceveaFărăBg"},
        {"vtpCerceveaExtFaraBg", "CerceveaExtFărăBg"},
        {"vtpCerceveaInversor", "CerceveaInversor"},
        {"vtpStulp", "Ștulp"},
        {"vtpTipStulp", "TipȘtulp"},
        {"vtpBandou", "Bandou"},
        {"vtpBandouC", "BandouC"},
        {"vtpBandouT", "BandouT"},
        {"vtpBandouCFaraBg", "BandouFărăBg"},
        {"vtpTipBandou", "TipBandou"},
        {"vtpSprosT", "ȘprosT"},
        {"vtpSprosT_C", "ȘprosT_C"},
        {"vtpImbinare", "Îmbinare"},
        {"vtpImbinare90", "Îmbinare90"},
        {"vtpImbinare135", "Îmbinare135"},
        {"vtpImbinareVar", "ÎmbinareVar"},
        {"vtpElementImbinare", "ElementÎmbinare"},
        {"vtpTipImbinare", "TipÎmbinare"},
        {"vtpPrag", "Prag"},
        {"vtpPragAuto", "PragAuto"},
        {"vtpPragNul", "PragNul"},
        {"vtpOtel", "Oțel"},
        {"vtpSipca", "Baghetă"},
        {"vtpPrSupSipca", "PrSupBaghetă"},
        {"vtpLacrimar", "Lăcrimar"},
        {"vtpAdausToc", "AdausToc"},
        {"vtpTipAdausToc", "TipAdausToc"},
        {"vtpProfilAuxiliar", "ProfilAuxiliar"},
        {"vtpProfilPlacare", "ProfilPlacare"},
        {"vtpSpros", "Șpros"},
        {"vtpSprosInt", "ȘprosInt"},
        {"vtpSprosExt", "ȘprosExt"},
        {"vtpFeronerie_DimDebGen", "Feronerie"},
        {"vtafManer", "Mâner"},
        {"vtafMecanismStulp", "Mecanism ștulp"},
        {"vtafCremon", "Cremon"},
        {"vtafCasetaManer", "Casetă mâner"},
        {"vtafBroasca", "Broască"},
        {"vtafBalamaUsa", "Balama Ușă"},
        {"vtafBlocator", "Blocator"},
        {"vtafButuc", "Butuc"},
        {"vtafTijaCremon", "Tijă cremon"},
        {"vtafPinPeTija", "Pin pe tijă"},
        {"vtpTipDist", "TipDist"},
        {"vtpGeam", "Geam"},
        {"rsTTipCuloriApl_Nu", "Nu"},
        {"rsTTipCuloriApl_Permite", "Permite"},
        {"rsTTipCuloriApl_Obligatoriu", "Obligatoriu"},
        {"rsTTipCuloriApl_ObligIntExtFaraFalt", "Obligatoriu Interior, Exterior, fără falț"},
        {"rsTTipCuloriApl_IntExt", "Interior, Exterior"},
        {"rsTTipCuloriApl_OriIntOriExtOriFara", "Ori Interior, ori Exterior, ori fără"},
        {"rsTTipCuloriApl_DoarIntOblig", "Doar Interior (obligatoriu)"},
        {"rsTTipCuloriApl_DoarExtOblig", "Doar Exterior (obligatoriu)"},
        {"rsNouaParola", "Noua Parolă"},
        {"rsReintroducetiParola", "Reintroduceți Parola"},
        {"rsUtilizatorSauParolaGresita", "Utilizator sau parolă incorectă!"},
        {"rsUtilizatorulExistaDeja", "Utilizatorul există deja!"},
        {"rsNC_CodIntern", "Cod intern"},
        {"rsNC_CodUnicOferta", "Cod unic Ofertă"},
        {"rsNC_Denumire", "Denumire"},
        {"rsNC_Cant", "Cantitate"},
        {"rsNC_CodBare", "Cod bare"},
        {"rsNC_Locatie", "Locație"},
        {"rsNC_Pachet", "Pachet"},
    };
    // Names are plain ASCII and read as Latin-1. The texts carry Romanian diacritics and are
    // decoded as UTF-8, which assumes the literals are stored as UTF-8. The failing name is
    // streamed into the message.
    for (const auto &c : cases)
        EXPECT_EQ(defaultOf(QString::fromLatin1(c.name)), QString::fromUtf8(c.text)) << c.name;
}

// A freshly built catalogue, before any Translate or InitStrings, must hold each entry's default
// in the member that entry points at.
TEST(Catalogues, MembersStartWithTheirDefaults)
{
    const TCVTrsStringsV2 s;
    // e.Member is a pointer to a member of TCVTrsStringsV2, so s.*(e.Member) reads that member of
    // s.
    for (const auto &e : TCVTrsStringsV2::Entries())
        ASSERT_EQ(s.*(e.Member), e.Default) << qPrintable(e.Name);
    // Field-name entries point at members of the object FN() returns, hence ->* on that pointer.
    for (const auto &e : TCVTrsFieldNameV2::Entries())
        ASSERT_EQ(s.FN()->*(e.Member), e.Default) << qPrintable(e.Name);
    // Read by name the way the terminal does.
    EXPECT_EQ(s.rsScaneaza, QStringLiteral("Scanează"));
    EXPECT_EQ(s.TrsFN()->rsNC_CodUnicOferta, QStringLiteral("Cod unic Ofertă"));
    // FN and TrsFN must return the same object, so code may reach the field names through either.
    EXPECT_EQ(s.FN(), s.TrsFN());
}

// gtest builds a new fixture for each test, so every test starts from a catalogue holding its
// defaults.
class CatalogueRefill : public ::testing::Test
{
protected:
    TCVTrsStringsV2 S;
    // Five English rows. rsNuSePoateCreaDir is included because its default ends in a blank.
    TFakeLanguage English{{
        {QStringLiteral("rsScaneaza"), QStringLiteral("Scan")},
        {QStringLiteral("rsSetari"), QStringLiteral("Settings")},
        {QStringLiteral("rsNuSePoateCreaDir"), QStringLiteral("Cannot create the folder")},
        {QStringLiteral("rsNC_Denumire"), QStringLiteral("Name")},
        {QStringLiteral("rsNC_CodIntern"), QStringLiteral("Internal code")},
    }};
    // A second language that lacks rsSetari and rsNC_CodIntern.
    TFakeLanguage German{{
        {QStringLiteral("rsScaneaza"), QStringLiteral("Scannen")},
        {QStringLiteral("rsNC_Denumire"), QStringLiteral("Bezeichnung")},
    }};
};

// With a fresh catalogue, every entry's current text equals its default. So this checks Translate
// passes the text the entry holds, together with AddIfNotFound false, an empty origin and AReports
// false.
TEST_F(CatalogueRefill, CallsOncePerEntryInDeclaredOrderWithTheCurrentText)
{
    QStringList names;
    bool argumentsAsExpected = true;
    S.Translate([&](const QString &AVarName, QString &Text, bool AddIfNotFound, const QString &AOrigin,
                    bool AReports) {
        names << AVarName;
        // One flag gathers every deviation, so a wrong argument yields one failure instead of one
        // per entry across 1533 calls.
        if (Text != defaultOf(AVarName) || AddIfNotFound || !AOrigin.isEmpty() || AReports)
            argumentsAsExpected = false;
        // Answering "not found" for every entry keeps this test independent of what Translate
        // writes.
        return false;
    });
    EXPECT_TRUE(argumentsAsExpected);
    // Expected call order: all 1010 message names, then all 523 field names, each in declared
    // order.
    EXPECT_EQ(names, entryNames(TCVTrsStringsV2::Entries()) + entryNames(TCVTrsFieldNameV2::Entries()));
}

TEST_F(CatalogueRefill, FoundEntriesTakeTheTranslationMissingOnesKeepRomanian)
{
    S.Translate(English);
    // Found rows replace the Romanian text with the bare translation padded by the fake.
    EXPECT_EQ(S.rsScaneaza, QStringLiteral("Scan"));
    EXPECT_EQ(S.rsSetari, QStringLiteral("Settings"));
    // The default's trailing blank survives the translation.
    EXPECT_EQ(S.rsNuSePoateCreaDir, QStringLiteral("Cannot create the folder "));
    // rsStop has no English row, so it keeps its Romanian default.
    EXPECT_EQ(S.rsStop, QStringLiteral("Stop"));
    EXPECT_EQ(S.FN()->rsNC_CodIntern, QStringLiteral("Internal code"));
    // rsNC_Pachet has no English row, so the field-name entry keeps "Pachet".
    EXPECT_EQ(S.FN()->rsNC_Pachet, QStringLiteral("Pachet"));
}

// English is loaded before German. rsSetari and rsNC_CodIntern, which German lacks, must show
// their Romanian defaults rather than the English texts. So each Translate starts from the
// defaults, not from what the previous language left.
TEST_F(CatalogueRefill, ALanguageLackingAnEntryBringsRomanianBackNotThePreviousLanguage)
{
    S.Translate(English);
    S.Translate(German);
    EXPECT_EQ(S.rsScaneaza, QStringLiteral("Scannen"));
    EXPECT_EQ(S.rsSetari, QStringLiteral("Setări"));
    EXPECT_EQ(S.FN()->rsNC_CodIntern, QStringLiteral("Cod intern"));
    EXPECT_EQ(S.FN()->rsNC_Denumire, QStringLiteral("Bezeichnung"));
}

// Only the return value decides whether the callback's text is taken.
TEST_F(CatalogueRefill, ARefusedAnswerLeavesTheEntryAlone)
{
    // A callback that scribbles on the text but says "not found" must not change the entry.
    S.Translate([](const QString &, QString &Text, bool, const QString &, bool) {
        // Writes into Text before saying "not found". The entries must still read their defaults
        // afterwards.
        Text = QStringLiteral("garbage");
        return false;
    });
    EXPECT_EQ(S.rsScaneaza, QStringLiteral("Scanează"));
    EXPECT_EQ(S.FN()->rsNC_Denumire, QStringLiteral("Denumire"));
}

// English is loaded first, then a refill throws midway.
TEST_F(CatalogueRefill, AnErrorStopsTheRefillWhereItStands)
{
    S.Translate(English);
    // rsScaneaza comes before rsScanatiLocatia, rsSetari after it.
    const auto failing = [&](const QString &AVarName, QString &Text, bool a, const QString &o, bool r) {
        if (AVarName == QStringLiteral("rsScanatiLocatia"))
            throw std::runtime_error("table store failed");
        // Every other entry gets German's answer, so entries reached before the throw hold German
        // texts.
        return German(AVarName, Text, a, o, r);
    };
    EXPECT_THROW(S.Translate(failing), std::runtime_error);
    // rsScaneaza was reached before the throw and holds German.
    EXPECT_EQ(S.rsScaneaza, QStringLiteral("Scannen"));
    // rsSetari and rsNC_Denumire come after the throw. They hold their Romanian defaults, not
    // English, so a failed refill still drops the previous language.
    EXPECT_EQ(S.rsSetari, QStringLiteral("Setări"));
    EXPECT_EQ(S.FN()->rsNC_Denumire, QStringLiteral("Denumire"));
}

// TranslateFieldName matches the field name whatever its case: "denumire", "Denumire" and
// "DENUMIRE" all reach rsNC_Denumire.
TEST_F(CatalogueRefill, TranslateEmptiesTheFieldNameCacheInitStringsDoesNot)
{
    S.Translate(English);
    EXPECT_EQ(S.FN()->TranslateFieldName(QStringLiteral("denumire")), QStringLiteral("Name"));

    // InitStrings brings the member back to "Denumire". The next lookup still answers "Name", so
    // the lookup answers from what it kept, not from the member.
    S.InitStrings();
    EXPECT_EQ(S.FN()->rsNC_Denumire, QStringLiteral("Denumire"));
    EXPECT_EQ(S.FN()->TranslateFieldName(QStringLiteral("Denumire")), QStringLiteral("Name"));

    // After Translate(German), the lookup answers "Bezeichnung", so Translate cleared what the
    // lookup had kept.
    S.Translate(German);
    EXPECT_EQ(S.FN()->TranslateFieldName(QStringLiteral("DENUMIRE")), QStringLiteral("Bezeichnung"));
}

// TraduceCampurileCDS gives each dataset field a display label from the field-name catalogue.
TEST_F(CatalogueRefill, DatasetFieldsTakeTheirDisplayNames)
{
    TDSClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("Denumire"), ftWideString, 50);
    // "codintern", in lower case and without a blank, must still reach rsNC_CodIntern.
    cds.FieldDefs().Add(QStringLiteral("codintern"), ftString, 20);
    // No entry matches "Necunoscut", so its label stays the field name.
    cds.FieldDefs().Add(QStringLiteral("Necunoscut"), ftInteger);
    cds.CreateDataSet();

    // English is loaded before the labels are set, so the labels show English texts.
    S.Translate(English);
    S.TraduceCampurileCDS(&cds);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Denumire"))->DisplayLabel(), QStringLiteral("Name"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("codintern"))->DisplayLabel(), QStringLiteral("Internal code"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Necunoscut"))->DisplayLabel(), QStringLiteral("Necunoscut"));
}

// Value translators: stored Romanian codes <-> display texts, numbered server messages, Trs_ProfilT.
#include "translation/CVTrsStringsV2.h"

#include <QHash>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using TTranslator = std::function<QString(const TCVTrsStringsV2 &, const QString &, bool)>;

// One table row holds a label for failure output, the translator to call, the input, the strict
// flag and the expected result. Texts are UTF-8 literals, decoded in runCases.
struct TValueCase {
    const char *what;
    TTranslator fn;
    const char *input;
    bool strict;
    const char *expected;
};

// These adapters give every translator the same signature. The door hardware and sash selection
// translators take no strict flag, so their lambdas ignore it.
const TTranslator ProfilDin = [](auto &s, auto &v, bool st) { return s.TraduceTipProfilDinRO(v, st); };
const TTranslator ProfilIn = [](auto &s, auto &v, bool st) { return s.TraduceTipProfilInRO(v, st); };
const TTranslator ArtFeroDin = [](auto &s, auto &v, bool st) { return s.TraduceTipArtFeroDinRO(v, st); };
const TTranslator ArtFeroIn = [](auto &s, auto &v, bool st) { return s.TraduceTipArtFeroInRO(v, st); };
const TTranslator FeronerieDin = [](auto &s, auto &v, bool st) { return s.TraduceTipFeronerieDinRO(v, st); };
const TTranslator FeronerieIn = [](auto &s, auto &v, bool st) { return s.TraduceTipFeronerieInRO(v, st); };
const TTranslator UMDin = [](auto &s, auto &v, bool st) { return s.TraduceUM_DinRO(v, st); };
const TTranslator UMIn = [](auto &s, auto &v, bool st) { return s.TraduceUM_InRO(v, st); };
const TTranslator FerUsaDin = [](auto &s, auto &v, bool) { return s.TraduceTipFerUsaDinRO(v); };
const TTranslator FerUsaIn = [](auto &s, auto &v, bool) { return s.TraduceTipFerUsaInRO(v); };
const TTranslator SelectieOchiDin = [](auto &s, auto &v, bool) { return s.TraduceTipSelectieOchiDinRO(v); };

// Each case is checked on its own with EXPECT_EQ, so one mismatch does not hide the others. The
// message names the translator, the input and the flag.
void runCases(const TCVTrsStringsV2 &s, std::initializer_list<TValueCase> cases)
{
    for (const TValueCase &c : cases) {
        EXPECT_EQ(c.fn(s, QString::fromUtf8(c.input), c.strict), QString::fromUtf8(c.expected))
            << c.what << " \"" << c.input << "\" strict=" << c.strict;
    }
}

// Translates the given entries, keeping Romanian for the rest.
void translate(TCVTrsStringsV2 &s, const QHash<QString, QString> &rows)
{
    // Translate hands the callback each variable name with its text by reference. Returning false
    // leaves the Romanian default, and the other arguments are ignored here.
    s.Translate([&](const QString &AVarName, QString &Text, bool, const QString &, bool) {
        const auto it = rows.constFind(AVarName);
        if (it == rows.constEnd())
            return false;
        Text = it.value();
        return true;
    });
}

} // namespace

TEST(ValueTranslators, RomanianDefaults)
{
    const TCVTrsStringsV2 s;
    runCases(s, {
                    {"profile", ProfilDin, "Stulp", true, "Ștulp"},
                    {"profile", ProfilIn, "Ștulp", true, "Stulp"},
                    {"profile", ProfilDin, "Bagheta", false, "Baghetă"},
                    {"profile", ProfilIn, "Baghetă", false, "Bagheta"},
                    {"profile", ProfilDin, "BandouFaraBg", true, "BandouFărăBg"},
                    {"profile", ProfilIn, "BandouFărăBg", true, "BandouFaraBg"},
                    {"profile", ProfilDin, "ALL", true, "ALL"},
                    {"profile", ProfilIn, "ALL", true, "ALL"},
                    {"profile", ProfilDin, "", true, ""},
                    {"profile", ProfilIn, "", true, ""},
                    {"profile", ProfilDin, "Necunoscut", true, "Necunoscut ???"},
                    {"profile", ProfilDin, "Necunoscut", false, "Necunoscut"},
                    {"profile", ProfilDin, "stulp", true, "stulp ???"},
                    // Produced on the way out, not recognised on the way back.
                    {"profile", ProfilDin, "SprosInt", true, "ȘprosInt"},
                    {"profile", ProfilIn, "ȘprosInt", true, "ȘprosInt ???"},
                    {"profile", ProfilIn, "ȘprosExt", false, "ȘprosExt"},
                    {"hardware article", ArtFeroDin, "CasetaManer", true, "Casetă mâner"},
                    {"hardware article", ArtFeroIn, "Casetă mâner", true, "Casetă mâner ???"},
                    {"hardware article", ArtFeroIn, "Mâner", true, "Maner"},
                    {"hardware article", ArtFeroDin, "PinPeTija", true, "Pin pe tijă"},
                    // "ALL" passes through for profile types only.
                    {"hardware article", ArtFeroDin, "ALL", true, "ALL ???"},
                    {"hardware article", ArtFeroIn, "", true, ""},
                    {"hardware kind", FeronerieDin, "Usa", true, "Ușă"},
                    {"hardware kind", FeronerieIn, "Fereastră", true, "Fereastra"},
                    {"hardware kind", FeronerieIn, "Fereastra", true, "Fereastra ???"},
                    {"unit", UMDin, "functii", true, "funcții"},
                    {"unit", UMIn, "funcții", true, "functii"},
                    {"unit", UMDin, "kg", true, "kg"},
                    {"unit", UMIn, "kg", true, "kg ???"},
                    {"unit", UMIn, "g", false, "g"},
                    {"unit", UMIn, "min", true, "min ???"},
                    {"unit", UMDin, "per", true, "per"},
                    {"unit", UMIn, "per", true, "per"},
                    {"unit", UMDin, "ML", true, "ML ???"},
                    {"door hardware", FerUsaDin, "UsaBalcon", false, "UșăBalcon"},
                    {"door hardware", FerUsaIn, "UșăBalcon", false, "UsaBalcon"},
                    {"door hardware", FerUsaIn, "Ușă", false, "Usa"},
                    {"door hardware", FerUsaDin, "Panou", false, "Panou"},
                    {"door hardware", FerUsaIn, "Panou", false, "Panou"},
                    {"sash selection", SelectieOchiDin, "Ochi in tocul ferestrei", false,
                     "Ochi în tocul ferestrei"},
                    {"sash selection", SelectieOchiDin, "Dimensiunea totala a ferestrei (inclusiv panou)",
                     false, "Dimensiunea totală a ferestrei (inclusiv panou)"},
                    {"sash selection", SelectieOchiDin, "Altceva", false, "Altceva"},
                    {"sash selection", SelectieOchiDin, "", false, ""},
                });
}

TEST(ValueTranslators, FollowTheCurrentLanguage)
{
    TCVTrsStringsV2 s;
    // Only the listed variables are replaced; every other entry keeps its Romanian text.
    translate(s, {
                     {QStringLiteral("vtpStulp"), QStringLiteral("Mullion")},
                     // Two entries worded alike: the earlier row wins on the way back.
                     {QStringLiteral("vtpCercevea"), QStringLiteral("Sash")},
                     {QStringLiteral("vtpCerceveaExt"), QStringLiteral("Sash")},
                     {QStringLiteral("rsUM_PER"), QStringLiteral("pcs")},
                     {QStringLiteral("rsUM_Perim"), QStringLiteral("perimeter")},
                     {QStringLiteral("toUsa"), QStringLiteral("Door")},
                 });
    // After translating, both directions use the new texts: "Stulp" goes to "Mullion" and back.
    // The Romanian display text "Ștulp" is no longer recognised. Where two entries both read
    // "Sash", the way back yields the earlier row, "Cercevea". Both "pcs" and "perimeter" lead
    // back to "per".
    runCases(s, {
                    {"profile", ProfilDin, "Stulp", true, "Mullion"},
                    {"profile", ProfilIn, "Mullion", true, "Stulp"},
                    {"profile", ProfilIn, "Ștulp", true, "Ștulp ???"},
                    {"profile", ProfilDin, "CerceveaExt", true, "Sash"},
                    {"profile", ProfilIn, "Sash", true, "Cercevea"},
                    {"unit", UMDin, "per", true, "pcs"},
                    {"unit", UMIn, "pcs", true, "per"},
                    // The perimeter entry is only ever read on the way back.
                    {"unit", UMIn, "perimeter", true, "per"},
                    {"door hardware", FerUsaDin, "Usa", false, "Door"},
                    {"door hardware", FerUsaIn, "Door", false, "Usa"},
                });
}

TEST(ValueTranslators, ServerMessages)
{
    const TCVTrsStringsV2 s;
    // Messages 7 and 8 share this text, so it is read from the instance instead of being spelled
    // out.
    const QString password = s.rsE008_ParolaMin10Max30;
    // Each case picks one of the two message functions by the flag. It gives the number, the text
    // the server sent, the value to insert and the expected result.
    const struct {
        bool aditionalGlazing;
        int id;
        const char *msg;
        const char *value;
        QString expected;
    } cases[] = {
        {false, 1, "server text", "", QStringLiteral("1: ") + s.rsE001_EroareDeConectareBD},
        {false, 7, "", "", QStringLiteral("7: ") + password},
        {false, 8, "", "", QStringLiteral("8: ") + password},
        {false, 42, "", "", QStringLiteral("42: ") + s.rsE042_NuAvetiAlocataOGrupaPentruBazaDeDate},
        {false, 55, "", "F123",
         QStringLiteral(
             "55: Codul de furnizor F123 nu este înregistrat pe server, nu aveți email sau trebuie "
             "să mai asteptați 10 minute de la ultima cerere de schimbare a parolei")},
        {true, 55, "", "ion",
         QStringLiteral("55: Utilizatorul ion nu este înregistrat pe server sau trebuie să mai asteptați 10 "
                        "minute de la ultima cerere de schimbare a parolei")},
        {true, 2, "", "", QStringLiteral("2: Utilizator sau parolă incorectă!")},
        {true, 5, "", "", QStringLiteral("5: Utilizatorul există deja!")},
        // Numbers of the other function are not known here.
        {true, 1, "server text", "", QStringLiteral("server text")},
        {false, 2, "", "", QString()},
        {false, -1, "", "", QStringLiteral("-1 The server returned an empty or invalid content")},
        {true, -1, "", "", QStringLiteral("-1 The server returned an empty or invalid content")},
        {false, -1, "Eroare", "", QStringLiteral("Eroare")},
        {false, 99, "", "", QString()},
        {true, 99, "Mesaj liber", "", QStringLiteral("Mesaj liber")},
    };
    for (const auto &c : cases) {
        const QString msg = QString::fromUtf8(c.msg);
        const QString value = QString::fromUtf8(c.value);
        const QString got = c.aditionalGlazing ? s.TraduceMesajServerAditionalGlazing(c.id, msg, value)
                                               : s.TraduceMesajServerBD(c.id, msg, value);
        EXPECT_EQ(got, c.expected) << "id " << c.id << (c.aditionalGlazing ? " (glazing)" : "");
    }
}

TEST(ValueTranslators, ATranslatedMessageIsNotUsedAsAFormatString)
{
    // Translation tables come from outside: a stray specifier must come out as written.
    TCVTrsStringsV2 s;
    translate(
        s, {{QStringLiteral("rsE055_ErrSchimbareParola"), QStringLiteral("Code %s: 100%% sure %d %s %n")}});
    // Only the first "%s" receives the value and "%%" becomes "%". "%d", "%n" and the second "%s"
    // stay literal, so a translated text cannot read extra arguments.
    EXPECT_EQ(s.TraduceMesajServerBD(55, QString(), QStringLiteral("F1")),
              QStringLiteral("55: Code F1: 100% sure %d %s %n"));
    translate(s, {{QStringLiteral("rsE055_ErrSchimbareParola"), QStringLiteral("No placeholder %")}});
    // A lone trailing "%" with no placeholder survives unchanged.
    EXPECT_EQ(s.TraduceMesajServerBD(55, QString(), QStringLiteral("F1")),
              QStringLiteral("55: No placeholder %"));
}

TEST(ValueTranslators, ProfilTTakesDisplayTexts)
{
    TCVTrsStringsV2 s;
    const struct {
        const char *text;
        bool expected;
    } romanian[] = {
        {"Bandou", true},        {"BandouC", true}, {"BandouT", true},
        {"BandouFărăBg", true},  {"ȘprosT", true},  {"ȘprosT_C", true},
        {"BandouFaraBg", false}, {"SprosT", false}, {"Toc", false},
        {"TipBandou", false},    {"", false},
    };
    for (const auto &c : romanian)
        EXPECT_EQ(s.Trs_ProfilT(QString::fromUtf8(c.text)), c.expected) << c.text;

    // After translation, the new text matches and the Romanian text "BandouT" no longer does, so
    // the check follows the current language.
    translate(s, {{QStringLiteral("vtpBandouT"), QStringLiteral("T-transom")}});
    EXPECT_TRUE(s.Trs_ProfilT(QStringLiteral("T-transom")));
    EXPECT_FALSE(s.Trs_ProfilT(QStringLiteral("BandouT")));
}

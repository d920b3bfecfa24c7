// The trstool tool, driven as a process: PO files into translation tables and back.
#include "storage/TableStore.h"
#include "translation/CVTrsEngineV2.h"
#include "translation/CVTrsStringsV2.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// As in the archive tests: ExitCode stays -1 unless the tool exits normally.
struct TResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Each test works in its own temporary folder, and trstool runs with that folder as its working
// directory.
class TrstoolTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;

    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    // Allows 60 seconds per run, because compile also runs the shipped PO files through gettext
    // checks.
    TResult Run(const QStringList &Args) const
    {
        QProcess P;
        P.setWorkingDirectory(Dir.path());
        P.start(QStringLiteral(TRSTOOL_EXE), Args);
        EXPECT_TRUE(P.waitForFinished(60000)) << Args.join(' ').toStdString();
        TResult R;
        R.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
        R.Out = QString::fromUtf8(P.readAllStandardOutput());
        R.Err = QString::fromUtf8(P.readAllStandardError());
        return R;
    }

    void Write(const QString &Name, const QByteArray &Data) const
    {
        // Writes straight into the temporary folder. No parent folders are made, so names here are
        // flat.
        QFile F(Path(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }

    QByteArray Read(const QString &Name) const
    {
        QFile F(Path(Name));
        // A missing file reads as "<missing>", so it never equals real content.
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
};

const QByteArray Header = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

// Translated, fuzzy, empty and unused messages, blanks around texts, line breaks inside, references,
// origins a reference cannot carry and the reports mark.
const QByteArray Mixed =
    Header + "#. unused\nmsgid \"Text vechi\"\nmsgstr \"Old text\"\n\n"
             "#. unused\nmsgid \"Netradus vechi\"\nmsgstr \"\"\n\n"
             "#. reports\n#: TMainForm.sbtnSetari frm:12\n"
             "msgctxt \"rsSetari\"\nmsgid \"  Setări \"\nmsgstr \" Settings  \"\n\n"
             "#, fuzzy\nmsgid \"Parolă\"\nmsgstr \"Password\"\n\n"
             "msgid \"Scanează\"\nmsgstr \"\"\n\n"
             "#. origin: Reports list\n#. origin: TMainForm.btnOK:Caption\n#. origin: C:\\Date\\ \n"
             "msgid \"Linia 1\\r\\nLinia 2\"\nmsgstr \"Line 1\\r\\nLine 2\"\n\n"
             "msgid \"Locație prestabilită\"\nmsgstr \"Default location\"\n";

// Expected field values of one stored row. Each flag field holds "X" when set and is empty
// otherwise.
struct TRowCase {
    const char *TextRO;
    const char *VarName;
    const char *Text;
    const char *Untranslated;
    const char *Unused;
    const char *Origin;
    const char *Reports;
};

} // namespace

TEST_F(TrstoolTest, CompiledRowsFollowThePoMessages)
{
    Write("x.po", Mixed);
    const TResult R = Run({"compile", "x.po", "x.cds"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err.toStdString();

    // Loads the compiled table the same way the terminal does.
    TClientDataSet T;
    T.LoadFromFile(Path("x.cds"));
    const struct {
        const char *Name;
        TFieldType Type;
        int Size;
    } Layout[] = {{"Text", ftWideString, 255},    {"TextRO", ftWideString, 255},
                  {"VarName", ftWideString, 255}, {"Untranslated", ftString, 1},
                  {"Unused", ftString, 1},        {"Origin", ftMemo, 0},
                  {"Reports", ftString, 1}};
    // The layout has exactly seven fields in this order. The texts are wide strings of 255, the
    // three flags are one-character strings and Origin is a memo.
    ASSERT_EQ(T.FieldDefs().Count(), 7);
    for (int I = 0; I < 7; ++I) {
        EXPECT_EQ(T.FieldDefs()[I].Name, QLatin1String(Layout[I].Name));
        EXPECT_EQ(T.FieldDefs()[I].DataType, Layout[I].Type) << Layout[I].Name;
        EXPECT_EQ(T.FieldDefs()[I].Size, Layout[I].Size) << Layout[I].Name;
    }
    // A table read from the file has no pending changes.
    EXPECT_EQ(T.ChangeCount(), 0);

    // Stored order: the file's order, the header first, in a row no lookup finds. Keys and
    // translations lose the blanks around them (a lookup puts the looked-up text's blanks back); a
    // fuzzy or empty translation leaves the Romanian text, marked untranslated, and a fuzzy one is
    // kept in Origin for the next export.
    const TRowCase Rows[] = {
        {"", "", "", "", "", "Content-Type: text/plain; charset=UTF-8", ""},
        {"Text vechi", "", "Old text", "", "X", "", ""},
        {"Netradus vechi", "", "Netradus vechi", "X", "X", "", ""},
        {"Setări", "rsSetari", "Settings", "", "", "TMainForm.sbtnSetari\r\nfrm:12", "X"},
        {"Parolă", "", "Parolă", "X", "", "#fuzzy \"Password\"", ""},
        {"Scanează", "", "Scanează", "X", "", "", ""},
        {"Linia 1\r\nLinia 2", "", "Line 1\r\nLine 2", "", "",
         "Reports list\r\nTMainForm.btnOK:Caption\r\nC:\\Date\\", ""},
        {"Locație prestabilită", "", "Default location", "", "", "", ""},
    };
    // Eight rows: the header row plus the seven messages of Mixed.
    ASSERT_EQ(T.RecordCount(), int(std::size(Rows)));
    T.First();
    // Walks the table in stored order, so the check also proves the rows keep the PO file's order.
    for (const TRowCase &C : Rows) {
        SCOPED_TRACE(C.TextRO);
        EXPECT_EQ(T.FieldByName("TextRO")->AsString(), QString::fromUtf8(C.TextRO));
        EXPECT_EQ(T.FieldByName("VarName")->AsString(), QString::fromUtf8(C.VarName));
        EXPECT_EQ(T.FieldByName("Text")->AsString(), QString::fromUtf8(C.Text));
        EXPECT_EQ(T.FieldByName("Untranslated")->AsString(), QLatin1String(C.Untranslated));
        EXPECT_EQ(T.FieldByName("Unused")->AsString(), QLatin1String(C.Unused));
        EXPECT_EQ(T.FieldByName("Origin")->AsString(), QString::fromUtf8(C.Origin));
        EXPECT_EQ(T.FieldByName("Reports")->AsString(), QLatin1String(C.Reports));
        T.Next();
    }

    const TResult S = Run({"stats", "x.cds"});
    // Unused rows are counted apart from the other two totals. Translated is Setări, the two-line
    // text and Locație (3). Untranslated is the fuzzy Parolă and the empty Scanează (2). Unused is
    // the two "#. unused" messages (2).
    EXPECT_EQ(S.Out, "translated 3\nuntranslated 2\nunused 2\n");
    // stats gives the same counts for the PO source as for its compiled table.
    EXPECT_EQ(Run({"stats", "x.po"}).Out, S.Out);
}

// The rows a PO file gives, as "TextRO|VarName|Text", in stored order.
QStringList RowsOf(const QString &ACds)
{
    TClientDataSet T;
    T.LoadFromFile(ACds);
    QStringList Rows;
    // Skips the header row, whose TextRO is empty, so only message rows are returned.
    for (T.First(); !T.Eof(); T.Next())
        if (!T.FieldByName("TextRO")->AsString().isEmpty())
            Rows << T.FieldByName("TextRO")->AsString() + u'|' + T.FieldByName("VarName")->AsString() + u'|' +
                        T.FieldByName("Text")->AsString();
    return Rows;
}

TEST_F(TrstoolTest, ObsoleteMessagesAreHistoryNotRows)
{
    const struct {
        const char *What;
        QByteArray Po;
        QStringList Rows;
    } Cases[] = {
        {"an obsolete text",
         Header + "#~ msgid \"Vechi\"\n#~ msgstr \"Old\"\n\nmsgid \"Nou\"\nmsgstr \"New\"\n",
         {"Nou||New"}},
        // After msgmerge: the entry's former wording is kept obsolete under the same name.
        {"an obsolete entry named like its successor",
         Header + "msgctxt \"rsStoc\"\nmsgid \"Stoc\"\nmsgstr \"Stock\"\n\n"
                  "#~ msgctxt \"rsStoc\"\n#~ msgid \"Stocuri\"\n#~ msgstr \"Stocks\"\n",
         {"Stoc|rsStoc|Stock"}},
        {"an obsolete entry named like another live one",
         Header +
             "msgctxt \"rsStoc\"\nmsgid \"Stoc\"\nmsgstr \"Stock\"\n\nmsgid \"Stoc\"\nmsgstr \"Stock\"\n\n"
             "#~ msgctxt \"rsStocuri\"\n#~ msgid \"Stoc\"\n#~ msgstr \"Store\"\n",
         {"Stoc|rsStoc|Stock", "Stoc||Stock"}},
        {"an obsolete message that a live one would be refused for",
         Header + "msgid \"a\"\nmsgstr \"b\"\n\n#~ msgid \"  \"\n#~ msgstr \"x\"\n",
         {"a||b"}},
    };
    // Each case is compiled into the same x.cds. stats must count only live messages, all
    // translated, with no unused ones.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        Write("x.po", C.Po);
        const TResult R = Run({"compile", "x.po", "x.cds"});
        ASSERT_EQ(R.ExitCode, 0) << R.Err.toStdString();
        EXPECT_EQ(RowsOf(Path("x.cds")), C.Rows);
        EXPECT_EQ(Run({"stats", "x.po"}).Out,
                  QStringLiteral("translated %1\nuntranslated 0\nunused 0\n").arg(C.Rows.size()));
    }
    // The engine reading the table translates only the live text.
    Write("English.po", Header + "#~ msgid \"Vechi\"\n#~ msgstr \"Old\"\n\nmsgid \"Nou\"\nmsgstr \"New\"\n");
    // The table is compiled as English.cds in the folder the engine is given, and the engine is
    // asked for the language "English".
    ASSERT_EQ(Run({"compile", "English.po", "English.cds"}).ExitCode, 0);
    TCVTrsEngineV2 Eng(Dir.path() + u'/', QStringLiteral("English"));
    // The obsolete text stays untranslated, and the live one is translated.
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("Vechi")), QStringLiteral("Vechi"));
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("Nou")), QStringLiteral("New"));
}

TEST_F(TrstoolTest, TableOfAnotherLayoutIsRefusedNamingTheFile)
{
    const struct {
        const char *What;
        std::vector<std::pair<const char *, TFieldType>> Fields;
    } Cases[] = {
        {"no text fields at all", {{"Cod", ftWideString}, {"Denumire", ftWideString}}},
        {"TextRO a number", {{"Text", ftWideString}, {"TextRO", ftInteger}, {"VarName", ftWideString}}},
        {"no VarName", {{"Text", ftWideString}, {"TextRO", ftWideString}}},
    };
    // Each table has a layout other than the seven fields compile writes. Wide strings get size
    // 50, and the other types get 0.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TClientDataSet T;
        for (const auto &[Name, Type] : C.Fields)
            T.FieldDefs().Add(QLatin1String(Name), Type, Type == ftWideString ? 50 : 0);
        T.CreateDataSet();
        T.SaveToFile(Path("other.cds"));
        for (const char *Command : {"export", "stats"}) {
            // Both export and stats must refuse it with exit 1. Nothing goes to standard output,
            // and the error starts with the file name.
            const TResult R = Run({Command, "other.cds"});
            EXPECT_EQ(R.ExitCode, 1) << Command;
            EXPECT_TRUE(R.Out.isEmpty()) << R.Out.toStdString();
            EXPECT_TRUE(R.Err.startsWith(QLatin1String("other.cds:"))) << R.Err.toStdString();
            EXPECT_TRUE(R.Err.contains(QLatin1String("not a translation table"))) << R.Err.toStdString();
        }
    }
}

TEST_F(TrstoolTest, CompileExportCompileGivesTheSameTableByteForByte)
{
    Write("Mixed.po", Mixed);
    // Mixed covers the special cases, and the three PO files from the source tree cover real
    // content.
    const QStringList Sources = {
        Path("Mixed.po"),
        QStringLiteral(SOURCE_DIR "/translations/English.po"),
        QStringLiteral(SOURCE_DIR "/translations/Romana.po"),
        QStringLiteral(SOURCE_DIR "/translations/Ruski.po"),
    };
    for (const QString &Po : Sources) {
        SCOPED_TRACE(Po.toStdString());
        ASSERT_EQ(Run({"compile", Po, "one.cds"}).ExitCode, 0);
        // Standard output and a named file carry the same export.
        const TResult Exported = Run({"export", "one.cds"});
        ASSERT_EQ(Exported.ExitCode, 0) << Exported.Err.toStdString();
        ASSERT_EQ(Run({"export", "one.cds", "back.po"}).ExitCode, 0);
        // Exporting to standard output and exporting to a named file give the same text.
        EXPECT_EQ(QString::fromUtf8(Read("back.po")), Exported.Out);
        const TResult Again = Run({"compile", "back.po", "two.cds"});
        ASSERT_EQ(Again.ExitCode, 0) << Again.Err.toStdString();
        // Compiling the export again must give the identical table file, byte for byte.
        EXPECT_EQ(Read("one.cds"), Read("two.cds"));
    }
}

TEST_F(TrstoolTest, RefusalsNameTheFileAndLineAndWriteNothing)
{
    const struct {
        const char *What;
        QByteArray Po;
        const char *Where;   // "x.po:<line>", or "x.po" where no line applies
        const char *Message; // part of the message
    } Cases[] = {
        {"plural message",
         Header + "msgid \"măr\"\nmsgid_plural \"mere\"\nmsgstr[0] \"apple\"\nmsgstr[1] \"apples\"\n",
         "x.po:5:", "plural"},
        {"charset other than UTF-8",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-2\\n\"\n\nmsgid \"a\"\nmsgstr "
         "\"b\"\n",
         "x.po:1:", "ISO-8859-2"},
        {"bytes that are not UTF-8 (found by gettext)", Header + "msgid \"Parol\xe3\"\nmsgstr \"Password\"\n",
         "x.po:5:", "invalid multibyte sequence"},
        // gettext names the line where it noticed the break, the one after the broken string.
        {"syntax error", Header + "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"unterminated\nmsgstr \"c\"\n",
         "x.po:", "end-of-line within string"},
        {"bytes that are not UTF-8, no header", "msgid \"Parol\xe3\"\nmsgstr \"Password\"\n",
         "x.po:1:", "UTF-8"},
        {"unknown keyword", Header + "msgid \"a\"\nmsgtxt \"b\"\n", "x.po:6:", "msgtxt"},
        {"same text twice, once with blanks",
         Header + "msgid \"Stoc\"\nmsgstr \"Stock\"\n\nmsgid \"Stoc \"\nmsgstr \"Store\"\n",
         "x.po:8:", "first at line 5"},
        {"same entry name twice",
         Header + "msgctxt \"rsStoc\"\nmsgid \"Stoc\"\nmsgstr \"Stock\"\n\nmsgctxt \"rsStoc\"\nmsgid "
                  "\"Stocuri\"\nmsgstr \"Stocks\"\n",
         "x.po:10:", "rsStoc"},
        {"empty Romanian text", Header + "msgctxt \"rsGol\"\nmsgid \"  \"\nmsgstr \"x\"\n",
         "x.po:6:", "empty"},
        {"Romanian text over 255 characters",
         Header + "msgid \"" + QByteArray(256, 'a') + "\"\nmsgstr \"b\"\n", "x.po:5:", "255"},
        {"translation over 255 characters", Header + "msgid \"a\"\nmsgstr \"" + QByteArray(256, 'b') + "\"\n",
         "x.po:5:", "255"},
        {"NUL byte", Header + "msgid \"a\"\nmsgstr \"b" + QByteArray(1, '\0') + "c\"\n", "x.po:6:", "NUL"},
        {"domain directive", Header + "domain \"alt\"\nmsgid \"a\"\nmsgstr \"b\"\n", "x.po:", "domain"},
        // The program fills the Romanian text's placeholders: one dropped or made up in the
        // translation would lose a number on the worker's screen or show a raw "%3".
        {"a numbered placeholder dropped",
         Header + "msgid \"x\"\nmsgstr \"y\"\n\n#, qt-format\nmsgid \"%1 a plecat cu livrarea %2.\"\n"
                  "msgstr \"%1 left with delivery.\"\n",
         "x.po:9:", "lacks the placeholder %2"},
        {"a numbered placeholder made up",
         Header + "msgid \"%1 a plecat cu livrarea %2.\"\nmsgstr \"%1 left with delivery %3.\"\n",
         "x.po:5:", "the placeholder %3 instead of %2"},
        {"a C placeholder changed",
         Header + "msgctxt \"rsX\"\nmsgid \"Serverul %s, portul %d\"\nmsgstr \"Server %d, port %s\"\n",
         "x.po:6:", "placeholder %d where the Romanian text has %s"},
        {"an empty msgctxt", Header + "msgctxt \"\"\nmsgid \"Stoc\"\nmsgstr \"Stock\"\n",
         "x.po:6:", "msgctxt \"\" names no catalogue entry"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        Write("x.po", C.Po);
        // Removes any earlier table, so an x.cds found after the run can only have come from this
        // refused compile.
        QFile::remove(Path("x.cds"));
        const TResult R = Run({"compile", "x.po", "x.cds"});
        EXPECT_EQ(R.ExitCode, 1);
        // Every refusal starts with the file name, and with a line number where one applies,
        // followed by the stated part of the message.
        EXPECT_TRUE(R.Err.startsWith(QLatin1String(C.Where))) << R.Err.toStdString();
        EXPECT_TRUE(R.Err.contains(QLatin1String(C.Message))) << R.Err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("x.cds")));
    }
}

// Placeholders that agree compile: reordered numbered ones, a doubled percent sign, a text without any.
TEST_F(TrstoolTest, TranslationsWithTheSamePlaceholdersCompile)
{
    // The Russian text swaps %1 and %2, which is allowed for numbered placeholders. "%%" is a
    // literal percent sign on both sides. The last text carries no format flag, so its lone "%" is
    // not a placeholder.
    Write("x.po", Header + "#, qt-format\nmsgid \"%1 a plecat cu livrarea %2.\"\n"
                           "msgstr \"Поставка %2: %1 уже в отгрузке.\"\n\n"
                           "#, c-format\nmsgctxt \"rsP\"\nmsgid \"%d%% din %s\"\nmsgstr \"%d%% of %s\"\n\n"
                           "msgid \"100% gata\"\nmsgstr \"100% ready\"\n");
    const TResult R = Run({"compile", "x.po", "x.cds"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err.toStdString();
}

// What a translator keeps in the file survives compile and export: the header (language, plural
// forms, translator), translator comments, the format flags that let msgfmt --check the placeholders,
// and a fuzzy translation as a fuzzy suggestion.
TEST_F(TrstoolTest, ExportKeepsHeaderCommentsFlagsAndFuzzySuggestions)
{
    // The exported text must equal this input exactly. That covers the header fields, including a
    // value split over two quoted lines, translator comments, references, format flags and fuzzy
    // suggestions.
    const QByteArray Po = "# Russian texts of the terminal.\n"
                          "msgid \"\"\nmsgstr \"\"\n"
                          "\"Project-Id-Version: PlantTerminal 0.1\\n\"\n"
                          "\"Last-Translator: Plant terminal developers\\n\"\n"
                          "\"Language: ru\\n\"\n"
                          "\"MIME-Version: 1.0\\n\"\n"
                          "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                          "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                          "\"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && \"\n"
                          "\"n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n\n"
                          "# The delivery number must stay.\n"
                          "#: tools/plant-server/PlantTexts.cpp\n"
                          "#, qt-format\n"
                          "msgid \"%1 a plecat cu livrarea %2.\"\n"
                          "msgstr \"%1: уже в отгрузке %2.\"\n\n"
                          "#, fuzzy\n"
                          "msgid \"Raft A2\"\n"
                          "msgstr \"Стеллаж A2\"\n\n"
                          "#, fuzzy, c-format\n"
                          "msgctxt \"rsHttpsEsuatX\"\n"
                          "msgid \"Conexiunea cu %s a eșuat.\"\n"
                          "msgstr \"Соединение с %s не удалось.\"\n";
    Write("Ruski.po", Po);
    ASSERT_EQ(Run({"compile", "Ruski.po", "Ruski.cds"}).ExitCode, 0);
    const TResult Exported = Run({"export", "Ruski.cds"});
    ASSERT_EQ(Exported.ExitCode, 0) << Exported.Err.toStdString();
    // Compile followed by export reproduces the file unchanged.
    EXPECT_EQ(Exported.Out, QString::fromUtf8(Po));
    // A fuzzy translation counts as untranslated, and the terminal shows the Romanian text there: a
    // guess of msgmerge may name another rack.
    EXPECT_EQ(Run({"stats", "Ruski.cds"}).Out, QStringLiteral("translated 1\nuntranslated 2\nunused 0\n"));
    TCVTrsEngineV2 Eng(Dir.path() + u'/', QStringLiteral("Ruski"));
    // For a fuzzy message, the engine returns the Romanian text unchanged.
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("Raft A2")), QStringLiteral("Raft A2"));
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("%1 a plecat cu livrarea %2.")),
              QStringLiteral("%1: уже в отгрузке %2."));

    // A fuzzy guess with other placeholders is no translation yet: compiled (msgfmt --check passes it
    // too), kept, never shown.
    Write("x.po", Header + "#, fuzzy, c-format\nmsgctxt \"rsX\"\nmsgid \"Serverul %s\"\nmsgstr \"Server\"\n");
    ASSERT_EQ(Run({"compile", "x.po", "x.cds"}).ExitCode, 0);
    EXPECT_TRUE(Run({"export", "x.cds"})
                    .Out.contains(QLatin1String("#, fuzzy, c-format\nmsgctxt \"rsX\"\n"
                                                "msgid \"Serverul %s\"\nmsgstr \"Server\"\n")));
}

// A merge from the template adds every catalogue entry, untranslated where the language has no text
// for it yet. Such a row must not hide the translation of a server message of the same wording from a
// lookup by wording; nor must an untranslated plain text hide a translated entry's text.
TEST_F(TrstoolTest, UntranslatedRowsDoNotHideATranslationOfTheSameText)
{
    // The untranslated or fuzzy messages come first, followed by translated messages of the same
    // wording.
    Write("Ruski.po", Header + "msgctxt \"rsOKPachetCreat\"\nmsgid \"OK. Pachet creat.\"\nmsgstr \"\"\n\n"
                               "#, fuzzy\nmsgctxt \"rsStoc\"\nmsgid \"Stoc\"\nmsgstr \"Склад?\"\n\n"
                               "msgid \"Setări\"\nmsgstr \"\"\n\n"
                               "msgid \"OK. Pachet creat.\"\nmsgstr \"OK. Пакет создан.\"\n\n"
                               "msgid \"Stoc\"\nmsgstr \"Склад\"\n\n"
                               "msgctxt \"rsSetari\"\nmsgid \"Setări\"\nmsgstr \"Настройки\"\n");
    const TResult R = Run({"compile", "Ruski.po", "Ruski.cds"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err.toStdString();
    TCVTrsEngineV2 Eng(Dir.path() + u'/', QStringLiteral("Ruski"));
    // Each lookup by wording must reach the translated message, not the untranslated one listed
    // earlier.
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("OK. Pachet creat.")), QStringLiteral("OK. Пакет создан."));
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("Stoc")), QStringLiteral("Склад"));
    EXPECT_EQ(Eng.TranslateAnyText(QStringLiteral("Setări")), QStringLiteral("Настройки"));
    EXPECT_EQ(
        Eng.TranslateVarText(QStringLiteral("rsSetari"), QStringLiteral("Setări"), false, QString(), false),
        QStringLiteral("Настройки"));
    // The three untranslated or fuzzy messages, whose wordings all have a translated message,
    // leave no row in the table. Only the three translated messages are stored.
    EXPECT_EQ(RowsOf(Path("Ruski.cds")), QStringList({"OK. Pachet creat.||OK. Пакет создан.", "Stoc||Склад",
                                                      "Setări|rsSetari|Настройки"}));
}

TEST_F(TrstoolTest, UsageAndFileFailures)
{
    const TResult Help = Run({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    // The help must name the commands, the flag fields and the rules compile enforces.
    for (const char *Word :
         {"compile", "export", "stats", "fuzzy", "Untranslated", "Unused", "plural", "UTF-8"})
        EXPECT_TRUE(Help.Out.contains(QLatin1String(Word))) << Word;

    // Usage mistakes exit with 2: no arguments, an unknown command, compile without an output, and
    // export with too many arguments.
    EXPECT_EQ(Run({}).ExitCode, 2);
    EXPECT_EQ(Run({"translate", "x.po"}).ExitCode, 2);
    EXPECT_EQ(Run({"compile", "x.po"}).ExitCode, 2);
    EXPECT_EQ(Run({"export", "a.cds", "b.po", "c.po"}).ExitCode, 2);

    // A missing input file exits with 1 and an error that starts with that file's name.
    const TResult Missing = Run({"compile", "missing.po", "x.cds"});
    EXPECT_EQ(Missing.ExitCode, 1);
    EXPECT_TRUE(Missing.Err.startsWith(QLatin1String("missing.po:"))) << Missing.Err.toStdString();

    // A damaged table must be refused by both export and stats, naming the file first.
    Write("damaged.cds", "PTDS\r\n\x1a\n garbage");
    for (const char *Command : {"export", "stats"}) {
        const TResult R = Run({Command, "damaged.cds"});
        EXPECT_EQ(R.ExitCode, 1) << Command;
        EXPECT_TRUE(R.Err.startsWith(QLatin1String("damaged.cds:"))) << R.Err.toStdString();
    }

    // An export that cannot be written leaves the former file.
    Write("x.po", Mixed);
    ASSERT_EQ(Run({"compile", "x.po", "x.cds"}).ExitCode, 0);
    QDir().mkdir(Path("out.po.tmp")); // the name the export writes first
    Write("out.po", "former");
    const TResult Failed = Run({"export", "x.cds", "out.po"});
    EXPECT_EQ(Failed.ExitCode, 1);
    EXPECT_TRUE(Failed.Err.contains(QLatin1String("out.po"))) << Failed.Err.toStdString();
    // The failed export leaves the earlier content of out.po in place.
    EXPECT_EQ(Read("out.po"), "former");
}

// The tables the build placed in the translation folder, as the terminal will read them.
TEST(ShippedTranslationTables, HoldEveryLanguageWithTheCatalogueEntriesItTranslates)
{
    // Checks the tables the build placed in PLANT_TRANSLATION_DIR, not tables compiled by this
    // test.
    const struct {
        const char *Language;
        const char *Entry;       // an entry the terminal reads
        const char *Translation; // its text in the language; null: the language has no row for it
        bool EveryEntry;         // every catalogue entry has a translated row
    } Cases[] = {
        {"English", "rsScaneaza", "Scan", true},
        {"Romana", "rsScaneaza", nullptr, false},
        {"Ruski", "rsScaneaza", "Сканировать", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Language);
        const QString File = QStringLiteral(PLANT_TRANSLATION_DIR "/%1.cds").arg(QLatin1String(C.Language));
        ASSERT_TRUE(QFile::exists(File)) << File.toStdString();
        TClientDataSet T;
        T.LoadFromFile(File);
        // Indexes the table on VarName, so FindKey looks rows up by catalogue entry name.
        T.SetIndexFieldNames(QStringLiteral("VarName"));
        const bool Found = T.FindKey(QString::fromLatin1(C.Entry));
        // A null Translation means the language must have no row for the entry. Romana has no row
        // for rsScaneaza.
        EXPECT_EQ(Found, C.Translation != nullptr);
        if (Found) {
            EXPECT_EQ(T.FieldByName("Text")->AsString(), QString::fromUtf8(C.Translation));
        }
        if (!C.EveryEntry)
            continue;
        QStringList Names;
        // Names from both catalogue lists must each have a row in English.
        for (const auto &E : TCVTrsStringsV2::Entries())
            Names << E.Name;
        for (const auto &E : TCVTrsFieldNameV2::Entries())
            Names << E.Name;
        for (const QString &Name : Names) {
            if (!T.FindKey(Name)) {
                ADD_FAILURE() << Name.toStdString() << " has no row";
                continue;
            }
            // Each of these rows must be translated, which means its Untranslated flag is empty.
            EXPECT_TRUE(T.FieldByName("Untranslated")->AsString().isEmpty()) << Name.toStdString();
        }
    }
}

// The whole chain: PO source, the build's table, the engine's lookups and the catalogue refill.
TEST(ShippedTranslationTables, TheEngineTranslatesTheWindowAndTheCatalogueFromThem)
{
    const QString Folder = QStringLiteral(PLANT_TRANSLATION_DIR "/");
    QStringList Languages;
    // Fills the list with the languages found in the folder. The three shipped tables must give
    // exactly three.
    GetTrsLanguages(Folder, Languages);
    EXPECT_EQ(Languages.size(), 3) << Languages.join(u',').toStdString();

    const struct {
        const char *Language;
        const char *Scaneaza; // catalogue entry rsScaneaza
        const char *Back;     // design text "Înapoi" with the blanks around it
        const char *Unknown;  // demo server text "Cod necunoscut: %1"
    } Cases[] = {
        {"English", "Scan", " Back  ", "Unknown code: %1"},
        {"Romana", "Scanează", " Înapoi\t ", "Cod necunoscut: %1"}, // no row: the text as it came
        {"Ruski", "Сканировать", " Назад  ", "Неизвестный код: %1"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Language);
        TCVTrsEngineV2 Engine(Folder, QString::fromLatin1(C.Language));
        // TS() gives the catalogue filled from the table. For Romana, rsScaneaza keeps its
        // Romanian text.
        EXPECT_EQ(Engine.TS()->rsScaneaza, QString::fromUtf8(C.Scaneaza));
        EXPECT_EQ(Engine.TranslateText(QStringLiteral(" Înapoi\t "), false, QString(), false),
                  QString::fromUtf8(C.Back));
        // The server text keeps its %1 placeholder in every language.
        EXPECT_EQ(Engine.TranslateText(QStringLiteral("Cod necunoscut: %1"), false, QString(), false),
                  QString::fromUtf8(C.Unknown));
    }
}

// trstool: builds the translation tables the terminal reads from the PO files translators keep, and
// turns a table back into a PO file.

#include "PoTable.h"

#include "storage/DSClientDataSet.h"
#include "storage/Exceptions.h"
#include "translation/CVTrsEngineV2.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace
{

// Exit codes match the help text: 0 when a command finishes, 1 when it fails with a message, 2
// when the command line itself is wrong.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char HelpText[] = R"(Usage: trstool COMMAND ARGUMENTS...

Commands:
  compile X.po OUT.cds
      Builds a translation table from a PO file: msgctxt is the catalogue entry's name
      (VarName), msgid the Romanian text (TextRO, blanks around it removed), msgstr the
      translation (Text). A fuzzy or empty translation gives a row marked Untranslated
      that holds the Romanian text, so the terminal shows Romanian there; a fuzzy
      translation is kept in the row's Origin for export. Obsolete messages (#~) are
      history and give no row; "#:" references become the row's Origin lines, an
      extracted comment "#. reports" marks a text used by reports, "#. unused" a row
      marked Unused.
      Translator comments and format flags (qt-format, c-format) are kept in the
      Origin lines, the header in a row of its own. An untranslated message whose
      Romanian text another message translates gives no row: it would hide that
      translation from a lookup by wording.
      Refused, naming the file and line: malformed PO, plural messages, a charset other
      than UTF-8, empty Romanian texts, texts longer than 255 characters, a text or an
      entry name given twice, msgctxt "", a translation (not fuzzy) whose placeholders
      (%1 ... %9, %s, %d) differ from the Romanian text's. Nothing is written then.
  export TABLE.cds [OUT.po]
      Writes the table as a PO file (default: standard output), with the header,
      comments and flags it was compiled from, a fuzzy suggestion as fuzzy. Compiling
      the result gives the same table again, byte for byte.
  stats TABLE.cds|X.po
      Counts the translated, untranslated and unused rows (messages).
  A table of another layout (without the text fields Text, TextRO and VarName) is
  refused, naming the file.

Options:
  -h, --help    this text
Exit codes: 0 done, 1 failure (the message says why), 2 wrong usage.
)";

// Each message goes to standard error in the local 8-bit encoding, with its own newline, so
// callers pass text without a trailing newline.
void Err(const QString &Text)
{
    std::fputs(Text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Returns ExitUsage so a command can return Usage(...) straight from main after reporting why and
// pointing at --help.
int Usage(const QString &Why)
{
    Err(QStringLiteral("trstool: ") + Why);
    Err(QStringLiteral("Try 'trstool --help'."));
    return ExitUsage;
}

// Used for export and for stats on a table, so both refuse a file that loads but lacks the
// translation fields before any row is read.
void LoadTable(const QString &Path, TDSClientDataSet &Table)
{
    // One attempt: a build step or a translator wants the answer now.
    try {
        Table.LoadFromFile(Path);
    } catch (const Exception &E) {
        // The storage error is prefixed with the path so the message names the file the user gave.
        throw Exception(Path + QStringLiteral(": ") + E.message());
    }
    // CampLipsaTabelTraducere gives the name of a field the layout lacks, or an empty string when
    // Text, TextRO and VarName are all present.
    const QString Field = TCVTrsEngineV2::CampLipsaTabelTraducere(Table);
    if (!Field.isEmpty())
        throw Exception(
            Path +
            QStringLiteral(": not a translation table: the field %1 is missing or holds no text").arg(Field));
}

} // namespace

int main(int argc, char **argv)
{
    QStringList Args;
    for (int I = 1; I < argc; ++I)
        Args << QString::fromLocal8Bit(argv[I]);
    if (Args.isEmpty())
        return Usage(QStringLiteral("a command is needed"));
    // Help is searched in every argument, not just the first, so "trstool compile --help" prints
    // the help and compiles nothing.
    if (Args.contains(QStringLiteral("-h")) || Args.contains(QStringLiteral("--help"))) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    // Removing the command leaves only its arguments: "export t.cds out.po" leaves Args =
    // ["t.cds", "out.po"], so the size checks below count arguments alone.
    const QString Command = Args.takeFirst();
    try {
        if (Command == u"compile") {
            if (Args.size() != 2)
                return Usage(QStringLiteral("compile needs a PO file and a table file"));
            TDSClientDataSet Table;
            // Any refusal throws here, before SaveToFile, so a failed compile writes no table
            // file.
            ReadPoIntoTable(Args[0], Table);
            try {
                // A save error is wrapped with the output path, as LoadTable does for reading.
                Table.SaveToFile(Args[1]);
            } catch (const Exception &E) {
                throw Exception(Args[1] + QStringLiteral(": ") + E.message());
            }
            return 0;
        }
        if (Command == u"export") {
            if (Args.size() != 1 && Args.size() != 2)
                return Usage(QStringLiteral("export needs a table file and at most one PO file"));
            TDSClientDataSet Table;
            LoadTable(Args[0], Table);
            // Without a second argument the PO goes to standard output, which WritePoFromTable
            // takes from the path "-".
            WritePoFromTable(Table, Args.size() == 2 ? Args[1] : QStringLiteral("-"));
            return 0;
        }
        if (Command == u"stats") {
            if (Args.size() != 1)
                return Usage(QStringLiteral("stats needs one table or PO file"));
            TDSClientDataSet Table;
            // The suffix decides the reader, ignoring case: "x.PO" is parsed as a PO file, while
            // "t.cds" or a name with no suffix is loaded as a table.
            if (QFileInfo(Args[0]).suffix().compare(QStringLiteral("po"), Qt::CaseInsensitive) == 0)
                ReadPoIntoTable(Args[0], Table);
            else
                LoadTable(Args[0], Table);
            const TTrsStats S = StatsOfTable(Table);
            std::printf("translated %d\nuntranslated %d\nunused %d\n", S.Translated, S.Untranslated,
                        S.Unused);
            return 0;
        }
        // An unknown command counts as wrong usage, so it exits with 2, not 1.
        return Usage(QStringLiteral("unknown command '%1'").arg(Command));
    } catch (const Exception &E) {
        Err(E.message());
        return ExitFailure;
    } catch (const std::exception &E) {
        Err(QString::fromUtf8(E.what()));
        return ExitFailure;
    }
}

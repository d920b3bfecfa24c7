#include "PoTable.h"

#include "storage/TableStore.h"
#include "translation/CVTrsEngineV2.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <gettext-po.h>

#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{

// The translation table's text fields hold this many characters.
constexpr int TextSize = TrsMaxKeyLength;
const QString ReportsComment = QStringLiteral("reports");
const QString UnusedComment = QStringLiteral("unused");
const QString OriginCommentPrefix = QStringLiteral("origin: ");
// Origin lines that carry a PO file's own comment lines: "# " a translator comment, "#, " the format
// flags. An origin entry (a control, a file, a catalogue entry) never starts with "#".
const QString TranslatorCommentPrefix = QStringLiteral("# ");
const QString FlagsPrefix = QStringLiteral("#, ");

// libgettextpo reports problems through a handler without user data: the reader that is running
// collects them here. A reader runs on one thread at a time.
struct TProblems {
    QString File; // as the user named it
    QStringList Lines;
    bool Fatal = false;
};
thread_local TProblems *GProblems = nullptr;

// Thrown out of the handler on a fatal error, which gettext requires the handler not to return from.
struct TFatalPoError {
};

QString Where(const QString &File, qint64 Line)
{
    return Line > 0 ? QStringLiteral("%1:%2").arg(File).arg(Line) : File;
}

void Record(int Severity, const char *Filename, size_t Lineno, const char *Text)
{
    if (!GProblems || Severity == PO_SEVERITY_WARNING)
        return;
    QString T = QString::fromUtf8(Text).trimmed();
    const qint64 Line = Filename && Lineno != static_cast<size_t>(-1) ? static_cast<qint64>(Lineno) : 0;
    GProblems->Lines << QStringLiteral("%1: %2").arg(Where(GProblems->File, Line), T);
    if (Severity == PO_SEVERITY_FATAL_ERROR) {
        GProblems->Fatal = true;
        throw TFatalPoError{};
    }
}

void XError(int Severity, po_message_t, const char *Filename, size_t Lineno, size_t, int, const char *Text)
{
    Record(Severity, Filename, Lineno, Text);
}

void XError2(int Severity, po_message_t, const char *Filename1, size_t Lineno1, size_t, int,
             const char *Text1, po_message_t, const char *, size_t, size_t, int, const char *)
{
    Record(Severity, Filename1, Lineno1, Text1);
}

po_xerror_handler Handler{XError, XError2};

struct TPoFileFree {
    void operator()(po_file_t F) const
    {
        // po_file_free of gettext 0.21 leaves every message's msgctxt and msgid_plural allocated;
        // setting them to none first frees them.
        for (const char *const *Domain = po_file_domains(F); Domain && *Domain; ++Domain) {
            po_message_iterator_t It = po_message_iterator(F, *Domain);
            while (po_message_t M = po_next_message(It)) {
                po_message_set_msgctxt(M, nullptr);
                po_message_set_msgid_plural(M, nullptr);
            }
            po_message_iterator_free(It);
        }
        po_file_free(F);
    }
};
using TPoFilePtr = std::unique_ptr<std::remove_pointer_t<po_file_t>, TPoFileFree>;

struct TPoIteratorFree {
    void operator()(po_message_iterator_t I) const { po_message_iterator_free(I); }
};
using TPoIteratorPtr = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, TPoIteratorFree>;

// The line of each message's msgid keyword, obsolete messages included, in file order: libgettextpo
// keeps no positions of its own that a caller can read. Only used to name lines in messages; when the
// count differs from the messages gettext read (several keywords on one line, say), no line is named.
std::vector<qint64> MsgidLines(const QByteArray &Bytes)
{
    std::vector<qint64> Result;
    qint64 LineNo = 0;
    qsizetype Pos = 0;
    while (Pos < Bytes.size()) {
        qsizetype End = Bytes.indexOf('\n', Pos);
        if (End < 0)
            End = Bytes.size();
        ++LineNo;
        QByteArrayView Line(Bytes.constData() + Pos, End - Pos);
        Line = Line.trimmed();
        if (Line.startsWith("#~")) {
            Line = Line.sliced(2).trimmed();
        }
        if (Line.startsWith("msgid") &&
            (Line.size() == 5 || Line.at(5) == '"' || Line.at(5) == ' ' || Line.at(5) == '\t'))
            Result.push_back(LineNo);
        Pos = End + 1;
    }
    return Result;
}

// Strict UTF-8: false for bytes that are not UTF-8.
bool DecodeUtf8(const char *Bytes, QString &Out)
{
    Out.clear();
    if (!Bytes)
        return true;
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Out = Decoder(QByteArrayView(Bytes));
    return !Decoder.hasError();
}

// Removes the characters with code 32 or less at both ends, as the lookups build their keys.
QString TrimKey(const QString &S)
{
    qsizetype Begin = 0;
    qsizetype End = S.size();
    while (Begin < End && S.at(Begin).unicode() <= 32)
        ++Begin;
    while (End > Begin && S.at(End - 1).unicode() <= 32)
        --End;
    return S.sliced(Begin, End - Begin);
}

// Adds Entry to the origin lines unless it is empty or already listed (lines trimmed, letter case
// ignored), as the lookups merge origins.
void MergeOrigin(QStringList &Origin, const QString &Entry)
{
    const QString E = Entry.trimmed();
    if (E.isEmpty())
        return;
    for (const QString &O : Origin) {
        if (O.compare(E, Qt::CaseInsensitive) == 0)
            return;
    }
    Origin << E;
}

// The charset named by a header's Content-Type, or empty.
QString HeaderCharset(const char *Header)
{
    if (!Header)
        return QString();
    char *Field = po_header_field(Header, "Content-Type");
    if (!Field)
        return QString();
    const QString ContentType = QString::fromUtf8(Field);
    free(Field);
    const qsizetype At = ContentType.indexOf(QStringLiteral("charset="), 0, Qt::CaseInsensitive);
    if (At < 0)
        return QString();
    QString Charset = ContentType.mid(At + 8);
    const qsizetype End = Charset.indexOf(u';');
    if (End >= 0)
        Charset.truncate(End);
    return Charset.trimmed();
}

// The placeholders a program fills in a text: Qt's %1 ... %9 (any order in a translation) and the
// C-style %s and %d (in order). "%%" is a percent sign.
struct TPlaceholders {
    QStringList Numbered; // sorted
    QStringList CStyle;   // in text order
};

TPlaceholders PlaceholdersOf(const QString &S)
{
    TPlaceholders P;
    for (qsizetype I = 0; I + 1 < S.size(); ++I) {
        if (S.at(I) != u'%')
            continue;
        const QChar C = S.at(I + 1);
        if (C == u'%') {
            ++I;
        } else if (C >= u'1' && C <= u'9' && !(I + 2 < S.size() && S.at(I + 2).isDigit())) {
            P.Numbered << S.mid(I, 2);
            ++I;
        } else if (C == u's' || C == u'd') {
            P.CStyle << S.mid(I, 2);
            ++I;
        }
    }
    P.Numbered.sort();
    return P;
}

// Why the translation's placeholders differ from the Romanian text's, or empty when they agree.
QString PlaceholderProblem(const QString &Romanian, const QString &Translation)
{
    const TPlaceholders Ro = PlaceholdersOf(Romanian);
    const TPlaceholders Tr = PlaceholdersOf(Translation);
    if (Ro.Numbered != Tr.Numbered) {
        QStringList Missing = Ro.Numbered;
        QStringList Extra;
        for (const QString &P : Tr.Numbered) {
            if (!Missing.removeOne(P))
                Extra << P;
        }
        if (!Missing.isEmpty() && !Extra.isEmpty())
            return QStringLiteral("the translation has the placeholder %1 instead of %2")
                .arg(Extra.first(), Missing.first());
        if (!Missing.isEmpty())
            return QStringLiteral("the translation lacks the placeholder %1 of the Romanian text")
                .arg(Missing.first());
        return QStringLiteral("the translation has the placeholder %1, which the Romanian text lacks")
            .arg(Extra.first());
    }
    if (Ro.CStyle != Tr.CStyle) {
        for (qsizetype I = 0; I < std::max(Ro.CStyle.size(), Tr.CStyle.size()); ++I) {
            if (I >= Tr.CStyle.size())
                return QStringLiteral("the translation lacks the placeholder %1 of the Romanian text")
                    .arg(Ro.CStyle.at(I));
            if (I >= Ro.CStyle.size())
                return QStringLiteral("the translation has the placeholder %1, which the Romanian text lacks")
                    .arg(Tr.CStyle.at(I));
            if (Ro.CStyle.at(I) != Tr.CStyle.at(I))
                return QStringLiteral("the translation has the placeholder %1 where the Romanian text has %2")
                    .arg(Tr.CStyle.at(I), Ro.CStyle.at(I));
        }
    }
    return QString();
}

// The PO comment lines of a message kept in a table's Origin: translator comments, then the format
// flags (fuzzy is the row's Untranslated mark, not a flag kept here).
QStringList KeptCommentLines(po_message_t M, bool &Valid)
{
    QStringList Lines;
    QString Comments;
    Valid = DecodeUtf8(po_message_comments(M), Comments);
    if (!Comments.isEmpty()) {
        if (Comments.endsWith(u'\n'))
            Comments.chop(1);
        for (const QString &C : Comments.split(u'\n'))
            Lines << TranslatorCommentPrefix + C;
    }
    QStringList Flags;
    for (const char *const *Type = po_format_list(); Type && *Type; ++Type) {
        if (po_message_is_format(M, *Type))
            Flags << QString::fromLatin1(*Type);
    }
    if (!Flags.isEmpty())
        Lines << FlagsPrefix + Flags.join(QStringLiteral(", "));
    return Lines;
}

// A fuzzy translation kept in Origin: "#fuzzy " and the text quoted as in a PO file.
const QString FuzzyPrefix = QStringLiteral("#fuzzy ");

QString QuotedPo(const QString &S)
{
    QString Out = QStringLiteral("\"");
    for (const QChar C : S) {
        switch (C.unicode()) {
        case '\\':
            Out += QStringLiteral("\\\\");
            break;
        case '"':
            Out += QStringLiteral("\\\"");
            break;
        case '\n':
            Out += QStringLiteral("\\n");
            break;
        case '\r':
            Out += QStringLiteral("\\r");
            break;
        case '\t':
            Out += QStringLiteral("\\t");
            break;
        default:
            Out += C;
        }
    }
    return Out + u'"';
}

QString UnquotedPo(const QString &Q)
{
    QString S = Q.trimmed();
    if (S.size() < 2 || !S.startsWith(u'"') || !S.endsWith(u'"'))
        return QString();
    QString Out;
    for (qsizetype I = 1; I + 1 < S.size(); ++I) {
        QChar C = S.at(I);
        if (C == u'\\' && I + 2 < S.size()) {
            const QChar E = S.at(++I);
            C = E == u'n' ? QChar(u'\n') : E == u'r' ? QChar(u'\r') : E == u't' ? QChar(u'\t') : E;
        }
        Out += C;
    }
    return Out;
}

bool IsKeptCommentLine(const QString &Line)
{
    return Line.startsWith(u'#');
}

// Puts the kept comment lines of Lines back on a message.
void RestoreCommentLines(po_message_t M, const QStringList &Lines)
{
    QString Comments;
    for (const QString &L : Lines) {
        if (L.startsWith(FuzzyPrefix)) {
            continue; // the message's msgstr
        } else if (L.startsWith(FlagsPrefix)) {
            for (const QString &F : L.mid(FlagsPrefix.size()).split(u',', Qt::SkipEmptyParts))
                po_message_set_format(M, F.trimmed().toLatin1().constData(), 1);
        } else if (L.startsWith(u'#')) {
            // "# text", or "#" alone for an empty comment line.
            Comments += L.mid(L.startsWith(TranslatorCommentPrefix) ? 2 : 1) + u'\n';
        }
    }
    if (!Comments.isEmpty())
        po_message_set_comments(M, Comments.toUtf8().constData());
}

struct TRow {
    QString VarName;
    QString TextRO;
    QString Text;
    bool Untranslated = false;
    bool Unused = false;
    QStringList Origin;
    bool Reports = false;
    bool Header = false; // the file's header: no text, the header's lines and comments in Origin
};

void AppendRows(TClientDataSet &Table, const std::vector<TRow> &Rows)
{
    TField *Text = Table.FieldByName(QStringLiteral("Text"));
    TField *TextRO = Table.FieldByName(QStringLiteral("TextRO"));
    TField *VarName = Table.FieldByName(QStringLiteral("VarName"));
    TField *Untranslated = Table.FieldByName(QStringLiteral("Untranslated"));
    TField *Unused = Table.FieldByName(QStringLiteral("Unused"));
    TField *Origin = Table.FieldByName(QStringLiteral("Origin"));
    TField *Reports = Table.FieldByName(QStringLiteral("Reports"));
    const QString X = QStringLiteral("X");
    for (const TRow &R : Rows) {
        Table.Append();
        if (!R.Header) {
            Text->SetAsString(R.Text);
            TextRO->SetAsString(R.TextRO);
        }
        if (!R.VarName.isEmpty())
            VarName->SetAsString(R.VarName);
        if (R.Untranslated)
            Untranslated->SetAsString(X);
        if (R.Unused)
            Unused->SetAsString(X);
        if (!R.Origin.isEmpty())
            Origin->SetAsString(R.Origin.join(QStringLiteral("\r\n")));
        if (R.Reports)
            Reports->SetAsString(X);
        Table.Post();
    }
}

// An origin entry that a "#:" reference carries unchanged: no blanks, no ":" except before a line
// number written without leading zeros.
bool IsReferenceEntry(const QString &Entry, QString &File, size_t &Line)
{
    if (Entry.isEmpty())
        return false;
    // A backslash at a line's end continues the line when gettext reads the file back.
    for (const QChar C : Entry) {
        if (C.unicode() <= 32 || C.isSpace() || C == u'\\')
            return false;
    }
    const qsizetype Colon = Entry.indexOf(u':');
    if (Colon < 0) {
        File = Entry;
        Line = static_cast<size_t>(-1);
        return true;
    }
    const QString Number = Entry.mid(Colon + 1);
    if (Colon == 0 || Number.isEmpty() || Number.size() > 9 || (Number.size() > 1 && Number.at(0) == u'0'))
        return false;
    for (const QChar C : Number) {
        if (C < u'0' || C > u'9')
            return false;
    }
    File = Entry.left(Colon);
    Line = Number.toULong();
    return true;
}

QByteArray Utf8NoNul(const QString &S, const QString &What, int RecNo)
{
    if (S.contains(QChar(0)))
        throw EPoError(QStringLiteral("Row %1: the %2 holds a NUL character, which a PO file cannot carry")
                           .arg(RecNo)
                           .arg(What));
    return S.toUtf8();
}

} // namespace

void ReadPoIntoTable(const QString &PoPath, TClientDataSet &Table)
{
    TProblems Problems;
    Problems.File = PoPath;
    const auto Fail = [&](qint64 Line, const QString &Text) {
        Problems.Lines << QStringLiteral("%1: %2").arg(Where(PoPath, Line), Text);
    };
    const auto Raise = [&] { throw EPoError(Problems.Lines.join(u'\n')); };

    QFile F(PoPath);
    if (!F.open(QIODevice::ReadOnly)) {
        Fail(0, QStringLiteral("cannot read the file: ") + F.errorString());
        Raise();
    }
    const QByteArray Bytes = F.readAll();
    F.close();
    // gettext would silently cut a text at a NUL byte: a text file never holds one.
    if (const qsizetype Nul = Bytes.indexOf('\0'); Nul >= 0) {
        Fail(Bytes.left(Nul).count('\n') + 1, QStringLiteral("the file holds a NUL byte"));
        Raise();
    }

    TPoFilePtr Po;
    {
        TProblems *Previous = GProblems;
        GProblems = &Problems;
        try {
            Po.reset(po_file_read(QFile::encodeName(PoPath).constData(), &Handler));
        } catch (const TFatalPoError &) {
        }
        GProblems = Previous;
    }
    if (!Po && Problems.Lines.isEmpty())
        Fail(0, QStringLiteral("cannot read the file"));
    if (!Problems.Lines.isEmpty())
        Raise();

    const char *const *Domains = po_file_domains(Po.get());
    for (; Domains && *Domains; ++Domains) {
        if (qstrcmp(*Domains, "messages") != 0)
            Fail(0, QStringLiteral("domain \"%1\": domain directives are not supported")
                        .arg(QString::fromUtf8(*Domains)));
    }

    const std::vector<qint64> Lines = MsgidLines(Bytes);
    std::vector<po_message_t> Messages;
    TPoIteratorPtr It(po_message_iterator(Po.get(), nullptr));
    while (po_message_t M = po_next_message(It.get()))
        Messages.push_back(M);
    const bool LinesKnown = Lines.size() == Messages.size();
    const auto LineOf = [&](size_t I) { return LinesKnown ? Lines[I] : qint64(0); };

    std::vector<TRow> Rows;
    QHash<QString, qint64> PlainKeys; // TextRO of rows without VarName -> line
    QHash<QString, qint64> VarNames;  // VarName -> line
    bool HeaderSeen = false;
    for (size_t I = 0; I < Messages.size(); ++I) {
        po_message_t M = Messages[I];
        const qint64 Line = LineOf(I);
        // Obsolete messages (#~) are the file's history, kept by msgmerge: never a translation, and
        // their names and texts may repeat those of the live messages that replaced them.
        if (po_message_is_obsolete(M))
            continue;
        if (!HeaderSeen && !po_message_msgctxt(M) && *po_message_msgid(M) == '\0') {
            HeaderSeen = true;
            const QString Charset = HeaderCharset(po_message_msgstr(M));
            if (!Charset.isEmpty() && Charset.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
                Fail(Line, QStringLiteral("charset %1 is not supported: translation sources are UTF-8")
                               .arg(Charset));
            // The header (Language, Plural-Forms, Last-Translator ...) and the file's comments are
            // kept in a row of their own, which no lookup finds: empty Romanian text, no entry name.
            TRow Header;
            bool Valid = true;
            Header.Origin = KeptCommentLines(M, Valid);
            QString Fields;
            if (!Valid || !DecodeUtf8(po_message_msgstr(M), Fields)) {
                Fail(Line, QStringLiteral("the header is not valid UTF-8"));
                continue;
            }
            for (const QString &F : Fields.split(u'\n', Qt::SkipEmptyParts)) {
                if (!IsKeptCommentLine(F))
                    Header.Origin << F;
            }
            Header.Header = true;
            Rows.push_back(std::move(Header));
            continue;
        }
        if (po_message_msgid_plural(M)) {
            Fail(Line, QStringLiteral("plural messages are not supported (msgid_plural)"));
            continue;
        }
        // An empty msgctxt would give a row that no lookup tells from a plain text, while gettext keeps
        // it apart from the message without msgctxt: refused, as two readings of one file would be.
        if (const char *Ctx = po_message_msgctxt(M); Ctx && *Ctx == '\0') {
            Fail(Line, QStringLiteral("msgctxt \"\" names no catalogue entry: leave msgctxt out for a text "
                                      "found by its wording"));
            continue;
        }
        TRow R;
        QString Id;
        QString Str;
        if (!DecodeUtf8(po_message_msgctxt(M), R.VarName) || !DecodeUtf8(po_message_msgid(M), Id) ||
            !DecodeUtf8(po_message_msgstr(M), Str)) {
            Fail(Line, QStringLiteral("the message is not valid UTF-8"));
            continue;
        }
        R.TextRO = TrimKey(Id);
        if (R.TextRO.isEmpty()) {
            Fail(Line, QStringLiteral("the Romanian text (msgid) is empty"));
            continue;
        }
        if (R.TextRO.size() > TextSize || R.VarName.size() > TextSize) {
            Fail(Line, QStringLiteral("the Romanian text or the entry name is longer than %1 characters")
                           .arg(TextSize));
            continue;
        }
        const QString Translation = TrimKey(Str);
        // A fuzzy translation (a guess of msgmerge, or one a translator doubts) is not shown: the row
        // holds the Romanian text, and the guess is kept for the next export.
        const bool Fuzzy = po_message_is_fuzzy(M) && !Translation.isEmpty();
        R.Untranslated = Fuzzy || Translation.isEmpty();
        R.Text = R.Untranslated ? R.TextRO : Translation;
        if (R.Text.size() > TextSize) {
            Fail(Line, QStringLiteral("the translation is longer than %1 characters").arg(TextSize));
            continue;
        }
        // The program fills the placeholders of the Romanian text: a translation must hold the same.
        if (!R.Untranslated) {
            const QString Problem = PlaceholderProblem(R.TextRO, Translation);
            if (!Problem.isEmpty()) {
                Fail(Line, Problem);
                continue;
            }
        }

        for (int P = 0;; ++P) {
            po_filepos_t Pos = po_message_filepos(M, P);
            if (!Pos)
                break;
            QString File;
            if (!DecodeUtf8(po_filepos_file(Pos), File)) {
                Fail(Line, QStringLiteral("a reference is not valid UTF-8"));
                break;
            }
            const size_t RefLine = po_filepos_start_line(Pos);
            MergeOrigin(R.Origin, RefLine == static_cast<size_t>(-1)
                                      ? File
                                      : File + u':' + QString::number(static_cast<qulonglong>(RefLine)));
        }
        QString Comments;
        if (!DecodeUtf8(po_message_extracted_comments(M), Comments)) {
            Fail(Line, QStringLiteral("a comment is not valid UTF-8"));
            continue;
        }
        for (const QString &C : Comments.split(u'\n')) {
            if (C.trimmed() == ReportsComment)
                R.Reports = true;
            else if (C.trimmed() == UnusedComment)
                R.Unused = true;
            else if (C.startsWith(OriginCommentPrefix) &&
                     !IsKeptCommentLine(C.mid(OriginCommentPrefix.size())))
                MergeOrigin(R.Origin, C.mid(OriginCommentPrefix.size()));
        }
        bool Valid = true;
        R.Origin << KeptCommentLines(M, Valid);
        if (!Valid) {
            Fail(Line, QStringLiteral("a comment is not valid UTF-8"));
            continue;
        }
        if (Fuzzy)
            R.Origin << FuzzyPrefix + QuotedPo(Translation);

        if (R.VarName.isEmpty()) {
            const auto Seen = PlainKeys.constFind(R.TextRO);
            if (Seen != PlainKeys.cend()) {
                Fail(Line, QStringLiteral("the text \"%1\" is given twice (first at line %2)")
                               .arg(R.TextRO)
                               .arg(*Seen));
                continue;
            }
            PlainKeys.insert(R.TextRO, Line);
        } else {
            const auto Seen = VarNames.constFind(R.VarName);
            if (Seen != VarNames.cend()) {
                Fail(Line, QStringLiteral("the entry \"%1\" is given twice (first at line %2)")
                               .arg(R.VarName)
                               .arg(*Seen));
                continue;
            }
            VarNames.insert(R.VarName, Line);
        }
        Rows.push_back(std::move(R));
    }
    if (!Problems.Lines.isEmpty())
        Raise();

    // A plain lookup finds the first row of a Romanian text, whatever its entry name: an untranslated
    // row (a catalogue entry merged from the template, say) would hide the translation another row
    // gives the same text. It holds nothing the terminal would show, so it is left out.
    QSet<QString> TranslatedTexts;
    for (const TRow &R : Rows) {
        if (!R.Header && !R.Untranslated)
            TranslatedTexts.insert(R.TextRO);
    }
    std::erase_if(Rows, [&](const TRow &R) {
        return !R.Header && R.Untranslated && TranslatedTexts.contains(R.TextRO);
    });

    Table.Close();
    Table.IndexDefs().Clear();
    TCVTrsEngineV2::CreazaTabelTraducere(Table);
    AppendRows(Table, Rows);
    Table.First();
}

void WritePoFromTable(TClientDataSet &Table, const QString &PoPath)
{
    TPoFilePtr Po(po_file_create());
    TPoIteratorPtr It(po_message_iterator(Po.get(), nullptr));

    po_message_t Header = po_message_create();
    po_message_set_msgid(Header, "");
    po_message_insert(It.get(), Header);
    bool HeaderKept = false;

    TField *Text = Table.FieldByName(QStringLiteral("Text"));
    TField *TextRO = Table.FieldByName(QStringLiteral("TextRO"));
    TField *VarName = Table.FieldByName(QStringLiteral("VarName"));
    TField *Untranslated = Table.FindField(QStringLiteral("Untranslated"));
    TField *Unused = Table.FindField(QStringLiteral("Unused"));
    TField *Origin = Table.FindField(QStringLiteral("Origin"));
    TField *Reports = Table.FindField(QStringLiteral("Reports"));

    // Stored order: a cursor without an order walks the records as they were appended.
    const QString SavedOrder = Table.IndexFieldNames();
    Table.SetIndexFieldNames(QString());
    for (Table.First(); !Table.Eof(); Table.Next()) {
        const int RecNo = Table.RecNo();
        if (!HeaderKept && TextRO->AsString().isEmpty() && VarName->AsString().isEmpty() && Origin) {
            // The header row of a compiled file: its lines and comments.
            HeaderKept = true;
            const QStringList Lines = Origin->AsString().split(QStringLiteral("\r\n"));
            QString Fields;
            for (const QString &L : Lines) {
                if (!IsKeptCommentLine(L) && !L.isEmpty())
                    Fields += L + u'\n';
            }
            po_message_set_msgstr(Header, Utf8NoNul(Fields, QStringLiteral("Origin"), RecNo).constData());
            RestoreCommentLines(Header, Lines);
            continue;
        }
        po_message_t M = po_message_create();
        po_message_insert(It.get(), M);
        const QString Ctx = VarName->AsString();
        if (!Ctx.isEmpty())
            po_message_set_msgctxt(M, Utf8NoNul(Ctx, QStringLiteral("VarName"), RecNo).constData());
        const QString Ro = TextRO->AsString();
        po_message_set_msgid(M, Utf8NoNul(Ro, QStringLiteral("TextRO"), RecNo).constData());
        const QString Tr = Text->AsString();
        const bool IsUnused = Unused && !Unused->AsString().trimmed().isEmpty();
        QString KeptFuzzy;
        if (Origin) {
            for (const QString &E : Origin->AsString().split(u'\n')) {
                if (E.trimmed().startsWith(FuzzyPrefix))
                    KeptFuzzy = UnquotedPo(E.trimmed().mid(FuzzyPrefix.size()));
            }
        }
        if (Untranslated && !Untranslated->AsString().trimmed().isEmpty()) {
            // A fuzzy translation kept by compile, or a suggestion that differs from the Romanian
            // text, stays as a fuzzy translation.
            if (!KeptFuzzy.isEmpty()) {
                po_message_set_msgstr(M, Utf8NoNul(KeptFuzzy, QStringLiteral("Origin"), RecNo).constData());
                po_message_set_fuzzy(M, 1);
            } else if (Tr.isEmpty() || Tr == Ro) {
                po_message_set_msgstr(M, "");
            } else {
                po_message_set_msgstr(M, Utf8NoNul(Tr, QStringLiteral("Text"), RecNo).constData());
                po_message_set_fuzzy(M, 1);
            }
        } else {
            po_message_set_msgstr(M, Utf8NoNul(Tr, QStringLiteral("Text"), RecNo).constData());
        }
        // An unused row is still a translation (the maintenance mode did not meet its text): a live
        // message with a mark, since an obsolete one would be dropped when compiled.
        QStringList Comments;
        if (Reports && !Reports->AsString().trimmed().isEmpty())
            Comments << ReportsComment;
        if (IsUnused)
            Comments << UnusedComment;
        QStringList Entries;
        QStringList Kept;
        if (Origin) {
            for (const QString &E : Origin->AsString().split(u'\n')) {
                if (IsKeptCommentLine(E.trimmed()))
                    Kept << E.trimmed();
                else
                    MergeOrigin(Entries, E);
            }
        }
        RestoreCommentLines(M, Kept);
        // All entries as references, or all as comments, so that their order survives.
        bool AllReferences = true;
        std::vector<std::pair<QString, size_t>> References;
        for (const QString &E : Entries) {
            QString File;
            size_t Line = 0;
            if (!IsReferenceEntry(E, File, Line)) {
                AllReferences = false;
                break;
            }
            References.emplace_back(File, Line);
        }
        if (AllReferences) {
            for (const auto &[File, Line] : References)
                po_message_add_filepos(M, File.toUtf8().constData(), Line);
        } else {
            // A blank after a final backslash keeps gettext from joining the next line; reading trims it.
            for (const QString &E : Entries)
                Comments << OriginCommentPrefix + E + (E.endsWith(u'\\') ? QStringLiteral(" ") : QString());
        }
        if (!Comments.isEmpty())
            po_message_set_extracted_comments(
                M, Utf8NoNul(Comments.join(u'\n') + u'\n', QStringLiteral("Origin"), RecNo).constData());
    }
    Table.SetIndexFieldNames(SavedOrder);
    if (!HeaderKept)
        po_message_set_msgstr(Header, "MIME-Version: 1.0\n"
                                      "Content-Type: text/plain; charset=UTF-8\n"
                                      "Content-Transfer-Encoding: 8bit\n");

    TProblems Problems;
    Problems.File = PoPath;
    TProblems *Previous = GProblems;
    GProblems = &Problems;
    const auto Write = [&](const QString &Target) {
        try {
            if (!po_file_write(Po.get(), QFile::encodeName(Target).constData(), &Handler) &&
                Problems.Lines.isEmpty())
                Problems.Lines << PoPath + QStringLiteral(": cannot write the file");
        } catch (const TFatalPoError &) {
        }
    };
    if (PoPath == u"-") {
        Write(PoPath);
        std::fflush(stdout);
        if (std::ferror(stdout))
            Problems.Lines << QStringLiteral("-: cannot write to standard output");
    } else {
        // Written beside the target, then renamed over it: the old file stays until the new one is whole.
        const QString Temp = PoPath + QStringLiteral(".tmp");
        Write(Temp);
        if (Problems.Lines.isEmpty() &&
            std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(PoPath).constData()) != 0)
            Problems.Lines << PoPath + QStringLiteral(": cannot replace the file");
        QFile::remove(Temp);
    }
    GProblems = Previous;
    if (!Problems.Lines.isEmpty())
        throw EPoError(Problems.Lines.join(u'\n'));
}

TTrsStats StatsOfTable(TClientDataSet &Table)
{
    TTrsStats S;
    TField *Untranslated = Table.FindField(QStringLiteral("Untranslated"));
    TField *Unused = Table.FindField(QStringLiteral("Unused"));
    TField *TextRO = Table.FindField(QStringLiteral("TextRO"));
    for (Table.First(); !Table.Eof(); Table.Next()) {
        if (TextRO && TextRO->AsString().isEmpty())
            continue; // the header row
        if (Unused && !Unused->AsString().trimmed().isEmpty())
            ++S.Unused;
        else if (Untranslated && !Untranslated->AsString().trimmed().isEmpty())
            ++S.Untranslated;
        else
            ++S.Translated;
    }
    return S;
}

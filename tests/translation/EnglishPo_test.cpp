// The translation sources against the catalogues and the window: English.po has one message per entry,
// keyed by the entry's name, with the Romanian default as msgid and an English text that keeps
// placeholders and blanks, plus the window's design texts; Ruski.po translates every text the terminal
// shows; English and Russian texts use the glossary's word for each of the trade's terms.
#include "translation/CVTrsStringsV2.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace
{

struct TPoMessage {
    QString File;
    int Line = 0;
    bool CFormat = false;
    bool QtFormat = false;
    QString Context;
    QString Id;
    QString Str;
};

// Unescapes one quoted PO string; false when the line is not a complete quoted string.
bool unquote(const QString &s, QString &out)
{
    if (s.size() < 2 || !s.startsWith(u'"') || !s.endsWith(u'"'))
        return false;
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        QChar c = s.at(i);
        if (c == u'\\') {
            if (i + 2 >= s.size())
                return false;
            const QChar e = s.at(++i);
            c = e == u'n' ? u'\n' : e == u'r' ? u'\r' : e == u't' ? u'\t' : e;
        }
        out += c;
    }
    return true;
}

// A small reader for the subset of the PO format the translation sources use.
bool readPo(const QString &path, QList<TPoMessage> &messages, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open ") + path;
        return false;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    TPoMessage cur;
    QString *field = nullptr;
    bool open = false;
    auto flush = [&] {
        if (open && !(cur.Context.isEmpty() && cur.Id.isEmpty()))
            messages << cur;
        cur = TPoMessage{};
        cur.File = QFileInfo(path).fileName();
        field = nullptr;
        open = false;
    };
    flush();
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const auto fail = [&](const char *what) {
            error = QStringLiteral("%1:%2: %3").arg(path).arg(n + 1).arg(QString::fromLatin1(what));
            return false;
        };
        if (line.isEmpty()) {
            flush();
            continue;
        }
        if (line.startsWith(u'#')) {
            if (line.startsWith(QStringLiteral("#,")) && line.contains(QStringLiteral("c-format")) &&
                !line.contains(QStringLiteral("no-c-format")))
                cur.CFormat = true;
            if (line.startsWith(QStringLiteral("#,")) && line.contains(QStringLiteral("qt-format")) &&
                !line.contains(QStringLiteral("no-qt-format")))
                cur.QtFormat = true;
            continue;
        }
        if (line.startsWith(u'"')) {
            if (!field || !unquote(line, *field))
                return fail("stray or broken string");
            continue;
        }
        const qsizetype space = line.indexOf(u' ');
        const QString keyword = line.left(space);
        if (keyword == u"msgctxt") {
            if (open)
                flush(); // entries without a blank line between them
            field = &cur.Context;
        } else if (keyword == u"msgid") {
            field = &cur.Id;
        } else if (keyword == u"msgstr") {
            field = &cur.Str;
        } else {
            return fail("unknown keyword");
        }
        if (cur.Line == 0)
            cur.Line = n + 1;
        open = true;
        if (space < 0 || !unquote(line.mid(space + 1), *field))
            return fail("broken string");
    }
    flush();
    return true;
}

QStringList placeholders(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("%[-+ #0-9.]*[a-zA-Z%]"));
    QStringList result;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const QString p = it.next().captured();
        if (p != u"%%")
            result << p;
    }
    return result;
}

// Qt-style placeholders (%1, %2 ...), sorted: a translation may place them in another order.
QStringList qtPlaceholders(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("%[0-9]+"));
    QStringList result;
    for (auto it = re.globalMatch(s); it.hasNext();)
        result << it.next().captured();
    result.sort();
    return result;
}

QString leadingBlanks(const QString &s)
{
    qsizetype n = 0;
    while (n < s.size() && s.at(n).unicode() <= 32)
        ++n;
    return s.left(n);
}

QString trailingBlanks(const QString &s)
{
    qsizetype n = 0;
    while (n < s.size() && s.at(s.size() - 1 - n).unicode() <= 32)
        ++n;
    return s.right(n);
}

struct TCatalogueCase {
    const char *what;
    QList<QPair<QString, QString>> entries;
};

template <typename TEntries> QList<QPair<QString, QString>> namesAndDefaults(const TEntries &entries)
{
    QList<QPair<QString, QString>> result;
    for (const auto &e : entries)
        result.append({e.Name, e.Default});
    return result;
}

} // namespace

TEST(EnglishPo, EveryEntryHasOneMessageWithItsDefaultAndAFaithfulTranslation)
{
    const TCatalogueCase cases[] = {
        {"message catalogue", namesAndDefaults(TCVTrsStringsV2::Entries())},
        {"field-name catalogue", namesAndDefaults(TCVTrsFieldNameV2::Entries())},
    };

    QList<TPoMessage> all;
    QString error;
    ASSERT_TRUE(readPo(QStringLiteral(SOURCE_DIR "/translations/English.po"), all, error))
        << qPrintable(error);

    QHash<QString, QList<const TPoMessage *>> byContext;
    for (const TPoMessage &m : all)
        byContext[m.Context].append(&m);

    QHash<QString, bool> known;
    for (const auto &c : cases) {
        for (const auto &[name, def] : c.entries)
            known.insert(name, true);
        SCOPED_TRACE(c.what);
        for (const auto &[name, def] : c.entries) {
            const auto found = byContext.value(name);
            ASSERT_EQ(found.size(), 1) << qPrintable(name) << " has " << found.size() << " messages";
            const TPoMessage &m = *found.first();
            const QString where = QStringLiteral("%1:%2 %3").arg(m.File).arg(m.Line).arg(name);
            EXPECT_EQ(m.Id, def) << qPrintable(where);
            EXPECT_FALSE(m.Str.isEmpty()) << qPrintable(where);
            EXPECT_EQ(placeholders(m.Str), placeholders(m.Id)) << qPrintable(where);
            EXPECT_EQ(m.CFormat, !placeholders(m.Id).isEmpty()) << qPrintable(where) << ": c-format flag";
            EXPECT_EQ(leadingBlanks(m.Str), leadingBlanks(m.Id)) << qPrintable(where) << ": leading blanks";
            EXPECT_EQ(trailingBlanks(m.Str), trailingBlanks(m.Id))
                << qPrintable(where) << ": trailing blanks";
        }
    }
    for (const TPoMessage &m : all)
        EXPECT_TRUE(m.Context.isEmpty() || known.contains(m.Context))
            << qPrintable(m.File) << ":" << m.Line << " unknown entry \"" << qPrintable(m.Context) << "\"";
}

namespace
{

QString sourcePath(const char *name)
{
    return QStringLiteral(SOURCE_DIR "/translations/") + QLatin1String(name);
}

QList<TPoMessage> readOrFail(const char *name)
{
    QList<TPoMessage> messages;
    QString error;
    EXPECT_TRUE(readPo(sourcePath(name), messages, error)) << qPrintable(error);
    return messages;
}

QHash<QString, QString> allDefaults()
{
    QHash<QString, QString> result;
    for (const auto &e : TCVTrsStringsV2::Entries())
        result.insert(e.Name, e.Default);
    for (const auto &e : TCVTrsFieldNameV2::Entries())
        result.insert(e.Name, e.Default);
    return result;
}

// Letters and digits only, lower case: "Floating mullion" and "FloatingMullion" compare equal.
QString squeezed(const QString &s)
{
    QString result;
    for (const QChar c : s) {
        if (c.isLetterOrNumber())
            result += c.toLower();
    }
    return result;
}

struct TGlossaryTerm {
    QString Romanian;
    QList<QRegularExpression> Forms;
    QString English;
    QList<QRegularExpression> RussianForms;
};

// "form, form*" as word-start patterns: "*" any further letters, a blank any blanks.
QList<QRegularExpression> formPatterns(const QString &cell)
{
    QList<QRegularExpression> result;
    for (const QString &form : cell.split(u',', Qt::SkipEmptyParts)) {
        QString pattern = QRegularExpression::escape(form.trimmed());
        pattern.replace(QStringLiteral("\\*"), QStringLiteral("\\p{L}*"));
        pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
        result << QRegularExpression(QStringLiteral("(?<!\\p{L})") + pattern + QStringLiteral("(?!\\p{L})"),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    }
    return result;
}

bool matchesAny(const QList<QRegularExpression> &forms, const QString &text)
{
    for (const QRegularExpression &form : forms) {
        if (form.match(text).hasMatch())
            return true;
    }
    return false;
}

// The table of docs/glossary.md: Romanian term | forms | English term | Russian forms | meaning.
QList<TGlossaryTerm> readGlossary(QString &error)
{
    QList<TGlossaryTerm> terms;
    QFile f(QStringLiteral(SOURCE_DIR "/docs/glossary.md"));
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("docs/glossary.md cannot be read");
        return terms;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    bool header = true;
    for (const QString &line : lines) {
        if (!line.startsWith(u'|'))
            continue;
        const QStringList cells = line.split(u'|');
        if (cells.size() < 7) {
            error = QStringLiteral("glossary row with too few columns: ") + line;
            return terms;
        }
        if (header || cells[1].trimmed().startsWith(QStringLiteral("---"))) {
            header = false;
            continue;
        }
        TGlossaryTerm t;
        t.Romanian = cells[1].trimmed();
        t.English = cells[3].trimmed();
        t.Forms = formPatterns(cells[2]);
        t.RussianForms = formPatterns(cells[4]);
        if (t.RussianForms.isEmpty()) {
            error = QStringLiteral("glossary row without a Russian term: ") + line;
            return terms;
        }
        terms << t;
    }
    return terms;
}

} // namespace

// Every translated message of every source keeps what the program relies on: a known entry name with
// its current Romanian default, the placeholders the program fills, the blanks around the text.
TEST(TranslationSources, TranslationsKeepNamesPlaceholdersAndBlanks)
{
    const QHash<QString, QString> defaults = allDefaults();
    for (const char *file : {"English.po", "Romana.po", "Ruski.po"}) {
        SCOPED_TRACE(file);
        for (const TPoMessage &m : readOrFail(file)) {
            const QString where = QStringLiteral("%1:%2").arg(m.File).arg(m.Line);
            if (!m.Context.isEmpty()) {
                ASSERT_TRUE(defaults.contains(m.Context)) << qPrintable(where) << " unknown entry";
                EXPECT_EQ(m.Id, defaults.value(m.Context)) << qPrintable(where);
            }
            if (m.Str.isEmpty())
                continue; // untranslated: the terminal shows the Romanian text
            if (m.QtFormat) {
                EXPECT_EQ(qtPlaceholders(m.Str), qtPlaceholders(m.Id)) << qPrintable(where);
            } else {
                EXPECT_EQ(placeholders(m.Str), placeholders(m.Id)) << qPrintable(where);
                EXPECT_EQ(m.CFormat, !placeholders(m.Id).isEmpty()) << qPrintable(where) << ": c-format flag";
            }
            EXPECT_EQ(leadingBlanks(m.Str), leadingBlanks(m.Id)) << qPrintable(where) << ": leading blanks";
            EXPECT_EQ(trailingBlanks(m.Str), trailingBlanks(m.Id))
                << qPrintable(where) << ": trailing blanks";
        }
    }
}

// A design text is found by its Romanian wording, a catalogue entry by its name. Where a design text is
// also an entry's default, both must read alike: the terminal compares the software-scan button's
// caption ("Scanează", a design text) with the entry rsScaneaza to decide whether to start or stop.
TEST(TranslationSources, DesignTextsReadLikeTheCatalogueEntriesOfTheSameWording)
{
    for (const char *file : {"English.po", "Ruski.po"}) {
        SCOPED_TRACE(file);
        const QList<TPoMessage> messages = readOrFail(file);
        QHash<QString, const TPoMessage *> entryByDefault;
        for (const TPoMessage &m : messages) {
            if (!m.Context.isEmpty() && !m.Str.isEmpty())
                entryByDefault.insert(m.Id.trimmed(), &m);
        }
        int shared = 0;
        for (const TPoMessage &m : messages) {
            if (!m.Context.isEmpty())
                continue;
            const TPoMessage *entry = entryByDefault.value(m.Id.trimmed());
            if (!entry)
                continue;
            ++shared;
            EXPECT_EQ(m.Str.trimmed(), entry->Str.trimmed())
                << qPrintable(m.File) << ":" << m.Line << " design text vs " << qPrintable(entry->Context);
        }
        EXPECT_GT(shared, 0) << "the window's design texts are missing";
    }
}

TEST(TranslationSources, RussianCoversEveryTextTheTerminalShows)
{
    QSet<QString> russian;
    QSet<QString> russianPlain;
    for (const TPoMessage &m : readOrFail("Ruski.po")) {
        if (m.Str.isEmpty())
            continue;
        if (m.Context.isEmpty())
            russianPlain.insert(m.Id);
        else
            russian.insert(m.Context);
    }
    // The window's design texts: every plain message of English.po.
    for (const TPoMessage &m : readOrFail("English.po")) {
        if (m.Context.isEmpty()) {
            EXPECT_TRUE(russianPlain.contains(m.Id)) << "design text \"" << qPrintable(m.Id) << "\"";
        }
    }
    // The entries the terminal reads, and every entry of the groups the value translators read.
    const QStringList read = {"rsScaneaza",
                              "rsStop",
                              "rsLocatiePrestabilita",
                              "rsScanatiLocatia",
                              "rsGrupaLivrare",
                              "rsGrupaLivrareInexistenta",
                              "rsNumarLivrare",
                              "rsDispozitieLivrareInexistenta",
                              "rsNuEsteUnNumar",
                              "rsLIVRARE_FINALIZATA",
                              "rsSetari",
                              "rsSchimbaParola",
                              "rsParola",
                              "rsParolaGresita",
                              "rsNouaParola",
                              "rsReintroducetiParola",
                              "rsNC_CodIntern",
                              "rsNC_CodUnicOferta",
                              "toFereastra",
                              "toUsa",
                              "toUsaBalcon",
                              "rsUtilizatorSauParolaGresita",
                              "rsUtilizatorulExistaDeja"};
    for (const QString &name : read)
        EXPECT_TRUE(russian.contains(name)) << qPrintable(name);
    static const QRegularExpression groups(
        QStringLiteral("^(vtp|vtaf|vrsFeronerie_|rsUM_|rsTSO_|rsE[0-9]{3})"));
    for (const auto &e : TCVTrsStringsV2::Entries()) {
        if (groups.match(e.Name).hasMatch()) {
            EXPECT_TRUE(russian.contains(e.Name)) << qPrintable(e.Name);
        }
    }
}

// One English word per term of the trade, held to every English message whose Romanian text uses it.
TEST(TranslationSources, EnglishUsesTheGlossaryTermForEveryRomanianTerm)
{
    QString error;
    const QList<TGlossaryTerm> terms = readGlossary(error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    ASSERT_FALSE(terms.isEmpty());
    QHash<QString, int> uses;
    for (const TPoMessage &m : readOrFail("English.po")) {
        for (const TGlossaryTerm &t : terms) {
            bool found = false;
            for (const QRegularExpression &form : t.Forms)
                found = found || form.match(m.Id).hasMatch();
            if (!found)
                continue;
            ++uses[t.Romanian];
            EXPECT_TRUE(squeezed(m.Str).contains(squeezed(t.English)))
                << qPrintable(m.File) << ":" << m.Line << " " << qPrintable(m.Context) << ": \""
                << qPrintable(m.Id) << "\" is \"" << qPrintable(m.Str) << "\", the glossary says "
                << qPrintable(t.Romanian) << " = " << qPrintable(t.English);
        }
    }
    // A form that matches nothing is a glossary line that guards nothing (a typo in the form, say).
    for (const TGlossaryTerm &t : terms)
        EXPECT_GT(uses.value(t.Romanian), 0) << qPrintable(t.Romanian);
}

// The glossary's Russian term for every Romanian term, in every translated message of Ruski.po that
// uses it: "blocator" is the keeper the locking cams engage (ответная планка), never a "blocker".
TEST(TranslationSources, RussianUsesTheGlossaryTermForEveryRomanianTerm)
{
    QString error;
    const QList<TGlossaryTerm> terms = readGlossary(error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    int checked = 0;
    for (const TPoMessage &m : readOrFail("Ruski.po")) {
        if (m.Str.isEmpty())
            continue;
        for (const TGlossaryTerm &t : terms) {
            if (!matchesAny(t.Forms, m.Id))
                continue;
            ++checked;
            EXPECT_TRUE(matchesAny(t.RussianForms, m.Str))
                << qPrintable(m.File) << ":" << m.Line << " " << qPrintable(m.Context) << ": \""
                << qPrintable(m.Id) << "\" is \"" << qPrintable(m.Str) << "\", the glossary says "
                << qPrintable(t.Romanian) << " = " << qPrintable(t.RussianForms.first().pattern());
        }
    }
    EXPECT_GT(checked, 0);
}

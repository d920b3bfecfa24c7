// The English translation source against the catalogues: one message per entry, keyed by the entry's
// name, with the Romanian default as msgid and an English text that keeps placeholders and blanks.
#include "translation/CVTrsStringsV2.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace
{

struct TPoMessage {
    QString File;
    int Line = 0;
    bool CFormat = false;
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
        EXPECT_TRUE(known.contains(m.Context))
            << qPrintable(m.File) << ":" << m.Line << " unknown entry \"" << qPrintable(m.Context) << "\"";
}

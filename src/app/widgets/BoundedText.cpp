/*
 * Cuts text to fixed bounds and adds invisible layout marks. BoundedText walks the text line by
 * line, copying each line with its original break and cutting long lines. The label and message
 * wrappers then cap the total length and run BreakLongRuns before KeepCodesWhole, and
 * WithoutLayoutMarks strips the two marks these add. Each transform returns its input unchanged
 * when nothing needs changing, and builds a copy only from the first change onward.
 */
#include "app/widgets/BoundedText.h"

namespace
{
const QChar kEllipsis(0x2026);
const QChar kZeroWidthSpace(0x200B);
const QChar kWordJoiner(0x2060);

// A joint needs a letter or digit on both sides, so "a - b" and a leading "-5" are left alone.
bool IsCodeChar(QChar c)
{
    return c.isLetterOrNumber();
}
} // namespace

QString BoundedText(const QString &text, int maxLines, int maxLineChars)
{
    // The common case, a short answer, is returned as it is without a copy.
    if (text.size() <= maxLineChars && text.count(QLatin1Char('\n')) < maxLines &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    // Bounded by both the text size and the most that maxLines lines of maxLineChars characters,
    // each with a two-character break, can hold.
    out.reserve(std::min<qsizetype>(text.size(), qsizetype(maxLines) * (maxLineChars + 2)));
    const qsizetype n = text.size();
    qsizetype pos = 0;
    for (int lines = 0;; ++lines) {
        qsizetype end = pos;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const bool broken = end < n; // a line break follows
        qsizetype next = end;
        if (broken)
            next +=
                (text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n'))
                    ? 2
                    : 1;
        // Stops only when more text follows. With maxLines 2, "a\nb\nc" gives "a\n…", but "a\nb\n"
        // is kept whole because next reaches n.
        if (lines == maxLines - 1 && broken && next < n) {
            // More lines follow than fit: the last shown line says so.
            out += kEllipsis;
            break;
        }
        // A 600-character line with maxLineChars 500 keeps 499 characters plus "…", so it stays at
        // exactly 500.
        if (end - pos > maxLineChars) {
            out += QStringView(text).mid(pos, maxLineChars - 1);
            out += kEllipsis;
        } else {
            out += QStringView(text).mid(pos, end - pos);
        }
        if (!broken)
            break;
        // The original break, whether "\r\n", a lone "\r" or "\n", is copied as it was.
        out += QStringView(text).mid(end, next - end);
        pos = next;
        // A text ending in a break stops here instead of counting a further empty line.
        if (pos == n)
            break;
    }
    return out;
}

QString BoundedLabelText(const QString &text)
{
    // Cut to 399 characters plus "…" before the marks are added, so the returned string can be
    // longer than kLabelMaxChars.
    QString t = text.size() > kLabelMaxChars ? text.left(kLabelMaxChars - 1) + kEllipsis : text;
    return KeepCodesWhole(BreakLongRuns(t));
}

QString BoundedMessageText(const QString &text)
{
    // Lines are bounded first, then the whole length: 20 lines of 20 characters are cut again, to
    // 299 characters plus "…".
    QString t = BoundedText(text, kMessageMaxLines, kMaxLineChars);
    if (t.size() > kMessageMaxChars)
        t = t.left(kMessageMaxChars - 1) + kEllipsis;
    return KeepCodesWhole(BreakLongRuns(t));
}

QString BoundedMemoText(const QString &text, int maxLines)
{
    // Unlike the label and message texts, a memo gets no break marks in long runs.
    return KeepCodesWhole(BoundedText(text, maxLines));
}

QString KeepCodesWhole(const QString &text)
{
    QString out;
    bool changed = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // For example, "L-A01" becomes L, joiner, "-", joiner, A01, while "x -y" is unchanged.
        const bool joint = (c == u'-' || c == u'/') && i > 0 && i + 1 < n && IsCodeChar(text.at(i - 1)) &&
                           IsCodeChar(text.at(i + 1));
        if (joint && !changed) {
            out.reserve(n + 8);
            out = text.left(i);
            changed = true;
        }
        if (joint) {
            out += kWordJoiner;
            out += c;
            out += kWordJoiner;
        } else if (changed) {
            out += c;
        }
    }
    return changed ? out : text;
}

QString BreakLongRuns(const QString &text, int maxRun)
{
    QString out;
    int run = 0;
    bool changed = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A blank, a line break or an existing zero-width space resets the run, so running the
        // function twice adds nothing new.
        if (c.isSpace() || c == kZeroWidthSpace) {
            run = 0;
        } else if (++run > maxRun) {
            if (!changed) {
                out.reserve(text.size() + text.size() / maxRun + 1);
                out = text.left(i);
                changed = true;
            }
            out += kZeroWidthSpace;
            // The character that overflowed starts the next run. With maxRun 16, a 40-character
            // run gets marks before its 17th and 33rd characters.
            run = 1;
        }
        if (changed)
            out += c;
    }
    return changed ? out : text;
}

QString WithoutLayoutMarks(const QString &text)
{
    if (!text.contains(kWordJoiner) && !text.contains(kZeroWidthSpace))
        return text;
    // A copy is made only when at least one mark is present.
    return QString(text).remove(kWordJoiner).remove(kZeroWidthSpace);
}

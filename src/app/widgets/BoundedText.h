#pragma once
// Bounds on what one control lays out. A server may answer with a message of a megabyte on one
// line or a list of tens of thousands of lines; laid out whole, such a text freezes the window for
// minutes. Cut to what a screen of 419 pixels can show, with "…" where something was left out,
// every answer is on screen at once.

#include <QString>

// Lines of a memo, and characters of one line of a memo or of a message box.
inline constexpr int kMemoMaxLines = 2000;
inline constexpr int kMaxLineChars = 500;
// Characters of a strip's message label, which shrinks its font to fit the strip.
inline constexpr int kLabelMaxChars = 400;
// Lines and characters of a message box, which must stay within the window's height.
inline constexpr int kMessageMaxLines = 20;
inline constexpr int kMessageMaxChars = 300;
// The longest run without a break a label or a box is given: longer runs (a file path, a code)
// get break opportunities so they wrap inside the control instead of running off its edge.
inline constexpr int kMaxUnbrokenRun = 16;

// At most maxLines lines (a last line "…" when more followed), each of at most maxLineChars
// characters (ending in "…" when cut). Line breaks are "\n", "\r\n" or "\r" and are kept.
QString BoundedText(const QString &text, int maxLines = kMemoMaxLines, int maxLineChars = kMaxLineChars);
// A strip's message: at most kLabelMaxChars characters, long runs breakable.
QString BoundedLabelText(const QString &text);
// A message box's text: at most kMessageMaxLines lines and kMessageMaxChars characters, long runs
// breakable.
QString BoundedMessageText(const QString &text);
// Puts a zero-width space (a break opportunity that shows nothing) into every run of more than
// maxRun characters without a blank or line break, after each maxRun characters.
QString BreakLongRuns(const QString &text, int maxRun = kMaxUnbrokenRun);
// Keeps a code whole when a line wraps: a hyphen or slash between letters or digits ("L-A01",
// "PF-0003", "600/900") gets a word joiner (U+2060, which shows nothing) on both sides, so lines
// break at blanks and never inside the code. Strips, memos and message boxes get this.
QString KeepCodesWhole(const QString &text);
// A memo's text: BoundedText with codes kept whole (memos take no selection, so no mark is copied).
QString BoundedMemoText(const QString &text, int maxLines = kMemoMaxLines);
// The text without the invisible marks the two above add, as a log or a test reads it.
QString WithoutLayoutMarks(const QString &text);

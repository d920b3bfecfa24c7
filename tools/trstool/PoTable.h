#pragma once
// Translation tables from and to gettext PO files, read and written with libgettextpo.
//
// A PO message becomes one row of a translation table:
//   msgctxt                      -> VarName (the catalogue entry's name; none for a plain text)
//   msgid, blanks trimmed        -> TextRO (the key the lookups search with)
//   msgstr, blanks trimmed       -> Text (a lookup puts the blanks of the looked-up text back)
//   fuzzy or empty msgstr        -> Untranslated "X", Text = the Romanian text
//   #. unused                    -> Unused "X"
//   #: references                -> Origin, one line each ("file" or "file:line")
//   #. origin: ENTRY             -> Origin, for entries a reference cannot carry (blanks inside ...)
//   #. reports                   -> Reports "X"
//   obsolete (#~)                -> no row: history that msgmerge keeps, not a translation
// Rows keep the order of the file, so compile, export and compile again give the same table byte for
// byte.

#include "storage/Exceptions.h"

#include <QString>

class TClientDataSet;

// A PO file that cannot become a table. The message lists every problem, one per line, each as
// "file:line: text" (the line is left out where it is not known).
class EPoError : public Exception
{
public:
    using Exception::Exception;
};

// Fills Table (made empty first) from the PO file. Refused: unreadable or malformed files, plural
// messages, a charset other than UTF-8, bytes that are not UTF-8, empty Romanian texts, texts longer
// than the table's 255 characters, a text or entry name given twice among the live messages.
void ReadPoIntoTable(const QString &PoPath, TClientDataSet &Table);

// Writes the rows of Table, in stored order, as a PO file; "-" is standard output. A file is replaced
// only by a complete new one.
void WritePoFromTable(TClientDataSet &Table, const QString &PoPath);

struct TTrsStats {
    int Translated = 0;   // rows neither untranslated nor unused
    int Untranslated = 0; // rows marked Untranslated, not unused
    int Unused = 0;       // rows marked Unused
};

TTrsStats StatsOfTable(TClientDataSet &Table);

/*
 * Parses an INI file into sections of raw lines; each line keeps its text and, for key=value
 * lines, its trimmed key and value, so writing it back reproduces everything that was not changed.
 * The constructor reads the bytes, bounded by MaxFileSize, and SetBytes splits them into lines.
 * Reads search sections and keys by case-insensitive name and take the first match. Writes edit a
 * line in place or insert a new one, and set FModified. UpdateFile writes ToBytes through a
 * QSaveFile, and the destructor calls it while FModified is still set, only logging a failure.
 */
#include "storage/IniFile.h"

#include "storage/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>

// Only the destructor logs here, for save failures it cannot raise.
Q_LOGGING_CATEGORY(lcIniFile, "storage.inifile")

namespace
{

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Returns the trimmed name. A "]" would end the header early when the file is read again: "[a]b]"
// is read back as section "a".
QString CheckedSection(const QString &section)
{
    const QString name = section.trimmed();
    if (name.isEmpty() || name.contains(u']') || HasLineBreak(name)) {
        throw Exception(QStringLiteral("Invalid INI section name \"%1\".").arg(section));
    }
    return name;
}

// An "=" in a key would split the line in the wrong place on the next read: key "a=b" with value
// "c" becomes the line "a=b=c", which reads back as key "a" with value "b=c". A leading "[" would
// make the line a header, and a leading ";" or "#" would make it a comment.
QString CheckedKey(const QString &key)
{
    const QString name = key.trimmed();
    if (name.isEmpty() || name.contains(u'=') || HasLineBreak(name) || name.startsWith(u'[') ||
        name.startsWith(u';') || name.startsWith(u'#')) {
        throw Exception(QStringLiteral("Invalid INI key name \"%1\".").arg(key));
    }
    return name;
}

bool IsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// A missing file leaves FSections empty, so every read gives its default until a write adds a
// section.
TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return;
    }
    QFile file(fileName);
    // A folder also passes exists(), so it is refused here with its own message instead of a read
    // error.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName),
                                 info.isDir() ? QStringLiteral("It is a folder.") : file.errorString()));
    }
    if (file.size() > MaxFileSize) {
        throw Exception(QStringLiteral("The INI file \"%1\" is too large (%2 bytes).")
                            .arg(QDir::toNativeSeparators(fileName))
                            .arg(file.size()));
    }
    // The size check above does not hold for files that grow meanwhile or report no size.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    // The read asked for one byte more than the limit, so a result above MaxFileSize proves the
    // file grew past it after the size check.
    if (bytes.size() > MaxFileSize) {
        throw Exception(
            QStringLiteral("The INI file \"%1\" is too large.").arg(QDir::toNativeSeparators(fileName)));
    }
    SetBytes(bytes);
}

TIniFile::~TIniFile()
{
    if (!FModified) {
        return;
    }
    try {
        UpdateFile();
    } catch (const Exception &e) {
        qCWarning(lcIniFile) << e.message();
    }
}

// Rebuilds FSections from scratch and clears FModified, so freshly parsed content counts as saved.
// The first section is always the headerless one for lines before any header, even when it stays
// empty.
void TIniFile::SetBytes(const QByteArray &bytes)
{
    FSections.clear();
    FModified = false;
    // Decoded with the mark kept, to know whether the file had one (QString::fromUtf8 would drop it).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    FByteOrderMark = text.startsWith(QChar(0xFEFF));
    if (FByteOrderMark) {
        text.remove(0, 1);
    }
    // The line ending for the whole file is taken from the first break only: "a\r\nb\n" gives
    // "\r\n" for every line. With no "\n" at all, or with a "\n" as the very first character, "\n"
    // is used.
    const qsizetype firstBreak = text.indexOf(u'\n');
    FLineBreak =
        (firstBreak > 0 && text.at(firstBreak - 1) == u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");

    FSections.push_back(Section{}); // lines before the first header
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Splits on "\r\n", a lone "\r" or a lone "\n", each counted as one break. A last line without
    // a break still becomes a line, and a trailing break adds no empty line: "a\n" gives one line,
    // which ToBytes writes back as "a\n".
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != u'\n' && text.at(end) != u'\r') {
            ++end;
        }
        Line line;
        line.text = text.mid(start, end - start);
        start = end;
        if (start < n && text.at(start) == u'\r') {
            ++start;
            if (start < n && text.at(start) == u'\n') {
                ++start;
            }
        } else if (start < n) {
            ++start; // '\n'
        }

        const QString trimmed = line.text.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            // A "[" line with no "]" falls through and is parsed like any other line. "[]" is a
            // header with an empty name.
            if (close > 0) {
                Section section;
                section.name = trimmed.mid(1, close - 1).trimmed();
                section.hasHeader = true;
                section.lines.push_back(line); // header kept as written; see FindLine
                FSections.push_back(std::move(section));
                continue;
            }
        }
        // Comment lines, lines without "=" and lines starting with "=" keep an empty key, so
        // lookups skip them, but they are still written back as they were.
        if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            const qsizetype eq = trimmed.indexOf(u'=');
            if (eq > 0) {
                line.key = trimmed.left(eq).trimmed();
                line.value = trimmed.mid(eq + 1).trimmed();
            }
        }
        FSections.back().lines.push_back(std::move(line));
    }
}

// Joins each line's stored text, so a line that was never written comes out as read, apart from
// its ending, which becomes FLineBreak everywhere.
QByteArray TIniFile::ToBytes() const
{
    // A mark the file had is written back, so that text starting with U+FEFF keeps it too.
    QString text = FByteOrderMark ? QString(QChar(0xFEFF)) : QString();
    for (const Section &section : FSections) {
        for (const Line &line : section.lines) {
            text += line.text;
            text += FLineBreak;
        }
    }
    return text.toUtf8();
}

// The first headed section with that name wins, so reads and writes never reach a duplicate "[a]"
// further down. EraseSection removes both, and ReadSections lists the name once.
TIniFile::Section *TIniFile::FindSection(const QString &name)
{
    for (Section &section : FSections) {
        if (section.hasHeader && SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const TIniFile::Section *TIniFile::FindSection(const QString &name) const
{
    return const_cast<TIniFile *>(this)->FindSection(name);
}

const TIniFile::Line *TIniFile::FindLine(const Section &section, const QString &key)
{
    // The header line has an empty key, so it never matches.
    for (const Line &line : section.lines) {
        if (!line.key.isEmpty() && SameName(line.key, key)) {
            return &line;
        }
    }
    return nullptr;
}

// Names are trimmed but not checked, so any name can be read. The headerless leading section is
// never found, because FindSection needs a header.
QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Section *s = FindSection(section.trimmed());
    if (s == nullptr) {
        return defaultValue;
    }
    const Line *line = FindLine(*s, key.trimmed());
    return line == nullptr ? defaultValue : line->value;
}

// Hex text goes through toUInt and is then cast to int, so "$FFFFFFFF" gives -1, while decimal
// "4294967295" overflows toInt and gives the default. A missing key reads as an empty text, which
// fails every parse.
int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    int value = 0;
    if (text.startsWith(u'$')) {
        value = int(text.mid(1).toUInt(&ok, 16));
    } else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        value = int(text.mid(2).toUInt(&ok, 16));
    } else {
        value = text.toInt(&ok, 10);
    }
    return ok ? value : defaultValue;
}

// The default is passed on as 1 or 0, so a missing or non-numeric value still maps back to it. "2"
// and "-1" both read as true.
bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// All three arguments are checked before anything changes, so a rejected call leaves the content
// and FModified as they were.
void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = CheckedSection(section);
    const QString keyName = CheckedKey(key);
    if (HasLineBreak(value)) {
        throw Exception(
            QStringLiteral("Invalid INI value for key \"%1\": line breaks are not allowed.").arg(keyName));
    }
    // The value is trimmed because SetBytes trims values on reading, so the stored value and the
    // reread value agree.
    const QString newValue = value.trimmed();

    Section *s = FindSection(sectionName);
    // A new section goes at the end of the file with only its header line.
    if (s == nullptr) {
        Section fresh;
        fresh.name = sectionName;
        fresh.hasHeader = true;
        fresh.lines.push_back(Line{u'[' + sectionName + u']', QString(), QString()});
        FSections.push_back(std::move(fresh));
        s = &FSections.back();
    }
    for (Line &line : s->lines) {
        if (!line.key.isEmpty() && SameName(line.key, keyName)) {
            // Writing the value a key already has changes nothing and leaves FModified false, so
            // no save follows. Only the first line with that key is updated.
            if (line.value != newValue) {
                line.value = newValue;
                line.text = line.key + u'=' + newValue; // the key keeps the spelling it had in the file
                FModified = true;
            }
            return;
        }
    }
    // After the last non-blank line, so blank lines that separate sections stay where they are.
    std::size_t at = s->lines.size();
    // at stops at 1, so the header line stays first and a key in a new section goes right after
    // it. Example: lines [header, "a=1", "", ""] give at = 2, so the key lands between "a=1" and
    // the blank lines.
    while (at > 1 && IsBlank(s->lines[at - 1].text)) {
        --at;
    }
    s->lines.insert(s->lines.begin() + std::ptrdiff_t(at),
                    Line{keyName + u'=' + newValue, keyName, newValue});
    FModified = true;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

// Written as 1 or 0, which ReadBool reads back through ReadInteger.
void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section.trimmed()) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const Section *s = FindSection(section.trimmed());
    return s != nullptr && FindLine(*s, key.trimmed()) != nullptr;
}

// Keys as spelled in the file, duplicates included, taken only from the first section with that
// name.
QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = FindSection(section.trimmed())) {
        for (const Line &line : s->lines) {
            if (!line.key.isEmpty()) {
                keys.append(line.key);
            }
        }
    }
    return keys;
}

// Each name is listed once, whatever its letter case, in the spelling it has where it first
// appears.
QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section &section : FSections) {
        if (section.hasHeader && !names.contains(section.name, Qt::CaseInsensitive)) {
            names.append(section.name);
        }
    }
    return names;
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = FindSection(section.trimmed());
    if (s == nullptr) {
        return;
    }
    const QString keyName = key.trimmed();
    // Every copy of the key goes, or a duplicate further down would take its place.
    const auto removed = std::erase_if(s->lines, [&keyName](const Line &line) {
        return !line.key.isEmpty() && SameName(line.key, keyName);
    });
    // FModified is set only when a line was removed, so deleting an absent key does not cause a
    // save.
    if (removed > 0) {
        FModified = true;
    }
}

// The section goes together with its header, keys, comments and trailing blank lines. The
// headerless leading section never matches.
void TIniFile::EraseSection(const QString &section)
{
    const QString name = section.trimmed();
    const auto removed =
        std::erase_if(FSections, [&name](const Section &s) { return s.hasHeader && SameName(s.name, name); });
    if (removed > 0) {
        FModified = true;
    }
}

// QSaveFile writes a temporary file and commit renames it over FFileName, so a failure leaves the
// old file whole. FModified is cleared only after a successful commit; after an exception it stays
// set, and the destructor tries again.
void TIniFile::UpdateFile()
{
    QSaveFile file(FFileName);
    const QByteArray bytes = ToBytes();
    // The mode is set on the new file before it replaces the old one: no moment where others may read.
    const bool opened = file.open(QIODevice::WriteOnly) &&
                        (!FOwnerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(FFileName), file.errorString()));
    }
    FModified = false;
}

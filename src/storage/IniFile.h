#pragma once

// A small INI file reader and writer. Sections and keys compare without letter case; everything else in the
// file (comments, blank lines, unknown keys, their order and spelling) is kept as it was. Changes stay in
// memory until UpdateFile, which replaces the file atomically; the destructor saves pending changes too, but
// only UpdateFile reports a failure.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TIniFile
{
public:
    // Reads the file if it exists; a missing file is an empty INI. A file that cannot be read (or is far
    // larger than any settings file) raises.
    explicit TIniFile(const QString &fileName);
    ~TIniFile();

    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else (or out of range) gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // A number other than 0 is true; text that is no number gives the default.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Section and key names are trimmed. A name or value that would change the file's structure (line breaks;
    // "=" or a leading "[", ";" or "#" in a key; "]" in a section name; an empty name) raises.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    // Keys of the section in file order.
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    // Writes the content to the file atomically (UTF-8, with the line ends and byte order mark the file had).
    // Raises on failure. A replaced file keeps its permissions, unless the file is owner-only.
    void UpdateFile();
    // The file is written readable and writable by its owner only (mode 0600), whatever it had: for
    // files that may hold credentials.
    void SetOwnerOnly(bool ownerOnly) { FOwnerOnly = ownerOnly; }
    bool Modified() const { return FModified; }

    // The content as it would be written; parsing of arbitrary bytes (used by the file constructor).
    QByteArray ToBytes() const;
    void SetBytes(const QByteArray &bytes);

    // Larger files are refused instead of read.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    struct Line {
        QString text;  // the line as it stands in the file
        QString key;   // trimmed key of a "key=value" line, else empty
        QString value; // trimmed value of a "key=value" line
    };
    struct Section {
        QString name; // empty for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines; // the header line first (key empty), then the section's lines
    };

    Section *FindSection(const QString &name);
    const Section *FindSection(const QString &name) const;
    static const Line *FindLine(const Section &section, const QString &key);

    QString FFileName;
    std::vector<Section> FSections;
    QString FLineBreak = QStringLiteral("\n");
    bool FByteOrderMark = false;
    bool FModified = false;
    bool FOwnerOnly = false;
};

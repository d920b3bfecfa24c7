/*
 * General helpers for the program: copying and deleting files and folder trees, provisioning
 * start-up defaults into a per-user folder, UTF-8 text files and single INI values, string
 * matching and splitting, a device identifier, language codes and names, a block check sum, and
 * conversion between date-times and day numbers. File copies go through CopyFileContents, which
 * writes into a QSaveFile so a target is either replaced whole or left alone. CopyStartUpFiles
 * first creates the target folder, then CopyMissingFiles walks the source tree recursively. The
 * only shared state is the locale override, which GetSystemLangCode reads and
 * SetSystemLocaleOverride replaces.
 */
#include "storage/FunctiiGenerale.h"

#include "storage/Exceptions.h"
#include "storage/IniFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace
{

// Colon counts as a delimiter so a drive prefix such as "C:name" splits like a folder.
bool IsPathDelimiter(QChar c)
{
    return c == u'/' || c == u'\\' || c == u':';
}

qsizetype LastPathDelimiter(const QString &text)
{
    // Scans from the end, so "a/b:c" gives 3 and a text without delimiters gives -1; callers add 1
    // to get the start of the name.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (IsPathDelimiter(text.at(i))) {
            return i;
        }
    }
    return -1;
}

QString WithTrailingSeparator(const QString &folder)
{
    // Accepts '/' as well as the native separator, so a Qt-style path on Windows is not given a
    // second separator.
    if (folder.endsWith(u'/') || folder.endsWith(QDir::separator())) {
        return folder;
    }
    return folder + QDir::separator();
}

// Copies through a temporary file beside the target, so an existing target is either kept or replaced whole.
bool CopyFileContents(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (n == 0) {
            break;
        }
        if (out.write(buffer, n) != n) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    // Permissions are applied only after a successful commit; their outcome does not change the
    // returned value.
    QFile::setPermissions(target, in.permissions());
    return true;
}

// Codes up to 32 at both ends, as the text routines of this unit define trimming.
QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code 32 is included, so spaces, tabs, CR and LF all count as trimmable.
    while (begin < end && text.at(begin).unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool SameTextAscii(const QString &a, const QString &b)
{
    // Different lengths can never match, because folding maps each character to exactly one
    // character.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        // Only A..Z are folded; "É" and "é" stay different.
        if (x >= u'A' && x <= u'Z') {
            x = x - u'A' + u'a';
        }
        if (y >= u'A' && y <= u'Z') {
            y = y - u'A' + u'a';
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::optional<QLocale> &SystemLocaleOverride()
{
    // Function-local static: one value for the whole process, empty until SetSystemLocaleOverride
    // stores one.
    static std::optional<QLocale> locale;
    return locale;
}

const QString LangIniName = QStringLiteral("Lang.ini");
const QString LangSection = QStringLiteral("Traducere");
const QString LangKey = QStringLiteral("Limba");

// A stored language name ends up in file names: only a plain name is accepted.
bool IsPlainLanguageName(const QString &name)
{
    if (name.isEmpty() || name.size() > 40) {
        return false;
    }
    for (QChar c : name) {
        // isLetter also accepts non-ASCII letters, while dots, slashes, spaces and colons are
        // refused, so the name cannot leave the folder it is combined with.
        const bool ok = c.isLetter() || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

struct NamePair {
    const char16_t *left;
    const char16_t *right;
};

// Lookup runs from the first pair; "ES" and "SP" both give "Espanol", as "SV" and "SW" both give
// "Svenska", so the map works from code to name only.
constexpr NamePair LangCodes[] = {
    {u"BG", u"Balgarski"}, {u"CZ", u"Cestina"},    {u"DE", u"Deutsch"},  {u"EN", u"English"},
    {u"ES", u"Espanol"},   {u"SP", u"Espanol"},    {u"FR", u"Francais"}, {u"IT", u"Italiano"},
    {u"GR", u"Greek"},     {u"NL", u"Nederlands"}, {u"HU", u"Magyar"},   {u"RO", u"Romana"},
    {u"RU", u"Ruski"},     {u"RS", u"Srpski"},     {u"SV", u"Svenska"},  {u"SW", u"Svenska"},
    {u"PT", u"Portugues"},
};

// Names missing here, such as "English", are their own display name.
constexpr NamePair LangDisplayNames[] = {
    {u"Espanol", u"Español"}, {u"Francais", u"Français"},   {u"Balgarski", u"Български"},
    {u"Greek", u"Ελληνικά"},  {u"Ruski", u"Русский"},       {u"Romana", u"Română"},
    {u"Cestina", u"Čeština"}, {u"Portugues", u"Português"},
};

// Day 0 of the double representation; MSecsPerDay turns the fraction into milliseconds of the day.
const QDate DateTimeBase(1899, 12, 30);
constexpr qint64 MSecsPerDay = 86400000;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Files and folders

bool TryCopyFile(const QString &source, const QString &target)
{
    // The catch turns any exception, for example a failed allocation, into false, and the error
    // text is dropped.
    try {
        QString error;
        return CopyFileContents(source, target, &error);
    } catch (...) {
        return false;
    }
}

void DeleteFileOrRaise(const QString &fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    // unlink, not remove: remove would also take away an empty folder.
    // A folder is not a file: it neither deletes nor counts as an error.
    auto fileStillExists = [&fileName] {
        const QFileInfo info(fileName);
        // A link counts as a file even when it points at a folder; a real folder ends the call
        // quietly, so DeleteFolder can pass every entry through here.
        return info.isSymLink() || (info.exists() && !info.isDir());
    };
    if (::unlink(native.constData()) == 0 || !fileStillExists()) {
        return;
    }
    // Second attempt after the first failed; the error code raised is errno as read after this
    // attempt.
    if (::unlink(native.constData()) == 0 || !fileStillExists()) {
        return;
    }
    const int code = errno;
    throw Exception(QStringLiteral("File '%1' can not be deleted.\r\nError code %2")
                        .arg(QFileInfo(fileName).fileName())
                        .arg(code));
}

void DeleteFolder(const QString &folder, bool deleteFolderItself)
{
    // An empty path would become the file-system root once the delimiter is added.
    if (folder.trimmed().isEmpty()) {
        throw Exception(QStringLiteral("Cannot delete a folder whose path is empty."));
    }
    const QString path = WithTrailingSeparator(folder);
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Sub-folders are also listed here; DeleteFileOrRaise returns for them without deleting, and
    // the second listing handles them.
    for (const QFileInfo &entry : entries) {
        DeleteFileOrRaise(path + entry.fileName());
    }
    // Links to folders were removed above as files; never walk through one into a folder outside this tree.
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &sub : folders) {
        DeleteFolder(path + sub.fileName(), false);
        // rmdir fails silently on a folder that could not be emptied, leaving it in place without
        // an error.
        QDir().rmdir(path + sub.fileName());
    }
    if (deleteFolderItself) {
        QDir().rmdir(path);
    }
}

QString ExtractFileNameNoExt(const QString &path)
{
    // Example: "C:\x\Tabel.old.cds" gives name "Tabel.old.cds", last dot at 9, result "Tabel.old";
    // ".hidden" gives an empty text.
    const QString name = path.mid(LastPathDelimiter(path) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString ExtractSubPathPart(const QString &subPathAndName)
{
    const qsizetype i = LastPathDelimiter(subPathAndName);
    // Example: "a/b/c.cds" has its last delimiter at 3, giving "a/b\"; the appended separator is
    // always a backslash, whatever delimiter was found.
    return i < 0 ? QString() : subPathAndName.left(i) + u'\\';
}

QString ExtractFileNamePart(const QString &subPathAndName)
{
    return subPathAndName.mid(LastPathDelimiter(subPathAndName) + 1);
}

void CopyMissingFiles(const QString &sourceFolder, const QString &targetFolder)
{
    const QString source = WithTrailingSeparator(sourceFolder);
    const QString target = WithTrailingSeparator(targetFolder);
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            // A link to a folder could lead back into this tree and never end.
            if (entry.isSymLink()) {
                continue;
            }
            // When the folder cannot be made its whole subtree is skipped without an error.
            if (QDir().mkpath(target + name)) {
                CopyMissingFiles(source + name, target + name);
            }
            continue;
        }
        const QFileInfo existing(target + name);
        // A folder standing under the target name is not skipped, so the copy is tried and raises.
        if (existing.exists() && !existing.isDir()) {
            continue;
        }
        QString error;
        if (!CopyFileContents(source + name, target + name, &error)) {
            throw Exception(QStringLiteral("Cannot copy file '%1' to '%2'. %3")
                                .arg(QDir::toNativeSeparators(source + name),
                                     QDir::toNativeSeparators(target + name), error));
        }
    }
}

QString StartUpSourceFolder()
{
    return WithTrailingSeparator(QCoreApplication::applicationDirPath() + QDir::separator() +
                                 QStringLiteral("StartUp"));
}

QString StartUpTargetFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty result makes CopyStartUpFiles do nothing.
    return folder.isEmpty() ? QString() : WithTrailingSeparator(folder);
}

void CopyStartUpFiles()
{
    CopyStartUpFiles(StartUpSourceFolder(), StartUpTargetFolder());
}

void CopyStartUpFiles(const QString &sourceFolder, const QString &targetFolder)
{
    // Without a per-user folder (the platform reports none) there is nowhere to provision defaults.
    if (!targetFolder.isEmpty() && QFileInfo(sourceFolder).isDir()) {
        // The per-user folder does not exist before the program's first run; without it no file could be
        // copied and start-up would stop. A folder that cannot be made shows up as the copy error.
        QDir().mkpath(targetFolder);
        // Existing files in the per-user folder are kept, so a user's changes survive every start.
        CopyMissingFiles(sourceFolder, targetFolder);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Text files, streams and INI values

void WriteStringToStreamUTF8(const QString &text, QIODevice &stream)
{
    if (text.isEmpty()) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    // A short write raises instead of leaving the caller unaware of a truncated stream.
    if (stream.write(bytes) != bytes.size()) {
        throw Exception(QStringLiteral("Stream write error. %1").arg(stream.errorString()));
    }
}

void SaveStringToFileUTF8(const QString &text, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
    // An exception here leaves the QSaveFile uncommitted, so the old file stays untouched; an
    // empty text writes an empty file.
    WriteStringToStreamUTF8(text, file);
    if (!file.commit()) {
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
}

void ReadStringFromStreamUTF8(QString &text, QIODevice &stream)
{
    const QByteArray bytes = stream.readAll();
    // QString::fromUtf8 would drop a leading byte order mark; callers expect it as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // Invalid UTF-8 sequences decode to replacement characters rather than raising.
    text = decoder.decode(bytes);
}

QString ReadStringFromStreamUTF8(QIODevice &stream)
{
    QString text;
    ReadStringFromStreamUTF8(text, stream);
    return text;
}

void LoadStringFromFileUTF8(QString &text, const QString &fileName, bool skipExistenceCheck)
{
    // The default path treats a missing file as empty text; with the check skipped, open fails and
    // raises.
    if (!skipExistenceCheck && !QFileInfo::exists(fileName)) {
        text.clear();
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
    ReadStringFromStreamUTF8(text, file);
}

QString LoadStringFromFileUTF8(const QString &fileName, bool skipExistenceCheck)
{
    QString text;
    LoadStringFromFileUTF8(text, fileName, skipExistenceCheck);
    return text;
}

QString IniReadString(const QString &iniFileName, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    // Each call opens the INI file anew; nothing is cached between calls.
    const TIniFile ini(iniFileName);
    return ini.ReadString(section, key, defaultValue);
}

void IniWriteString(const QString &iniFileName, const QString &section, const QString &key,
                    const QString &value)
{
    TIniFile ini(iniFileName);
    ini.WriteString(section, key, value);
    // UpdateFile runs before the object leaves scope, which is what puts the single written value
    // on disk.
    ini.UpdateFile();
}

// ---------------------------------------------------------------------------------------------------------
// Strings

bool MatchTextInArray(const QString &text, const QStringList &items, bool caseSensitive, bool trim)
{
    // Trimming is applied to both sides, so " Ab\r" matches "ab" when trimming and folding are on.
    const QString wanted = trim ? TrimControl(text) : text;
    for (const QString &item : items) {
        const QString candidate = trim ? TrimControl(item) : item;
        if (caseSensitive ? candidate == wanted : SameTextAscii(candidate, wanted)) {
            return true;
        }
    }
    return false;
}

bool TextInList(const QString &text, const QString &listText, bool splitByLineFeed)
{
    // An empty text counts as found in any list, even an empty one.
    if (text.isEmpty()) {
        return true;
    }
    if (listText.isEmpty()) {
        return false;
    }
    if (splitByLineFeed) {
        // Splitting only at LF leaves CR on each item, but TrimControl removes it since CR is
        // below 32.
        return MatchTextInArray(text, listText.split(u'\n'), false, true);
    }
    // This mode neither trims nor limits folding to ASCII: lines must equal the text apart from
    // Unicode case.
    const QStringList lines = TextToLines(listText);
    for (const QString &line : lines) {
        if (line.compare(text, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool ContainsLetter(const QString &text)
{
    // Converting to UCS-4 tests a surrogate pair as one code point, so letters outside the basic
    // plane are found.
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (QChar::isLetter(c)) {
            return true;
        }
    }
    return false;
}

QString RemoveChar(const QString &text, QChar c)
{
    QString result = text;
    result.remove(c);
    return result;
}

void ReplaceControlChars(QString &text, QChar replacement)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Space (32) is kept here, unlike TrimControl, which also removes it.
        if (text.at(i).unicode() <= 31) {
            text[i] = replacement;
        }
    }
}

QString JoinStrings(const QStringList &lines)
{
    return lines.join(QStringLiteral(", "));
}

QStringList SplitToStringList(const QString &text, QChar delimiter, bool removeEmpty, bool keepSpaces)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        QString item;
        // A quote counts only as the first character of an item; inside an unquoted item it is
        // kept as text.
        if (text.at(p) == u'"') {
            // Quoted item: up to the closing quote, "" standing for one quote; unterminated: up to the end.
            ++p;
            while (p < n) {
                if (text.at(p) == u'"') {
                    if (p + 1 < n && text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p) != delimiter) {
                ++p;
            }
            item = text.mid(start, p - start);
        }
        items.append(item);
        // After a closing quote the next character may not be the delimiter; then it starts a new
        // item, so "\"a\"b,c" gives "a", "b", "c".
        if (p < n && text.at(p) == delimiter) {
            ++p;
            // A delimiter as the last character yields one trailing empty item: "a,,b," gives "a",
            // "", "b", "".
            if (p == n) {
                items.append(QString());
            }
        }
    }
    if (!keepSpaces) {
        for (QString &item : items) {
            // Trimming runs before removal, so with both options a blank item like " " is removed
            // too.
            item = TrimControl(item);
        }
    }
    if (removeEmpty) {
        // A null QString compares equal to an empty one, so every empty item goes, not only null
        // ones.
        items.removeAll(QString());
    }
    return items;
}

QString StringsTextNoLastBreak(const QStringList &lines)
{
    // ["a","b"] gives "a\nb"; an empty list gives an empty text.
    return lines.join(QString::fromUtf16(LineBreak));
}

QString BytesToWideChars(const QByteArray &bytes)
{
    // Each byte value becomes the character code of the same number, so no byte is ever rejected
    // or merged.
    return QString::fromLatin1(bytes);
}

QStringList TextToLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text.at(p);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, p - start));
            ++p;
            // CR LF is consumed as one break, so "a\r\nb" gives two lines, while "a\n\nb" gives
            // "a", "", "b".
            if (c == u'\r' && p < n && text.at(p) == u'\n') {
                ++p;
            }
            start = p;
        } else {
            ++p;
        }
    }
    // A text ending in a break adds no empty last line; an empty text gives no lines.
    if (start < n) {
        lines.append(text.mid(start));
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------------------
// Device identifier

QChar RandomLowerLetter()
{
    // bounded(25) yields 0..24, so the letter is a..y.
    return QChar(u'a' + QRandomGenerator::global()->bounded(25));
}

QChar RandomDigitChar()
{
    // bounded(9) yields 0..8.
    return QChar(u'0' + QRandomGenerator::global()->bounded(9));
}

QString GenerateDeviceId(const QDateTime &moment)
{
    const QDateTime when = moment.isValid() ? moment : QDateTime::currentDateTime();
    // Seventeen digits of the local time, then three random characters: the identifier is always
    // 20 characters long.
    QString id = when.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    id += RandomLowerLetter();
    id += RandomLowerLetter();
    id += RandomDigitChar();
    return id;
}

// ---------------------------------------------------------------------------------------------------------
// Languages

void SetSystemLocaleOverride(const std::optional<QLocale> &locale)
{
    // Storing std::nullopt makes GetSystemLangCode fall back to QLocale::system() again.
    SystemLocaleOverride() = locale;
}

QString GetSystemLangCode()
{
    const QLocale locale = SystemLocaleOverride().value_or(QLocale::system());
    // name() is "language_Territory"; the C locale ("C") carries no language name.
    const QString iso = locale.name().section(u'_', 0, 0);
    if (iso.size() < 2 || !iso.at(0).isLetter() || !iso.at(1).isLetter()) {
        return QStringLiteral("EN");
    }
    // "de_DE" gives "DE"; a code without an entry in LangCodes later yields an empty language
    // name.
    return iso.left(2).toUpper();
}

QString LangCodeToLangName(const QString &code)
{
    for (const NamePair &pair : LangCodes) {
        // Comparison is exact and case-sensitive: "de" finds nothing.
        if (code == QStringView(pair.left)) {
            return QString::fromUtf16(pair.right);
        }
    }
    return QString();
}

QString LangToUnicodeName(const QString &asciiName)
{
    for (const NamePair &pair : LangDisplayNames) {
        if (asciiName == QStringView(pair.left)) {
            return QString::fromUtf16(pair.right);
        }
    }
    return asciiName;
}

QString LangFromUnicodeName(const QString &displayName)
{
    for (const NamePair &pair : LangDisplayNames) {
        if (displayName == QStringView(pair.right)) {
            return QString::fromUtf16(pair.left);
        }
    }
    return displayName;
}

QString ReadLangFromIni(const QString &folder, bool useSystemLanguage)
{
    QString name = IniReadString(folder + LangIniName, LangSection, LangKey, QString());
    if (!IsPlainLanguageName(name)) {
        // With useSystemLanguage off, a rejected or missing value returns empty.
        name.clear(); // also "?", which marks the value as not set
    }
    if (name.isEmpty() && useSystemLanguage) {
        // May still be empty when the system code has no entry in LangCodes.
        name = LangCodeToLangName(GetSystemLangCode());
    }
    return name;
}

void WriteLangToIni(const QString &folder, const QString &asciiName)
{
    // The name is written as given; IsPlainLanguageName is applied only when reading it back.
    IniWriteString(folder + LangIniName, LangSection, LangKey, asciiName);
}

// ---------------------------------------------------------------------------------------------------------
// Check sum

std::uint32_t BlockChecksum(const void *data, std::size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::uint32_t sum = 0;
    const std::size_t words = length / 4;
    for (std::size_t i = 0; i < words; ++i) {
        const unsigned char *w = bytes + i * 4;
        // Bytes are assembled little-endian explicitly, so the sum is the same on any host byte
        // order.
        const std::uint32_t word = std::uint32_t(w[0]) | (std::uint32_t(w[1]) << 8) |
                                   (std::uint32_t(w[2]) << 16) | (std::uint32_t(w[3]) << 24);
        // The shift clears the top bit each step. Example: bytes 01 00 00 00 07 give word 1, sum
        // (0^1)>>1 = 0, then the trailing 07 makes 7.
        sum = (sum ^ word) >> 1;
    }
    for (std::size_t i = words * 4; i < length; ++i) {
        // Trailing bytes are xored into the low eight bits without shifting.
        sum ^= bytes[i];
    }
    return sum;
}

std::uint32_t BlockChecksum(const QByteArray &data)
{
    return BlockChecksum(data.constData(), std::size_t(data.size()));
}

std::uint32_t StreamChecksum(const QBuffer &stream)
{
    // data() is the whole buffer, so the current position of the stream does not affect the sum.
    return BlockChecksum(stream.data());
}

// ---------------------------------------------------------------------------------------------------------
// Date-times

double DateTimeToDouble(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        // An invalid date-time maps to day 0, the same value as the base midnight.
        return 0.0;
    }
    const QDateTime local = dateTime.toLocalTime();
    // Whole days are counted on the local calendar date, so the value follows local time rather
    // than UTC.
    const qint64 days = DateTimeBase.daysTo(local.date());
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    // Before the base day the fraction still counts forward from midnight: -1.25 is 29 Dec 1899, 06:00.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime DoubleToDateTime(double value)
{
    // Far outside any calendar a program meets; also keeps the conversions below in range.
    if (!std::isfinite(value) || std::fabs(value) > 1e8) {
        return QDateTime();
    }
    qint64 days = qint64(std::trunc(value));
    // Example: -1.25 truncates to -1 days, the remainder 0.25 gives 21600000 ms, that is 06:00 of
    // 29 Dec 1899.
    qint64 msecs = std::llround(std::fabs(value - double(days)) * double(MSecsPerDay));
    // Rounding can reach a full day, as 0.99999999999 does; the time becomes midnight of the next
    // day.
    if (msecs >= MSecsPerDay) {
        msecs -= MSecsPerDay;
        ++days;
    }
    return QDateTime(DateTimeBase.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::LocalTime);
}

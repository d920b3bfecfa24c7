#pragma once

// Free-standing helpers shared by the whole program: file and folder chores, UTF-8 text files, INI values,
// the device identifier, language names, string utilities and the archive's 32-bit check sum.

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QBuffer;
class QIODevice;

// ---------------------------------------------------------------------------------------------------------
// Files and folders. File-system paths use the native separator; folder paths carry a trailing one.

// Copies a file, overwriting the target. Never raises: any failure yields false.
bool TryCopyFile(const QString &source, const QString &target);
// Deletes a file; a missing file is no error. Raises "File '<name>' can not be deleted.\r\nError code <n>".
void DeleteFileOrRaise(const QString &fileName);
// Deletes every file of the folder and, recursively, its sub-folders; the folder itself when asked.
void DeleteFolder(const QString &folder, bool deleteFolderItself);
// Bare file name without the last extension ("C:\x\Tabel.old.cds" -> "Tabel.old").
QString ExtractFileNameNoExt(const QString &path);
// Part before the last "/", "\" or ":" followed by "\" ("a/b/c.cds" -> "a/b\"); empty without delimiter.
QString ExtractSubPathPart(const QString &subPathAndName);
// Part after the last "/", "\" or ":"; the whole text without delimiter.
QString ExtractFileNamePart(const QString &subPathAndName);
// Copies the source tree into the target, never overwriting an existing file. Raises on a copy error.
void CopyMissingFiles(const QString &sourceFolder, const QString &targetFolder);
// The folder "StartUp" beside the executable, with a trailing delimiter.
QString StartUpSourceFolder();
// The per-user folder that receives the start-up files, with a trailing delimiter.
QString StartUpTargetFolder();
// Start-up step: copies the missing default files of StartUpSourceFolder() into StartUpTargetFolder().
void CopyStartUpFiles();
// Same with explicit folders (both with trailing delimiter); nothing happens when the source does not exist.
void CopyStartUpFiles(const QString &sourceFolder, const QString &targetFolder);

// Frees the object and empties the variable; the variable is emptied before the object is destroyed, so a
// destructor that looks back at the owner sees it empty.
template <class T> void FreeAndNilObject(std::unique_ptr<T> &object)
{
    std::unique_ptr<T> doomed = std::move(object);
    doomed.reset();
}

template <class T> void FreeAndNilObject(T *&object)
{
    T *doomed = object;
    object = nullptr;
    delete doomed;
}

// ---------------------------------------------------------------------------------------------------------
// Text files, streams and INI values. Text is written as UTF-8 without byte order mark.

// Writes the UTF-8 bytes of the text at the stream's position; nothing for an empty text.
void WriteStringToStreamUTF8(const QString &text, QIODevice &stream);
// Replaces the file (atomically) by the UTF-8 bytes of the text.
void SaveStringToFileUTF8(const QString &text, const QString &fileName);
// Reads the stream from its position to its end as UTF-8; a byte order mark stays as U+FEFF.
void ReadStringFromStreamUTF8(QString &text, QIODevice &stream);
QString ReadStringFromStreamUTF8(QIODevice &stream);
// With skipExistenceCheck off a missing file reads as empty; with it on a missing file raises the open error.
void LoadStringFromFileUTF8(QString &text, const QString &fileName, bool skipExistenceCheck = false);
QString LoadStringFromFileUTF8(const QString &fileName, bool skipExistenceCheck = false);
// One value read from / written to an INI file; the write is on disk when the call returns.
QString IniReadString(const QString &iniFileName, const QString &section, const QString &key,
                      const QString &defaultValue);
void IniWriteString(const QString &iniFileName, const QString &section, const QString &key,
                    const QString &value);

// ---------------------------------------------------------------------------------------------------------
// Strings

// True when some element equals the text; optional trimming (codes up to 32) and ASCII-only case folding.
bool MatchTextInArray(const QString &text, const QStringList &items, bool caseSensitive, bool trim);
// Whether the text is one of the list's lines (see the two modes in the source).
bool TextInList(const QString &text, const QString &listText, bool splitByLineFeed);
bool ContainsLetter(const QString &text);
QString RemoveChar(const QString &text, QChar c);
// Replaces every character with code 31 or less by the given character.
void ReplaceControlChars(QString &text, QChar replacement);
// "a", "b" -> "a, b".
QString JoinStrings(const QStringList &lines);
// Splits at the delimiter only; "quoted" items with doubled quotes; optional trimming and removal of empties.
QStringList SplitToStringList(const QString &text, QChar delimiter, bool removeEmpty, bool keepSpaces);
// The lines joined by the line break, without one after the last line.
QString StringsTextNoLastBreak(const QStringList &lines);
// The line break of string lists and the text files built from them.
inline constexpr char16_t LineBreak[] = u"\n";
// One character per byte, code 0..255.
QString BytesToWideChars(const QByteArray &bytes);
// The first lines of a text as a string list would load them: breaks at CR, LF or CR LF; no item after a
// final break.
QStringList TextToLines(const QString &text);

// ---------------------------------------------------------------------------------------------------------
// Device identifier

QChar RandomLowerLetter(); // a..y
QChar RandomDigitChar();   // 0..8
// "yyyyMMddHHmmsszzz" of the moment (an invalid date-time means now), two letters and a digit.
QString GenerateDeviceId(const QDateTime &moment = QDateTime());

// ---------------------------------------------------------------------------------------------------------
// Languages: two-letter code, ASCII name (stored), display name (shown).

QString GetSystemLangCode();
QString LangCodeToLangName(const QString &code);
QString LangToUnicodeName(const QString &asciiName);
QString LangFromUnicodeName(const QString &displayName);
// The ASCII name kept in "Lang.ini" of the folder; falls back to the system language when asked.
QString ReadLangFromIni(const QString &folder, bool useSystemLanguage);
void WriteLangToIni(const QString &folder, const QString &asciiName);
// Replaces the operating system's locale for GetSystemLangCode (tests); std::nullopt restores it.
void SetSystemLocaleOverride(const std::optional<QLocale> &locale);

// ---------------------------------------------------------------------------------------------------------
// Check sum of the archive container (not CRC-32: xor each little-endian word in and shift right by one,
// then xor in the 0..3 trailing bytes).

std::uint32_t BlockChecksum(const void *data, std::size_t length);
std::uint32_t BlockChecksum(const QByteArray &data);
// Over the buffer's whole content, whatever its position.
std::uint32_t StreamChecksum(const QBuffer &stream);

// ---------------------------------------------------------------------------------------------------------
// Date-times as days since 1899-12-30 (local time), the fraction being the time of day.

double DateTimeToDouble(const QDateTime &dateTime);
QDateTime DoubleToDateTime(double value);

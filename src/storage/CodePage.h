#pragma once

// Conversion between text and the Windows single-byte code pages the tables of older installations use:
// 1250 (Central European), 1251 (Cyrillic) and 1252 (Western). Bytes below 0x80 are ASCII in all three.

#include <QByteArray>
#include <QString>

// The byte written for a character the code page cannot hold.
inline constexpr char CodePageReplacementByte = '?';

bool IsCodePageSupported(int codePage);
// Characters the code page lacks (a character outside the BMP counts once) become '?'. An unsupported code
// page raises.
QByteArray EncodeCodePage(const QString &text, int codePage);
// Every byte maps to one character. An unsupported code page raises.
QString DecodeCodePage(const QByteArray &bytes, int codePage);

#pragma once
// Wire forms of the DataSnap REST protocol, kept free of any I/O so that they can be tested and fuzzed
// on their own: value encodings, the request body, and the reading of a reply.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "server/DSErrors.h"

#include <optional>

namespace dswire
{

// The client's date-time form: "yyyy-mm-dd hh:nn:ss.zzz".
QString FormatDateTime(const QDateTime &value);

// Reads the forms a server writes: "yyyy-mm-dd hh:nn:ss.F" with F the milliseconds without zero
// padding (".5" is 5 ms; four digits or more are a decimal fraction of a second, rounded to the
// millisecond), "yyyy-mm-dd.0" at midnight, and ISO 8601 with "T" (there the fraction is
// a decimal fraction of a second, as ISO defines it). Local time.
std::optional<QDateTime> ParseDateTime(const QString &text);

// A JSON number that is a whole 32-bit value; "42.0" counts as 42.
std::optional<int> ToInt32(const QJsonValue &value);

// Appends a JSON string in 7-bit ASCII: other characters as \uXXXX UTF-16 units, so every text,
// unpaired surrogates included, arrives exactly as it was.
void AppendJsonString(QByteArray &out, const QString &text);

// The session id of a Pragma header ("dssession=ID,dssessionexpires=MS"); empty when there is none
// or when it holds characters that could not travel back in a header.
QByteArray SessionFromPragma(const QByteArray &pragma);

struct TDSReply {
    enum class Kind { Result, Error, SessionExpired };
    Kind kind = Kind::Error;
    QString message;                              // Error: the text for the worker
    TDSErrorKind errorKind = TDSErrorKind::Other; // Error: Other for the server's own message
    QStringList errorArgs;
    QJsonArray result;    // Result: out and var values in order, then the function result
    QByteArray sessionId; // from the reply's Pragma; empty: the reply carries none
};

// Reads one HTTP reply of a server method call. Never throws: every malformed reply becomes an Error
// with a clear message (never worded as a connection problem).
TDSReply ParseReply(long status, const QByteArray &pragma, const QByteArray &body);

} // namespace dswire

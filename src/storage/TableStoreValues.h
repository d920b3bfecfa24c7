#pragma once
// Values of the table store: conversions between the field types and QVariant/text, and the ordering
// used by indexes, key search and filters. Internal to the table store.

#include "storage/TableStore.h"

namespace tablestore
{

// Days since 1899-12-30 (the fraction is the time of day), local wall clock, negative days as the
// day-count convention has them (-1.25 = 1899-12-29 06:00).
double WallMsToDays(qint64 Ms);
// False when Days is not a date-time of years 1..9999.
bool DaysToWallMs(double Days, qint64 &Ms);

// Milliseconds since 1899-12-30 00:00 on the wall clock: the date and time the value shows, whatever its
// time spec (no time-zone conversion).
qint64 DateTimeToWallMs(const QDateTime &Value);
bool WallMsInRange(qint64 Ms);
// Local QDateTime of a wall-clock value; a clock time that local time skips comes as a UTC-spec value
// with the same date and time. Invalid only when out of the supported range (years 1..9999).
QDateTime WallMsToDateTime(qint64 Ms);

// Texts of the non-text types.
QString BoolToText(bool Value);
QString FloatToText(double Value);
QString WallMsToText(qint64 Ms);

// The stored value of a field from a QVariant (null or invalid → null). Texts longer than a sized
// string field are cut to its size; TrimTrailing removes trailing blanks of string values.
// Raises EConvertError when the value does not fit the type.
TValue VariantToValue(const TFieldDef &Def, const QVariant &Value, bool TrimTrailing);
TValue TextToValue(const TFieldDef &Def, const QString &Text, bool TrimTrailing);
QVariant ValueToVariant(const TValue &Value);
QString ValueToText(const TValue &Value);

// Three-way comparison; null sorts first, texts compare by UTF-16 units (exact) or without letter case.
int CompareValues(const TValue &A, const TValue &B, bool CaseInsensitive = false);

} // namespace tablestore

/*
 * Converts between the store's value kinds, QVariant and text, and orders values for indexes, key
 * search and filters. Date-times are held as wall-clock milliseconds from 1899-12-30 midnight with
 * no zone attached. DateTimeToWallMs, ParseDateTime and DaysToWallMs produce them, and
 * WallMsToDateTime, WallMsToText and WallMsToDays turn them back. Values are checked against the
 * years 1 to 9999 through WallMsInRange. VariantToValue handles the variant kinds it knows for
 * each field type and hands anything else to TextToValue as text; both cut sized string values and
 * raise EConvertError when a value does not fit the type.
 */
#include "storage/TableStoreValues.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tablestore
{

namespace
{
// Every day here is exactly this long; no daylight-saving day is shorter or longer in the
// wall-clock arithmetic.
const qint64 kMsPerDay = 86400000;

// Computed once, on first use; as a function-local static it does not depend on the order in which
// globals are initialized.
qint64 EpochJulianDay()
{
    static const qint64 Jd = QDate(1899, 12, 30).toJulianDay();
    return Jd;
}

// Trailing blanks go only when the dataset asks for trimming.
QString TrimRight(const QString &S)
{
    qsizetype N = S.size();
    while (N > 0 && S.at(N - 1) == QLatin1Char(' '))
        --N;
    return N == S.size() ? S : S.left(N);
}

// The same rule for the byte values of ftString fields.
QByteArray TrimRight(const QByteArray &S)
{
    qsizetype N = S.size();
    while (N > 0 && S.at(N - 1) == ' ')
        --N;
    return N == S.size() ? S : S.left(N);
}

[[noreturn]] void ConvertFail(const QString &Text, const char *What, const TFieldDef &Def)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                            .arg(Text, QLatin1String(What), Def.Name));
}

// The QVariant type ids treated as whole numbers; VariantToValue converts them through toLongLong
// and then checks the qint32 range.
bool IsIntegralType(int Id)
{
    switch (Id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int Id)
{
    return Id == QMetaType::Double || Id == QMetaType::Float;
}

// Any variant as the text the field would show for it.
QString VariantText(const QVariant &V)
{
    // A QByteArray is read as Latin-1, one byte per character, as ftString values are shown. A
    // QDateTime goes through the wall-clock form, so the text is what WallMsToText shows for the
    // stored value. A QDate gives only its ISO date.
    switch (V.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(V.toByteArray());
    case QMetaType::Bool:
        return BoolToText(V.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(V.toDouble());
    case QMetaType::QDateTime:
        return WallMsToText(DateTimeToWallMs(V.toDateTime()));
    case QMetaType::QDate:
        return V.toDate().toString(Qt::ISODate);
    default:
        return V.toString();
    }
}

bool ParseBool(const QString &Text, bool &Ok)
{
    // Case and surrounding blanks are ignored: " YES " is true, while "2" returns false with Ok
    // false.
    const QString T = Text.trimmed().toLower();
    Ok = true;
    if (T == u"true" || T == u"t" || T == u"yes" || T == u"y" || T == u"1")
        return true;
    if (T == u"false" || T == u"f" || T == u"no" || T == u"n" || T == u"0")
        return false;
    Ok = false;
    return false;
}

// "yyyy-MM-dd", optionally followed by " hh:mm[:ss[.zzz]]" (or "T" instead of the blank).
bool ParseDateTime(const QString &Text, qint64 &Ms)
{
    const QString T = Text.trimmed();
    // After trimming, the first ten characters must form an ISO date; shorter text already fails
    // isValid.
    const QDate D = QDate::fromString(T.left(10), Qt::ISODate);
    if (!D.isValid() || T.size() < 10)
        return false;
    QTime Tm(0, 0);
    if (T.size() > 10) {
        // Anything after the date must start with a blank or 'T' and continue with a complete ISO
        // time, so a 'T' with nothing after it fails.
        if (T.at(10) != QLatin1Char(' ') && T.at(10) != QLatin1Char('T'))
            return false;
        Tm = QTime::fromString(T.mid(11), Qt::ISODateWithMs);
        if (!Tm.isValid())
            return false;
    }
    // For example, the day after the epoch at 06:00 gives 1 * 86400000 + 21600000 = 108000000; the
    // result must also lie within years 1..9999.
    Ms = (D.toJulianDay() - EpochJulianDay()) * kMsPerDay + Tm.msecsSinceStartOfDay();
    return WallMsInRange(Ms);
}
} // namespace

qint64 DateTimeToWallMs(const QDateTime &Value)
{
    // The date and time the value shows, whatever its time spec: no zone rule may move a stored value
    // (WallMsToDateTime hands out a clock time that local time skips as a UTC-spec value).
    return (Value.date().toJulianDay() - EpochJulianDay()) * kMsPerDay + Value.time().msecsSinceStartOfDay();
}

namespace
{
// Range bounds: the first millisecond of year 1, which is negative because it lies before the
// epoch, and the last millisecond of 9999-12-31, i.e. the start of the following day minus 1.
const qint64 kMinWallMs = (QDate(1, 1, 1).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) * kMsPerDay;
const qint64 kMaxWallMs =
    (QDate(9999, 12, 31).toJulianDay() - QDate(1899, 12, 30).toJulianDay() + 1) * kMsPerDay - 1;

void SplitWallMs(qint64 Ms, qint64 &Days, qint64 &Rest)
{
    // Floors instead of truncating, so Rest always lies in 0..86399999. For example, Ms = -1 gives
    // Days -1 and Rest 86399999, the last millisecond of the day before the epoch.
    Days = Ms / kMsPerDay;
    Rest = Ms % kMsPerDay;
    if (Rest < 0) {
        Rest += kMsPerDay;
        --Days;
    }
}
} // namespace

bool WallMsInRange(qint64 Ms)
{
    return Ms >= kMinWallMs && Ms <= kMaxWallMs;
}

QDateTime WallMsToDateTime(qint64 Ms)
{
    if (!WallMsInRange(Ms))
        return QDateTime();
    qint64 Days, Rest;
    SplitWallMs(Ms, Days, Rest);
    const QDate D = QDate::fromJulianDay(EpochJulianDay() + Days);
    const QTime T = QTime::fromMSecsSinceStartOfDay(int(Rest));
    // First tries local time and keeps the result only when Qt did not move the date or the time.
    const QDateTime Local(D, T);
    if (Local.isValid() && Local.date() == D && Local.time() == T)
        return Local;
    // A clock time that local time skips (the hour a daylight-saving change jumps over): the same date
    // and time without a zone rule, so it stays valid and reads back unchanged.
    return QDateTime(D, T, Qt::UTC);
}

double WallMsToDays(qint64 Ms)
{
    qint64 Days, Rest;
    SplitWallMs(Ms, Days, Rest);
    const double Frac = double(Rest) / double(kMsPerDay);
    // For negative days the fraction is subtracted from the floored day, giving the header's
    // convention. For example, Ms -64800000 splits into Days -1 and Rest 21600000, so -1 - 0.25 =
    // -1.25.
    return Days >= 0 ? double(Days) + Frac : double(Days) - Frac;
}

bool DaysToWallMs(double Days, qint64 &Ms)
{
    // NaN and infinities fail. Beyond 3,000,000 days lies outside the supported years in any case,
    // and this bound keeps Whole * kMsPerDay far from qint64 overflow.
    if (!std::isfinite(Days) || std::fabs(Days) > 3.0e6)
        return false;
    const double WholeD = std::trunc(Days);
    // The inverse of WallMsToDays: the whole part is the day and the absolute fraction is the
    // time, rounded to the nearest millisecond. For example, -1.25 gives Whole -1 and Frac
    // 21600000, so Ms is -64800000.
    qint64 Frac = std::llround(std::fabs(Days - WholeD) * double(kMsPerDay));
    qint64 Whole = static_cast<qint64>(WholeD);
    if (Frac >= kMsPerDay) { // rounding reached midnight
        Frac -= kMsPerDay;
        // For example, 0.9999999999 rounds Frac to 86400000, which becomes day 1 at 00:00.
        Whole += Days >= 0 ? 1 : -1;
    }
    Ms = Whole * kMsPerDay + Frac;
    return WallMsInRange(Ms);
}

QString BoolToText(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

QString FloatToText(double Value)
{
    // General format with 15 significant digits: 0.1 shows as 0.1, and very large or very small
    // magnitudes switch to exponent form.
    return QString::number(Value, 'g', 15);
}

QString WallMsToText(qint64 Ms)
{
    // Outside the range the result is a null string. At midnight only the date is shown; otherwise
    // seconds are always shown, and milliseconds only when nonzero.
    if (!WallMsInRange(Ms))
        return QString();
    qint64 Days, Rest;
    SplitWallMs(Ms, Days, Rest);
    const QDate D = QDate::fromJulianDay(EpochJulianDay() + Days);
    const QTime T = QTime::fromMSecsSinceStartOfDay(int(Rest));
    if (Rest == 0)
        return D.toString(Qt::ISODate);
    return D.toString(Qt::ISODate) + QLatin1Char(' ') +
           T.toString(T.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
}

TValue TextToValue(const TFieldDef &Def, const QString &Text, bool TrimTrailing)
{
    // TrimTrailing and the size limit apply only to the two string types. Memo, blob and graphic
    // values keep the whole text.
    switch (Def.DataType) {
    case ftWideString: {
        QString S = TrimTrailing ? TrimRight(Text) : Text;
        if (Def.Size > 0 && S.size() > Def.Size)
            S.truncate(Def.Size);
        return S;
    }
    case ftMemo:
    case ftWideMemo:
        return Text;
    case ftString: {
        // ftString stores bytes, so the text becomes Latin-1 before trimming and cutting, and the
        // field size counts bytes.
        QByteArray B = Text.toLatin1();
        if (TrimTrailing)
            B = TrimRight(B);
        if (Def.Size > 0 && B.size() > Def.Size)
            B.truncate(Def.Size);
        return B;
    }
    case ftBlob:
    case ftGraphic:
        return Text.toLatin1();
    case ftInteger: {
        bool Ok = false;
        // Parsed as 64-bit first, so text such as "3000000000" fails with EConvertError instead of
        // wrapping; surrounding blanks are allowed.
        const qlonglong V = Text.trimmed().toLongLong(&Ok, 10);
        if (!Ok || V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max())
            ConvertFail(Text, "integer", Def);
        return static_cast<qint32>(V);
    }
    case ftBoolean: {
        bool Ok = false;
        const bool V = ParseBool(Text, Ok);
        if (!Ok)
            ConvertFail(Text, "boolean", Def);
        return V;
    }
    case ftFloat: {
        bool Ok = false;
        // The C locale makes '.' the decimal separator whatever the user's locale; text that
        // parses to an infinity or NaN is refused.
        const double V = QLocale::c().toDouble(Text.trimmed(), &Ok);
        if (!Ok || !std::isfinite(V))
            ConvertFail(Text, "floating point", Def);
        return V;
    }
    case ftDateTime: {
        qint64 Ms = 0;
        if (!ParseDateTime(Text, Ms))
            ConvertFail(Text, "date and time", Def);
        return TWallClock{Ms};
    }
    // ftUnknown, and any type value not listed in the switch, reaches the throw below.
    case ftUnknown:
        break;
    }
    throw EConvertError(QStringLiteral("Field '%1' has no known type").arg(Def.Name));
}

TValue VariantToValue(const TFieldDef &Def, const QVariant &Value, bool TrimTrailing)
{
    // Only an invalid variant is null: an empty (even null) QString or QByteArray is an empty value.
    const int Id = Value.typeId();
    if (!Value.isValid() || Id == QMetaType::Nullptr)
        return std::monostate();
    // An invalid QDateTime or QDate also counts as null rather than as a conversion error.
    if (Id == QMetaType::QDateTime && !Value.toDateTime().isValid())
        return std::monostate();
    if (Id == QMetaType::QDate && !Value.toDate().isValid())
        return std::monostate();
    switch (Def.DataType) {
    case ftString:
    case ftBlob:
    case ftGraphic:
        // Bytes given as a QByteArray are kept as they are, with only ftString trimmed and cut;
        // any other variant goes through its text, so an integer 12 becomes "12".
        if (Id == QMetaType::QByteArray) {
            QByteArray B = Value.toByteArray();
            if (Def.DataType == ftString) {
                if (TrimTrailing)
                    B = TrimRight(B);
                if (Def.Size > 0 && B.size() > Def.Size)
                    B.truncate(Def.Size);
            }
            return B;
        }
        return TextToValue(Def, VariantText(Value), TrimTrailing);
    case ftInteger:
        if (IsIntegralType(Id)) {
            bool Ok = false;
            const qlonglong V = Value.toLongLong(&Ok);
            if (!Ok || V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max())
                ConvertFail(Value.toString(), "integer", Def);
            return static_cast<qint32>(V);
        }
        if (IsFloatType(Id)) {
            const double D = Value.toDouble();
            // A float is accepted only when it is whole and within qint32: 3.0 gives 3, while 2.5
            // fails.
            if (D != std::trunc(D) || D < std::numeric_limits<qint32>::min() ||
                D > std::numeric_limits<qint32>::max())
                ConvertFail(FloatToText(D), "integer", Def);
            return static_cast<qint32>(D);
        }
        if (Id == QMetaType::Bool)
            return static_cast<qint32>(Value.toBool() ? 1 : 0);
        // Any other kind, for example a QString "42", falls through to the text conversion at the
        // end.
        break;
    case ftBoolean:
        if (Id == QMetaType::Bool)
            return Value.toBool();
        // Any nonzero number is true: 0.5 gives true.
        if (IsIntegralType(Id) || IsFloatType(Id))
            return Value.toDouble() != 0;
        break;
    case ftFloat:
        if (IsIntegralType(Id) || IsFloatType(Id)) {
            const double D = Value.toDouble();
            if (!std::isfinite(D))
                ConvertFail(Value.toString(), "floating point", Def);
            return D;
        }
        if (Id == QMetaType::Bool)
            return Value.toBool() ? 1.0 : 0.0;
        // A QDateTime becomes its day count; for example, the day after the epoch at 06:00 gives
        // 1.25.
        if (Id == QMetaType::QDateTime)
            return WallMsToDays(DateTimeToWallMs(Value.toDateTime()));
        break;
    case ftDateTime:
        if (Id == QMetaType::QDateTime || Id == QMetaType::QDate) {
            // A QDate counts as midnight of that day.
            const qint64 Ms = Id == QMetaType::QDate
                                  ? (Value.toDate().toJulianDay() - EpochJulianDay()) * kMsPerDay
                                  : DateTimeToWallMs(Value.toDateTime());
            if (!WallMsInRange(Ms))
                ConvertFail(Value.toString(), "date and time", Def);
            return TWallClock{Ms};
        }
        // Numbers are taken as day counts, in the form WallMsToDays produces.
        if (IsIntegralType(Id) || IsFloatType(Id)) {
            qint64 Ms = 0;
            if (!DaysToWallMs(Value.toDouble(), Ms))
                ConvertFail(Value.toString(), "date and time", Def);
            return TWallClock{Ms};
        }
        break;
    default:
        break;
    }
    // The fallback for kinds not handled above, and for field types without a case of their own.
    return TextToValue(Def, VariantText(Value), TrimTrailing);
}

QVariant ValueToVariant(const TValue &Value)
{
    // Null becomes an invalid QVariant and a wall-clock value becomes the QDateTime that
    // WallMsToDateTime gives; every other kind is wrapped as it is.
    return std::visit(
        [](const auto &V) -> QVariant {
            using T = std::decay_t<decltype(V)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, TWallClock>)
                return QVariant(WallMsToDateTime(V.Ms));
            else
                return QVariant::fromValue(V);
        },
        Value);
}

QString ValueToText(const TValue &Value)
{
    // The variant indices are 1 QString, 2 QByteArray, 3 qint32, 4 bool, 5 double and 6 wall
    // clock; null (0) gives a null QString.
    switch (Value.index()) {
    case 1:
        return std::get<QString>(Value);
    case 2:
        return QString::fromLatin1(std::get<QByteArray>(Value));
    case 3:
        return QString::number(std::get<qint32>(Value));
    case 4:
        return BoolToText(std::get<bool>(Value));
    case 5:
        return FloatToText(std::get<double>(Value));
    case 6:
        return WallMsToText(std::get<TWallClock>(Value).Ms);
    default:
        return QString();
    }
}

namespace
{
template <typename T> int ThreeWay(const T &A, const T &B)
{
    // Uses only operator<, so two values where neither is less count as equal.
    return A < B ? -1 : (B < A ? 1 : 0);
}
} // namespace

int CompareValues(const TValue &A, const TValue &B, bool CaseInsensitive)
{
    const size_t IA = A.index();
    const size_t IB = B.index();
    // Null sorts before any value. For example, integer 10 against text "9" compares "10" with "9"
    // and gives -1.
    if (IA != IB) {
        if (IA == 0 || IB == 0)
            return IA == 0 ? -1 : 1;
        // Different kinds meet only in filters comparing unlike fields: compare their texts.
        return ValueToText(A).compare(ValueToText(B),
                                      CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    switch (IA) {
    case 1: {
        // Compares by UTF-16 unit when case matters; like the other cases, the result is reduced
        // to -1, 0 or 1.
        const int R = QStringView(*std::get_if<QString>(&A))
                          .compare(QStringView(*std::get_if<QString>(&B)),
                                   CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return R < 0 ? -1 : (R > 0 ? 1 : 0);
    }
    case 2: {
        const int R = std::get_if<QByteArray>(&A)->compare(
            *std::get_if<QByteArray>(&B), CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return R < 0 ? -1 : (R > 0 ? 1 : 0);
    }
    case 3:
        return ThreeWay(*std::get_if<qint32>(&A), *std::get_if<qint32>(&B));
    case 4:
        // false sorts before true.
        return ThreeWay(int(*std::get_if<bool>(&A)), int(*std::get_if<bool>(&B)));
    case 5:
        return ThreeWay(*std::get_if<double>(&A), *std::get_if<double>(&B));
    case 6:
        return ThreeWay(std::get_if<TWallClock>(&A)->Ms, std::get_if<TWallClock>(&B)->Ms);
    default:
        // Reached only when both are null, which compare equal.
        return 0;
    }
}

} // namespace tablestore

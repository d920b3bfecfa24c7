#include "storage/TableStoreValues.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tablestore
{

namespace
{
const qint64 kMsPerDay = 86400000;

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
    switch (V.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(V.toByteArray());
    case QMetaType::Bool:
        return BoolToText(V.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(V.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToText(V.toDateTime());
    case QMetaType::QDate:
        return DateTimeToText(V.toDate().startOfDay());
    default:
        return V.toString();
    }
}

bool ParseBool(const QString &Text, bool &Ok)
{
    const QString T = Text.trimmed().toLower();
    Ok = true;
    if (T == u"true" || T == u"t" || T == u"yes" || T == u"y" || T == u"1")
        return true;
    if (T == u"false" || T == u"f" || T == u"no" || T == u"n" || T == u"0")
        return false;
    Ok = false;
    return false;
}

QDateTime ParseDateTime(const QString &Text)
{
    QString T = Text.trimmed();
    if (T.size() == 10) {
        const QDate D = QDate::fromString(T, Qt::ISODate);
        return D.isValid() ? D.startOfDay() : QDateTime();
    }
    if (T.size() > 10 && T.at(10) == QLatin1Char(' '))
        T[10] = QLatin1Char('T');
    // Offsets are not part of our texts: the value is the local wall clock.
    QDateTime R = QDateTime::fromString(T, Qt::ISODateWithMs);
    if (R.isValid() && R.timeSpec() != Qt::LocalTime)
        R = QDateTime(R.date(), R.time());
    return R;
}
} // namespace

double DateTimeToDays(const QDateTime &Value)
{
    const qint64 Whole = Value.date().toJulianDay() - EpochJulianDay();
    const double Frac = double(Value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    return Whole >= 0 ? double(Whole) + Frac : double(Whole) - Frac;
}

QDateTime DaysToDateTime(double Days)
{
    if (!std::isfinite(Days) || std::fabs(Days) > 3.0e6)
        return QDateTime();
    double WholeD = std::trunc(Days);
    qint64 Ms = std::llround(std::fabs(Days - WholeD) * double(kMsPerDay));
    qint64 Whole = static_cast<qint64>(WholeD);
    if (Ms >= kMsPerDay) { // rounding reached midnight
        Ms -= kMsPerDay;
        Whole += Days >= 0 ? 1 : -1;
    }
    const QDate D = QDate::fromJulianDay(EpochJulianDay() + Whole);
    return QDateTime(D, QTime::fromMSecsSinceStartOfDay(int(Ms)));
}

qint64 DateTimeToWallMs(const QDateTime &Value)
{
    return (Value.date().toJulianDay() - EpochJulianDay()) * kMsPerDay + Value.time().msecsSinceStartOfDay();
}

QDateTime WallMsToDateTime(qint64 Ms)
{
    // Years 1..9999 lie well within +-4e6 days of the epoch; checking first keeps the arithmetic safe.
    if (Ms < -700000LL * kMsPerDay || Ms > 3000000LL * kMsPerDay)
        return QDateTime();
    qint64 Days = Ms / kMsPerDay;
    qint64 Rest = Ms % kMsPerDay;
    if (Rest < 0) {
        Rest += kMsPerDay;
        --Days;
    }
    const QDate D = QDate::fromJulianDay(EpochJulianDay() + Days);
    if (!D.isValid() || D.year() < 1 || D.year() > 9999)
        return QDateTime();
    return QDateTime(D, QTime::fromMSecsSinceStartOfDay(int(Rest)));
}

QString BoolToText(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

QString FloatToText(double Value)
{
    return QString::number(Value, 'g', 15);
}

QString DateTimeToText(const QDateTime &Value)
{
    if (!Value.isValid())
        return QString();
    const QTime T = Value.time();
    if (T.msecsSinceStartOfDay() == 0)
        return Value.date().toString(Qt::ISODate);
    return Value.toString(T.msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                   : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

TValue TextToValue(const TFieldDef &Def, const QString &Text, bool TrimTrailing)
{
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
        const double V = QLocale::c().toDouble(Text.trimmed(), &Ok);
        if (!Ok || !std::isfinite(V))
            ConvertFail(Text, "floating point", Def);
        return V;
    }
    case ftDateTime: {
        const QDateTime V = ParseDateTime(Text);
        if (!V.isValid())
            ConvertFail(Text, "date and time", Def);
        return V;
    }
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
    if (Id == QMetaType::QDateTime && !Value.toDateTime().isValid())
        return std::monostate();
    if (Id == QMetaType::QDate && !Value.toDate().isValid())
        return std::monostate();
    switch (Def.DataType) {
    case ftString:
    case ftBlob:
    case ftGraphic:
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
            if (D != std::trunc(D) || D < std::numeric_limits<qint32>::min() ||
                D > std::numeric_limits<qint32>::max())
                ConvertFail(FloatToText(D), "integer", Def);
            return static_cast<qint32>(D);
        }
        if (Id == QMetaType::Bool)
            return static_cast<qint32>(Value.toBool() ? 1 : 0);
        break;
    case ftBoolean:
        if (Id == QMetaType::Bool)
            return Value.toBool();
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
        if (Id == QMetaType::QDateTime)
            return DateTimeToDays(Value.toDateTime());
        break;
    case ftDateTime:
        if (Id == QMetaType::QDateTime) {
            const QDateTime D = Value.toDateTime();
            return D.timeSpec() == Qt::LocalTime ? D : D.toLocalTime();
        }
        if (Id == QMetaType::QDate)
            return Value.toDate().startOfDay();
        if (IsIntegralType(Id) || IsFloatType(Id)) {
            const QDateTime D = DaysToDateTime(Value.toDouble());
            if (!D.isValid())
                ConvertFail(Value.toString(), "date and time", Def);
            return D;
        }
        break;
    default:
        break;
    }
    return TextToValue(Def, VariantText(Value), TrimTrailing);
}

QVariant ValueToVariant(const TValue &Value)
{
    return std::visit(
        [](const auto &V) -> QVariant {
            using T = std::decay_t<decltype(V)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else
                return QVariant::fromValue(V);
        },
        Value);
}

QString ValueToText(const TValue &Value)
{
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
        return DateTimeToText(std::get<QDateTime>(Value));
    default:
        return QString();
    }
}

namespace
{
template <typename T> int ThreeWay(const T &A, const T &B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}
} // namespace

int CompareValues(const TValue &A, const TValue &B, bool CaseInsensitive)
{
    const size_t IA = A.index();
    const size_t IB = B.index();
    if (IA != IB) {
        if (IA == 0 || IB == 0)
            return IA == 0 ? -1 : 1;
        // Different kinds meet only in filters comparing unlike fields: compare their texts.
        return ValueToText(A).compare(ValueToText(B),
                                      CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    switch (IA) {
    case 1: {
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
        return ThreeWay(int(*std::get_if<bool>(&A)), int(*std::get_if<bool>(&B)));
    case 5:
        return ThreeWay(*std::get_if<double>(&A), *std::get_if<double>(&B));
    case 6:
        return ThreeWay(DateTimeToWallMs(*std::get_if<QDateTime>(&A)),
                        DateTimeToWallMs(*std::get_if<QDateTime>(&B)));
    default:
        return 0;
    }
}

} // namespace tablestore

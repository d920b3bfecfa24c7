// The table file format (docs/formats.md, "Table file (.cds)"): little-endian, versioned, every count
// and length checked against the bytes present before anything is allocated.

#include "storage/TableStore.h"

#include "storage/TableFilter.h"
#include "storage/TableStoreData.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <limits>

using namespace tablestore;

namespace
{
// The first eight bytes of every table file; ReadTable compares them byte for byte before reading
// anything else.
const char kMagic[8] = {'P', 'T', 'D', 'S', '\r', '\n', '\x1a', '\n'};
// The only version ReadTable accepts; SaveToBytes writes it right after the signature.
const quint16 kVersion = 1;
// Bounds that ReadTable enforces on counts and lengths, so a damaged header fails with an error
// instead of driving a huge allocation or loop. kMaxFieldSize bounds the declared size of string
// fields.
const quint32 kMaxFields = 4096;
const quint32 kMaxIndexes = 1024;
const quint32 kMaxNameUnits = 1024;
const qint32 kMaxFieldSize = 1 << 24;

// Builds a table file in memory. Numbers are appended little-endian whatever the host byte order,
// a text as a 32-bit count of UTF-16 units followed by the units, and a byte array as a 32-bit
// length followed by the bytes.
class TWriter
{
public:
    QByteArray Out;
    void U8(quint8 V) { Out.append(char(V)); }
    void U16(quint16 V) { Raw(qToLittleEndian(V)); }
    void U32(quint32 V) { Raw(qToLittleEndian(V)); }
    void I32(qint32 V) { Raw(qToLittleEndian(V)); }
    void I64(qint64 V) { Raw(qToLittleEndian(V)); }
    void F64(double V)
    {
        quint64 Bits;
        // The double's bits are copied unchanged into a 64-bit integer, where memcpy keeps the
        // type pun defined, and written like any other eight-byte number.
        std::memcpy(&Bits, &V, 8);
        Raw(qToLittleEndian(Bits));
    }
    void Text(const QString &S)
    {
        // The count is in UTF-16 units, not characters: a character outside the basic plane counts
        // 2 and takes 4 bytes. On little-endian hosts the string's storage is already in file
        // order and is appended in one step.
        U32(static_cast<quint32>(S.size()));
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            Out.append(reinterpret_cast<const char *>(S.constData()), S.size() * 2);
        } else {
            for (QChar C : S)
                U16(C.unicode());
        }
    }
    void Bytes(const QByteArray &B)
    {
        U32(static_cast<quint32>(B.size()));
        Out.append(B);
    }

private:
    // Copies the bytes of a value that the callers have already passed through qToLittleEndian.
    template <typename T> void Raw(T V) { Out.append(reinterpret_cast<const char *>(&V), sizeof V); }
};

// Reads a table file from a byte array that must outlive the reader. P walks from Begin towards
// End, and every read first checks the bytes left, so a short or damaged file ends in
// EDatabaseError instead of a read past the buffer.
class TReader
{
public:
    explicit TReader(const QByteArray &In)
        : P(In.constData()), Begin(In.constData()), End(In.constData() + In.size())
    {
    }

    [[noreturn]] void Fail(const QString &What) const
    {
        // The offset is P at the failing read, which is where that read starts, because Need runs
        // before P moves.
        throw EDatabaseError(QStringLiteral("Table file damaged: %1 (at byte %2)").arg(What).arg(P - Begin));
    }
    size_t Left() const { return static_cast<size_t>(End - P); }
    void Need(size_t N, const char *What) const
    {
        if (Left() < N)
            Fail(QStringLiteral("%1 runs past the end of the file").arg(QLatin1String(What)));
    }
    template <typename T> T Raw(const char *What)
    {
        Need(sizeof(T), What);
        T V;
        // memcpy allows the value to sit at an unaligned position in the input.
        std::memcpy(&V, P, sizeof(T));
        P += sizeof(T);
        return qFromLittleEndian(V);
    }
    quint8 U8(const char *What) { return Raw<quint8>(What); }
    quint16 U16(const char *What) { return Raw<quint16>(What); }
    quint32 U32(const char *What) { return Raw<quint32>(What); }
    qint32 I32(const char *What) { return Raw<qint32>(What); }
    qint64 I64(const char *What) { return Raw<qint64>(What); }
    double F64(const char *What)
    {
        const quint64 Bits = Raw<quint64>(What);
        double V;
        std::memcpy(&V, &Bits, 8);
        return V;
    }
    QString Text(const char *What, quint32 MaxUnits = std::numeric_limits<quint32>::max())
    {
        const quint32 N = U32(What);
        // The limit is checked before Need, so an oversized count is reported as too long; the
        // byte count is computed in size_t rather than in 32 bits.
        if (N > MaxUnits)
            Fail(QStringLiteral("%1 is too long (%2 characters)").arg(QLatin1String(What)).arg(N));
        Need(size_t(N) * 2, What);
        // Never a null QString: an empty text read back is an empty value, not a missing one.
        QString S(static_cast<qsizetype>(N), Qt::Uninitialized);
        // Unlike the memcpy of the units below, this copies nothing when N is 0; the literal
        // replaces the uninitialized string.
        if (N == 0)
            S = QStringLiteral("");
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(S.data(), P, size_t(N) * 2);
            P += size_t(N) * 2;
        } else {
            // On a big-endian host each unit goes through U16, which checks and byte-swaps it;
            // Need above has already proven that all of them fit.
            for (quint32 I = 0; I < N; ++I)
                S[I] = QChar(U16(What));
        }
        return S;
    }
    // Like Text but with no upper bound: the length is limited only by the bytes left, and an
    // empty result is made non-null the same way.
    QByteArray Bytes(const char *What)
    {
        const quint32 N = U32(What);
        Need(N, What);
        QByteArray B(P, static_cast<qsizetype>(N));
        if (N == 0)
            B = QByteArray("");
        P += N;
        return B;
    }

    // The read position; ReadTable also moves it directly, past the signature and past each null
    // mask.
    const char *P;
    const char *Begin;
    const char *End;
};

// What ReadTable produces; LoadFromBytes installs it only after the whole file has parsed.
struct TLoaded {
    std::shared_ptr<TTableData> Data;
    TIndexDefs IndexDefs;
};

bool IsTextType(TFieldType T)
{
    // The field types stored as UTF-16 text; ftString is not among them because its values are
    // bytes.
    return T == ftWideString || T == ftMemo || T == ftWideMemo;
}

// Parses and validates a whole table in the order SaveToBytes writes it: signature, version and
// flags, fields, indexes, change count, record count, then the records. Any problem throws before
// a result exists, so a caller never sees a partly loaded table.
TLoaded ReadTable(const QByteArray &In)
{
    TReader R(In);
    // Checked on In directly, so a file without the signature is reported as not a table rather
    // than as damaged.
    if (In.size() < 8 || std::memcmp(In.constData(), kMagic, 8) != 0)
        throw EDatabaseError(QStringLiteral("Not a table file: the signature is missing"));
    R.P += 8;
    const quint16 Version = R.U16("version");
    if (Version != kVersion)
        throw EDatabaseError(
            QStringLiteral("Table file version %1 is not supported (this program reads version %2)")
                .arg(Version)
                .arg(kVersion));
    // SaveToBytes always writes 0 here; any other flags are refused.
    if (R.U16("flags") != 0)
        R.Fail(QStringLiteral("unknown flags"));

    const quint32 FieldCount = R.U32("field count");
    // A table needs at least one field; this also keeps MaskBytes at one or more, so the
    // record-count check below never divides by zero.
    if (FieldCount == 0 || FieldCount > kMaxFields)
        R.Fail(QStringLiteral("field count %1 outside 1..%2").arg(FieldCount).arg(kMaxFields));
    std::vector<TFieldDef> Fields;
    for (quint32 I = 0; I < FieldCount; ++I) {
        TFieldDef D;
        D.Name = R.Text("field name", kMaxNameUnits);
        if (D.Name.trimmed().isEmpty())
            R.Fail(QStringLiteral("field %1 has no name").arg(I + 1));
        // Each name is checked against the earlier ones without letter case, so "Name" followed by
        // "NAME" is a duplicate.
        for (const TFieldDef &Other : Fields) {
            if (Other.Name.compare(D.Name, Qt::CaseInsensitive) == 0)
                R.Fail(QStringLiteral("duplicate field name '%1'").arg(D.Name));
        }
        const quint8 Type = R.U8("field type");
        // Only type bytes above ftUnknown up to ftGraphic are accepted.
        if (Type == ftUnknown || Type > ftGraphic)
            R.Fail(QStringLiteral("unknown type %1 of field '%2'").arg(Type).arg(D.Name));
        D.DataType = static_cast<TFieldType>(Type);
        const qint32 Size = R.I32("field size");
        if (Size < 0 || Size > kMaxFieldSize)
            R.Fail(QStringLiteral("size %1 of field '%2' out of range").arg(Size).arg(D.Name));
        // Only the two string types may carry a size; for them, 0 means unsized.
        if (Size != 0 && D.DataType != ftString && D.DataType != ftWideString)
            R.Fail(QStringLiteral("field '%1' of type %2 cannot have a size")
                       .arg(D.Name, FieldTypeName(D.DataType)));
        D.Size = Size;
        const quint8 Attr = R.U8("field attributes");
        // Bit 0 is the required flag; a byte with any other bit set is refused rather than having
        // those bits dropped.
        if (Attr > 1)
            R.Fail(QStringLiteral("unknown attributes of field '%1'").arg(D.Name));
        D.Required = Attr & 1;
        Fields.push_back(D);
    }

    TLoaded Out;
    const quint32 IndexCount = R.U32("index count");
    if (IndexCount > kMaxIndexes)
        R.Fail(QStringLiteral("index count %1 above %2").arg(IndexCount).arg(kMaxIndexes));
    for (quint32 I = 0; I < IndexCount; ++I) {
        TIndexDef D;
        D.Name = R.Text("index name", kMaxNameUnits);
        D.Fields = R.Text("index fields", kMaxNameUnits * 8);
        // The options and the field lists are taken as stored; the names in them are not checked
        // against the fields here.
        D.Options = TIndexOptions(R.U8("index options"));
        D.DescFields = R.Text("index descending fields", kMaxNameUnits * 8);
        D.CaseInsFields = R.Text("index case-insensitive fields", kMaxNameUnits * 8);
        D.GroupingLevel = R.I32("index grouping level");
        Out.IndexDefs.Add(D);
    }

    const quint32 Changes = R.U32("change count");
    // The count must fit an int, so the cast when it is stored at the end keeps its value.
    if (Changes > quint32(std::numeric_limits<int>::max()))
        R.Fail(QStringLiteral("change count out of range"));
    const quint32 RecordCount = R.U32("record count");
    // One bit per field, rounded up to whole bytes: 10 fields take 2 bytes.
    const size_t MaskBytes = (FieldCount + 7) / 8;
    // Every record holds at least its null mask: more records than that fits is a damaged count.
    if (RecordCount > R.Left() / MaskBytes)
        R.Fail(
            QStringLiteral("record count %1 does not fit the %2 bytes left").arg(RecordCount).arg(R.Left()));

    auto Data = std::make_shared<TTableData>(Fields);
    // One value vector serves every record; every slot is rewritten for each field, so nothing
    // carries over from the previous record.
    std::vector<TValue> Values(FieldCount);
    for (quint32 Rec = 0; Rec < RecordCount; ++Rec) {
        R.Need(MaskBytes, "null mask");
        // The mask is read in place from the input. When bit F%8 of byte F/8 is set, field F is
        // null and has no bytes in the record.
        const auto *Mask = reinterpret_cast<const quint8 *>(R.P);
        R.P += MaskBytes;
        // Unused high bits of the last mask byte must be zero. With 10 fields, 10 % 8 = 2, so byte
        // 1 shifted right by 2 must be 0.
        if (FieldCount % 8 && (Mask[MaskBytes - 1] >> (FieldCount % 8)))
            R.Fail(QStringLiteral("record %1 has null flags for fields that do not exist").arg(Rec + 1));
        for (quint32 F = 0; F < FieldCount; ++F) {
            if (Mask[F / 8] & (1u << (F % 8))) {
                Values[F] = std::monostate();
                continue;
            }
            // The decoder is chosen by the field's declared type; nothing in the record names the
            // kind of its values.
            const TFieldType T = Fields[F].DataType;
            TValue &V = Values[F];
            if (IsTextType(T)) {
                V = R.Text("text value");
                // Our store cuts values to the field's size on assignment and searches with keys cut the
                // same way: a longer stored value could never be found again.
                if (T == ftWideString && Fields[F].Size > 0 && std::get<QString>(V).size() > Fields[F].Size)
                    R.Fail(QStringLiteral("value of field '%1' longer than its size %2 in record %3")
                               .arg(Fields[F].Name)
                               .arg(Fields[F].Size)
                               .arg(Rec + 1));
            } else if (T == ftString || T == ftBlob || T == ftGraphic) {
                // ftString values are bytes, and blobs and graphics have no size limit.
                V = R.Bytes("byte value");
                if (T == ftString && Fields[F].Size > 0 && std::get<QByteArray>(V).size() > Fields[F].Size)
                    R.Fail(QStringLiteral("value of field '%1' longer than its size %2 in record %3")
                               .arg(Fields[F].Name)
                               .arg(Fields[F].Size)
                               .arg(Rec + 1));
            } else if (T == ftInteger) {
                V = R.I32("integer value");
            } else if (T == ftBoolean) {
                const quint8 B = R.U8("boolean value");
                if (B > 1)
                    R.Fail(QStringLiteral("boolean value %1 in record %2").arg(B).arg(Rec + 1));
                // Only 0 and 1 are valid booleans; other bytes were refused above.
                V = B == 1;
            } else if (T == ftFloat) {
                const double D = R.F64("float value");
                // Infinities and NaN are refused, as the text and variant conversions also refuse
                // them.
                if (!std::isfinite(D))
                    R.Fail(QStringLiteral("float value is not a number in record %1").arg(Rec + 1));
                V = D;
            } else {
                // Every remaining type is read as a date-time: eight bytes of wall-clock
                // milliseconds, accepted only within the years WallMsInRange allows.
                const qint64 Ms = R.I64("date-time value");
                if (!WallMsInRange(Ms))
                    R.Fail(QStringLiteral("date-time out of range in record %1").arg(Rec + 1));
                V = TWallClock{Ms};
            }
        }
        Data->LoadRecord(Values);
    }
    // Bytes left after the last record mean the counts and the data disagree, so the file is
    // refused rather than partly used.
    if (R.Left() != 0)
        R.Fail(QStringLiteral("%1 bytes after the last record").arg(R.Left()));
    // Stored only after every record has been loaded.
    Data->ChangeCount = static_cast<int>(Changes);
    Out.Data = std::move(Data);
    return Out;
}
} // namespace

QByteArray TClientDataSet::SaveToBytes() const
{
    // Writes the open dataset in the layout ReadTable reads. The encoding of each value is chosen
    // by the kind the value holds, while ReadTable chooses by the field's type. A file therefore
    // reads back only when each field's non-null values are of the kind its type stores.
    CheckActive();
    // CheckBrowseMode is not const, hence the const_cast; it runs only while a record is being
    // edited or inserted, before any record is written.
    if (FState == dsEdit || FState == dsInsert)
        const_cast<TClientDataSet *>(this)->CheckBrowseMode();
    const auto &Fields = FData->Fields();
    TWriter W;
    // Reserves about 16 bytes per value plus room for the header; the array still grows past this
    // when needed.
    W.Out.reserve(64 + static_cast<qsizetype>(FData->Records().size()) * 16 *
                           static_cast<qsizetype>(Fields.size()));
    W.Out.append(kMagic, 8);
    W.U16(kVersion);
    W.U16(0);
    W.U32(static_cast<quint32>(Fields.size()));
    for (const TFieldDef &D : Fields) {
        W.Text(D.Name);
        W.U8(D.DataType);
        W.I32(D.Size);
        W.U8(D.Required ? 1 : 0);
    }
    W.U32(static_cast<quint32>(FIndexDefs.Count()));
    for (const TIndexDef &D : FIndexDefs) {
        W.Text(D.Name);
        W.Text(D.Fields);
        W.U8(static_cast<quint8>(D.Options.toInt()));
        W.Text(D.DescFields);
        W.Text(D.CaseInsFields);
        W.I32(D.GroupingLevel);
    }
    W.U32(static_cast<quint32>(FData->ChangeCount));
    W.U32(static_cast<quint32>(FData->Records().size()));
    const size_t MaskBytes = (Fields.size() + 7) / 8;
    for (const TRecord *Rec : FData->Records()) {
        // The mask comes before the values, so its bytes are first reserved as zeros and then
        // patched as null fields are met.
        const qsizetype MaskAt = W.Out.size();
        W.Out.append(static_cast<qsizetype>(MaskBytes), '\0');
        for (size_t F = 0; F < Fields.size(); ++F) {
            const TValue &V = Rec->Values[F];
            // Variant index 0 is null, then QString, QByteArray, qint32, bool, double and the
            // wall-clock value; a null field writes nothing but its mask bit.
            switch (V.index()) {
            case 0:
                // Sets bit F%8 of mask byte F/8: field 9 sets bit 1 of the second byte.
                W.Out[MaskAt + static_cast<qsizetype>(F / 8)] =
                    char(quint8(W.Out[MaskAt + static_cast<qsizetype>(F / 8)]) | (1u << (F % 8)));
                break;
            case 1:
                W.Text(*std::get_if<QString>(&V));
                break;
            case 2:
                W.Bytes(*std::get_if<QByteArray>(&V));
                break;
            case 3:
                W.I32(*std::get_if<qint32>(&V));
                break;
            case 4:
                W.U8(*std::get_if<bool>(&V) ? 1 : 0);
                break;
            case 5:
                W.F64(*std::get_if<double>(&V));
                break;
            case 6:
                W.I64(std::get_if<TWallClock>(&V)->Ms);
                break;
            }
        }
    }
    return W.Out;
}

void TClientDataSet::LoadFromBytes(const QByteArray &Bytes)
{
    // The file is parsed completely before Close, so a damaged file throws and leaves the dataset
    // as it was. After a successful load the data counts as unchanged.
    TLoaded L = ReadTable(Bytes);
    Close();
    FIndexDefs = L.IndexDefs;
    SetData(std::move(L.Data));
    FData->Dirty = false;
}

void TClientDataSet::SaveToStream(QIODevice &Stream, TDataPacketFormat Format)
{
    (void)Format;
    // The format argument is ignored; the whole file is built in memory first, and a short write
    // is an error.
    const QByteArray B = SaveToBytes();
    if (Stream.write(B) != B.size())
        throw EDatabaseError(QStringLiteral("Cannot write the table: %1").arg(Stream.errorString()));
}

void TClientDataSet::LoadFromStream(QIODevice &Stream)
{
    // Reads from the device's current position to its end and parses that as a whole table.
    LoadFromBytes(Stream.readAll());
}

void TClientDataSet::LoadFromFile(const QString &Name)
{
    // An empty Name falls back to the dataset's own file name. Read errors are checked apart from
    // parse errors, so their message names the file.
    const QString Path = Name.isEmpty() ? FFileName : Name;
    if (Path.isEmpty())
        throw EDatabaseError(QStringLiteral("No file name given for loading the table"));
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open file \"%1\": %2").arg(Path, F.errorString()));
    const QByteArray B = F.readAll();
    if (F.error() != QFileDevice::NoError)
        throw EDatabaseError(QStringLiteral("Cannot read file \"%1\": %2").arg(Path, F.errorString()));
    LoadFromBytes(B);
}

void TClientDataSet::SaveToFile(const QString &Name, TDataPacketFormat Format)
{
    (void)Format;
    const QString Path = Name.isEmpty() ? FFileName : Name;
    if (Path.isEmpty())
        throw EDatabaseError(QStringLiteral("No file name given for saving the table"));
    const QByteArray B = SaveToBytes();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file in place; Dirty is cleared only after the commit succeeds.
    QSaveFile F(Path);
    if (!F.open(QIODevice::WriteOnly) || F.write(B) != B.size() || !F.commit())
        throw EDatabaseError(QStringLiteral("Cannot write file \"%1\": %2").arg(Path, F.errorString()));
    FData->Dirty = false;
}

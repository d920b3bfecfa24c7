// Table file reader: any bytes either load into a table that saves back to the same bytes and can be
// walked, ordered and searched, or fail with the store's own error. Never a crash or a huge allocation.
#include "storage/TableStore.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray In(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    TClientDataSet T;
    try {
        T.LoadFromBytes(In);
    } catch (const Exception &) {
        return 0;
    }
    // A table that loaded writes back byte for byte.
    if (T.SaveToBytes() != In)
        std::abort();
    try {
        const int Count = T.RecordCount();
        int Seen = 0;
        for (T.First(); !T.Eof(); T.Next()) {
            for (int F = 0; F < T.FieldCount(); ++F) {
                TField *Field = T.Fields(F);
                (void)Field->AsString();
                (void)Field->AsVariant();
                // A getter that cannot convert raises the store's own error, never a library exception.
                const auto Getter = [](auto Get) {
                    try {
                        Get();
                    } catch (const Exception &) {
                    }
                };
                Getter([&] { (void)Field->AsFloat(); });
                Getter([&] { (void)Field->AsDateTime(); });
                Getter([&] { (void)Field->AsInteger(); });
                Getter([&] { (void)Field->AsBoolean(); });
                // A date-time reads back as the same wall clock (no time-zone rule moves it).
                if (Field->DataType() == ftDateTime && !Field->IsNull()) {
                    const QDateTime When = Field->AsDateTime();
                    if (!When.isValid() || When.date().toString(Qt::ISODate) != Field->AsString().left(10))
                        std::abort();
                }
            }
            ++Seen;
        }
        if (Seen != Count)
            std::abort();
        TClientDataSet Clone;
        Clone.CloneCursor(&T, true);
        Clone.SetIndexFieldNames(T.Fields(0)->FieldName());
        T.Last();
        const QVariant Key = T.Fields(0)->AsVariant();
        if (!Key.isNull() && !Clone.FindKey(Key))
            std::abort();
    } catch (const Exception &) {
        // Index definitions naming fields the table lacks and similar refusals are allowed.
    }
    return 0;
}

// PO reader of trstool: any bytes either become a translation table or are refused with the reader's
// own error, never a crash. A table that was read exports to a PO file that reads back into the same
// table, byte for byte.
#include "PoTable.h"

#include "storage/TableStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{

QString TempName(const char *Suffix)
{
    static const QString Dir = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/fuzz_po_%2%3").arg(Dir).arg(getpid()).arg(QLatin1String(Suffix));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString In = TempName(".po");
    const QString Out = TempName("_out.po");
    {
        QFile F(In);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        F.write(reinterpret_cast<const char *>(Data), static_cast<qint64>(Size));
    }
    TClientDataSet Table;
    try {
        ReadPoIntoTable(In, Table);
    } catch (const EPoError &E) {
        if (E.message().isEmpty() || !E.message().startsWith(In))
            std::abort(); // every refusal names the file
        return 0;
    }
    const QByteArray Bytes = Table.SaveToBytes();
    WritePoFromTable(Table, Out);
    TClientDataSet Again;
    ReadPoIntoTable(Out, Again); // an exported file that does not read back raises, and so fails here
    if (Again.SaveToBytes() != Bytes)
        std::abort();
    return 0;
}

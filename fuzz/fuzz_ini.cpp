// Feeds arbitrary bytes to the INI reader: parsing must never crash, and what it writes back must parse to
// the same content again.
#include "storage/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TIniFile ini{QString()};
    ini.SetBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QByteArray written = ini.ToBytes();

    TIniFile again{QString()};
    again.SetBytes(written);
    if (again.ToBytes() != written) {
        std::abort();
    }
    for (const QString &section : ini.ReadSections()) {
        for (const QString &key : ini.ReadSection(section)) {
            if (again.ReadString(section, key, QStringLiteral("\x01")) !=
                ini.ReadString(section, key, QString())) {
                std::abort();
            }
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }
    return 0;
}

// The reading of a server's reply: status, Pragma header and body, then the mapping of the result
// list onto typed out parameters, as a call does it. Input layout: two bytes of status, one byte of
// Pragma length, the Pragma bytes, then the body.
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/DSWire.h"

#include <cstddef>
#include <cstdint>

namespace
{

// Builds one of three parameter lists as a call declares them; each declaration becomes one
// parameter, in declaration order, for the result to be mapped onto.
std::vector<TDBXParameter> signature(int which)
{
    using D = TDBXParameterDirection;
    using T = TDBXDataType;
    std::vector<TDBXParamDecl> decls;
    // Only which % 3 counts, so 0, 1 and 2 pick the three lists; the last holds nothing but a
    // return value.
    switch (which % 3) {
    case 0:
        decls = {{QStringLiteral("sBC"), D::In, T::WideString},
                 {QStringLiteral("OutItems"), D::Out, T::WideString},
                 {QStringLiteral("OutMsg"), D::Out, T::WideString},
                 {QStringLiteral("OutMsgColor"), D::Out, T::Int32},
                 {QStringLiteral("OutLivrareFinalizata"), D::Out, T::Boolean},
                 {QStringLiteral("OutLogTime"), D::Out, T::DateTime}};
        break;
    case 1:
        decls = {{QStringLiteral("Value"), D::In, T::Int32},
                 {QStringLiteral("OutCodTransport"), D::Out, T::WideString},
                 {QStringLiteral("OutItems"), D::Out, T::WideString},
                 {QStringLiteral("OutLivrareFinalizata"), D::Out, T::Boolean},
                 {QStringLiteral("ReturnParameter"), D::ReturnValue, T::Boolean}};
        break;
    default:
        decls = {{QStringLiteral("ReturnParameter"), D::ReturnValue, T::Int32}};
        break;
    }
    std::vector<TDBXParameter> params;
    for (const TDBXParamDecl &d : decls)
        params.emplace_back(d);
    return params;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // Two bytes read big-endian, then folded below 600: bytes 0x03 0x20 give 800, so the status is
    // 200.
    const long status = (static_cast<long>(data[0]) << 8 | data[1]) % 600;
    const size_t pragmaSize = std::min<size_t>(data[2], size - 3);
    const QByteArray pragma(reinterpret_cast<const char *>(data + 3), static_cast<qsizetype>(pragmaSize));
    const QByteArray body(reinterpret_cast<const char *>(data + 3 + pragmaSize),
                          static_cast<qsizetype>(size - 3 - pragmaSize));

    const dswire::TDSReply reply = dswire::ParseReply(status, pragma, body);
    // Only a reply parsed as a result goes on to the mapping; every other kind ends the input
    // here.
    if (reply.kind != dswire::TDSReply::Kind::Result)
        return 0;
    // The same parsed result is mapped onto each of the three signatures, each time onto freshly
    // built parameters.
    for (int which = 0; which < 3; ++which) {
        std::vector<TDBXParameter> params = signature(which);
        try {
            // An EDataSnapError, whether from the mapping or a getter, skips the remaining reads
            // for this signature and moves on to the next one.
            ApplyResult(reply.result, params);
            for (TDBXParameter &p : params) {
                // Each parameter is read back through the getter of its declared type, which
                // exercises the conversion of whatever value the mapping stored.
                switch (p.DataType()) {
                case TDBXDataType::WideString:
                    (void)p.Value().GetWideString();
                    break;
                case TDBXDataType::Int32:
                    (void)p.Value().GetInt32();
                    break;
                case TDBXDataType::Boolean:
                    (void)p.Value().GetBoolean();
                    break;
                case TDBXDataType::DateTime:
                    (void)p.Value().GetDateTime();
                    break;
                }
            }
        } catch (const EDataSnapError &) {
        }
    }
    return 0;
}

/*
 * Base of the typed proxies: it builds each server-method command on first use through the shared
 * connection handle and keeps it. GetPlatformName runs its command and reads the text result from
 * parameter 0, its only declared parameter.
 */
#include "server/DSAdminClient.h"

#include "server/DSErrors.h"

TDSAdminClient::TDSAdminClient(TDBXConnection *ADBXConnection) : TDSAdminClient(ADBXConnection, false)
{
}

TDSAdminClient::TDSAdminClient(TDBXConnection *ADBXConnection, bool AInstanceOwner)
    : FDBXConnection(ADBXConnection), FInstanceOwner(AInstanceOwner)
{
    // Rejecting a null handle here means PreparedCommand can later call CreateCommand on it
    // without a check.
    if (!FDBXConnection)
        throw EDataSnapError(QStringLiteral("A server proxy needs a connection."));
}

TDSAdminClient::~TDSAdminClient() = default;

TDBXCommand &TDSAdminClient::PreparedCommand(std::unique_ptr<TDBXCommand> &field, const QString &text,
                                             const std::vector<TDBXParamDecl> &params)
{
    // The unique_ptr field is the cache. Once it is filled, creation and Prepare are skipped, so
    // each method's command is prepared once per proxy.
    if (!field) {
        auto command = FDBXConnection->CreateCommand();
        command->CommandType = QStringLiteral("DataSnap.ServerMethod");
        command->Text = text;
        command->Prepare(params);
        field = std::move(command);
    }
    return *field;
}

QString TDSAdminClient::GetPlatformName()
{
    TDBXCommand &cmd = PreparedCommand(
        FGetPlatformNameCommand, QStringLiteral("DSAdmin.GetPlatformName"),
        {{QStringLiteral("ReturnParameter"), TDBXParameterDirection::ReturnValue, TDBXDataType::WideString}});
    cmd.ExecuteUpdate();
    return cmd.Parameters(0).Value().GetWideString();
}

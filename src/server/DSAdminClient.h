#pragma once
// Base of the typed server proxies: holds the connection handle that commands are created from.

#include "server/DSConnection.h"

#include <memory>

class TDSAdminClient
{
public:
    explicit TDSAdminClient(TDBXConnection *ADBXConnection);
    // AInstanceOwner is kept for the proxies' constructor shape; the connection handle is always
    // owned by its TDSConnection.
    TDSAdminClient(TDBXConnection *ADBXConnection, bool AInstanceOwner);
    virtual ~TDSAdminClient();
    TDSAdminClient(const TDSAdminClient &) = delete;
    TDSAdminClient &operator=(const TDSAdminClient &) = delete;

    QString GetPlatformName();

protected:
    TDBXConnection *FDBXConnection;
    bool FInstanceOwner;

    // Creates, types, names and prepares the command of a method on its first use; later calls get
    // the same prepared command.
    TDBXCommand &PreparedCommand(std::unique_ptr<TDBXCommand> &field, const QString &text,
                                 const std::vector<TDBXParamDecl> &params);

private:
    std::unique_ptr<TDBXCommand> FGetPlatformNameCommand;
};

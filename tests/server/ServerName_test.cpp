// The server name of the settings: what is a host name or an address, and how a wrong one is refused
// before any call, never in the words of a connection failure.
#include "server/DSConnection.h"
#include "server/DSErrors.h"
#include "server/ServerName.h"

#include <gtest/gtest.h>

namespace
{

TEST(ServerName, HostNamesAndAddressesPassAnythingElseIsNamed)
{
    using K = TServerNameCheck;
    const struct {
        const char *name;
        K expected;
    } cases[] = {
        {"localhost", K::Valid},
        {"srv-productie.fabrica.local", K::Valid},
        {"SRV_01", K::Valid},
        {"server.", K::Valid},
        {"  10.0.0.5  ", K::Valid}, // blanks around are dropped, as the terminal does
        {"10.0.0.5", K::Valid},
        {"::1", K::Valid},
        {"fe80::1:2", K::Valid},
        {"[::1]", K::Valid},
        {"server-\xc8\x99.ro", K::Valid}, // a name in another script travels in its ASCII form
        {"", K::Empty},
        {"   ", K::Empty},
        {"10.0.0.5:57001", K::HasPort},
        {"localhost:57001", K::HasPort},
        {"[::1]:57001", K::HasPort},
        {"server:", K::HasPort},
        {"http://10.0.0.5", K::HasScheme},
        {"https://server:57001/datasnap", K::HasScheme},
        {"10.0.0.5/datasnap", K::HasPath},
        {"server\\share", K::HasPath},
        {"server?x=1", K::HasPath},
        {"server#top", K::HasPath},
        {"admin@server", K::HasUser},
        {"srv productie", K::HasBlank},
        {"srv\tproductie", K::HasBlank},
        {"srv\nproductie", K::HasBlank},
        {"10.0.0.256", K::NotHostName},
        {"10.0.0", K::NotHostName},
        {"-server", K::NotHostName},
        {"server..local", K::NotHostName},
        {"server:port", K::NotHostName},
        {"[10.0.0.5]", K::NotHostName},
        {"[::1", K::NotHostName},
        {"ser%20ver", K::NotHostName},
        {"a:b:c", K::NotHostName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckServerName(QString::fromUtf8(c.name)), c.expected);
    }
}

TEST(ServerName, AWrongNameIsRefusedBeforeAnyCallAndNotAsAConnectionFailure)
{
    // Nothing listens anywhere here: a message that came from an attempt would name a connection.
    for (const char *name : {"10.0.0.5:57001", "http://10.0.0.5", "user@10.0.0.5", "10.0.0.5/x", "srv 1"}) {
        SCOPED_TRACE(name);
        TDSConnection connection;
        connection.SetParam(QStringLiteral("HostName"), QString::fromUtf8(name));
        connection.SetParam(QStringLiteral("ConnectTimeout"), QStringLiteral("1"));
        QString message;
        try {
            connection.Open();
        } catch (const EDataSnapError &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QLatin1String("server name"))) << message.toStdString();
        for (const char *word : {"Timeout", "connection failed", "failed to connect"})
            EXPECT_FALSE(message.contains(QLatin1String(word))) << message.toStdString();
        EXPECT_FALSE(connection.Connected());
    }
}

} // namespace

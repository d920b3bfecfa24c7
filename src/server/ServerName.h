#pragma once
// The server name of the settings: a host name or an address, nothing else. The terminal checks it before
// any call, so that a typing slip (a port, a scheme, a path) is told as such and never taken for a server
// that cannot be reached. The server port is always the protocol's default (57001), so the name carries
// none.

#include <QString>

enum class TServerNameCheck {
    Valid,       // a host name, an IPv4 address or an IPv6 address (bare or in brackets)
    Empty,       // nothing but blanks
    HasBlank,    // a blank or a control character inside
    HasScheme,   // "http://..." and the like
    HasUser,     // "user@host"
    HasPath,     // "/", "\", "?" or "#"
    HasPort,     // "host:port" or "[address]:port"
    NotHostName, // any other text that is neither a host name nor an address
};

// Checks a server name as typed; blanks around it are ignored (the terminal drops them).
TServerNameCheck CheckServerName(const QString &name);

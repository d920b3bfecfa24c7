#pragma once
// Debug log of the server interface ("plant.server"). Credentials, authorization headers and
// session identifiers are never written to it.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

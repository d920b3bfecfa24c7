/*
 * Defines the category; messages below warning level are off by default.
 */
#include "server/ServerLog.h"

Q_LOGGING_CATEGORY(lcServer, "plant.server", QtWarningMsg)

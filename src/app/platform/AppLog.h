#pragma once
// The terminal's own messages ("plant.app"): start and stop, settings read, login and logout, the
// scanner kind and the translation table. They reach the support log; no secret is ever passed here.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

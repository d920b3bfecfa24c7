#pragma once

#include <QLoggingCategory>

// Debug log of the barcode acquisition subsystem.
Q_DECLARE_LOGGING_CATEGORY(lcScanner)

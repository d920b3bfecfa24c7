#pragma once

// Error classes shared by the data-access layers.

#include "storage/Exceptions.h"

// An error that concerns the local files only (a damaged or foreign archive, say): it is shown to the user
// but not reported onwards.
class EDoNotSendException : public Exception
{
public:
    using Exception::Exception;
};

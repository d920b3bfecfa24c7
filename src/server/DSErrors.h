#pragma once
// Errors of the server interface. The message is shown to the worker unchanged; connection trouble is
// worded with "connection failed" or begins with "Timeout", so the terminal can tell it from a server
// error, and no other message of ours uses those words.

#include "storage/Exceptions.h"

class EDataSnapError : public Exception
{
public:
    using Exception::Exception;
};

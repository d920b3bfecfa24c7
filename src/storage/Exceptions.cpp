/*
 * Keeps each message twice: as QString for the interface, and as UTF-8 for what().
 */
#include "storage/Exceptions.h"

Exception::Exception(const QString &Msg) : FMessage(Msg), FWhat(Msg.toStdString())
{
}

Exception::~Exception() = default;

const char *Exception::what() const noexcept
{
    return FWhat.c_str();
}

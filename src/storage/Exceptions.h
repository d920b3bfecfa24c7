#pragma once
// The one exception family of the system: every error carries its message as text, which the user
// interface shows unchanged. Subsystems derive their named exceptions from `Exception`.

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(const QString &Msg);
    ~Exception() override;
    Exception(const Exception &) = default;
    Exception &operator=(const Exception &) = default;

    const QString &message() const noexcept { return FMessage; }
    // UTF-8 copy of the message, for code that only knows std::exception.
    const char *what() const noexcept override;

private:
    QString FMessage;
    std::string FWhat;
};

// Errors of the table store: unknown fields, wrong state, key violations, unreadable table files.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A value that cannot be converted to the type of the field it is assigned to.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

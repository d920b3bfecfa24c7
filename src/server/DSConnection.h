#pragma once
// The terminal's DataSnap client: the connection with its named parameters, the handle commands are
// created from, and server-method commands with typed parameters addressed by 0-based index.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class TDSHttpTransport;
class TDBXConnection;

enum class TDBXDataType { WideString, Int32, Boolean, DateTime };
enum class TDBXParameterDirection { In, Out, InOut, ReturnValue };

// One parameter's value: typed, possibly NULL. Reading a NULL gives the type's empty value.
class TDBXValue
{
public:
    explicit TDBXValue(TDBXDataType type, QString name) : FType(type), FName(std::move(name)) {}

    TDBXDataType DataType() const { return FType; }
    bool IsNull() const { return FValue.isNull(); }
    void SetNull() { FValue = QVariant(); }

    void SetWideString(const QString &value);
    void SetInt32(int value);
    void SetBoolean(bool value);
    void SetDateTime(const QDateTime &value);

    QString GetWideString() const;
    int GetInt32() const;
    bool GetBoolean() const;
    QDateTime GetDateTime() const; // invalid when NULL

    const QVariant &raw() const { return FValue; }
    void setRaw(QVariant value) { FValue = std::move(value); }

private:
    void check(TDBXDataType wanted) const;
    TDBXDataType FType;
    QString FName;
    QVariant FValue;
};

struct TDBXParamDecl {
    QString Name;
    TDBXParameterDirection Direction;
    TDBXDataType DataType;
};

class TDBXParameter
{
public:
    explicit TDBXParameter(const TDBXParamDecl &decl) : FDecl(decl), FValue(decl.DataType, decl.Name) {}
    const QString &Name() const { return FDecl.Name; }
    TDBXParameterDirection Direction() const { return FDecl.Direction; }
    TDBXDataType DataType() const { return FDecl.DataType; }
    TDBXValue &Value() { return FValue; }
    const TDBXValue &Value() const { return FValue; }

private:
    TDBXParamDecl FDecl;
    TDBXValue FValue;
};

// The request body of a call: {"_parameters":[...]} with the In and InOut values in index order.
QByteArray BuildRequestBody(const std::vector<TDBXParameter> &params);
// Puts a reply's result list onto the Out and InOut parameters (in index order) and the return value
// (last). Checks count and types first and changes nothing when they do not fit (throws
// EDataSnapError).
void ApplyResult(const QJsonArray &result, std::vector<TDBXParameter> &params);

// One line of the support log (category plant.server) for a finished server call: method, time taken
// and outcome: the colour answered or "ok" (info), or the error in English (warning).
void LogServerCall(const QString &method, qint64 nanoseconds, const TDBXValue *colour, const QString &error);

class TDBXCommand
{
public:
    ~TDBXCommand();
    TDBXCommand(const TDBXCommand &) = delete;
    TDBXCommand &operator=(const TDBXCommand &) = delete;

    QString CommandType;
    QString Text; // "Class.Method"

    // Fixes the parameter list of the method named by Text (from the method contract) and the
    // request path; a command is prepared once and executed any number of times.
    void Prepare(const std::vector<TDBXParamDecl> &params);
    bool IsPrepared() const { return FPrepared; }

    int ParameterCount() const { return static_cast<int>(FParams.size()); }
    TDBXParameter &Parameters(int index);

    // Runs the method with the In values set and fills the Out values and the result.
    void ExecuteUpdate();

private:
    friend class TDBXConnection;
    explicit TDBXCommand(TDBXConnection &connection) : FConnection(connection) {}

    TDBXConnection &FConnection;
    bool FPrepared = false;
    QByteArray FPath;
    std::vector<TDBXParameter> FParams;
};

// The handle of an open connection that commands are created from. It lives as long as its
// TDSConnection; while that is closed, executing a command fails with a message.
class TDBXConnection
{
public:
    ~TDBXConnection();
    TDBXConnection(const TDBXConnection &) = delete;
    TDBXConnection &operator=(const TDBXConnection &) = delete;

    std::unique_ptr<TDBXCommand> CreateCommand();

    // Number of command preparations since this handle was made (diagnostics and tests).
    int PrepareCount() const { return FPrepareCount; }
    // NULL values (texts, numbers, Booleans; a date may be NULL) in the answer of the last call that
    // succeeded: a screen's answer with one is incomplete.
    int LastNullValues() const { return FLastNullValues; }

private:
    friend class TDSConnection;
    friend class TDBXCommand;
    TDBXConnection() = default;

    // One call: sends, keeps the session up to date, renews an expired session once. Returns the
    // result list or throws EDataSnapError.
    QJsonArray Call(bool post, const QByteArray &path, const QByteArray &body, const QString &what);

    std::unique_ptr<TDSHttpTransport> FTransport; // empty while closed
    QByteArray FContextPath;                      // "/datasnap/rest"
    QByteArray FSessionId;
    int FPrepareCount = 0;
    int FLastNullValues = 0;
};

// The one connection object of the terminal. Parameters by name (letter case ignored): HostName,
// Port, CommunicationProtocol ("http" or "https"), DatasnapContext, Filters, DSAuthenticationUser,
// DSAuthenticationPassword, the server's REST context RestContext ("rest"), the time limits
// ConnectTimeout and CommunicationTimeout (ms), and for https CAFile (the authorities' certificates the
// server's certificate is checked against; empty: the system's store).
class TDSConnection
{
public:
    TDSConnection();
    ~TDSConnection();
    TDSConnection(const TDSConnection &) = delete;
    TDSConnection &operator=(const TDSConnection &) = delete;

    void SetParam(const QString &name, const QString &value);
    QString Param(const QString &name) const;

    // Opens with one authenticated DSAdmin.GetPlatformName request, which starts the session.
    // Throws EDataSnapError and stays closed when that fails.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool value);

    // The handle commands are created from; valid as long as this object.
    TDBXConnection *DBXConnection() { return FDBX.get(); }

    // Ends the call in progress (from any thread) and every later one: for a window that closes while
    // a call waits for the server.
    void CancelCalls();

    // The platform name the server told when the connection opened.
    const QString &PlatformName() const { return FPlatformName; }

private:
    QMap<QString, QString> FParams; // keys in lower case
    std::unique_ptr<TDBXConnection> FDBX;
    QString FPlatformName;
    std::shared_ptr<std::atomic<bool>> FCancel = std::make_shared<std::atomic<bool>>(false);
};

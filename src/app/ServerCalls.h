#pragma once
// The window's server calls run here: one thread of their own, one call at a time, in the order they
// were posted (the server's session is sequential). The window posts a call and gets its outcome back
// as a queued event on its own thread; it never waits on the network.

#include <QObject>
#include <QThread>

#include <exception>
#include <functional>

class TServerCalls : public QObject
{
    Q_OBJECT
public:
    // Runs on the call thread: uses the proxy and the connection only, never a widget.
    using Work = std::function<void()>;
    // Runs on the window's thread with the call's error (empty when it succeeded).
    using Done = std::function<void(std::exception_ptr error)>;

    explicit TServerCalls(QObject *parent = nullptr);
    // Waits for the call in progress (the owner cancels it first) and drops every outcome not yet applied.
    ~TServerCalls() override;

    void Post(Work work, Done done);
    // Calls posted whose outcome has not been applied yet.
    int InFlight() const { return FInFlight; }

signals:
    // A call's outcome has been applied and no other call is posted.
    void idle();

private:
    QThread FThread;
    QObject *FWorker = nullptr; // lives on FThread
    int FInFlight = 0;
};

#pragma once
// The signals that ask a program to stop (SIGTERM at shutdown or at the end of a session, SIGINT
// from a terminal, SIGHUP when the session's terminal goes away) become a Qt signal on the thread
// that made this object, so that the program ends its event loop as after a normal close: the
// settings are saved and the support log gets its stop line, where the default action would end
// the process without a word.
//
// The handler only writes the signal's number into a pipe (one of the few things a handler may
// safely do); a socket notifier reads it in the event loop. One object at a time; the destructor
// gives the signals back their former handling.

#include <QObject>

#include <csignal>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the pipe or a handler could not be set up (the signals then keep their default).
    bool isActive() const { return FActive; }
    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString name(int signalNumber);

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    static constexpr int kCount = 3;
    bool FActive = false;
    int FPipe[2] = {-1, -1};
    QSocketNotifier *FNotifier = nullptr;
    struct sigaction FFormer[kCount];
    bool FInstalled[kCount] = {false, false, false};
};

/*
 * Turns SIGTERM, SIGINT and SIGHUP into the stopRequested Qt signal through a self-pipe. The
 * handler writes the signal number as one byte into a non-blocking pipe, and a QSocketNotifier on
 * the read end calls readPipe in the event loop, which emits once per byte read. The pipe's write
 * end is shared with the handler through gWriteEnd, which also stops a second object from setting
 * itself up while one is active.
 */
#include "app/platform/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// -1 means no object is listening, and the handler then writes nothing.
volatile sig_atomic_t gWriteEnd = -1;

extern "C" void onStopSignal(int signalNumber)
{
    // errno is saved and restored because write may change it underneath the code the signal
    // interrupted.
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a stop request: nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    // A second object while one is active, or a failed pipe, leaves FActive false and installs no
    // handler.
    if (gWriteEnd >= 0 || ::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gWriteEnd = FPipe[1];
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
    FActive = true;
    for (int i = 0; i < kCount; ++i) {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes slow system calls interrupted by these signals resume instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        FInstalled[i] = ::sigaction(kSignals[i], &action, &FFormer[i]) == 0;
        FActive = FActive && FInstalled[i];
    }
}

StopSignals::~StopSignals()
{
    for (int i = 0; i < kCount; ++i) {
        if (FInstalled[i])
            ::sigaction(kSignals[i], &FFormer[i], nullptr);
    }
    if (FPipe[1] >= 0) {
        // The handlers are restored first and gWriteEnd is cleared before the descriptors close,
        // so a late signal never writes to a closed or reused descriptor.
        gWriteEnd = -1;
        delete FNotifier;
        ::close(FPipe[0]);
        ::close(FPipe[1]);
    }
}

QString StopSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signalNumber);
}

void StopSignals::readPipe()
{
    unsigned char bytes[16];
    // Reads at most 16 bytes at a time; a failed or empty read gives n <= 0 and emits nothing.
    const ssize_t n = ::read(FPipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit stopRequested(bytes[i]);
}

#pragma once
// The window's server calls run on a thread of their own: benchmarks wait for their outcome in the
// window's event loop, as a worker's screen does.

#include "app/MainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Until no call runs and no code waits; false after `ms`.
inline bool WaitIdle(TMainForm &window, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (window.Busy() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return !window.Busy();
}

// Hands a code to the window and returns once its answer is shown.
inline bool DispatchAndWait(TMainForm &window, const QString &code)
{
    QEventLoop loop;
    QObject::connect(&window, &TMainForm::dispatchFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, [&loop] { loop.exit(1); });
    window.ScannerCompleted(QString(), code);
    window.TimerUseBarcodeTimer();
    return loop.exec() == 0;
}

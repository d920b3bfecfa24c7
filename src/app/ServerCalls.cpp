#include "app/ServerCalls.h"

TServerCalls::TServerCalls(QObject *parent) : QObject(parent)
{
    FThread.setObjectName(QStringLiteral("server-calls"));
    FWorker = new QObject;
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
}

TServerCalls::~TServerCalls()
{
    FThread.quit();
    FThread.wait();
    // Outcomes posted back to this object and not yet delivered go with it.
}

void TServerCalls::Post(Work work, Done done)
{
    ++FInFlight;
    // Events to one receiver are delivered in the order they were posted: the calls run in order.
    QMetaObject::invokeMethod(
        FWorker,
        [this, work = std::move(work), done = std::move(done)]() mutable {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done), error] {
                    --FInFlight;
                    if (done)
                        done(error);
                    if (FInFlight == 0)
                        emit idle();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

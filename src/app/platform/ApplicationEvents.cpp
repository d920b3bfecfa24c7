/*
 * Turns Qt's application state changes and its quit notice into the three ApplicationEvents
 * signals, with FInBackground making enteredBackground fire only once per stay in the background.
 * On desktops, a watched window being minimised or restored is fed through the same state handler.
 */
#include "app/platform/ApplicationEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

ApplicationEvents::~ApplicationEvents() = default;

QtApplicationEvents::QtApplicationEvents(QObject *parent) : ApplicationEvents(parent)
{
    // The cast fails under a plain QCoreApplication, which has no state changes to report;
    // aboutToQuit exists on every application and is connected either way.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &QtApplicationEvents::applicationStateChanged);
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ApplicationEvents::willTerminate);
}

void QtApplicationEvents::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        FInBackground = false;
        // Emitted on every Active, not only after a stay in the background.
        emit becameActive();
        break;
    case Qt::ApplicationInactive:
        // On a desktop, "inactive" is another window taking the focus; a hand-held reports
        // Suspended or Hidden when the worker leaves the application.
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (!FInBackground) {
            FInBackground = true;
            emit enteredBackground();
        }
        break;
    }
}

void QtApplicationEvents::watchWindow(QObject *window)
{
    if (window)
        window->installEventFilter(this);
}

bool QtApplicationEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (auto *w = qobject_cast<QWidget *>(watched)) {
            if (w->isMinimized())
                applicationStateChanged(Qt::ApplicationHidden);
            else if (FInBackground)
                applicationStateChanged(Qt::ApplicationActive);
        }
    }
    // The event is never consumed, so the window still handles its own state change.
    return ApplicationEvents::eventFilter(watched, event);
}

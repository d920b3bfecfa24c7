#pragma once

#include <QObject>

// Notifications of the application's life: it became active, went to the background, or is
// about to end. The window connects to these signals; tests emit them directly.
class ApplicationEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ApplicationEvents() override;

signals:
    void becameActive();
    void enteredBackground();
    void willTerminate();
};

// Fed from QGuiApplication::applicationStateChanged and QCoreApplication::aboutToQuit.
// Active gives becameActive; Suspended or Hidden give enteredBackground once until the
// application is active again. Inactive alone (a notification shade, another window taking the
// focus) is not leaving the application. Desktop window systems never report Suspended/Hidden,
// so a watched window being minimised counts as Hidden and its restoring as Active.
class QtApplicationEvents : public ApplicationEvents
{
    Q_OBJECT
public:
    explicit QtApplicationEvents(QObject *parent = nullptr);

    // Watch a top-level window for minimising (desktops).
    void watchWindow(QObject *window);

    // The state handler, public so that tests can feed it states.
    void applicationStateChanged(Qt::ApplicationState state);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FInBackground = false;
};

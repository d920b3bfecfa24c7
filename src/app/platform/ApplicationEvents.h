#pragma once

#include <QObject>

// Notifications of the application's life: it became active, went to the background, or is
// about to end. The window connects to these signals; tests emit them directly.
class ApplicationEvents : public QObject {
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
// Active gives becameActive; Suspended, Hidden and Inactive after Active give enteredBackground
// once until the application is active again.
class QtApplicationEvents : public ApplicationEvents {
  Q_OBJECT
public:
  explicit QtApplicationEvents(QObject* parent = nullptr);

  // The state handler, public so that tests can feed it states.
  void applicationStateChanged(Qt::ApplicationState state);

private:
  bool FInBackground = false;
};

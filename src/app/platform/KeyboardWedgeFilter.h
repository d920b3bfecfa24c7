#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QKeyEvent;

// Keyboard-wedge scanners type the barcode as keystrokes and end it with Enter. Installed as an
// application event filter: with enabled true, printable keys arriving at most maxGapMs() apart
// are held back and, when Enter closes the burst, delivered as one barcode (never typed into a
// field). A slower key, a key with Ctrl/Alt/Meta, or a burst without Enter is given back to the
// widget that would have received it, in order, so typing by hand still works.
class KeyboardWedgeFilter : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<qint64()>;  // milliseconds, monotonic

  explicit KeyboardWedgeFilter(QObject* parent = nullptr);
  ~KeyboardWedgeFilter() override;

  bool enabled() const { return FEnabled; }
  void setEnabled(bool enabled);

  // Tests inject their own clock; the default is a monotonic timer.
  void setClock(Clock clock);
  static constexpr qint64 maxGapMs() { return 50; }

  // Called for each barcode (in addition to the barcodeScanned signal).
  std::function<void(const QString& barcode)> onBarcode;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Gives back held keys whose burst has gone quiet; called from a timer and by tests.
  void flushStale();

signals:
  void barcodeScanned(const QString& barcode);

private:
  struct Held {
    QPointer<QObject> target;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
  };
  void replay();
  void startFlushTimer();

  bool FEnabled = false;
  bool FReplaying = false;
  Clock FClock;
  QElapsedTimer FElapsed;
  qint64 FLastKeyAt = 0;
  QList<Held> FHeld;
  int FFlushTimer = 0;

protected:
  void timerEvent(QTimerEvent* event) override;
};

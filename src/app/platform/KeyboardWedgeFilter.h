#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

// Keyboard-wedge scanners type the barcode as keystrokes and end it with Enter. With enabled
// true, printable keys for the attached window arriving at most maxGapMs() apart are held back
// and, when Enter closes the burst within the same gap, delivered as one barcode (never typed into
// a field). Shift, Caps Lock and AltGr pressed inside a burst belong to it. A slower key, a key with
// Ctrl/Alt/Meta, another key, or a burst that goes quiet
// without Enter gives the held keys back to the widget that would have received them, in order,
// so typing by hand still works (each key arrives a little later). The spacing is taken from the
// keys' event times where the window system gives them, else from the clock when they are
// processed; going quiet is always judged by the clock. Dialogs are other windows:
// a scan into an open dialog's field types there as usual.
class KeyboardWedgeFilter : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit KeyboardWedgeFilter(QObject *parent = nullptr);
    ~KeyboardWedgeFilter() override;

    // Installs the filter on the application for the keys of `window` and its child widgets.
    // Installed by hand (qApp->installEventFilter), it takes the keys of its owner's window, or
    // of every window when it has no widget owner.
    void attach(QWidget *window);

    bool enabled() const { return FEnabled; }
    void setEnabled(bool enabled);

    // Tests inject their own clock; the default is a monotonic timer.
    void setClock(Clock clock);
    static constexpr qint64 maxGapMs() { return 50; }

    // Called for each barcode (in addition to the barcodeScanned signal).
    std::function<void(const QString &barcode)> onBarcode;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Gives back held keys whose burst has gone quiet; called from a timer and by tests.
    void flushStale();

signals:
    void barcodeScanned(const QString &barcode);

private:
    struct Held {
        QPointer<QObject> target;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void replay();
    bool mine(QObject *watched) const;

    bool FEnabled = false;
    bool FReplaying = false;
    Clock FClock;
    QElapsedTimer FElapsed;
    qint64 FLastKeyAt = 0; // FClock time the last held key was seen
    ulong FLastStamp = 0;  // its event time (0: none given)
    QList<Held> FHeld;
    QPointer<QWidget> FWindow;
    int FFlushTimer = 0;
    int FStaleChecks = 0;

protected:
    void timerEvent(QTimerEvent *event) override;
};

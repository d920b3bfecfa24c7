#include "app/platform/KeyboardWedgeFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWidget>

namespace
{

// Checking every ~25 ms gives held keys back within about twice the gap of their burst.
constexpr int FlushIntervalMs = 25;

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys a scanner presses around the characters it types: Shift around each capital, Caps Lock,
// AltGr (and the layout switch) for characters of other layouts. They carry no text of their own;
// outside a burst they are the worker's (a shortcut), inside one they belong to it.
bool IsBareModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_CapsLock:
    case Qt::Key_AltGr:
    case Qt::Key_Mode_switch:
    // AltGr reaches some systems as Ctrl and Alt pressed together.
    case Qt::Key_Control:
    case Qt::Key_Alt:
        return true;
    default:
        return false;
    }
}

bool IsPlainText(const QKeyEvent *e)
{
    // AltGr reaches some platforms as Ctrl+Alt: with a printable character it is text.
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    if (!altGr && (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isPrint())
            return false;
    return true;
}

} // namespace

KeyboardWedgeFilter::KeyboardWedgeFilter(QObject *parent) : QObject(parent)
{
    FElapsed.start();
    FClock = [this] { return FElapsed.elapsed(); };
}

KeyboardWedgeFilter::~KeyboardWedgeFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void KeyboardWedgeFilter::attach(QWidget *window)
{
    FWindow = window;
    qApp->installEventFilter(this);
}

void KeyboardWedgeFilter::setEnabled(bool enabled)
{
    if (FEnabled == enabled)
        return;
    if (!enabled)
        replay();
    FEnabled = enabled;
}

void KeyboardWedgeFilter::setClock(Clock clock)
{
    FClock = std::move(clock);
}

bool KeyboardWedgeFilter::mine(QObject *watched) const
{
    // Key events reach the top-level QWindow before the focus widget; only the widget is taken,
    // so each key is seen once.
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    // The attached window, else the window of the widget that owns the filter.
    QWidget *scope = FWindow;
    if (!scope)
        if (auto *owner = qobject_cast<QWidget *>(parent()))
            scope = owner->window();
    return !scope || w->window() == scope;
}

bool KeyboardWedgeFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!FEnabled || FReplaying || event->type() != QEvent::KeyPress || !mine(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const qint64 now = FClock();
    // The keys' own times, where the window system gives them, keep their true spacing even
    // when they waited in the queue while the window was busy (a scan during a server call).
    const ulong stamp = key->timestamp();
    const bool stamped = stamp != 0 && FLastStamp != 0 && stamp >= FLastStamp;
    const qint64 gap = stamped ? qint64(stamp - FLastStamp) : now - FLastKeyAt;
    const bool inBurst = !FHeld.isEmpty() && gap <= maxGapMs();

    if (IsEnter(key->key()) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!inBurst) {
            replay();
            return false; // Enter typed by hand: the field gets it
        }
        QString barcode;
        for (const Held &h : FHeld)
            barcode += h.text;
        FHeld.clear();
        if (FFlushTimer) {
            killTimer(FFlushTimer);
            FFlushTimer = 0;
        }
        if (onBarcode)
            onBarcode(barcode);
        emit barcodeScanned(barcode);
        return true;
    }

    // A modifier pressed inside a burst is part of it (a scanner's Shift before a capital), never its
    // end; outside a burst it is the worker's and goes where it would have gone.
    if (IsBareModifier(key->key())) {
        if (!inBurst) {
            replay();
            return false;
        }
        FHeld.append({watched, key->key(), key->modifiers(), QString()});
        FLastKeyAt = now;
        FLastStamp = stamp;
        FStaleChecks = 0;
        return true;
    }

    if (!IsPlainText(key)) {
        replay();
        return false;
    }

    if (!FHeld.isEmpty() && !inBurst)
        replay();
    FHeld.append({watched, key->key(), key->modifiers(), key->text()});
    FLastKeyAt = now;
    FLastStamp = stamp;
    FStaleChecks = 0;
    if (!FFlushTimer)
        FFlushTimer = startTimer(FlushIntervalMs);
    return true;
}

void KeyboardWedgeFilter::flushStale()
{
    if (!FHeld.isEmpty() && FClock() - FLastKeyAt > maxGapMs())
        replay();
}

void KeyboardWedgeFilter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FFlushTimer) {
        // Keys of a scan may still wait in the queue behind a busy window: the held keys are
        // given back only when a second check still finds nothing new, so the event loop has
        // had a turn to deliver what was queued.
        if (FHeld.isEmpty() || FClock() - FLastKeyAt <= maxGapMs())
            FStaleChecks = 0;
        else if (++FStaleChecks >= 2)
            flushStale();
    } else
        QObject::timerEvent(event);
}

void KeyboardWedgeFilter::replay()
{
    if (FFlushTimer) {
        killTimer(FFlushTimer);
        FFlushTimer = 0;
    }
    const QList<Held> held = std::exchange(FHeld, {});
    FReplaying = true;
    for (const Held &h : held) {
        if (!h.target)
            continue;
        QKeyEvent press(QEvent::KeyPress, h.key, h.modifiers, h.text);
        QCoreApplication::sendEvent(h.target, &press);
    }
    FReplaying = false;
}

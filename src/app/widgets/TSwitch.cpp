/*
 * A checkable QAbstractButton of a fixed 78 by 44 size, painted as a track with a knob.
 * QAbstractButton handles clicks, keys and toggling, while paintEvent reads isChecked, isEnabled
 * and hasFocus each time it draws.
 */
#include "app/widgets/TSwitch.h"

#include <QPainter>
#include <QPainterPath>

namespace
{
constexpr int TrackWidth = 78;
constexpr int TrackHeight = 44; // a touch target at least 44 logical pixels high
} // namespace

TSwitch::TSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A fixed size policy plus this minimum keeps layouts from shrinking the switch below its
    // touch target.
    setMinimumSize(TrackWidth, TrackHeight);
}

QSize TSwitch::sizeHint() const
{
    return {TrackWidth, TrackHeight};
}
QSize TSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool TSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget counts as the click target, including the 2-pixel margin around the track.
    return rect().contains(pos);
}

void TSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
    // A radius of half the track's height gives fully round ends.
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor fill = on ? QColor(0x00, 0x80, 0x00) : QColor(0xBD, 0xBD, 0xBD);
    if (!isEnabled())
        fill = fill.lighter(140);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // The knob sits 3 pixels inside the track on each side: with a 44-pixel widget, the track is
    // 40 high and the knob 34 across.
    const qreal knobD = track.height() - 6;
    // When checked, the knob rests at the right end; when unchecked, at the left.
    const qreal x = on ? track.right() - 3 - knobD : track.left() + 3;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x75, 0x75, 0x75), 1));
    p.drawEllipse(QRectF(x, track.top() + 3, knobD, knobD));

    // The focus ring is drawn over the track's edge, on top of the fill.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().highlight().color(), 2));
        p.drawRoundedRect(track, radius, radius);
    }
}

/*
 * A frameless QFrame that paints a filled rectangle with an optional border and rounded corners.
 * Each setter stores its value and calls update so paintEvent redraws, and setFixedRectHeight
 * either pins the layout height or frees it.
 */
#include "app/widgets/TRectangle.h"

#include <QPainter>

TRectangle::TRectangle(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Not opaque, so the parent shows through around rounded corners.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TRectangle::setFillColor(const QColor &color)
{
    // Setting the same colour again causes no repaint and no fillColorChanged.
    if (FFill == color)
        return;
    FFill = color;
    update();
    emit fillColorChanged(color);
}

void TRectangle::setFixedRectHeight(int height)
{
    FHeight = height;
    // Any negative height frees the widget back to the full range from 0 to QWIDGETSIZE_MAX.
    if (height < 0) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(height);
    }
}

void TRectangle::setBorder(const QColor &color, int width)
{
    FBorder = color;
    FBorderWidth = qMax(0, width);
    update();
}

void TRectangle::setCornerRadius(int radius)
{
    FRadius = qMax(0, radius);
    update();
}

void TRectangle::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, FRadius > 0);
    // The border is drawn inside the rectangle, as thick as it is given.
    const qreal half = FBorderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(FBorderWidth > 0 ? QPen(FBorder, FBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(FFill);
    if (FRadius > 0)
        p.drawRoundedRect(r, FRadius, FRadius);
    else
        p.drawRect(r);
    p.end();
    // The frame is drawn after the fill and on top of it.
    QFrame::paintEvent(event);
}

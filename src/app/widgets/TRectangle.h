#pragma once

#include <QColor>
#include <QFrame>

// A rectangle with a fill colour, an optional border and corner radius, and a settable height:
// the message strips, bands and the communication overlay.
class TRectangle : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(int fixedRectHeight READ fixedRectHeight WRITE setFixedRectHeight)
public:
    explicit TRectangle(QWidget *parent = nullptr);

    QColor fillColor() const { return FFill; }
    void setFillColor(const QColor &color);

    // The height the rectangle keeps in its layout (-1: free).
    int fixedRectHeight() const { return FHeight; }
    void setFixedRectHeight(int height);

    void setBorder(const QColor &color, int width);
    QColor borderColor() const { return FBorder; }
    int borderWidth() const { return FBorderWidth; }
    void setCornerRadius(int radius);
    int cornerRadius() const { return FRadius; }

signals:
    void fillColorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FFill = Qt::white;
    QColor FBorder;
    int FBorderWidth = 0;
    int FRadius = 0;
    int FHeight = -1;
};

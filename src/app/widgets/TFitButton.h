#pragma once

#include <QFont>
#include <QPushButton>

// A push button whose caption is drawn in its design font when it fits the button's width, else
// in a smaller font down to a readable least size, so that a long translated caption is never cut
// off and never makes its column wider than the window.
class TFitButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The font the caption is drawn in at the button's present width.
    QFont fittedFont() const;
    // The width the caption has for its text.
    int textRoom() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#pragma once

#include <QAbstractButton>

// A large on/off switch for a touch screen: a checkable button drawn as a track with a knob.
// isChecked() is its state; toggled(bool) reports changes; a click or Space flips it.
class TSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

/*
 * A push button that shrinks its caption's font to the width it has. textRoom measures the style's
 * contents rectangle less the button margin and any icon. fittedFont searches pixel sizes downward
 * with FittedFont against that room, and paintEvent draws the standard button in that font, while
 * the size hints report zero width so layouts never widen for the caption.
 */
#include "app/widgets/TFitButton.h"
#include "app/widgets/FittedFont.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

int TFitButton::textRoom() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    int room = contents.width() - margin;
    // An icon takes its own width plus 4 pixels from the caption's room.
    if (!icon().isNull())
        room -= iconSize().width() + 4;
    return room;
}

QFont TFitButton::fittedFont() const
{
    const int room = textRoom();
    // Computed again at each paint, so a resize or a new caption takes effect without any cached
    // state.
    return FittedFont(font(),
                      [&](const QFont &f) { return QFontMetrics(f).horizontalAdvance(text()) <= room; });
}

QSize TFitButton::minimumSizeHint() const
{
    // The caption shrinks instead of widening the button.
    return QSize(0, QPushButton::minimumSizeHint().height());
}

QSize TFitButton::sizeHint() const
{
    return QSize(0, QPushButton::sizeHint().height());
}

void TFitButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFont f = fittedFont();
    painter.setFont(f);
    // The option's font metrics are set as well, so the style measures the caption with the same
    // font it draws it in.
    option.fontMetrics = QFontMetrics(f);
    painter.drawControl(QStyle::CE_PushButton, option);
}

#include "app/widgets/BoundedText.h"
#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"

#include <QFont>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{

QColor PixelAt(QWidget &w, QPoint p)
{
    return w.grab().toImage().pixelColor(p);
}

TEST(TRectangle, PaintsItsFillAndBorder)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: white"));
    auto *r = new TRectangle(&host);
    r->setGeometry(0, 0, 249, 265);
    r->setFillColor(QColor(0xFF, 0x69, 0xB4));
    r->setBorder(QColor(0xB2, 0x22, 0x22), 3);
    host.resize(300, 300);
    host.show();
    EXPECT_EQ(PixelAt(*r, {124, 132}), QColor(0xFF, 0x69, 0xB4));
    EXPECT_EQ(PixelAt(*r, {1, 132}), QColor(0xB2, 0x22, 0x22)); // border inside the rectangle
    r->setFillColor(QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(PixelAt(*r, {124, 132}), QColor(0xFF, 0x00, 0x00)); // a new answer colour shows at once
}

TEST(TRectangle, FixedHeightHoldsInALayoutAndCanBeFreed)
{
    QWidget host;
    auto *l = new QVBoxLayout(&host);
    auto *strip = new TRectangle;
    strip->setFixedRectHeight(71);
    l->addWidget(strip);
    l->addStretch();
    host.resize(419, 600);
    host.show();
    EXPECT_EQ(strip->height(), 71);
    strip->setFixedRectHeight(300); // a strip that grows (the finalised delivery)
    host.layout()->activate();
    EXPECT_EQ(strip->height(), 300);
    strip->setFixedRectHeight(-1);
    EXPECT_EQ(strip->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST(TSwitch, ClickFlipsAndReports)
{
    TSwitch sw;
    sw.show();
    QSignalSpy spy(&sw, &QAbstractButton::toggled);
    EXPECT_FALSE(sw.isChecked());
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(5, 5)); // anywhere on the track, not only the knob
    EXPECT_TRUE(sw.isChecked());
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_FALSE(sw.isChecked());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GE(sw.sizeHint().height(), 44); // a finger-sized target
    // On and off look different (a state must be readable at a glance).
    sw.setChecked(true);
    const QImage on = sw.grab().toImage();
    sw.setChecked(false);
    EXPECT_NE(sw.grab().toImage(), on);
}

} // namespace

namespace
{

// The lines a word-wrapping label makes of a text at a width, invisible characters taken out.
QStringList WrappedLines(const QString &text, qreal width)
{
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength())
                     .remove(QChar(0x2060))
                     .remove(QChar(0x200B))
                     .trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// A strip's answer or a memo wraps at blanks: a location, an article or a delivery code is never split at its
// hyphen or slash ("L-" at the end of one line, "A01" on the next), whatever the strip's width.
TEST(BoundedText, CodesStayWholeWhenAStripWraps)
{
    const QString text =
        QStringLiteral("OK. В месте хранения L-A01 зарегистрировано: PF-0003 U-7 Входная дверь "
                       "ПВХ 1000×2100, заказ 2024-0101, рама 600/900.");
    const QStringList codes = {QStringLiteral("L-A01"), QStringLiteral("PF-0003"), QStringLiteral("U-7"),
                               QStringLiteral("2024-0101"), QStringLiteral("600/900")};
    // A strip's label and a memo (a package's or a delivery's article lines).
    for (const QString &shown : {BoundedLabelText(text), BoundedMemoText(text)}) {
        EXPECT_EQ(QString(shown).remove(QChar(0x2060)).remove(QChar(0x200B)), text)
            << "only invisible joiners and break opportunities are added";
        const QFontMetricsF metrics{QFont()};
        const qreal widest = metrics.horizontalAdvance(QStringLiteral("2024-0101"));
        for (qreal width = widest + 2; width < metrics.horizontalAdvance(text); width += 5) {
            const QStringList lines = WrappedLines(shown, width);
            for (const QString &code : codes) {
                bool whole = false;
                for (const QString &line : lines)
                    whole = whole || line.contains(code);
                EXPECT_TRUE(whole) << qPrintable(code) << " split at width " << width << ": "
                                   << qPrintable(lines.join(QStringLiteral(" | ")));
            }
        }
    }
    // A message box keeps codes whole too; a blank-separated dash stays a break.
    EXPECT_EQ(BoundedMessageText(QStringLiteral("L-A01")), QStringLiteral("L\u2060-\u2060A01"));
    EXPECT_EQ(KeepCodesWhole(QStringLiteral("4711 - T-12")), QStringLiteral("4711 - T\u2060-\u206012"));
}

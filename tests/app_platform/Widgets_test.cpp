#include "app/widgets/TRectangle.h"
#include "app/widgets/TSwitch.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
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

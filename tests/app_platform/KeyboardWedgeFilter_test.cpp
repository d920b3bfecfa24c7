#include "app/platform/KeyboardWedgeFilter.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// One key of a sequence: the text typed ("\n" is Enter) and the milliseconds since the last key.
struct Key {
    QString text;
    int afterMs;
};

struct WedgeCase {
    const char *name;
    bool enabled;
    std::vector<Key> keys;
    QStringList barcodes; // delivered as scans
    QString field;        // what the focused field shows at the end
    int returns;          // Enter keys that reached the field
};

class Wedge : public testing::TestWithParam<WedgeCase>
{
protected:
    QWidget window;
    QLineEdit *edit = new QLineEdit;
    QLineEdit *other = new QLineEdit;
    KeyboardWedgeFilter filter;
    qint64 now = 1000;

    void SetUp() override
    {
        auto *l = new QVBoxLayout(&window);
        l->addWidget(edit);
        l->addWidget(other);
        window.show();
        edit->setFocus();
        filter.setClock([this] { return now; });
        filter.attach(&window);
    }

    void type(const Key &k)
    {
        now += k.afterMs;
        filter.flushStale(); // what the filter's own timer does while time passes
        if (k.text == QLatin1String("\n"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::keyClicks(edit, k.text);
    }
};

TEST_P(Wedge, Table)
{
    const WedgeCase &c = GetParam();
    filter.setEnabled(c.enabled);
    QStringList scanned;
    filter.onBarcode = [&](const QString &b) { scanned << b; };
    QSignalSpy signalled(&filter, &KeyboardWedgeFilter::barcodeScanned);
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    for (const Key &k : c.keys)
        type(k);
    now += 1000;
    filter.flushStale();
    EXPECT_EQ(scanned, c.barcodes);
    EXPECT_EQ(signalled.count(), c.barcodes.size());
    EXPECT_EQ(edit->text(), c.field);
    EXPECT_EQ(returns.count(), c.returns);
    EXPECT_TRUE(other->text().isEmpty());
}

std::vector<Key> Burst(const QString &text, int gapMs, bool enter = true)
{
    std::vector<Key> keys;
    for (QChar ch : text)
        keys.push_back({QString(ch), gapMs});
    if (enter)
        keys.push_back({QStringLiteral("\n"), gapMs});
    return keys;
}

std::vector<Key> Join(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wedge,
    testing::Values(
        WedgeCase{"ScanIsOneBarcodeAndNotTyped",
                  true,
                  Burst(QStringLiteral("5941234567890"), 8),
                  {QStringLiteral("5941234567890")},
                  QString(),
                  0},
        WedgeCase{"GapOfExactly50IsStillAScan",
                  true,
                  Burst(QStringLiteral("A-17"), 50),
                  {QStringLiteral("A-17")},
                  QString(),
                  0},
        WedgeCase{"TypingByHandReachesTheField",
                  true,
                  Burst(QStringLiteral("123"), 180),
                  {},
                  QStringLiteral("123"),
                  1},
        WedgeCase{"Gap51BeforeEnterIsNoScan",
                  true,
                  Join(Burst(QStringLiteral("123"), 10, false), {{QStringLiteral("\n"), 51}}),
                  {},
                  QStringLiteral("123"),
                  1},
        WedgeCase{"BurstWithoutEnterIsGivenBack",
                  true,
                  Burst(QStringLiteral("abc"), 5, false),
                  {},
                  QStringLiteral("abc"),
                  0},
        // Hand-typed text first, then a scan: the field keeps the hand-typed part in order.
        WedgeCase{"HandTypedThenScan",
                  true,
                  Join(Burst(QStringLiteral("ab"), 300, false),
                       Join({{QStringLiteral("R"), 400}}, Burst(QStringLiteral("123"), 9))),
                  {QStringLiteral("R123")},
                  QStringLiteral("ab"),
                  0},
        WedgeCase{"TwoScansInARow",
                  true,
                  Join(Burst(QStringLiteral("111"), 5),
                       Join({{QStringLiteral("2"), 400}}, Burst(QStringLiteral("22"), 5))),
                  {QStringLiteral("111"), QStringLiteral("222")},
                  QString(),
                  0},
        WedgeCase{
            "OffTypesEverything", false, Burst(QStringLiteral("999"), 5), {}, QStringLiteral("999"), 1}),
    [](const testing::TestParamInfo<WedgeCase> &info) { return std::string(info.param.name); });

TEST_F(Wedge, ShortcutKeysPassAndKeepTheOrder)
{
    filter.setEnabled(true);
    type({QStringLiteral("x"), 5});
    type({QStringLiteral("y"), 5});
    QTest::keyClick(edit, Qt::Key_Backspace); // not text: held keys first, then the backspace
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
}

TEST_F(Wedge, DialogsAreOtherWindows)
{
    filter.setEnabled(true);
    QWidget dialog;
    auto *field = new QLineEdit(&dialog);
    dialog.show();
    QStringList scanned;
    filter.onBarcode = [&](const QString &b) { scanned << b; };
    for (QChar ch : QStringLiteral("77")) {
        now += 5;
        QTest::keyClicks(field, QString(ch));
    }
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("77"));
}

TEST_F(Wedge, SwitchingOffGivesBackHeldKeys)
{
    filter.setEnabled(true);
    type({QStringLiteral("4"), 5});
    filter.setEnabled(false);
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
}

} // namespace

namespace
{

// Keys that waited in the queue while the window was busy (a server call) are judged by their own
// event times, not by when they were processed.
struct StampedCase {
    const char *name;
    int stampGapMs;       // between the keys' event times
    int processedAfterMs; // clock jump before the last key and Enter are processed
    QStringList barcodes;
    QString field;
    int returns; // Enter keys that reached the field
};

class WedgeStamped : public testing::TestWithParam<StampedCase>
{
};

TEST_P(WedgeStamped, Table)
{
    const StampedCase &c = GetParam();
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    edit->setFocus();
    KeyboardWedgeFilter filter;
    qint64 now = 1000;
    filter.setClock([&] { return now; });
    filter.attach(&window);
    filter.setEnabled(true);
    QStringList scanned;
    filter.onBarcode = [&](const QString &b) { scanned << b; };
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    ulong stamp = 50000;
    const auto key = [&](int k, const QString &text) {
        stamp += c.stampGapMs;
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        press.setTimestamp(stamp);
        QCoreApplication::sendEvent(edit, &press);
    };
    key(Qt::Key_1, QStringLiteral("1"));
    key(Qt::Key_2, QStringLiteral("2"));
    now += c.processedAfterMs; // the window was busy; no timer ran meanwhile
    key(Qt::Key_3, QStringLiteral("3"));
    key(Qt::Key_Return, QStringLiteral("\r"));
    now += 1000;
    filter.flushStale();
    EXPECT_EQ(scanned, c.barcodes);
    EXPECT_EQ(edit->text(), c.field);
    EXPECT_EQ(returns.count(), c.returns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WedgeStamped,
    testing::Values(StampedCase{"ScanQueuedBehindABusyWindow", 6, 400, {QStringLiteral("123")}, QString(), 0},
                    StampedCase{"HandTypingQueuedBehindABusyWindow", 150, 0, {}, QStringLiteral("123"), 1},
                    StampedCase{"ScanWithoutDelay", 6, 0, {QStringLiteral("123")}, QString(), 0}),
    [](const testing::TestParamInfo<StampedCase> &info) { return std::string(info.param.name); });

// Installed by hand on the application, the filter still keeps to its owner's window.
TEST(WedgeOwner, InstalledOnTheApplicationTakesOnlyItsOwnersWindow)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    QWidget dialog;
    auto *dialogField = new QLineEdit(&dialog);
    dialog.show();
    auto *filter = new KeyboardWedgeFilter(&window);
    qint64 now = 0;
    filter->setClock([&] { return now; });
    filter->setEnabled(true);
    qApp->installEventFilter(filter);
    QStringList scanned;
    filter->onBarcode = [&](const QString &b) { scanned << b; };
    for (QWidget *target : {static_cast<QWidget *>(dialogField), static_cast<QWidget *>(field)}) {
        for (QChar ch : QStringLiteral("42")) {
            now += 5;
            QTest::keyClicks(target, QString(ch));
        }
        now += 5;
        QTest::keyClick(target, Qt::Key_Return);
    }
    EXPECT_EQ(dialogField->text(), QStringLiteral("42"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(scanned, QStringList{QStringLiteral("42")});
}

} // namespace

namespace
{

// With the real clock, a key typed by hand and nothing after it reaches the field through the
// filter's own timer.
TEST(WedgeTimer, AKeyTypedByHandArrivesOnItsOwn)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    KeyboardWedgeFilter filter;
    filter.attach(&window);
    filter.setEnabled(true);
    QTest::keyClicks(edit, QStringLiteral("7"));
    EXPECT_TRUE(edit->text().isEmpty()); // held: it might start a scan
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("7"); }, 5000));
}

} // namespace

// A USB scanner types a capital as Shift down, the letter, Shift up; Caps Lock and AltGr (for the
// characters of other layouts) come the same way. Every one of them is part of the burst: the code
// arrives whole, not from the last modifier on.
TEST_F(Wedge, ModifierPressesInsideABurstArePartOfIt)
{
    enum class Way { ShiftPerCapital, CapsLockOnce, AltGrPerCharacter };
    struct Case {
        const char *code;
        Way way;
    };
    const Case cases[] = {
        {"PK0001", Way::ShiftPerCapital}, {"L-A01", Way::ShiftPerCapital}, {"aB-cD-9Z", Way::ShiftPerCapital},
        {"RM-0004", Way::CapsLockOnce},   {"L-Ș1", Way::AltGrPerCharacter},
    };
    filter.setEnabled(true);
    QStringList scanned;
    filter.onBarcode = [&](const QString &b) { scanned << b; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        scanned.clear();
        edit->clear();
        const QString code = QString::fromUtf8(c.code);
        const auto key = [&](QTest::KeyAction action, Qt::Key k, const QString &text, Qt::KeyboardModifiers mods) {
            now += 4;
            QTest::sendKeyEvent(action, edit, k, text, mods);
        };
        if (c.way == Way::CapsLockOnce)
            key(QTest::Click, Qt::Key_CapsLock, QString(), Qt::NoModifier);
        for (QChar ch : code) {
            const bool capital = ch.isUpper() && ch.unicode() < 128;
            const bool other = ch.unicode() >= 128;
            const auto k = Qt::Key(ch.toUpper().unicode() < 128 ? ch.toUpper().unicode() : Qt::Key_unknown);
            if (capital && c.way == Way::ShiftPerCapital) {
                key(QTest::Press, Qt::Key_Shift, QString(), Qt::NoModifier);
                key(QTest::Click, k, QString(ch), Qt::ShiftModifier);
                key(QTest::Release, Qt::Key_Shift, QString(), Qt::ShiftModifier);
            } else if (other && c.way == Way::AltGrPerCharacter) {
                // Some platforms report AltGr as Ctrl+Alt on the character itself.
                key(QTest::Press, Qt::Key_AltGr, QString(), Qt::NoModifier);
                key(QTest::Click, k, QString(ch), Qt::ControlModifier | Qt::AltModifier);
                key(QTest::Release, Qt::Key_AltGr, QString(), Qt::NoModifier);
            } else {
                key(QTest::Click, k, QString(ch), Qt::NoModifier);
            }
        }
        if (c.way == Way::CapsLockOnce)
            key(QTest::Click, Qt::Key_CapsLock, QString(), Qt::NoModifier);
        key(QTest::Click, Qt::Key_Return, QString(), Qt::NoModifier);
        now += 1000;
        filter.flushStale();
        EXPECT_EQ(scanned, QStringList{code});
        EXPECT_TRUE(edit->text().isEmpty()) << edit->text().toStdString();
    }
}

// Shift pressed by hand, outside any burst, still reaches the field (selecting with Shift+arrows).
TEST_F(Wedge, AModifierOutsideABurstIsTheWorkers)
{
    filter.setEnabled(true);
    edit->setText(QStringLiteral("abc"));
    edit->setCursorPosition(3);
    now += 1000;
    QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_Shift, QString(), Qt::NoModifier);
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_Shift, QString(), Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("c"));
}

#include "app/platform/ApplicationEvents.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace
{

// The handler's answers to state sequences, as a record of emitted signals: A active,
// B background.
struct StateCase {
    const char *name;
    std::vector<Qt::ApplicationState> states;
    QString expected;
};

class ApplicationStates : public testing::TestWithParam<StateCase>
{
};

TEST_P(ApplicationStates, Table)
{
    QtApplicationEvents events;
    QString record;
    QObject::connect(&events, &ApplicationEvents::becameActive, [&] { record += QLatin1Char('A'); });
    QObject::connect(&events, &ApplicationEvents::enteredBackground, [&] { record += QLatin1Char('B'); });
    for (auto s : GetParam().states)
        events.applicationStateChanged(s);
    EXPECT_EQ(record, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationStates,
    testing::Values(StateCase{"ActiveThenSuspended",
                              {Qt::ApplicationActive, Qt::ApplicationSuspended},
                              QStringLiteral("AB")},
                    // A notification shade or another window: not leaving the application, no logout.
                    StateCase{"InactiveIsNotBackground",
                              {Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive},
                              QStringLiteral("AA")},
                    // Platforms pass Inactive, then Hidden, then Suspended on the way out: one logout only.
                    StateCase{"LeavingInStepsGivesOneBackground",
                              {Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationHidden,
                               Qt::ApplicationSuspended},
                              QStringLiteral("AB")},
                    StateCase{"BackAndForthTwice",
                              {Qt::ApplicationHidden, Qt::ApplicationActive, Qt::ApplicationSuspended,
                               Qt::ApplicationActive},
                              QStringLiteral("BABA")}),
    [](const testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST(ApplicationEvents, MinimisingAWatchedWindowIsLeavingTheApplication)
{
    QWidget window;
    window.show();
    QtApplicationEvents events;
    events.watchWindow(&window);
    QSignalSpy background(&events, &ApplicationEvents::enteredBackground);
    QSignalSpy active(&events, &ApplicationEvents::becameActive);
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(background.count(), 1);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(active.count(), 1);
    // A window that was never minimised changing state (maximised) is no return from anywhere.
    window.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(background.count(), 1);
}

} // namespace

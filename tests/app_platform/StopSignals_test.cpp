// The stop signals reach the event loop as a Qt signal (not the default end of the process), and
// are given back their former handling afterwards.

#include "app/platform/StopSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

TEST(StopSignals, EachStopSignalReachesTheEventLoopAndTheFormerHandlingReturns)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(StopSignals::name(sig).toStdString());
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(sig, nullptr, &before), 0);
        {
            StopSignals stop;
            ASSERT_TRUE(stop.isActive());
            QSignalSpy spy(&stop, &StopSignals::stopRequested);
            // Twice: a second request while the first waits is not lost.
            ASSERT_EQ(::raise(sig), 0);
            ASSERT_EQ(::raise(sig), 0);
            ASSERT_TRUE(spy.wait(5000));
            if (spy.size() < 2)
                spy.wait(200);
            ASSERT_EQ(spy.size(), 2);
            EXPECT_EQ(spy.at(0).at(0).toInt(), sig);
            // A second object while one is active stays inactive instead of stealing the handler.
            StopSignals second;
            EXPECT_FALSE(second.isActive());
        }
        struct sigaction after = {};
        ASSERT_EQ(::sigaction(sig, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
    EXPECT_EQ(StopSignals::name(SIGHUP), QStringLiteral("SIGHUP"));
    EXPECT_EQ(StopSignals::name(SIGUSR1), QStringLiteral("signal %1").arg(SIGUSR1));
}

} // namespace

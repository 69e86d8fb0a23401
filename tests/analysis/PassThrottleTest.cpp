// The pass in the window yields to the user: few requests while keys or the pointer are in use, all the
// core's threads once the user is idle.
#include <gtest/gtest.h>

#include <chrono>

#include "analysis/PassThrottle.h"

namespace {

using std::chrono::milliseconds;

TEST(PassThrottleTest, FewRequestsWhileTheUserIsBusyAllOnceIdle)
{
    struct Case {
        int coreThreads;
        milliseconds sinceLastInput;
        int expected;
    };
    const milliseconds busy = Analysis::kUserBusyFor - milliseconds(1);
    for (const Case& c : {Case{16, milliseconds(0), 2}, Case{16, busy, 2}, Case{16, Analysis::kUserBusyFor, 16},
                          Case{16, milliseconds(60'000), 16}, Case{4, milliseconds(0), 1}, Case{1, milliseconds(0), 1},
                          Case{0, milliseconds(60'000), 1}})
        EXPECT_EQ(Analysis::PassRequestsInFlight(c.coreThreads, c.sinceLastInput), c.expected)
            << c.coreThreads << " threads, " << c.sinceLastInput.count() << " ms since the last input";
}

} // namespace

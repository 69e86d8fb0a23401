// The pass in the window yields to the user: no requests while keys or the pointer are in use or the
// user's pictures are on their way, all the core's threads once the user is idle.
#include <gtest/gtest.h>

#include <chrono>

#include "analysis/PassThrottle.h"

namespace {

using std::chrono::milliseconds;

TEST(PassThrottleTest, NoRequestsWhileTheUserIsBusyOrWaitsForPicturesAllOnceIdle)
{
    struct Case {
        int coreThreads;
        milliseconds sinceLastInput;
        bool picturesOnTheirWay;
        int expected;
    };
    const milliseconds busy = Analysis::kUserBusyFor - milliseconds(1);
    const milliseconds never = milliseconds::max(); // no input since the window opened
    for (const Case& c : {Case{16, milliseconds(0), false, 0}, Case{16, busy, false, 0},
                          Case{16, Analysis::kUserBusyFor, false, 16}, Case{16, milliseconds(60'000), false, 16},
                          Case{16, never, false, 16}, Case{4, milliseconds(0), false, 0}, Case{1, milliseconds(0), false, 0},
                          Case{0, milliseconds(60'000), false, 1},
                          // Idle, but a prefetch or a rebuilt output is still coming: it goes first.
                          Case{16, milliseconds(60'000), true, 0}, Case{16, never, true, 0}, Case{16, milliseconds(0), true, 0}})
        EXPECT_EQ(Analysis::PassRequestsInFlight(c.coreThreads, c.sinceLastInput, c.picturesOnTheirWay), c.expected)
            << c.coreThreads << " threads, " << c.sinceLastInput.count() << " ms since the last input, pictures "
            << (c.picturesOnTheirWay ? "on their way" : "at hand");
}

} // namespace

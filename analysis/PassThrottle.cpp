// The pass's requests in flight: few while the user is busy, every thread once idle.
#include "analysis/PassThrottle.h"

#include <algorithm>

namespace Analysis {

int PassRequestsInFlight(int coreThreads, std::chrono::milliseconds sinceLastInput)
{
    const int all = std::max(coreThreads, 1);
    return sinceLastInput >= kUserBusyFor ? all : std::max(all / 8, 1);
}

} // namespace Analysis

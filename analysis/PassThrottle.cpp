// The pass's requests in flight: none while the user is busy, every thread once idle.
#include "analysis/PassThrottle.h"

#include <algorithm>

namespace Analysis {

int PassRequestsInFlight(int coreThreads, std::chrono::milliseconds sinceLastInput, bool userPicturesOnTheirWay)
{
    if (sinceLastInput < kUserBusyFor || userPicturesOnTheirWay)
        return 0;
    return std::max(coreThreads, 1);
}

} // namespace Analysis

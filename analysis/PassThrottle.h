// How hard the analysis pass in the window may use the core: it yields to the user. While keys or the
// pointer are in use, and while pictures the user asked for are on their way, the pass asks for
// nothing more, so that those pictures never queue behind its own and the cores are free to make
// them; once the user has been idle a moment it uses every thread again. The batch analyser has no
// user to yield to and always uses every thread.
#pragma once

#include <chrono>

namespace Analysis {

// How long after the last key or pointer input the user counts as busy.
constexpr std::chrono::milliseconds kUserBusyFor{750};

// The pass's requests in flight: none while the last input is less than kUserBusyFor ago or the
// user's pictures are on their way, else coreThreads (at least one). Those already in flight return
// on their own.
int PassRequestsInFlight(int coreThreads, std::chrono::milliseconds sinceLastInput, bool userPicturesOnTheirWay);

} // namespace Analysis

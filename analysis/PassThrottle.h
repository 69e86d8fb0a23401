// How hard the analysis pass in the window may use the core: it yields to the user. While keys or the
// pointer are in use the pass keeps few requests in flight, so that the pictures a key asks for are
// not queued behind many of its own; once the user has been idle a moment it uses every thread again.
// The batch analyser has no user to yield to and always uses every thread.
#pragma once

#include <chrono>

namespace Analysis {

// How long after the last key or pointer input the user counts as busy.
constexpr std::chrono::milliseconds kUserBusyFor{750};

// The pass's requests in flight: coreThreads when the last input is kUserBusyFor or longer ago, else
// an eighth of them, at least one.
int PassRequestsInFlight(int coreThreads, std::chrono::milliseconds sinceLastInput);

} // namespace Analysis

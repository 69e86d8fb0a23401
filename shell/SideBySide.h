#pragma once

#include <functional>
#include <vector>

namespace Walnut {

// Runs the jobs at the same time, the first on the calling thread and each other one on a thread of
// its own, and returns when all have finished. For a few large, independent pieces of work (packing
// frames that arrived together), where starting a thread costs little beside the job.
void RunSideBySide(const std::vector<std::function<void()>>& jobs);

} // namespace Walnut

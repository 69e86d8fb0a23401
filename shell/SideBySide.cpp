#include "shell/SideBySide.h"

#include <system_error>
#include <thread>

namespace Walnut {

void RunSideBySide(const std::vector<std::function<void()>>& jobs)
{
    if (jobs.empty())
        return;
    std::vector<std::thread> others;
    for (size_t i = 1; i < jobs.size(); ++i) {
        try {
            others.emplace_back(jobs[i]);
        } catch (const std::system_error&) {
            // No thread to be had: the job runs here, later rather than never.
            jobs[i]();
        }
    }
    jobs[0]();
    for (std::thread& thread : others)
        thread.join();
}

} // namespace Walnut

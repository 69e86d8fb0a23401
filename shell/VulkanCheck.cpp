// Reporting Vulkan results and start-up failures.
#include "shell/VulkanCheck.h"

#include <cstdlib>

#include "diagnostics/Diagnostics.h"

namespace Walnut {

// Writes failures to Diagnostics before ending the process through std::exit, which does not run
// the destructors of objects on the stack.
void CheckVkResult(VkResult result)
{
    if (result == VK_SUCCESS)
        return;
    Diagnostics::Printf("[vulkan] Error: VkResult = %d\n", static_cast<int>(result));
    if (result < 0)
        std::exit(EXIT_FAILURE);
}

void FailStartup(const char* message, int exitStatus)
{
    Diagnostics::Write(message);
    std::exit(exitStatus);
}

} // namespace Walnut

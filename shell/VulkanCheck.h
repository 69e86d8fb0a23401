// Vulkan results and start-up failures, reported with a clear message.
#pragma once

#include <vulkan/vulkan.h>

namespace Walnut {

// Reports a Vulkan result other than success as "[vulkan] Error: VkResult = %d". A negative result
// is an error the shell cannot recover from and ends the process with a failure status; a positive
// one is a status (for example a timeout) and the caller goes on.
void CheckVkResult(VkResult result);

// Writes a start-up failure message and ends the process with the given status.
[[noreturn]] void FailStartup(const char* message, int exitStatus);

} // namespace Walnut

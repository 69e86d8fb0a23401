// The rules that pick the shell's GPU, surface format and present mode from the candidates.
#include "shell/GpuSelection.h"

#include <algorithm>
#include <array>

namespace Walnut {

std::size_t ChoosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& deviceTypes)
{
    // For integrated, discrete, discrete the result is 1.
    const auto discrete = std::find(deviceTypes.begin(), deviceTypes.end(), VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
    return discrete == deviceTypes.end() ? 0 : static_cast<std::size_t>(discrete - deviceTypes.begin());
}

VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& offered)
{
    constexpr std::array<VkFormat, 4> kPreferred = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                                    VK_FORMAT_B8G8R8_UNORM, VK_FORMAT_R8G8B8_UNORM};
    constexpr VkColorSpaceKHR kColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

    if (offered.size() == 1 && offered[0].format == VK_FORMAT_UNDEFINED)
        return {kPreferred[0], kColorSpace};
    // The preference order is the outer loop, so it outranks the surface's order: if R8G8B8A8 is
    // offered before B8G8R8A8, the latter still wins.
    for (const VkFormat format : kPreferred) {
        for (const VkSurfaceFormatKHR& candidate : offered) {
            if (candidate.format == format && candidate.colorSpace == kColorSpace)
                return candidate;
        }
    }
    return offered[0];
}

uint32_t ChooseSwapchainImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    // A minimum of 2 gives 3 images, or 2 if the maximum is also 2. The maximum is applied last,
    // so it wins over the lower bound.
    uint32_t count = std::max<uint32_t>(capabilities.minImageCount + 1, 2);
    if (capabilities.maxImageCount != 0)
        count = std::min(count, capabilities.maxImageCount);
    return count;
}

VkExtent2D ChooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t framebufferWidth,
                                 uint32_t framebufferHeight)
{
    // Vulkan uses UINT32_MAX to say that the swap chain sets the size. Then a width of 5000 with a
    // limit of 4096 becomes 4096.
    if (capabilities.currentExtent.width != UINT32_MAX)
        return capabilities.currentExtent;
    return {std::clamp(framebufferWidth, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            std::clamp(framebufferHeight, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

bool WritesTexturesInPlace(const InPlaceTextureSupport& support)
{
    constexpr VkFormatFeatureFlags kSampledLinearly =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    const bool unifiedMemory = support.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ||
                               support.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Comparing against the whole mask demands both features; a plain non-zero test would accept
    // either.
    return unifiedMemory && support.sharedMemory && !support.stagingForced &&
           (support.linearFeatures & kSampledLinearly) == kSampledLinearly;
}

} // namespace Walnut

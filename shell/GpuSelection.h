// The rules by which the shell picks its GPU and swap-chain settings, apart from the Vulkan calls that
// gather the candidates, so that the rules can be checked without a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

namespace Walnut {

// The first discrete GPU in the list, else the first device. The list must not be empty.
std::size_t ChoosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& deviceTypes);

// The first of B8G8R8A8, R8G8B8A8, B8G8R8, R8G8B8 (UNORM) that the surface offers with the sRGB
// non-linear colour space, so pixel values reach the screen unchanged. A surface that leaves the
// format open (a single UNDEFINED entry) gets B8G8R8A8; one that offers none of them, its first.
// The list must not be empty.
VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& offered);

// One image more than the surface's minimum, at least 2, within the surface's maximum (0: no limit).
uint32_t ChooseSwapchainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

// The surface's own extent when it fixes one, else the framebuffer size clamped to the surface's
// limits.
VkExtent2D ChooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t framebufferWidth,
                                 uint32_t framebufferHeight);

// What a device offers for pictures that the host writes straight into textures: linear RGBA8
// textures, host-visible memory that the device reads as its own, and the device's kind.
struct InPlaceTextureSupport {
    VkPhysicalDeviceType deviceType = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    VkFormatFeatureFlags linearFeatures = 0; // of R8G8B8A8_UNORM with linear tiling
    bool sharedMemory = false;               // a device-local, host-visible, coherent memory type for them
    bool stagingForced = false;              // the user asked for staging copies (FIELDLOOM_STAGED_UPLOADS)
};

// Whether pictures go straight into mapped linear textures instead of through a staging buffer and a
// copy. Only where the GPU's memory is the host's (an integrated or a software GPU): there a copy is
// pure cost, while a discrete GPU would read linear textures across the bus at every draw. The
// textures must be sampleable with linear filtering.
bool WritesTexturesInPlace(const InPlaceTextureSupport& support);

} // namespace Walnut

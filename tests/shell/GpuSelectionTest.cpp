// Which GPU and which swap-chain settings the shell picks from what the system offers.
#include <gtest/gtest.h>

#include <vector>

#include "shell/GpuSelection.h"

namespace {

// The types stand in the order the system lists the devices; chosen is an index into that list.
struct DeviceCase {
    std::vector<VkPhysicalDeviceType> types;
    std::size_t chosen;
};

TEST(GpuSelectionTest, PrefersTheFirstDiscreteGpuElseTheFirstDevice)
{
    // The third case has discrete GPUs at 1 and 2 and expects 1, so the first of equals wins. In
    // the last, the discrete GPU at 2 beats the CPU and virtual devices listed before it.
    const std::vector<DeviceCase> cases = {
        {{VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
        {{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
        {{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
          VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
         1},
        {{VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 2},
    };
    for (const DeviceCase& c : cases)
        EXPECT_EQ(Walnut::ChoosePhysicalDevice(c.types), c.chosen) << "of " << c.types.size() << " devices";
}

struct FormatCase {
    const char* name;
    std::vector<VkSurfaceFormatKHR> offered;
    VkSurfaceFormatKHR chosen;
};

constexpr VkColorSpaceKHR kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

TEST(GpuSelectionTest, PicksAnUnormFormatWithTheSrgbColourSpace)
{
    // A lone VK_FORMAT_UNDEFINED is how a surface says that it takes any format. In the
    // colour-space case the usual favourite, B8G8R8A8_UNORM, is offered first but with another
    // colour space, so the choice falls to B8G8R8_UNORM: format and colour space have to fit
    // together.
    const std::vector<FormatCase> cases = {
        {"open choice", {{VK_FORMAT_UNDEFINED, kSrgb}}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
        {"preference order, not offer order",
         {{VK_FORMAT_R8G8B8A8_UNORM, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
        {"sRGB-encoding formats are passed over",
         {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
        {"other colour spaces are passed over",
         {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT}, {VK_FORMAT_B8G8R8_UNORM, kSrgb}},
         {VK_FORMAT_B8G8R8_UNORM, kSrgb}},
        {"nothing fits: the surface's first",
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}},
    };
    for (const FormatCase& c : cases) {
        // Vulkan's C structs have no operator==, so the two members are compared one by one.
        const VkSurfaceFormatKHR chosen = Walnut::ChooseSurfaceFormat(c.offered);
        EXPECT_EQ(chosen.format, c.chosen.format) << c.name;
        EXPECT_EQ(chosen.colorSpace, c.chosen.colorSpace) << c.name;
    }
}

TEST(GpuSelectionTest, SwapChainHasAtLeastTwoImagesWithinTheSurfaceLimit)
{
    // A maximum of 0 means no limit, so it must not be used as an upper bound: minimum 1 still
    // gives 2. With minimum and maximum both 3, asking for one more than the minimum would give 4,
    // past what the surface allows.
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageCount = 1;
    capabilities.maxImageCount = 0; // no limit
    EXPECT_EQ(Walnut::ChooseSwapchainImageCount(capabilities), 2u);
    capabilities.minImageCount = 3;
    capabilities.maxImageCount = 3;
    EXPECT_EQ(Walnut::ChooseSwapchainImageCount(capabilities), 3u);
}

struct InPlaceCase {
    const char* name;
    Walnut::InPlaceTextureSupport support;
    bool inPlace;
};

TEST(GpuSelectionTest, WritesTexturesInPlaceOnlyWhereTheGpuSharesTheHostsMemory)
{
    constexpr VkFormatFeatureFlags kSampled =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    // Each case that expects false differs from the software GPU in a single member, so a failure
    // points at the condition that broke. The members are given by position: device type, format
    // features, shared memory type, staging asked for. Swapping the two bools in the struct would
    // still compile and change what the cases mean.
    const std::vector<InPlaceCase> cases = {
        {"software GPU", {VK_PHYSICAL_DEVICE_TYPE_CPU, kSampled, true, false}, true},
        {"integrated GPU", {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, kSampled, true, false}, true},
        {"discrete GPU", {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, kSampled, true, false}, false},
        {"no shared memory type", {VK_PHYSICAL_DEVICE_TYPE_CPU, kSampled, false, false}, false},
        {"not filtered linearly",
         {VK_PHYSICAL_DEVICE_TYPE_CPU, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true, false}, false},
        {"not sampled", {VK_PHYSICAL_DEVICE_TYPE_CPU, 0, true, false}, false},
        {"staging asked for", {VK_PHYSICAL_DEVICE_TYPE_CPU, kSampled, true, true}, false},
    };
    for (const InPlaceCase& c : cases)
        EXPECT_EQ(Walnut::WritesTexturesInPlace(c.support), c.inPlace) << c.name;
}

} // namespace

// The window's swap chain and the frames in flight that record into it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "shell/GpuDevice.h"

namespace Walnut {

// The window's swap chain (FIFO, one render pass that clears and draws into the acquired image) and
// the frames in flight that record into it.
class Swapchain {
public:
    Swapchain(GpuDevice& device, uint32_t width, uint32_t height);
    ~Swapchain();
    Swapchain(const Swapchain&) = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    VkRenderPass RenderPass() const { return m_RenderPass; }

    // Set when acquiring or presenting found the swap chain out of date or suboptimal.
    bool RebuildPending() const { return m_RebuildPending; }
    // Waits for the GPU, then makes a new swap chain for a framebuffer of this (non-zero) size.
    void Rebuild(uint32_t width, uint32_t height);

    // Waits until the frame last recorded in the next slot has finished, acquires an image and begins
    // the render pass that clears it. Returns null, with a rebuild pending, when the swap chain no
    // longer fits the window; nothing is to be drawn or presented then.
    VkCommandBuffer BeginFrame(const VkClearColorValue& clearColor);
    // Ends the render pass, submits the frame and presents it.
    void EndFrame();
    // The frame slot of the frame between BeginFrame and EndFrame.
    uint32_t FrameSlot() const { return m_FrameSlot; }

private:
    struct FrameInFlight {
        VkCommandPool CommandPool = VK_NULL_HANDLE;
        VkCommandBuffer Commands = VK_NULL_HANDLE;
        VkFence Finished = VK_NULL_HANDLE;
        VkSemaphore ImageAcquired = VK_NULL_HANDLE;
    };

    void CreateRenderPass();
    void CreateSwapchain(uint32_t width, uint32_t height);
    void DestroyImageResources();
    void CreateAcquireSemaphores();
    void DestroyAcquireSemaphores();

    GpuDevice& m_Device;
    VkSurfaceFormatKHR m_SurfaceFormat{};
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkSwapchainKHR m_Swapchain = VK_NULL_HANDLE;
    VkExtent2D m_Extent{};
    // Per swap-chain image: rendering into an image finishes before it is presented.
    std::vector<VkImageView> m_ImageViews;
    std::vector<VkFramebuffer> m_Framebuffers;
    std::vector<VkSemaphore> m_RenderFinished;
    std::array<FrameInFlight, GpuDevice::kFramesInFlight> m_Frames;
    uint32_t m_FrameSlot = 0;
    uint32_t m_ImageIndex = 0;
    bool m_RebuildPending = false;
};

} // namespace Walnut

// The GPU the shell draws with: its Vulkan objects, descriptor sets and mapped host buffers.
#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "shell/ReleaseQueue.h"

struct GLFWwindow;

namespace Walnut {

// A texture's descriptor set and the pool it came from (sets go back to their own pool).
struct TextureSet {
    VkDescriptorSet Set = VK_NULL_HANDLE;
    VkDescriptorPool Pool = VK_NULL_HANDLE;
};

// A host-visible, coherent buffer that stays mapped for its whole life.
struct HostBuffer {
    VkBuffer Buffer = VK_NULL_HANDLE;
    VkDeviceMemory Memory = VK_NULL_HANDLE;
    VkDeviceSize Size = 0;
    void* Mapped = nullptr;
};

// The Vulkan instance, the window's surface, the chosen GPU with its one graphics-and-present queue,
// and what every texture shares (descriptor layout and pool, sampler).
class GpuDevice {
public:
    static constexpr uint32_t kFramesInFlight = 2;

    // Sets everything up for the window; a failure ends the process after its message.
    explicit GpuDevice(GLFWwindow* window);
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    VkPhysicalDevice PhysicalDevice() const { return m_PhysicalDevice; }
    VkDevice Device() const { return m_Device; }
    VkQueue Queue() const { return m_Queue; }
    uint32_t QueueFamily() const { return m_QueueFamily; }
    VkSurfaceKHR Surface() const { return m_Surface; }
    VkDescriptorSetLayout TextureSetLayout() const { return m_TextureSetLayout; }

    uint32_t FindMemoryType(uint32_t allowedTypes, VkMemoryPropertyFlags properties) const;

    HostBuffer CreateHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage) const;
    void DestroyHostBuffer(HostBuffer& buffer) const;

    // A descriptor set for one texture (binding 0: the image, sampled in `layout`, with the shared
    // linear, repeating sampler). Another descriptor pool is made whenever the ones there are run
    // full, so the number of textures is bounded by memory only.
    TextureSet CreateTextureSet(VkImageView view, VkImageLayout layout);
    void FreeTextureSet(const TextureSet& set);

    // GPU objects let go while frames are in flight wait here for their last frame.
    ReleaseQueue& Releases() { return m_Releases; }

private:
    void CreateInstance();
    void PickPhysicalDevice();
    void PickQueueFamily();
    void CreateDevice();
    void CreateTextureObjects();
    VkDescriptorPool CreateDescriptorPool() const;

    VkInstance m_Instance = VK_NULL_HANDLE;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    VkPhysicalDevice m_PhysicalDevice = VK_NULL_HANDLE;
    uint32_t m_QueueFamily = 0;
    VkDevice m_Device = VK_NULL_HANDLE;
    VkQueue m_Queue = VK_NULL_HANDLE;
    VkDescriptorSetLayout m_TextureSetLayout = VK_NULL_HANDLE;
    struct DescriptorPool {
        VkDescriptorPool Pool = VK_NULL_HANDLE;
        uint32_t Sets = 0; // allocated from it and not yet freed
    };
    std::vector<DescriptorPool> m_DescriptorPools; // the newest last
    VkSampler m_Sampler = VK_NULL_HANDLE;
    ReleaseQueue m_Releases{kFramesInFlight};
};

} // namespace Walnut

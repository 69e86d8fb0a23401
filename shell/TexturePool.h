#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include <vulkan/vulkan.h>

#include "shell/GpuDevice.h"

namespace Walnut {

// An RGBA8 texture (at least 1 × 1) with its view and descriptor set. Plain handles: the pool that
// made it destroys it.
struct Texture {
    uint32_t Width = 0;
    uint32_t Height = 0;
    VkImage Image = VK_NULL_HANDLE;
    VkDeviceMemory Memory = VK_NULL_HANDLE;
    VkImageView View = VK_NULL_HANDLE;
    VkDescriptorSet Set = VK_NULL_HANDLE;
};

// Textures that images let go, kept for the next image of the same size: a load or a rebuild makes
// new images of the clip's size, and their textures come from the ones the old images had, instead
// of being created and faulted in again. What is kept is bounded; the oldest go first.
class TexturePool {
public:
    explicit TexturePool(GpuDevice& device) : m_Device(device) {}
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // A texture of this size, kept or new; its content is undefined until written.
    std::unique_ptr<Texture> Acquire(uint32_t width, uint32_t height);
    // No frame can use the texture any more.
    void Recycle(std::unique_ptr<Texture> texture);

private:
    std::unique_ptr<Texture> Create(uint32_t width, uint32_t height) const;
    void Destroy(Texture& texture) const;

    GpuDevice& m_Device;
    std::deque<std::unique_ptr<Texture>> m_Kept; // the most recently let go at the back
    uint64_t m_KeptBytes = 0;
};

} // namespace Walnut

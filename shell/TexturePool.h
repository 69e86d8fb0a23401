// The textures images use, kept by size for reuse.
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
    TextureSet Set;
    // A texture written in place by the host (linear tiling, memory mapped for its whole life, sampled
    // in the general layout); null for one filled by copies on the GPU.
    uint8_t* Mapped = nullptr;
    VkDeviceSize RowPitch = 0;
    // Written in place and not yet moved out of its initial layout (which keeps the host's writes).
    bool Preinitialised = false;
};

// Textures that images let go, kept for the next image of the same size: a load or a rebuild makes
// new images of the clip's size, and their textures come from the ones the old images had, instead
// of being created and faulted in again. What is kept is bounded; the oldest go first.
//
// It also makes the textures that the host writes in place (CreateInPlace), where the device shares
// the host's memory; their owner keeps them (see PixelStaging) and gives them to Destroy.
class TexturePool {
public:
    explicit TexturePool(GpuDevice& device);
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // A texture of this size, kept or new; its content is undefined until written.
    std::unique_ptr<Texture> Acquire(uint32_t width, uint32_t height);
    // No frame can use the texture any more.
    void Recycle(std::unique_ptr<Texture> texture);

    // Whether pictures of this size can be written straight into textures (CreateInPlace).
    bool WritesInPlace(uint32_t width, uint32_t height) const;
    // A texture the host writes through Mapped, with rows RowPitch bytes apart; only where WritesInPlace.
    std::unique_ptr<Texture> CreateInPlace(uint32_t width, uint32_t height);
    void Destroy(std::unique_ptr<Texture> texture);

private:
    std::unique_ptr<Texture> Create(uint32_t width, uint32_t height, VkImageTiling tiling);
    void Release(Texture& texture) const;

    GpuDevice& m_Device;
    std::deque<std::unique_ptr<Texture>> m_Kept; // the most recently let go at the back
    uint64_t m_KeptBytes = 0;
    // The largest in-place texture; 0 × 0 when the device gets its textures by copies.
    VkExtent3D m_InPlaceLimit{0, 0, 0};
};

} // namespace Walnut

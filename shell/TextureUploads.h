// Every texture upload of a frame, in one submission from a persistent staging ring.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>

#include "shell/GpuDevice.h"
#include "shell/StagingRing.h"
#include "shell/TexturePool.h"

namespace Walnut {

// Every texture upload and clear of a frame, recorded into one command buffer that is submitted with
// one fence before the frame's own commands, from one persistent, mapped staging buffer used as a
// ring (StagingRing). The ring grows to hold two frames' uploads (one frame's batch in flight while
// the next records), so stepping through a clip neither creates buffers nor waits for the GPU.
class TextureUploads {
public:
    explicit TextureUploads(GpuDevice& device);
    // Waits for the batches in flight.
    ~TextureUploads();
    TextureUploads(const TextureUploads&) = delete;
    TextureUploads& operator=(const TextureUploads&) = delete;

    // Lets `write` fill the width × height × 4 bytes of the image's new content straight in staging
    // memory, and records the copy into the image (R8G8B8A8, any layout before, sampling layout after).
    void Upload(VkImage image, uint32_t width, uint32_t height, const std::function<void(uint8_t*)>& write);
    // Records the copy of width × height × 4 bytes (rows without padding) from `source`, a staging
    // buffer of the caller's, into the image; `whenDone` runs once the GPU has finished the copy (the
    // buffer may be written again from then on).
    void Copy(VkBuffer source, VkImage image, uint32_t width, uint32_t height, std::function<void()> whenDone);
    // Records clearing the image to transparent black, leaving it in the sampling layout.
    void Clear(VkImage image);
    // Makes a texture that the host has written in place ready for sampling; its first use records
    // the one layout change such a texture needs, later ones nothing (frames read the host's writes
    // as they stand when the frame is submitted).
    void PrepareInPlace(Texture& texture);

    // Submits what was recorded since the last call; a frame calls it before submitting its own
    // commands, which then see the uploads.
    void SubmitFrame();
    // Submits what was recorded and waits until the GPU has finished every upload.
    void WaitIdle();

private:
    struct Batch {
        VkCommandBuffer Commands = VK_NULL_HANDLE;
        VkFence Done = VK_NULL_HANDLE;
        uint64_t RingBatch = 0;
        std::vector<std::function<void()>> WhenDone;
    };

    VkCommandBuffer Recording();
    void RecordCopy(VkBuffer source, uint64_t offset, VkImage image, uint32_t width, uint32_t height);
    void SubmitBatch();
    void ReclaimFinished();
    uint64_t ReserveStaging(uint64_t size);
    void ResizeStaging(uint64_t capacity);

    GpuDevice& m_Device;
    VkCommandPool m_CommandPool = VK_NULL_HANDLE;
    HostBuffer m_Staging;
    StagingRing m_Ring;
    std::optional<Batch> m_Recording;
    std::deque<Batch> m_InFlight;
    std::vector<Batch> m_Spare;
    // Staged since the last SubmitFrame: what one frame needs sizes the ring.
    uint64_t m_FrameBytes = 0;
};

} // namespace Walnut

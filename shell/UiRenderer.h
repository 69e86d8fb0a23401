// Drawing Dear ImGui's draw data with Vulkan.
#pragma once

#include <array>

#include <vulkan/vulkan.h>

#include "shell/GpuDevice.h"

struct ImDrawData;

namespace Walnut {

// Draws Dear ImGui's draw data into the current render pass. Each draw command binds the descriptor
// set that its texture id names (the font atlas or a Walnut::Image), so every image shows its own
// pixels. Vertices and indices go through host-visible buffers, one pair per frame in flight.
class UiRenderer {
public:
    UiRenderer(GpuDevice& device, VkRenderPass renderPass);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Records the draw data into `commands`, inside the render pass, for the frame in `frameSlot`
    // (whose previous use of its buffers has finished).
    void Draw(const ImDrawData& drawData, VkCommandBuffer commands, uint32_t frameSlot);

private:
    struct FrameBuffers {
        HostBuffer Vertices;
        HostBuffer Indices;
    };

    void CreatePipeline(VkRenderPass renderPass);
    void EnsureCapacity(HostBuffer& buffer, VkDeviceSize size, VkBufferUsageFlags usage);
    void SetRenderState(const ImDrawData& drawData, VkCommandBuffer commands, const FrameBuffers& buffers) const;

    GpuDevice& m_Device;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    std::array<FrameBuffers, GpuDevice::kFramesInFlight> m_Buffers;
};

} // namespace Walnut

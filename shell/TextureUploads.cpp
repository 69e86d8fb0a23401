// A frame's texture uploads and clears, recorded into one command buffer from the staging ring.
#include "shell/TextureUploads.h"

#include <algorithm>
#include <utility>

#include "shell/VulkanCheck.h"

namespace Walnut {

namespace {

// Enough for the font atlas and a small clip's cycle; a larger one grows the ring once.
constexpr uint64_t kInitialStagingBytes = 16ull << 20;
// One frame's uploads in flight while the next frame records its own.
constexpr uint64_t kFramesOfStaging = 2;
// Beyond this a frame's uploads take turns in the ring, waiting for the GPU in between.
constexpr uint64_t kMaxStagingBytes = 512ull << 20;
// Copy offsets at the strictest alignment Vulkan devices ask for (optimalBufferCopyOffsetAlignment).
constexpr uint64_t kCopyAlignment = 256;

constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// One layout change of a texture, with the accesses and stages it orders.
struct LayoutTransition {
    VkImageLayout from;
    VkImageLayout to;
    VkAccessFlags sourceAccess;
    VkAccessFlags destinationAccess;
    VkPipelineStageFlags sourceStage;
    VkPipelineStageFlags destinationStage;
};

// Whatever was in the texture is replaced whole, so the old layout (and content) does not matter;
// frames submitted earlier may still read it, hence the wait for their fragment shaders.
constexpr LayoutTransition kForWrite{VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                     VK_PIPELINE_STAGE_TRANSFER_BIT};
// Frames submitted later sample what was written.
constexpr LayoutTransition kForSampling{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                        VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};

// A texture written in place goes once from the layout that kept the host's first writes to the one
// both the host and the sampling may use; later host writes need no barrier, since a submission
// makes every host write before it visible.
constexpr LayoutTransition kInPlaceForSampling{VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL,
                                               VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                               VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};

void Transition(VkCommandBuffer commands, VkImage image, const LayoutTransition& transition)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = transition.sourceAccess;
    barrier.dstAccessMask = transition.destinationAccess;
    barrier.oldLayout = transition.from;
    barrier.newLayout = transition.to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = kColorRange;
    vkCmdPipelineBarrier(commands, transition.sourceStage, transition.destinationStage, 0, 0, nullptr, 0, nullptr, 1,
                         &barrier);
}

} // namespace

TextureUploads::TextureUploads(GpuDevice& device) : m_Device(device), m_Ring(kInitialStagingBytes)
{
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = device.QueueFamily();
    CheckVkResult(vkCreateCommandPool(device.Device(), &poolInfo, nullptr, &m_CommandPool));
    m_Staging = device.CreateHostBuffer(kInitialStagingBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
}

TextureUploads::~TextureUploads()
{
    WaitIdle();
    const VkDevice vk = m_Device.Device();
    for (const Batch& batch : m_Spare) {
        vkDestroyFence(vk, batch.Done, nullptr);
        vkFreeCommandBuffers(vk, m_CommandPool, 1, &batch.Commands);
    }
    vkDestroyCommandPool(vk, m_CommandPool, nullptr);
    m_Device.DestroyHostBuffer(m_Staging);
}

void TextureUploads::Upload(VkImage image, uint32_t width, uint32_t height,
                            const std::function<void(uint8_t*)>& write)
{
    const uint64_t size = uint64_t{width} * height * 4;
    const uint64_t offset = ReserveStaging(size);
    write(static_cast<uint8_t*>(m_Staging.Mapped) + offset);
    RecordCopy(m_Staging.Buffer, offset, image, width, height);
}

void TextureUploads::Copy(VkBuffer source, VkImage image, uint32_t width, uint32_t height,
                          std::function<void()> whenDone)
{
    RecordCopy(source, 0, image, width, height);
    m_Recording->WhenDone.push_back(std::move(whenDone));
}

void TextureUploads::RecordCopy(VkBuffer source, uint64_t offset, VkImage image, uint32_t width, uint32_t height)
{
    const VkCommandBuffer commands = Recording();
    Transition(commands, image, kForWrite);
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commands, source, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    Transition(commands, image, kForSampling);
}

void TextureUploads::PrepareInPlace(Texture& texture)
{
    if (!texture.Preinitialised)
        return;
    Transition(Recording(), texture.Image, kInPlaceForSampling);
    texture.Preinitialised = false;
}

void TextureUploads::Clear(VkImage image)
{
    const VkCommandBuffer commands = Recording();
    Transition(commands, image, kForWrite);
    const VkClearColorValue transparent{};
    vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &transparent, 1, &kColorRange);
    Transition(commands, image, kForSampling);
}

void TextureUploads::SubmitFrame()
{
    ReclaimFinished();
    SubmitBatch();
    m_FrameBytes = 0;
}

void TextureUploads::WaitIdle()
{
    SubmitBatch();
    for (const Batch& batch : m_InFlight)
        CheckVkResult(vkWaitForFences(m_Device.Device(), 1, &batch.Done, VK_TRUE, UINT64_MAX));
    ReclaimFinished();
}

VkCommandBuffer TextureUploads::Recording()
{
    if (m_Recording)
        return m_Recording->Commands;
    Batch batch;
    if (!m_Spare.empty()) {
        batch = std::move(m_Spare.back());
        m_Spare.pop_back();
    } else {
        VkCommandBufferAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocInfo.commandPool = m_CommandPool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        CheckVkResult(vkAllocateCommandBuffers(m_Device.Device(), &allocInfo, &batch.Commands));
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        CheckVkResult(vkCreateFence(m_Device.Device(), &fenceInfo, nullptr, &batch.Done));
    }
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVkResult(vkBeginCommandBuffer(batch.Commands, &beginInfo));
    m_Recording = std::move(batch);
    return m_Recording->Commands;
}

void TextureUploads::SubmitBatch()
{
    if (!m_Recording)
        return;
    Batch batch = std::move(*m_Recording);
    m_Recording.reset();
    CheckVkResult(vkEndCommandBuffer(batch.Commands));
    batch.RingBatch = m_Ring.CloseBatch();
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &batch.Commands;
    CheckVkResult(vkQueueSubmit(m_Device.Queue(), 1, &submit, batch.Done));
    m_InFlight.push_back(std::move(batch));
}

void TextureUploads::ReclaimFinished()
{
    const VkDevice vk = m_Device.Device();
    while (!m_InFlight.empty() && vkGetFenceStatus(vk, m_InFlight.front().Done) == VK_SUCCESS) {
        Batch batch = std::move(m_InFlight.front());
        m_InFlight.pop_front();
        m_Ring.Release(batch.RingBatch);
        for (std::function<void()>& whenDone : batch.WhenDone)
            whenDone();
        batch.WhenDone.clear();
        CheckVkResult(vkResetFences(vk, 1, &batch.Done));
        CheckVkResult(vkResetCommandBuffer(batch.Commands, 0));
        m_Spare.push_back(std::move(batch));
    }
}

uint64_t TextureUploads::ReserveStaging(uint64_t size)
{
    m_FrameBytes += size;
    ReclaimFinished();
    if (const std::optional<uint64_t> offset = m_Ring.Allocate(size, kCopyAlignment))
        return *offset;
    // No room: what is recorded goes to the GPU, and the ring is free once the GPU has it all.
    WaitIdle();
    const uint64_t wanted = std::min(kFramesOfStaging * m_FrameBytes, kMaxStagingBytes) + kCopyAlignment;
    if (std::max(wanted, size) > m_Ring.Capacity())
        ResizeStaging(std::max({wanted, size, std::min(2 * m_Ring.Capacity(), kMaxStagingBytes)}));
    return *m_Ring.Allocate(size, kCopyAlignment);
}

void TextureUploads::ResizeStaging(uint64_t capacity)
{
    m_Device.DestroyHostBuffer(m_Staging);
    m_Staging = m_Device.CreateHostBuffer(capacity, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    m_Ring.Resize(capacity);
}

} // namespace Walnut

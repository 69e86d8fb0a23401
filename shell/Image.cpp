#include "shell/Walnut/Image.h"

#include <algorithm>
#include <cstring>

#include "shell/ShellGpu.h"
#include "shell/VulkanCheck.h"
#include "shell/Walnut/Application.h"

namespace Walnut {

// An RGBA8 texture with its descriptor set. An image of zero width or height still gets a 1 × 1
// texture (cleared, never uploaded) so that it can be drawn like any other.
struct Image::GpuTexture {
    GpuTexture(GpuDevice& device, uint32_t width, uint32_t height, const void* pixels);
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    void Upload(const void* pixels);
    void Clear();

    GpuDevice& Device;
    uint32_t Width;
    uint32_t Height;
    VkImage Texture = VK_NULL_HANDLE;
    VkDeviceMemory Memory = VK_NULL_HANDLE;
    VkImageView View = VK_NULL_HANDLE;
    VkDescriptorSet Set = VK_NULL_HANDLE;
};

namespace {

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
constexpr LayoutTransition kForSampling{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                        VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};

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

Image::GpuTexture::GpuTexture(GpuDevice& device, uint32_t width, uint32_t height, const void* pixels)
    : Device(device), Width(width), Height(height)
{
    const VkDevice vk = device.Device();
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {std::max(width, 1u), std::max(height, 1u), 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckVkResult(vkCreateImage(vk, &imageInfo, nullptr, &Texture));

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(vk, Texture, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex =
        device.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    CheckVkResult(vkAllocateMemory(vk, &allocInfo, nullptr, &Memory));
    CheckVkResult(vkBindImageMemory(vk, Texture, Memory, 0));

    VkImageViewCreateInfo viewInfo{};

    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = Texture;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    viewInfo.subresourceRange = kColorRange;
    CheckVkResult(vkCreateImageView(vk, &viewInfo, nullptr, &View));
    Set = device.CreateTextureSet(View);

    // A texture is always in its sampling layout with defined content, also before its first upload.
    if (pixels && width > 0 && height > 0)
        Upload(pixels);
    else
        Clear();
}

Image::GpuTexture::~GpuTexture()
{
    // An image that outlives the shell lost its device with it; there is nothing left to release.
    if (!Application::Get())
        return;
    // Frames in flight may still draw this texture: its objects go when they have finished.
    GpuDevice& device = Device;
    Device.Releases().Defer([&device, texture = Texture, memory = Memory, view = View, set = Set] {
        device.FreeTextureSet(set);
        vkDestroyImageView(device.Device(), view, nullptr);
        vkDestroyImage(device.Device(), texture, nullptr);
        vkFreeMemory(device.Device(), memory, nullptr);
    });
}

void Image::GpuTexture::Upload(const void* pixels)
{
    const VkDeviceSize size = static_cast<VkDeviceSize>(Width) * Height * 4;
    if (size == 0)
        return;
    HostBuffer staging = Device.CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging.Mapped, pixels, size);

    const bool finished = Device.SubmitAndWait([&](VkCommandBuffer commands) {
        Transition(commands, Texture, kForWrite);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {Width, Height, 1};
        vkCmdCopyBufferToImage(commands, staging.Buffer, Texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        Transition(commands, Texture, kForSampling);
    });
    if (finished) {
        Device.DestroyHostBuffer(staging);
    } else {
        GpuDevice& device = Device;
        Device.Releases().Defer([&device, staging]() mutable { device.DestroyHostBuffer(staging); });
    }
}

void Image::GpuTexture::Clear()
{
    Device.SubmitAndWait([&](VkCommandBuffer commands) {
        Transition(commands, Texture, kForWrite);
        const VkClearColorValue transparent{};
        vkCmdClearColorImage(commands, Texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &transparent, 1, &kColorRange);
        Transition(commands, Texture, kForSampling);
    });
}

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (Application* app = Application::Get())
        m_Gpu = std::make_unique<GpuTexture>(app->Graphics().Device, width, height, pixels);
    else if (pixels)
        UploadPixels(pixels);
}

Image::~Image() = default;

void Image::UploadPixels(const void* pixels)
{
    if (m_Gpu) {
        m_Gpu->Upload(pixels);
        return;
    }
    const size_t size = static_cast<size_t>(m_Width) * m_Height * 4;
    m_HeadlessPixels.resize(size);
    std::memcpy(m_HeadlessPixels.data(), pixels, size);
}

ImTextureID Image::TextureId() const
{
    if (m_Gpu)
        return reinterpret_cast<ImTextureID>(m_Gpu->Set);
    // Headless: a handle that is unique per image, so tests can tell which image a draw command shows.
    return reinterpret_cast<ImTextureID>(const_cast<Image*>(this));
}

} // namespace Walnut

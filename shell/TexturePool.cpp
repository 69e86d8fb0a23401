// Making, keeping and destroying the textures images are drawn from.
#include "shell/TexturePool.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "shell/GpuSelection.h"
#include "shell/VulkanCheck.h"

namespace Walnut {

namespace {

// Two cycles of pictures at 1080p (15 textures of up to 8 MB each): what the picture cache lets go of
// while stepping comes back as the next arrivals' textures, and a load does not keep a whole cache.
constexpr uint64_t kKeptBytesLimit = 256ull << 20;
// As many for small pictures, whose bytes would let thousands of textures be kept.
constexpr size_t kKeptCountLimit = 32;

constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;
// A texture filled by copies is also their destination; one written in place is only sampled, which
// every device that has linear textures allows.
constexpr VkImageUsageFlags kCopiedUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
constexpr VkImageUsageFlags kInPlaceUsage = VK_IMAGE_USAGE_SAMPLED_BIT;
// The memory of an in-place texture: the host writes it, and the device reads it as its own.
constexpr VkMemoryPropertyFlags kSharedMemory =
    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

uint64_t TextureBytes(const Texture& texture)
{
    return uint64_t{texture.Width} * texture.Height * 4;
}

VkImageCreateInfo ImageInfo(uint32_t width, uint32_t height, VkImageTiling tiling)
{
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = kFormat;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = tiling;
    imageInfo.usage = tiling == VK_IMAGE_TILING_LINEAR ? kInPlaceUsage : kCopiedUsage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // A linear texture keeps what the host writes before its first layout change only from this one.
    imageInfo.initialLayout = tiling == VK_IMAGE_TILING_LINEAR ? VK_IMAGE_LAYOUT_PREINITIALIZED : VK_IMAGE_LAYOUT_UNDEFINED;
    return imageInfo;
}

bool HasMemoryType(VkPhysicalDevice device, uint32_t allowedTypes, VkMemoryPropertyFlags properties)
{
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(device, &memory);
    for (uint32_t type = 0; type < memory.memoryTypeCount; ++type)
        if ((allowedTypes & (1u << type)) && (memory.memoryTypes[type].propertyFlags & properties) == properties)
            return true;
    return false;
}

// The largest linear texture the device samples in place from shared memory; 0 × 0 when it should get
// its textures by copies instead (see WritesTexturesInPlace).
VkExtent3D InPlaceLimit(const GpuDevice& device)
{
    InPlaceTextureSupport support;
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device.PhysicalDevice(), &properties);
    support.deviceType = properties.deviceType;
    VkFormatProperties format;
    vkGetPhysicalDeviceFormatProperties(device.PhysicalDevice(), kFormat, &format);
    support.linearFeatures = format.linearTilingFeatures;
    const char* forced = std::getenv("FIELDLOOM_STAGED_UPLOADS");
    support.stagingForced = forced && *forced && std::string_view(forced) != "0";
    VkImageFormatProperties limits{};
    if (vkGetPhysicalDeviceImageFormatProperties(device.PhysicalDevice(), kFormat, VK_IMAGE_TYPE_2D,
                                                 VK_IMAGE_TILING_LINEAR, kInPlaceUsage, 0, &limits) != VK_SUCCESS)
        return {0, 0, 0};
    // Which memory a linear texture may live in is known from one made to ask.
    VkImage probe = VK_NULL_HANDLE;
    const VkImageCreateInfo probeInfo = ImageInfo(1, 1, VK_IMAGE_TILING_LINEAR);
    if (vkCreateImage(device.Device(), &probeInfo, nullptr, &probe) != VK_SUCCESS)
        return {0, 0, 0};
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device.Device(), probe, &requirements);
    vkDestroyImage(device.Device(), probe, nullptr);
    support.sharedMemory = HasMemoryType(device.PhysicalDevice(), requirements.memoryTypeBits, kSharedMemory);
    return WritesTexturesInPlace(support) ? limits.maxExtent : VkExtent3D{0, 0, 0};
}

} // namespace

TexturePool::TexturePool(GpuDevice& device) : m_Device(device), m_InPlaceLimit(InPlaceLimit(device)) {}

TexturePool::~TexturePool()
{
    for (const std::unique_ptr<Texture>& texture : m_Kept)
        Release(*texture);
}

std::unique_ptr<Texture> TexturePool::Acquire(uint32_t width, uint32_t height)
{
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    for (auto it = m_Kept.rbegin(); it != m_Kept.rend(); ++it) {
        if ((*it)->Width == width && (*it)->Height == height) {
            std::unique_ptr<Texture> texture = std::move(*it);
            m_Kept.erase(std::next(it).base());
            m_KeptBytes -= TextureBytes(*texture);
            return texture;
        }
    }
    return Create(width, height, VK_IMAGE_TILING_OPTIMAL);
}

void TexturePool::Recycle(std::unique_ptr<Texture> texture)
{
    m_KeptBytes += TextureBytes(*texture);
    m_Kept.push_back(std::move(texture));
    while (m_KeptBytes > kKeptBytesLimit || m_Kept.size() > kKeptCountLimit) {
        m_KeptBytes -= TextureBytes(*m_Kept.front());
        Release(*m_Kept.front());
        m_Kept.pop_front();
    }
}

bool TexturePool::WritesInPlace(uint32_t width, uint32_t height) const
{
    return width > 0 && height > 0 && width <= m_InPlaceLimit.width && height <= m_InPlaceLimit.height;
}

std::unique_ptr<Texture> TexturePool::CreateInPlace(uint32_t width, uint32_t height)
{
    std::unique_ptr<Texture> texture = Create(width, height, VK_IMAGE_TILING_LINEAR);
    const VkImageSubresource colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
    VkSubresourceLayout layout;
    vkGetImageSubresourceLayout(m_Device.Device(), texture->Image, &colour, &layout);
    void* mapped = nullptr;
    CheckVkResult(vkMapMemory(m_Device.Device(), texture->Memory, 0, VK_WHOLE_SIZE, 0, &mapped));
    texture->Mapped = static_cast<uint8_t*>(mapped) + layout.offset;
    texture->RowPitch = layout.rowPitch;
    texture->Preinitialised = true;
    return texture;
}

void TexturePool::Destroy(std::unique_ptr<Texture> texture)
{
    Release(*texture);
}

std::unique_ptr<Texture> TexturePool::Create(uint32_t width, uint32_t height, VkImageTiling tiling)
{
    auto texture = std::make_unique<Texture>();
    texture->Width = width;
    texture->Height = height;
    const VkDevice vk = m_Device.Device();
    const VkImageCreateInfo imageInfo = ImageInfo(width, height, tiling);
    CheckVkResult(vkCreateImage(vk, &imageInfo, nullptr, &texture->Image));

    const bool inPlace = tiling == VK_IMAGE_TILING_LINEAR;
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(vk, texture->Image, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = m_Device.FindMemoryType(
        requirements.memoryTypeBits, inPlace ? kSharedMemory : VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT});
    CheckVkResult(vkAllocateMemory(vk, &allocInfo, nullptr, &texture->Memory));
    CheckVkResult(vkBindImageMemory(vk, texture->Image, texture->Memory, 0));

    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture->Image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = kFormat;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckVkResult(vkCreateImageView(vk, &viewInfo, nullptr, &texture->View));
    // The host may write an in-place texture at any time it is not drawn, which only the general
    // layout allows; a copied one is sampled in the layout made for it.
    texture->Set = m_Device.CreateTextureSet(
        texture->View, inPlace ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return texture;
}

void TexturePool::Release(Texture& texture) const
{
    const VkDevice vk = m_Device.Device();
    m_Device.FreeTextureSet(texture.Set);
    vkDestroyImageView(vk, texture.View, nullptr);
    vkDestroyImage(vk, texture.Image, nullptr);
    if (texture.Mapped)
        vkUnmapMemory(vk, texture.Memory);
    vkFreeMemory(vk, texture.Memory, nullptr);
}

} // namespace Walnut

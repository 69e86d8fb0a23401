#include "shell/TexturePool.h"

#include <algorithm>

#include "shell/VulkanCheck.h"

namespace Walnut {

namespace {

// Two cycles of pictures at 1080p (15 textures of up to 8 MB each): what the picture cache lets go of
// while stepping comes back as the next arrivals' textures, and a load does not keep a whole cache.
constexpr uint64_t kKeptBytesLimit = 256ull << 20;

uint64_t TextureBytes(const Texture& texture)
{
    return uint64_t{texture.Width} * texture.Height * 4;
}

} // namespace

TexturePool::~TexturePool()
{
    for (const std::unique_ptr<Texture>& texture : m_Kept)
        Destroy(*texture);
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
    return Create(width, height);
}

void TexturePool::Recycle(std::unique_ptr<Texture> texture)
{
    m_KeptBytes += TextureBytes(*texture);
    m_Kept.push_back(std::move(texture));
    while (m_KeptBytes > kKeptBytesLimit) {
        m_KeptBytes -= TextureBytes(*m_Kept.front());
        Destroy(*m_Kept.front());
        m_Kept.pop_front();
    }
}

std::unique_ptr<Texture> TexturePool::Create(uint32_t width, uint32_t height) const
{
    auto texture = std::make_unique<Texture>();
    texture->Width = width;
    texture->Height = height;
    const VkDevice vk = m_Device.Device();
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    CheckVkResult(vkCreateImage(vk, &imageInfo, nullptr, &texture->Image));

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(vk, texture->Image, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex =
        m_Device.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    CheckVkResult(vkAllocateMemory(vk, &allocInfo, nullptr, &texture->Memory));
    CheckVkResult(vkBindImageMemory(vk, texture->Image, texture->Memory, 0));

    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture->Image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    CheckVkResult(vkCreateImageView(vk, &viewInfo, nullptr, &texture->View));
    texture->Set = m_Device.CreateTextureSet(texture->View);
    return texture;
}

void TexturePool::Destroy(Texture& texture) const
{
    const VkDevice vk = m_Device.Device();
    m_Device.FreeTextureSet(texture.Set);
    vkDestroyImageView(vk, texture.View, nullptr);
    vkDestroyImage(vk, texture.Image, nullptr);
    vkFreeMemory(vk, texture.Memory, nullptr);
}

} // namespace Walnut

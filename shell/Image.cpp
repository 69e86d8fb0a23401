#include "shell/Walnut/Image.h"

#include <cstring>

#include "shell/Walnut/Application.h"

namespace Walnut {

// Placeholder until the Vulkan renderer defines the texture.
struct Image::GpuTexture {};

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (pixels)
        UploadPixels(pixels);
}

Image::~Image() = default;

void Image::UploadPixels(const void* pixels)
{
    const size_t size = static_cast<size_t>(m_Width) * m_Height * 4;
    m_HeadlessPixels.resize(size);
    std::memcpy(m_HeadlessPixels.data(), pixels, size);
}

ImTextureID Image::TextureId() const
{
    // Headless: a handle that is unique per image, so tests can tell which image a draw command shows.
    return reinterpret_cast<ImTextureID>(const_cast<Image*>(this));
}

} // namespace Walnut

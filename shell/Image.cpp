#include "shell/Walnut/Image.h"

#include <cstring>

#include "shell/ShellGpu.h"
#include "shell/Walnut/Application.h"

namespace Walnut {

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels)
    : Image(width, height, format,
            pixels ? [pixels, size = size_t{width} * height * 4](uint8_t* destination) {
                std::memcpy(destination, pixels, size);
            } : std::function<void(uint8_t*)>())
{
}

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const std::function<void(uint8_t* pixels)>& write)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (Application* app = Application::Get()) {
        m_Gpu = app->Graphics().Textures.Acquire(width, height);
        // A texture always has defined content, also before its first upload (and a kept one still
        // holds another image's picture). An image of zero width or height is never uploaded to.
        if (!write || width == 0 || height == 0)
            app->Graphics().Uploads.Clear(m_Gpu->Image);
    }
    if (write)
        WritePixels(write);
}

Image::~Image()
{
    Application* app = Application::Get();
    // An image that outlives the shell lost its device with it; there is nothing left to release.
    if (!m_Gpu || !app)
        return;
    // Frames in flight may still draw this texture: it goes back to the pool when they have finished.
    TexturePool& pool = app->Graphics().Textures;
    Texture* texture = m_Gpu.release();
    app->Graphics().Device.Releases().Defer([&pool, texture] { pool.Recycle(std::unique_ptr<Texture>(texture)); });
}

void Image::UploadPixels(const void* pixels)
{
    WritePixels([this, pixels](uint8_t* destination) { std::memcpy(destination, pixels, ByteSize()); });
}

void Image::WritePixels(const std::function<void(uint8_t* pixels)>& write)
{
    if (m_Width == 0 || m_Height == 0)
        return;
    if (m_Gpu) {
        Application::Get()->Graphics().Uploads.Upload(m_Gpu->Image, m_Width, m_Height, write);
        return;
    }
    if (!m_HeadlessPixels)
        m_HeadlessPixels.reset(new uint8_t[ByteSize()]);
    write(m_HeadlessPixels.get());
}

std::vector<uint8_t> Image::HeadlessPixels() const
{
    if (!m_HeadlessPixels)
        return {};
    return std::vector<uint8_t>(m_HeadlessPixels.get(), m_HeadlessPixels.get() + ByteSize());
}

ImTextureID Image::TextureId() const
{
    if (m_Gpu)
        return reinterpret_cast<ImTextureID>(m_Gpu->Set);
    // Headless: a handle that is unique per image, so tests can tell which image a draw command shows.
    return reinterpret_cast<ImTextureID>(const_cast<Image*>(this));
}

} // namespace Walnut

#include "shell/Walnut/Image.h"

#include <cstring>

#include "shell/ShellGpu.h"
#include "shell/Walnut/Application.h"

namespace Walnut {

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (Application* app = Application::Get()) {
        Application::Gpu& gpu = app->Graphics();
        m_Gpu = gpu.Textures.Acquire(width, height);
        // A texture always has defined content, also before its first upload (and a kept one still
        // holds another image's picture). An image of zero width or height is never uploaded to.
        if (pixels && width > 0 && height > 0)
            UploadPixels(pixels);
        else
            gpu.Uploads.Clear(m_Gpu->Image);
    } else if (pixels) {
        UploadPixels(pixels);
    }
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
    const size_t size = static_cast<size_t>(m_Width) * m_Height * 4;
    WritePixels([pixels, size](uint8_t* destination) { std::memcpy(destination, pixels, size); });
}

void Image::WritePixels(const std::function<void(uint8_t* pixels)>& write)
{
    if (m_Width == 0 || m_Height == 0)
        return;
    if (m_Gpu) {
        Application::Get()->Graphics().Uploads.Upload(m_Gpu->Image, m_Width, m_Height, write);
        return;
    }
    m_HeadlessPixels.resize(static_cast<size_t>(m_Width) * m_Height * 4);
    write(m_HeadlessPixels.data());
}

ImTextureID Image::TextureId() const
{
    if (m_Gpu)
        return reinterpret_cast<ImTextureID>(m_Gpu->Set);
    // Headless: a handle that is unique per image, so tests can tell which image a draw command shows.
    return reinterpret_cast<ImTextureID>(const_cast<Image*>(this));
}

} // namespace Walnut

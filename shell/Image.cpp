#include "shell/Walnut/Image.h"

#include <cstring>

#include "shell/ShellGpu.h"
#include "shell/SideBySide.h"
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
    : Image(width, height, format, Unfilled{})
{
    if (write && width > 0 && height > 0)
        WritePixels(write);
    else
        ClearTexture();
}

void Image::ClearTexture()
{
    // A texture always has defined content, also before its first upload (and a kept one still holds
    // another image's picture). An image of zero width or height is never uploaded to.
    if (m_Gpu)
        Application::Get()->Graphics().Uploads.Clear(m_Gpu->Image);
}

Image::Image(uint32_t width, uint32_t height, PixelFormat format, Unfilled)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (Application* app = Application::Get())
        m_Gpu = app->Graphics().Textures.Acquire(width, height);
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
    WriteAll({{this, &write}});
}

std::vector<std::shared_ptr<Image>> Image::CreateAll(const std::vector<Content>& contents)
{
    std::vector<std::shared_ptr<Image>> images;
    std::vector<std::pair<Image*, const std::function<void(uint8_t*)>*>> writes;
    for (const Content& content : contents) {
        images.push_back(std::shared_ptr<Image>(new Image(content.Width, content.Height, PixelFormat::Rgba8, Unfilled{})));
        if (content.Width == 0 || content.Height == 0)
            images.back()->ClearTexture();
        else
            writes.emplace_back(images.back().get(), &content.Write);
    }
    WriteAll(writes);
    return images;
}

void Image::WriteAll(const std::vector<std::pair<Image*, const std::function<void(uint8_t*)>*>>& writes)
{
    std::vector<TextureUploads::ImageWrite> uploads;
    std::vector<std::function<void()>> headless;
    for (const auto& [image, write] : writes) {
        if (image->m_Width == 0 || image->m_Height == 0)
            continue;
        if (image->m_Gpu) {
            uploads.push_back({image->m_Gpu->Image, image->m_Width, image->m_Height, *write});
            continue;
        }
        if (!image->m_HeadlessPixels)
            image->m_HeadlessPixels.reset(new uint8_t[image->ByteSize()]);
        headless.emplace_back([image = image, write = write] { (*write)(image->m_HeadlessPixels.get()); });
    }
    if (!uploads.empty())
        Application::Get()->Graphics().Uploads.UploadAll(uploads);
    RunSideBySide(headless);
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

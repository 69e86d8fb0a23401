// Walnut::Image: a texture from the pool, its uploads and clears, its deferred release, and the
// headless pixels.
#include "shell/Walnut/Image.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "shell/ShellGpu.h"
#include "shell/StagingBlock.h"
#include "shell/Walnut/Application.h"

namespace Walnut {

namespace {

// What gives the block back to its shelf, for a release that runs later (when the GPU is done with
// it). The queues that run such releases take copyable callables, so the block travels as a pointer.
std::function<void()> ReturnBlockLater(std::shared_ptr<StagingShelf> shelf, std::unique_ptr<StagingBlock> block)
{
    return [shelf = std::move(shelf), block = block.release()] { ReturnBlock(shelf, std::unique_ptr<StagingBlock>(block)); };
}

} // namespace

Image::Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels)
    : m_Width(width), m_Height(height), m_Format(format)
{
    if (Application* app = Application::Get()) {
        m_Gpu = app->Graphics().Textures.Acquire(width, height);
        // A texture always has defined content, also before its first upload (and a kept one still
        // holds another image's picture). An image of zero width or height is never uploaded to.
        if (!pixels || width == 0 || height == 0)
            app->Graphics().Uploads.Clear(m_Gpu->Image);
    }
    if (pixels)
        UploadPixels(pixels);
}

Image::Image(StagedPixels pixels)
    : m_Width(pixels.Width()), m_Height(pixels.Height()), m_Format(PixelFormat::Rgba8),
      m_StagedShelf(std::move(pixels.m_Shelf)), m_Staged(std::move(pixels.m_Block))
{
    Application* app = Application::Get();
    if (!m_Staged || !app)
        return;
    Application::Gpu& gpu = app->Graphics();
    if (m_Staged->InPlace) {
        gpu.Uploads.PrepareInPlace(*m_Staged->InPlace);
        return;
    }
    // Staged for a copy: the texture is the pool's, and the block goes back once the GPU has copied it.
    m_Gpu = gpu.Textures.Acquire(m_Width, m_Height);
    const VkBuffer source = m_Staged->Staging.Buffer;
    gpu.Uploads.Copy(source, m_Gpu->Image, m_Width, m_Height,
                     ReturnBlockLater(std::move(m_StagedShelf), std::move(m_Staged)));
}

Image::~Image()
{
    LetGoOfStaged();
    Application* app = Application::Get();
    // An image that outlives the shell lost its device with it; there is nothing left to release.
    if (!m_Gpu || !app)
        return;
    // Frames in flight may still draw this texture: it goes back to the pool when they have finished.
    TexturePool& pool = app->Graphics().Textures;
    Texture* texture = m_Gpu.release();
    app->Graphics().Device.Releases().Defer([&pool, texture] { pool.Recycle(std::unique_ptr<Texture>(texture)); });
}

void Image::LetGoOfStaged()
{
    if (!m_Staged)
        return;
    Application* app = Application::Get();
    // Frames in flight may still draw a texture written in place, and the next picture written into
    // it would show in them: it goes back to its pool when they have finished.
    if (m_Staged->InPlace && app)
        app->Graphics().Device.Releases().Defer(ReturnBlockLater(std::move(m_StagedShelf), std::move(m_Staged)));
    else
        ReturnBlock(m_StagedShelf, std::move(m_Staged));
    m_StagedShelf.reset();
}

void Image::UploadPixels(const void* pixels)
{
    if (m_Width == 0 || m_Height == 0)
        return;
    // New content replaces the staged pixels the image showed in place.
    LetGoOfStaged();
    const auto copy = [this, pixels](uint8_t* destination) { std::memcpy(destination, pixels, ByteSize()); };
    if (Application* app = Application::Get()) {
        if (!m_Gpu)
            m_Gpu = app->Graphics().Textures.Acquire(m_Width, m_Height);
        app->Graphics().Uploads.Upload(m_Gpu->Image, m_Width, m_Height, copy);
        return;
    }
    if (!m_HeadlessPixels)
        m_HeadlessPixels.reset(new uint8_t[ByteSize()]);
    copy(m_HeadlessPixels.get());
}

std::vector<uint8_t> Image::HeadlessPixels() const
{
    const uint8_t* pixels = m_Staged ? m_Staged->Headless.get() : m_HeadlessPixels.get();
    if (!pixels)
        return {};
    return std::vector<uint8_t>(pixels, pixels + ByteSize());
}

ImTextureID Image::TextureId() const
{
    if (m_Gpu)
        return reinterpret_cast<ImTextureID>(m_Gpu->Set.Set);
    if (m_Staged && m_Staged->InPlace)
        return reinterpret_cast<ImTextureID>(m_Staged->InPlace->Set.Set);
    // Headless: a handle that is unique per image, so tests can tell which image a draw command shows.
    return reinterpret_cast<ImTextureID>(const_cast<Image*>(this));
}

} // namespace Walnut

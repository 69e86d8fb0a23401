#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <imgui.h>

namespace Walnut {

enum class PixelFormat : int {
    None = 0,
    Rgba8 = 1, // 4 bytes a pixel in the byte order R, G, B, A (R8G8B8A8_UNORM)
};

struct Texture; // the GPU texture behind an image (shell/TexturePool.h)

// A texture of fixed size that Dear ImGui draws through TextureId(). Sampled with linear filtering
// and repeat addressing. Destroying an image defers the release of its GPU texture until no frame in
// flight can still use it, so an image may be replaced at any time, also in the middle of a frame; the
// texture is then kept for a later image of the same size. A new image shows nothing (transparent)
// until its first upload.
//
// Without a GPU (no shell running, as in the headless test rig) an image keeps its pixels in memory
// instead, so that tests can read back exactly what was uploaded.
class Image {
public:
    Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels = nullptr);
    // An image whose first content `write` fills in place, as WritePixels does.
    Image(uint32_t width, uint32_t height, PixelFormat format, const std::function<void(uint8_t* pixels)>& write);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Copies width × height × 4 bytes (rows top to bottom, no padding) as the image's new content;
    // the caller may free the buffer at once. Frames drawn from now on show it.
    void UploadPixels(const void* pixels);
    // The same without a buffer of the caller's: `write` fills the width × height × 4 bytes in place
    // (in the GPU's mapped staging memory), saving a copy. The pointer is valid during the call only.
    void WritePixels(const std::function<void(uint8_t* pixels)>& write);

    ImTextureID TextureId() const;
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    PixelFormat Format() const { return m_Format; }

    // A copy of the pixels last uploaded to an image that has no GPU texture (headless); empty otherwise.
    std::vector<uint8_t> HeadlessPixels() const;

private:
    size_t ByteSize() const { return size_t{m_Width} * m_Height * 4; }

    uint32_t m_Width;
    uint32_t m_Height;
    PixelFormat m_Format;
    std::unique_ptr<Texture> m_Gpu;
    // Left uninitialised until the first write, which fills every byte: a headless image costs what a
    // texture upload does, so benchmarks without a GPU measure the same work.
    std::unique_ptr<uint8_t[]> m_HeadlessPixels;
};

} // namespace Walnut

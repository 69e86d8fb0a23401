#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

namespace Walnut {

enum class PixelFormat : int {
    None = 0,
    Rgba8 = 1, // 4 bytes a pixel in the byte order R, G, B, A (R8G8B8A8_UNORM)
};

// A texture of fixed size that Dear ImGui draws through TextureId(). Sampled with linear filtering
// and repeat addressing. Destroying an image defers the release of its GPU objects until no frame in
// flight can still use them, so an image may be replaced at any time, also in the middle of a frame.
//
// Without a GPU (no shell running, as in the headless test rig) an image keeps its pixels in memory
// instead, so that tests can read back exactly what was uploaded.
class Image {
public:
    Image(uint32_t width, uint32_t height, PixelFormat format, const void* pixels = nullptr);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Copies width × height × 4 bytes (rows top to bottom, no padding) into the texture and returns
    // when the copy has finished, so the caller may free the buffer at once.
    void UploadPixels(const void* pixels);

    ImTextureID TextureId() const;
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    PixelFormat Format() const { return m_Format; }

    // The pixels last uploaded to an image that has no GPU texture (headless); empty otherwise.
    const std::vector<uint8_t>& HeadlessPixels() const { return m_HeadlessPixels; }

    struct GpuTexture; // the Vulkan texture and its descriptor set (shell/Image.cpp)

private:
    uint32_t m_Width;
    uint32_t m_Height;
    PixelFormat m_Format;
    std::unique_ptr<GpuTexture> m_Gpu;
    std::vector<uint8_t> m_HeadlessPixels;
};

} // namespace Walnut

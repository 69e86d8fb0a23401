// An image Dear ImGui draws: a texture of fixed size and its uploads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

#include "shell/Walnut/PixelStaging.h"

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
    // An RGBA8 image of the staged pixels' size showing them: written in place, they are its texture
    // (or, headless, its pixels) from now on; staged for a copy, the copy is recorded and their memory
    // goes back to its pool once the GPU has it. Written on another thread, they must have been handed
    // to this one under a lock (or another ordering), as any data is.
    explicit Image(StagedPixels pixels);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Copies width × height × 4 bytes (rows top to bottom, no padding) as the image's new content;
    // the caller may free the buffer at once. Frames drawn from now on show it.
    void UploadPixels(const void* pixels);

    ImTextureID TextureId() const;
    uint32_t Width() const { return m_Width; }
    uint32_t Height() const { return m_Height; }
    PixelFormat Format() const { return m_Format; }

    // A copy of the pixels last uploaded to an image that has no GPU texture (headless); empty otherwise.
    std::vector<uint8_t> HeadlessPixels() const;

private:
    size_t ByteSize() const { return size_t{m_Width} * m_Height * 4; }
    // Lets go of the staged pixels the image shows, once no frame in flight can still draw them.
    void LetGoOfStaged();

    uint32_t m_Width;
    uint32_t m_Height;
    PixelFormat m_Format;
    std::unique_ptr<Texture> m_Gpu;
    // Left uninitialised until the first write, which fills every byte: a headless image costs what a
    // texture upload does, so benchmarks without a GPU measure the same work.
    std::unique_ptr<uint8_t[]> m_HeadlessPixels;
    // The staged pixels the image shows in place (a texture written in place, or headless memory).
    std::shared_ptr<StagingShelf> m_StagedShelf;
    std::unique_ptr<StagingBlock> m_Staged;
};

} // namespace Walnut

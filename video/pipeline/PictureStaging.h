// Where the frames the window asks for are packed as they arrive: the pools of staged pixels of a
// clip's picture size, and the memory of a request as the fetcher sees it. The output strip's fetch
// and the alternatives row's share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/Walnut/PixelStaging.h"
#include "video/FrameFetcher.h"

namespace Video {

// Staged pixels as the fetcher sees them: the memory a frame is packed into on arrival.
struct StagedPicture final : PictureMemory {
    explicit StagedPicture(Walnut::StagedPixels staged) : pixels(std::move(staged)) {}
    uint8_t* Pixels() override { return pixels.Pixels(); }
    ptrdiff_t RowPitch() const override { return static_cast<ptrdiff_t>(pixels.RowPitch()); }

    Walnut::StagedPixels pixels;
};

// The pool for pictures of a clip's size: the one at hand, or a new one when the size changed.
inline std::shared_ptr<Walnut::PixelStaging>& StagingFor(std::shared_ptr<Walnut::PixelStaging>& staging, int width,
                                                         int height)
{
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    if (!staging || staging->Width() != w || staging->Height() != h)
        staging = std::make_shared<Walnut::PixelStaging>(w, h);
    return staging;
}

// Where the core's thread that delivers a frame packs it: a free block of the clip's pool. The pool
// stays alive as long as a request may still take from it.
inline PictureMemorySource PackInto(std::shared_ptr<Walnut::PixelStaging> staging)
{
    return [staging = std::move(staging)]() -> std::unique_ptr<PictureMemory> {
        Walnut::StagedPixels pixels = staging->TryTake();
        if (!pixels)
            return nullptr;
        return std::make_unique<StagedPicture>(std::move(pixels));
    };
}

// The staged pixels of a result: packed on arrival, or packed now when no memory was free then.
inline Walnut::StagedPixels StagedPixelsOf(FrameResult& result, Walnut::PixelStaging& staging)
{
    if (!result.picture)
        PackResult(result, std::make_unique<StagedPicture>(staging.Take()));
    // Every request of the window packs into a StagedPicture (PackInto).
    return std::move(static_cast<StagedPicture&>(*result.picture).pixels);
}

} // namespace Video

// What staged pixels are made of, for the shell's own use (Image and PixelStaging).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/GpuDevice.h"
#include "shell/TexturePool.h"

namespace Walnut {

// One picture's memory: exactly one of the three is set.
struct StagingBlock {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t* Pixels = nullptr;
    size_t RowPitch = 0;
    std::unique_ptr<Texture> InPlace;    // a texture written in place (the GPU shares the host's memory)
    HostBuffer Staging;                  // a staging buffer copied into a texture (any other GPU)
    std::unique_ptr<uint8_t[]> Headless; // plain memory (no GPU)
};

// The free blocks of a pool, and what it keeps; the blocks it handed out hold it too, to come back.
struct StagingShelf {
    uint32_t width = 0;
    uint32_t height = 0;
    std::mutex mutex;
    std::vector<std::unique_ptr<StagingBlock>> free; // guarded by mutex
    size_t keepFree = 0;                             // guarded by mutex
    bool open = true;                                // the pool still exists; guarded by mutex
};

// A block goes back to its shelf, or is destroyed when the shelf holds enough or its pool is gone.
// Destroying a GPU block must happen on the UI thread, once the GPU no longer uses it.
void ReturnBlock(const std::shared_ptr<StagingShelf>& shelf, std::unique_ptr<StagingBlock> block);

} // namespace Walnut

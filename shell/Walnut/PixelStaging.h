// Staged pixels: memory other threads write a picture into, which an Image then shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Walnut {

struct StagingBlock;  // the memory behind staged pixels (shell/StagingBlock.h)
struct StagingShelf;  // a staging pool's blocks, shared with the blocks it handed out

// Memory for one picture of its pool's size (RGBA, 4 bytes a pixel, rows RowPitch() bytes apart),
// written on any thread, then shown by an Image made from it, which takes it over. With a GPU that
// shares the host's memory it is the texture itself; with another GPU, mapped staging memory that the
// texture is copied from; without a GPU (headless), plain memory. Let go unused, it goes back to its
// pool.
class StagedPixels {
public:
    StagedPixels();
    StagedPixels(std::shared_ptr<StagingShelf> shelf, std::unique_ptr<StagingBlock> block);
    ~StagedPixels();
    StagedPixels(StagedPixels&&) noexcept;
    StagedPixels& operator=(StagedPixels&&) noexcept;

    explicit operator bool() const { return m_Block != nullptr; }
    uint8_t* Pixels() const;
    size_t RowPitch() const;
    uint32_t Width() const;
    uint32_t Height() const;

private:
    friend class Image; // takes the block over
    std::shared_ptr<StagingShelf> m_Shelf;
    std::unique_ptr<StagingBlock> m_Block;
};

// Staged pixels for pictures of one size, handed out on any thread. Making a block needs the GPU's
// objects, which only the UI thread may touch, so the UI thread makes them ahead (KeepFree) and other
// threads only take what is free: a core's thread never waits for the GPU or for the UI thread.
class PixelStaging {
public:
    // Both sides at least 1.
    PixelStaging(uint32_t width, uint32_t height);
    // Blocks still out are destroyed when they come back.
    ~PixelStaging();
    PixelStaging(const PixelStaging&) = delete;
    PixelStaging& operator=(const PixelStaging&) = delete;

    uint32_t Width() const;
    uint32_t Height() const;
    // UI thread: makes blocks until `count` are free. Blocks that come back beyond the largest count
    // asked for lately are destroyed, so what the pool holds follows what is in flight.
    void KeepFree(size_t count);
    // UI thread: destroys free blocks beyond `count` and keeps no more than that free until KeepFree
    // asks for more: what was made for a burst of requests does not stay once it is over.
    void KeepAtMost(size_t count);
    // Any thread: a free block, or none.
    StagedPixels TryTake();
    // UI thread: a free block, made when none is free.
    StagedPixels Take();
    // Free blocks now.
    size_t FreeCount() const;

private:
    std::shared_ptr<StagingShelf> m_Shelf;
};

} // namespace Walnut

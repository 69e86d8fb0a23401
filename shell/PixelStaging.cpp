// Staged pixels and their pools: memory for pictures written on any thread and shown by an Image.
#include "shell/Walnut/PixelStaging.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/ShellGpu.h"
#include "shell/StagingBlock.h"

namespace Walnut {

namespace {

// A block for a picture of this size: the kind the device wants (see StagingBlock).
std::unique_ptr<StagingBlock> MakeBlock(uint32_t width, uint32_t height)
{
    auto block = std::make_unique<StagingBlock>();
    block->Width = width;
    block->Height = height;
    // Tightly packed at 4 bytes a pixel, widened before multiplying: 100 by 50 pixels give a pitch
    // of 400 and 20000 bytes. The in-place case below replaces the pitch.
    block->RowPitch = size_t{width} * 4;
    const size_t bytes = block->RowPitch * height;
    Application* app = Application::Get();
    if (!app) {
        // Left uninitialised: the picture written into it fills every byte.
        block->Headless.reset(new uint8_t[bytes]);
        block->Pixels = block->Headless.get();
    } else if (app->Graphics().Textures.WritesInPlace(width, height)) {
        block->InPlace = app->Graphics().Textures.CreateInPlace(width, height);
        block->Pixels = block->InPlace->Mapped;
        // The texture sets its own distance between rows, which may exceed width * 4, so writers
        // must step by RowPitch.
        block->RowPitch = block->InPlace->RowPitch;
    } else {
        block->Staging = app->Graphics().Device.CreateHostBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        block->Pixels = static_cast<uint8_t*>(block->Staging.Mapped);
    }
    return block;
}

void DestroyBlock(std::unique_ptr<StagingBlock> block)
{
    Application* app = Application::Get();
    // A GPU block that outlives the shell lost its device with it; there is nothing left to release.
    if (!block || !app)
        return;
    if (block->InPlace)
        app->Graphics().Textures.Destroy(std::move(block->InPlace));
    if (block->Staging.Buffer != VK_NULL_HANDLE)
        app->Graphics().Device.DestroyHostBuffer(block->Staging);
}

} // namespace

// The shelf keeps the block only while it is open and holds fewer than keepFree blocks: with
// keepFree 2 and two already free, a third is destroyed. That happens after the lock's scope has
// ended, so other threads are not held up.
void ReturnBlock(const std::shared_ptr<StagingShelf>& shelf, std::unique_ptr<StagingBlock> block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(shelf->mutex);
        if (shelf->open && shelf->free.size() < shelf->keepFree) {
            shelf->free.push_back(std::move(block));
            return;
        }
    }
    DestroyBlock(std::move(block));
}

StagedPixels::StagedPixels(std::shared_ptr<StagingShelf> shelf, std::unique_ptr<StagingBlock> block)
    : m_Shelf(std::move(shelf)), m_Block(std::move(block))
{
}

// A block moved out, to another StagedPixels or into an Image, leaves m_Block null, so it is not
// returned twice.
StagedPixels::~StagedPixels()
{
    if (m_Block)
        ReturnBlock(m_Shelf, std::move(m_Block));
}

StagedPixels::StagedPixels() = default;

StagedPixels::StagedPixels(StagedPixels&&) noexcept = default;

// Written out because a defaulted move would delete the block already held without returning it to
// its shelf. That return has to come before m_Shelf is overwritten, as the block belongs to the
// old shelf.
StagedPixels& StagedPixels::operator=(StagedPixels&& other) noexcept
{
    if (this != &other) {
        if (m_Block)
            ReturnBlock(m_Shelf, std::move(m_Block));
        m_Shelf = std::move(other.m_Shelf);
        m_Block = std::move(other.m_Block);
    }
    return *this;
}

uint8_t* StagedPixels::Pixels() const
{
    return m_Block ? m_Block->Pixels : nullptr;
}

size_t StagedPixels::RowPitch() const
{
    return m_Block ? m_Block->RowPitch : 0;
}

uint32_t StagedPixels::Width() const
{
    return m_Block ? m_Block->Width : 0;
}

uint32_t StagedPixels::Height() const
{
    return m_Block ? m_Block->Height : 0;
}

PixelStaging::PixelStaging(uint32_t width, uint32_t height) : m_Shelf(std::make_shared<StagingShelf>())
{
    // A zero size becomes 1, so a block is never made with zero bytes or a zero extent.
    m_Shelf->width = std::max(width, 1u);
    m_Shelf->height = std::max(height, 1u);
}

// Blocks still in use share ownership of the shelf, so it outlives this object. They find it
// closed when they come back and are destroyed instead of kept.
PixelStaging::~PixelStaging()
{
    std::vector<std::unique_ptr<StagingBlock>> free;
    {
        std::lock_guard<std::mutex> lock(m_Shelf->mutex);
        m_Shelf->open = false;
        free.swap(m_Shelf->free);
    }
    for (std::unique_ptr<StagingBlock>& block : free)
        DestroyBlock(std::move(block));
}

uint32_t PixelStaging::Width() const
{
    return m_Shelf->width;
}

uint32_t PixelStaging::Height() const
{
    return m_Shelf->height;
}

void PixelStaging::KeepFree(size_t count)
{
    size_t missing = 0;
    {
        std::lock_guard<std::mutex> lock(m_Shelf->mutex);
        // The limit only grows here; KeepAtMost lowers it. Blocks in use do not count as free:
        // with count 4 and one block on the shelf, three are made even if others are out.
        m_Shelf->keepFree = std::max(m_Shelf->keepFree, count);
        missing = count > m_Shelf->free.size() ? count - m_Shelf->free.size() : 0;
    }
    // Made outside the lock, so that the core's threads taking blocks meanwhile do not wait for it.
    for (; missing > 0; --missing) {
        std::unique_ptr<StagingBlock> block = MakeBlock(m_Shelf->width, m_Shelf->height);
        std::lock_guard<std::mutex> lock(m_Shelf->mutex);
        m_Shelf->free.push_back(std::move(block));
    }
}

void PixelStaging::KeepAtMost(size_t count)
{
    std::vector<std::unique_ptr<StagingBlock>> surplus;
    {
        std::lock_guard<std::mutex> lock(m_Shelf->mutex);
        // Only lowers the limit: with keepFree 2, a count of 5 leaves it at 2. Blocks in use are
        // not touched; ReturnBlock applies the new limit when they come back.
        m_Shelf->keepFree = std::min(m_Shelf->keepFree, count);
        while (m_Shelf->free.size() > count) {
            surplus.push_back(std::move(m_Shelf->free.back()));
            m_Shelf->free.pop_back();
        }
    }
    // Destroyed outside the lock, so that the core's threads taking blocks meanwhile do not wait for it.
    for (auto& block : surplus)
        DestroyBlock(std::move(block));
}

// Never makes a block: an empty shelf gives an empty StagedPixels, whose Pixels() is null and
// whose sizes are 0.
StagedPixels PixelStaging::TryTake()
{
    std::lock_guard<std::mutex> lock(m_Shelf->mutex);
    if (m_Shelf->free.empty())
        return {};
    std::unique_ptr<StagingBlock> block = std::move(m_Shelf->free.back());
    m_Shelf->free.pop_back();
    return StagedPixels(m_Shelf, std::move(block));
}

StagedPixels PixelStaging::Take()
{
    // TryTake has released the lock by the time MakeBlock runs. The number of blocks in use is not
    // limited; keepFree decides only how many stay once returned.
    if (StagedPixels pixels = TryTake())
        return pixels;
    return StagedPixels(m_Shelf, MakeBlock(m_Shelf->width, m_Shelf->height));
}

// The count may be out of date as soon as the lock is released, so a later TryTake can still come
// back empty.
size_t PixelStaging::FreeCount() const
{
    std::lock_guard<std::mutex> lock(m_Shelf->mutex);
    return m_Shelf->free.size();
}

} // namespace Walnut

// Staged pixels without a GPU: how many blocks a pool makes and keeps, where a let-go block goes, and
// an image made from staged pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "shell/Walnut/Image.h"
#include "shell/Walnut/PixelStaging.h"

namespace {

TEST(PixelStagingTest, MakesBlocksAheadAndKeepsNoMoreThanTheMostAskedFor)
{
    // Blocks here are 6 by 3 pixels at four bytes a pixel, which is where the row pitch of 24
    // checked below comes from.
    Walnut::PixelStaging staging(6, 3);
    staging.KeepFree(2);
    EXPECT_EQ(staging.FreeCount(), 2u);
    staging.KeepFree(1);
    EXPECT_EQ(staging.FreeCount(), 2u) << "blocks are only made, never dropped, by asking";

    std::vector<Walnut::StagedPixels> taken;
    for (int i = 0; i < 2; ++i)
        taken.push_back(staging.TryTake());
    EXPECT_FALSE(staging.TryTake()) << "the core's threads take only what is free";
    // Both free blocks are out by now, so this call has to make a third one, and three blocks will
    // come back to a pool that was asked to keep two.
    Walnut::StagedPixels made = staging.Take();
    ASSERT_TRUE(made) << "the UI thread gets one all the same";
    for (const Walnut::StagedPixels& pixels : taken) {
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels.Width(), 6u);
        EXPECT_EQ(pixels.Height(), 3u);
        EXPECT_EQ(pixels.RowPitch(), 24u);
        EXPECT_NE(pixels.Pixels(), nullptr);
    }

    // Three blocks come back; two were ever asked to be kept free.
    taken.clear();
    // Assigning an empty value lets the third block go. The later KeepFree(1) did not lower the
    // limit set by KeepFree(2), so the count stops at two.
    made = Walnut::StagedPixels();
    EXPECT_EQ(staging.FreeCount(), 2u);
}

TEST(PixelStagingTest, KeepingAtMostLetsTheSurplusGoUntilMoreIsAskedFor)
{
    Walnut::PixelStaging staging(4, 2);
    staging.KeepFree(4);
    std::vector<Walnut::StagedPixels> taken;
    taken.push_back(staging.TryTake());
    // One block is out and three are free; the limit counts the free ones, so a single block is
    // dropped here.
    staging.KeepAtMost(2);
    EXPECT_EQ(staging.FreeCount(), 2u) << "the free blocks beyond two are gone";
    staging.KeepAtMost(3);
    EXPECT_EQ(staging.FreeCount(), 2u) << "keeping at most never makes blocks";

    // Now one block is free and two are out. Only one of the two finds room, because KeepAtMost(3)
    // did not raise the limit of two again.
    taken.push_back(staging.TryTake());
    taken.clear();
    EXPECT_EQ(staging.FreeCount(), 2u) << "blocks that come back beyond two are destroyed";

    // KeepFree does raise the limit: it makes one block to reach three free, and all three are
    // kept when they return.
    staging.KeepFree(3);
    taken.push_back(staging.TryTake());
    taken.push_back(staging.TryTake());
    taken.push_back(staging.TryTake());
    EXPECT_FALSE(staging.TryTake());
    taken.clear();
    EXPECT_EQ(staging.FreeCount(), 3u) << "asking for more keeps more again";
}

TEST(PixelStagingTest, AnImageShowsItsStagedPixelsAndGivesTheBlockBackWhenItGoes)
{
    Walnut::PixelStaging staging(2, 2);
    staging.KeepFree(1);
    Walnut::StagedPixels pixels = staging.TryTake();
    ASSERT_TRUE(pixels);
    // Two rows of two four-byte pixels make 16 bytes, copied in one go because the rows lie next
    // to each other without padding.
    const std::vector<uint8_t> picture = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    std::memcpy(pixels.Pixels(), picture.data(), picture.size());

    auto image = std::make_unique<Walnut::Image>(std::move(pixels));
    EXPECT_EQ(image->Width(), 2u);
    EXPECT_EQ(image->Height(), 2u);
    EXPECT_EQ(image->HeadlessPixels(), picture);
    EXPECT_EQ(staging.FreeCount(), 0u) << "the image shows from the block";

    // New content replaces what the image showed from the block, which goes back.
    const std::vector<uint8_t> other(16, 77);
    image->UploadPixels(other.data());
    EXPECT_EQ(image->HeadlessPixels(), other);
    EXPECT_EQ(staging.FreeCount(), 1u);

    // This take relies on the block that the upload above gave back, since the pool was only asked
    // for one.
    Walnut::StagedPixels again = staging.TryTake();
    image = std::make_unique<Walnut::Image>(std::move(again));
    image.reset();
    EXPECT_EQ(staging.FreeCount(), 1u);
}

TEST(PixelStagingTest, StagedPixelsMayOutliveTheirPool)
{
    // Both holders are declared outside the inner scope so that the pool is destroyed before them.
    Walnut::StagedPixels loose;
    std::unique_ptr<Walnut::Image> image;
    {
        Walnut::PixelStaging staging(4, 4);
        staging.KeepFree(2);
        loose = staging.TryTake();
        image = std::make_unique<Walnut::Image>(staging.TryTake());
    }
    ASSERT_TRUE(loose);
    // Writing the whole block after the pool is gone shows that its memory still belongs to the
    // holder.
    std::memset(loose.Pixels(), 0, loose.RowPitch() * loose.Height());
    loose = Walnut::StagedPixels();
    image.reset(); // neither block has a pool to go back to: both are freed, which the sanitizers check
}

} // namespace

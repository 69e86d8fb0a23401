// The core's frames and formats: the preset formats, row padding, reference counts and copies.
#include "CoreFixture.h"

namespace {

using FrameTest = CoreTest;

struct FormatCase {
    uint32_t id;
    const char* name;
    // Samples deeper than 8 bits take whole bytes: the 10-bit RGB30 and YUV420P10 need 2, like the
    // 16-bit formats.
    int bytesPerSample;
    int numPlanes;
};

TEST_F(FrameTest, PresetFormatsHaveTheirRealIdsAndNames)
{
    const FormatCase cases[] = {
        {pfGray8, "Gray8", 1, 1},         {pfGray16, "Gray16", 2, 1},       {pfGrayS, "GrayS", 4, 1},
        {pfRGB24, "RGB24", 1, 3},         {pfRGB30, "RGB30", 2, 3},         {pfRGB48, "RGB48", 2, 3},
        {pfRGBS, "RGBS", 4, 3},           {pfYUV420P8, "YUV420P8", 1, 3},   {pfYUV422P8, "YUV422P8", 1, 3},
        {pfYUV444P8, "YUV444P8", 1, 3},   {pfYUV420P10, "YUV420P10", 2, 3}, {pfYUV420P16, "YUV420P16", 2, 3},
        {pfYUV444PS, "YUV444PS", 4, 3},
    };
    for (const FormatCase& c : cases) {
        VSVideoFormat format;
        ASSERT_EQ(vsapi->getVideoFormatByID(&format, c.id, core), 1) << c.name;
        // getVideoFormatName is given no length, so the buffer must have the 32 characters it may
        // fill.
        char name[32] = {};
        ASSERT_EQ(vsapi->getVideoFormatName(&format, name), 1);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(format.bytesPerSample, c.bytesPerSample) << c.name;
        EXPECT_EQ(format.numPlanes, c.numPlanes) << c.name;
        // The way back: the format's fields must lead to the id they came from.
        EXPECT_EQ(vsapi->queryVideoFormatID(format.colorFamily, format.sampleType, format.bitsPerSample,
                                            format.subSamplingW, format.subSamplingH, core),
                  c.id)
            << c.name;
    }
    // Left uninitialised on purpose of the check below: cfUndefined can only be relied on there if
    // the refused query writes it.
    VSVideoFormat format;
    EXPECT_EQ(vsapi->queryVideoFormat(&format, cfRGB, stInteger, 8, 1, 1, core), 0) << "subsampled RGB";
    EXPECT_EQ(format.colorFamily, cfUndefined);
    EXPECT_EQ(vsapi->queryVideoFormat(&format, cfYUV, stFloat, 8, 0, 0, core), 0) << "8-bit float";
    EXPECT_EQ(vsapi->queryVideoFormat(&format, cfGray, stInteger, 7, 0, 0, core), 0) << "7 bits";
    EXPECT_EQ(vsapi->queryVideoFormatID(cfUndefined, stInteger, 8, 0, 0, core), pfNone);
}

struct StrideCase {
    uint32_t format;
    int width;
    // In bytes. The loop stops at the format's plane count, so the zeros for Gray8 are not
    // compared.
    ptrdiff_t strides[3];
};

TEST_F(FrameTest, RowsArePaddedToMultiplesOf64Bytes)
{
    // The row's bytes are rounded up to the next multiple of 64. YUV420P16 at 720: luma 720 * 2 =
    // 1440 becomes 23 * 64 = 1472, chroma 360 * 2 = 720 becomes 12 * 64 = 768. A Gray8 row of
    // exactly 64 bytes gets no padding.
    const StrideCase cases[] = {
        {pfYUV420P8, 100, {128, 64, 64}},
        {pfYUV420P8, 720, {768, 384, 384}},
        {pfYUV420P16, 720, {1472, 768, 768}},
        {pfRGB48, 100, {256, 256, 256}},
        {pfGray8, 64, {64, 0, 0}},
    };
    for (const StrideCase& c : cases) {
        VSVideoFormat format;
        vsapi->getVideoFormatByID(&format, c.format, core);
        VSFrame* frame = vsapi->newVideoFrame(&format, c.width, 8, nullptr, core);
        for (int plane = 0; plane < format.numPlanes; ++plane) {
            EXPECT_EQ(vsapi->getStride(frame, plane), c.strides[plane]) << c.width << " plane " << plane;
            // An aligned start and a stride that is a multiple of 64 together put every row on a
            // 64-byte boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(vsapi->getReadPtr(frame, plane)) % 64, 0u);
        }
        // The last plane is the subsampled one where there is any: YUV420P8 at 100 gives 50 by 4,
        // Gray8 stays at 64 by 8.
        EXPECT_EQ(vsapi->getFrameWidth(frame, format.numPlanes - 1), c.width >> format.subSamplingW);
        EXPECT_EQ(vsapi->getFrameHeight(frame, format.numPlanes - 1), 8 >> format.subSamplingH);
        vsapi->freeFrame(frame);
    }
}

TEST_F(FrameTest, FramesAreReferenceCountedAndCopiesAreIndependent)
{
    VSVideoFormat format;
    vsapi->getVideoFormatByID(&format, pfGray8, core);
    VSFrame* frame = vsapi->newVideoFrame(&format, 4, 2, nullptr, core);
    vsapi->getWritePtr(frame, 0)[0] = 42;
    vsapi->mapSetInt(vsapi->getFramePropertiesRW(frame), "_FieldBased", 2, maReplace);

    const VSFrame* second = vsapi->addFrameRef(frame);
    vsapi->freeFrame(frame);
    // Live counts frames and not references, so it stays at 1 until second is released as well.
    EXPECT_EQ(MiniCoreTesting::Live().frames, 1) << "one reference is left";

    VSFrame* copy = vsapi->copyFrame(second, core);
    vsapi->getWritePtr(copy, 0)[0] = 7;
    EXPECT_EQ(vsapi->getReadPtr(second, 0)[0], 42);
    int error = 0;
    EXPECT_EQ(vsapi->mapGetInt(vsapi->getFramePropertiesRO(copy), "_FieldBased", 0, &error), 2);

    // planes[i] names the plane to take from sources[i]. Gray8 has one plane, so only the first
    // entries matter here.
    const VSFrame* sources[3] = {copy, nullptr, nullptr};
    const int planes[3] = {0, 0, 0};
    // Samples and properties come from different frames: the 7 can only be from copy, as second
    // still holds 42, and the properties are taken from second.
    VSFrame* assembled = vsapi->newVideoFrame2(&format, 4, 2, sources, planes, second, core);
    EXPECT_EQ(vsapi->getReadPtr(assembled, 0)[0], 7) << "plane taken from the copy";
    EXPECT_EQ(vsapi->mapGetInt(vsapi->getFramePropertiesRO(assembled), "_FieldBased", 0, &error), 2);

    vsapi->freeFrame(assembled);
    vsapi->freeFrame(copy);
    vsapi->freeFrame(second);
    EXPECT_EQ(MiniCoreTesting::Live().frames, 0);
}

// copyFrame and the planes given to newVideoFrame2 share memory, as on a real core; whichever frame is
// written first gets its own copy, so no write shows through another frame, whichever side writes.
TEST_F(FrameTest, CopiesShareThePlanesUntilOneOfThemIsWritten)
{
    VSVideoFormat format;
    vsapi->getVideoFormatByID(&format, pfYUV420P8, core);
    VSFrame* original = vsapi->newVideoFrame(&format, 4, 2, nullptr, core);
    vsapi->getWritePtr(original, 0)[0] = 42;
    vsapi->getWritePtr(original, 1)[0] = 5;
    // Planes are counted apart from frames: one YUV420P8 frame holds three.
    EXPECT_EQ(MiniCoreTesting::Live().planes, 3);

    VSFrame* copy = vsapi->copyFrame(original, core);
    EXPECT_EQ(vsapi->getReadPtr(copy, 0), vsapi->getReadPtr(original, 0));
    EXPECT_EQ(MiniCoreTesting::Live().planes, 3) << "the copy shares every plane";

    // Asking for the write pointer is what separates a shared plane. original moves to new memory
    // for plane 0, so the count goes from 3 to 4, and read pointers have to be fetched again
    // afterwards.
    vsapi->getWritePtr(original, 0)[0] = 9;
    EXPECT_EQ(vsapi->getReadPtr(copy, 0)[0], 42) << "the original's write does not show in the copy";
    EXPECT_NE(vsapi->getReadPtr(copy, 0), vsapi->getReadPtr(original, 0));
    EXPECT_EQ(vsapi->getReadPtr(copy, 1), vsapi->getReadPtr(original, 1)) << "the planes not written stay shared";
    EXPECT_EQ(MiniCoreTesting::Live().planes, 4);
    const uint8_t* ownPlane = vsapi->getWritePtr(original, 0);
    EXPECT_EQ(ownPlane, vsapi->getReadPtr(original, 0)) << "a plane of its own is written in place";

    // Plane 0 comes from copy and plane 1 from original. The nullptr leaves plane 2 to be
    // allocated, which makes 4 + 1 = 5 planes.
    const VSFrame* sources[3] = {copy, original, nullptr};
    const int planes[3] = {0, 1, 0};
    VSFrame* assembled = vsapi->newVideoFrame2(&format, 4, 2, sources, planes, nullptr, core);
    EXPECT_EQ(vsapi->getReadPtr(assembled, 0), vsapi->getReadPtr(copy, 0));
    EXPECT_EQ(vsapi->getReadPtr(assembled, 1), vsapi->getReadPtr(original, 1));
    EXPECT_EQ(vsapi->getReadPtr(assembled, 2)[0], 0) << "a plane not given is new";
    EXPECT_EQ(MiniCoreTesting::Live().planes, 5);

    // Three frames share plane 1 at this point. The write gives assembled its own, and the other
    // two keep the 5.
    vsapi->getWritePtr(assembled, 1)[0] = 6;
    EXPECT_EQ(vsapi->getReadPtr(original, 1)[0], 5);
    EXPECT_EQ(vsapi->getReadPtr(copy, 1)[0], 5);

    // Plane 0 of assembled was shared with copy alone, so after these two releases assembled is
    // its only holder.
    vsapi->freeFrame(original);
    vsapi->freeFrame(copy);
    EXPECT_EQ(vsapi->getReadPtr(assembled, 0)[0], 42) << "shared memory lives while a frame holds it";
    vsapi->freeFrame(assembled);
    EXPECT_EQ(MiniCoreTesting::Live().planes, 0);
}

TEST_F(FrameTest, ReleasingTwiceIsCountedInsteadOfCrashing)
{
    VSVideoFormat format;
    vsapi->getVideoFormatByID(&format, pfGray8, core);
    VSFrame* frame = vsapi->newVideoFrame(&format, 4, 2, nullptr, core);
    vsapi->freeFrame(frame);
    // The handle is already released here; the test core has to recognise that and count it.
    vsapi->freeFrame(frame);
    VSMap* map = vsapi->createMap();
    vsapi->freeMap(map);
    vsapi->freeMap(map);
    VSNode* clip = BlankClip(pfGray8, 8, 8, 1);
    vsapi->freeNode(clip);
    vsapi->freeNode(clip);
    // One each for the frame, the map and the node; the first release of each is a proper one and
    // does not count.
    ExpectDoubleReleases(3);
}

} // namespace

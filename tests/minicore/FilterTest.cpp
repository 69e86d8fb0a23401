// The core's filters and frame requests, over sources whose samples say where they came from.
#include "CoreFixture.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <vector>

namespace {

// A source whose sample at row y of plane p of frame n is 10 y + p + n (8-bit), so that rows can be told apart.
struct RowSource {
    // Serves both as the clip's video info and as the template for the format and size of each new
    // frame.
    VSVideoInfo vi{};
    // Frame numbers start at 0, so the default -1 matches no request and no frame fails.
    int failingFrame = -1;
};

// The source has no inputs to wait for, so it requests nothing and returns the finished frame from
// the arInitial call itself.
const VSFrame* VS_CC RowSourceGetFrame(int n, int reason, void* data, void**, VSFrameContext* ctx, VSCore* core,
                                       const VSAPI* vsapi)
{
    const RowSource* source = static_cast<const RowSource*>(data);
    if (reason != arInitial)
        return nullptr;
    // Setting the error and returning nullptr together end the request; the text then has to come
    // through unchanged, even when another filter asked for the frame.
    if (n == source->failingFrame) {
        vsapi->setFilterError("RowSource: broken frame", ctx);
        return nullptr;
    }
    VSFrame* frame = vsapi->newVideoFrame(&source->vi.format, source->vi.width, source->vi.height, nullptr, core);
    // The fill counts one byte a sample, hence the 8-bit formats. memset keeps only the low byte
    // of the value, so the sum must stay below 256: row 7 of frame 9 in a Gray8 clip gives 10 * 7
    // + 0 + 9 = 79.
    for (int plane = 0; plane < source->vi.format.numPlanes; ++plane)
        for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y)
            std::memset(vsapi->getWritePtr(frame, plane) + y * vsapi->getStride(frame, plane), 10 * y + plane + n,
                        static_cast<size_t>(vsapi->getFrameWidth(frame, plane)));
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    // 1001/30000 of a second is one frame at the rate RowClip sets; SeparateFields has to halve
    // it.
    vsapi->mapSetInt(props, "_DurationNum", 1001, maReplace);
    vsapi->mapSetInt(props, "_DurationDen", 30000, maReplace);
    return frame;
}

// Gives back the instance that RowClip allocated. The node owns it from createVideoFilter2 on.
void VS_CC FreeInstance(void* data, VSCore*, const VSAPI*)
{
    delete static_cast<RowSource*>(data);
}

class FilterTest : public CoreTest {
protected:
    // The caller owns the returned node and must free it or hand it on, for example with
    // mapConsumeNode.
    VSNode* RowClip(uint32_t formatId, int width, int height, int frames, int failingFrame = -1)
    {
        auto* source = new RowSource;
        vsapi->getVideoFormatByID(&source->vi.format, formatId, core);
        source->vi.width = width;
        source->vi.height = height;
        source->vi.numFrames = frames;
        source->vi.fpsNum = 30000;
        source->vi.fpsDen = 1001;
        source->failingFrame = failingFrame;
        // With no input clip there are no dependencies to declare (nullptr, 0). fmParallel lets
        // the core ask for several frames at once, which works because RowSourceGetFrame only
        // reads the instance.
        return vsapi->createVideoFilter2("RowSource", &source->vi, RowSourceGetFrame, FreeInstance, fmParallel,
                                         nullptr, 0, source, core);
    }

    // Returns -1 when the property cannot be read, which is how the tests see that a property was
    // removed. This works because the values they look for are 0 or more.
    int64_t IntProperty(const VSFrame* frame, const char* key)
    {
        int error = 0;
        const int64_t value = vsapi->mapGetInt(vsapi->getFramePropertiesRO(frame), key, 0, &error);
        return error == peSuccess ? value : -1;
    }

    // Shared by the requests of a test, so a message has to be checked before the next failing
    // request writes over it.
    char errorText[1024] = {};
};

// Fields 2k and 2k + 1 come from source frame k, and fieldBased decides which of the two is the
// top one. A top field (_Field 1) starts at source row 0, a bottom field (_Field 0) at row 1. So
// {1, 1, 1, 0} reads: bottom field first, field 1 is therefore the top one and takes rows 0, 2, 4
// and 6.
struct FieldCase {
    int fieldBased;
    int field;         // frame of the field clip
    int expectedField; // _Field
    int firstRow;      // source row of the field's row 0
};

TEST_F(FilterTest, SeparateFieldsSplitsByTheFramesFieldOrder)
{
    const FieldCase cases[] = {
        {2, 0, 1, 0}, {2, 1, 0, 1}, // top field first: top field (even rows) first
        {1, 0, 0, 1}, {1, 1, 1, 0}, // bottom field first
        {2, 3, 0, 1},               // second field of source frame 1
    };
    for (const FieldCase& c : cases) {
        VSNode* fields = SeparateFields(SetFieldBased(RowClip(pfYUV420P8, 8, 8, 4), c.fieldBased));
        const VSVideoInfo* vi = vsapi->getVideoInfo(fields);
        // Four frames of 8 rows at 30000/1001 become eight fields of 4 rows at twice the rate.
        EXPECT_EQ(vi->numFrames, 8);
        EXPECT_EQ(vi->height, 4);
        EXPECT_EQ(vi->fpsNum, 60000);
        EXPECT_EQ(vi->fpsDen, 1001);
        const VSFrame* field = vsapi->getFrame(c.field, fields, errorText, sizeof errorText);
        ASSERT_NE(field, nullptr) << errorText;
        // For the case {2, 3, 0, 1} this is frame 1, so row 2 of the field must hold 10 * (2 * 2 +
        // 1) + 1 = 51.
        const int sourceFrame = c.field / 2;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(vsapi->getReadPtr(field, 0)[y * vsapi->getStride(field, 0)], 10 * (2 * y + c.firstRow) + sourceFrame)
                << "field " << c.field << " row " << y;
        // 4:2:0 leaves 4 chroma rows in the frame and 2 in the field. Column 3 is the last sample
        // of a chroma row 4 wide, so a row copied short would show. In the case {2, 1, 0, 1}, row
        // 1 must hold 10 * 3 + 1 + 0 = 31.
        for (int y = 0; y < 2; ++y) // chroma rows of the field: every other chroma row
            EXPECT_EQ(vsapi->getReadPtr(field, 1)[y * vsapi->getStride(field, 1) + 3],
                      10 * (2 * y + c.firstRow) + 1 + sourceFrame);
        EXPECT_EQ(IntProperty(field, "_Field"), c.expectedField);
        // A separated field must no longer carry the frame's field order, so -1 (absent) is the
        // right answer here.
        EXPECT_EQ(IntProperty(field, "_FieldBased"), -1);
        // Half of 1001/30000: the denominator doubles and the numerator stays.
        EXPECT_EQ(IntProperty(field, "_DurationNum"), 1001);
        EXPECT_EQ(IntProperty(field, "_DurationDen"), 60000);
        vsapi->freeFrame(field);
        vsapi->freeNode(fields);
    }
}

// A missing field order does not stop the node from being created, as the order is a property of
// each frame; it shows when a frame is requested.
TEST_F(FilterTest, FrameRequestsFailWithTheFiltersOwnMessages)
{
    VSNode* progressive = SeparateFields(RowClip(pfGray8, 8, 8, 10));
    EXPECT_EQ(vsapi->getFrame(0, progressive, errorText, sizeof errorText), nullptr);
    EXPECT_STREQ(errorText, "SeparateFields: no field order provided");
    vsapi->freeNode(progressive);

    // The value 0 is accepted by SetFieldBased but names no field order, so it must fail just like
    // the missing property above.
    VSNode* unordered = SeparateFields(SetFieldBased(RowClip(pfGray8, 8, 8, 10), 0));
    EXPECT_EQ(vsapi->getFrame(0, unordered, errorText, sizeof errorText), nullptr);
    EXPECT_STREQ(errorText, "SeparateFields: no field order provided");
    vsapi->freeNode(unordered);

    VSNode* clip = RowClip(pfGray8, 8, 8, 10);
    // getFrame refuses numbers outside the clip, whereas a filter's own request past the end is
    // clamped, as the filter graph test below shows.
    EXPECT_EQ(vsapi->getFrame(1000, clip, errorText, sizeof errorText), nullptr);
    EXPECT_STREQ(errorText, "Invalid frame number 1000 requested, clip only has 10 frames");
    // Eight bytes hold the seven letters of "Invalid" and the terminating null, so the message is
    // cut and still ends properly.
    char small[8];
    EXPECT_EQ(vsapi->getFrame(-1, clip, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "Invalid") << "cut to the buffer";
    vsapi->freeNode(clip);
}

TEST_F(FilterTest, SetFieldBasedReplacesTheFieldOrder)
{
    // The inner order 2 lets SeparateFields work, and its field 0 then carries _Field 1. The outer
    // call therefore has a _Field to remove as well as an order to set.
    VSNode* clip = SetFieldBased(SeparateFields(SetFieldBased(RowClip(pfGray8, 8, 8, 2), 2)), 1);
    const VSFrame* frame = vsapi->getFrame(0, clip, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr) << errorText;
    EXPECT_EQ(IntProperty(frame, "_FieldBased"), 1);
    EXPECT_EQ(IntProperty(frame, "_Field"), -1);
    vsapi->freeFrame(frame);

    VSMap* args = vsapi->createMap();
    // The map takes over the test's reference to clip, so there is no freeNode for it here.
    vsapi->mapConsumeNode(args, "clip", clip, maReplace);
    // The first value past 0, 1 and 2, which the tests pass without a refusal.
    vsapi->mapSetInt(args, "value", 3, maReplace);
    EXPECT_EQ(InvokeError("com.vapoursynth.std", "SetFieldBased", args), "SetFieldBased: invalid value specified");
}

TEST_F(FilterTest, TrimKeepsTheFramesAskedFor)
{
    const struct {
        const char* what;
        // last is inclusive: first 2 and last 5 give 5 - 2 + 1 = 4 frames. length counts from
        // first, so first 3 and length 4 end at frame 6.
        int first, last, length; // -1: not given
        int frames;              // of the result; 0 for a refusal
        // The message names the range as worked out, not as given: first 8 with length 3 becomes 8
        // to 10, and first 10 alone runs to the clip's end, hence 10 to 9.
        const char* error;
    } cases[] = {
        {"first and length", 3, -1, 4, 4, ""},
        {"first and last", 2, 5, -1, 4, ""},
        {"first alone runs to the end", 7, -1, -1, 3, ""},
        {"the whole clip", -1, -1, -1, 10, ""},
        {"both last and length", 0, 3, 3, 0, "Trim: both last frame and length specified"},
        {"first outside", 10, -1, -1, 0, "Trim: the frames 10 to 9 are not within the clip's 10"},
        {"past the end", 8, -1, 3, 0, "Trim: the frames 8 to 10 are not within the clip's 10"},
        {"last before first", 5, 4, -1, 0, "Trim: the frames 5 to 4 are not within the clip's 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VSMap* args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", RowClip(pfGray8, 8, 4, 10), maReplace);
        // An argument of -1 is left out of the map, so that the filter meets a missing argument
        // and not a negative one.
        for (const auto& [key, value] : {std::pair{"first", c.first}, std::pair{"last", c.last}, std::pair{"length", c.length}})
            if (value >= 0)
                vsapi->mapSetInt(args, key, value, maReplace);
        // Trim checks its range when it is invoked, so a refused case has no node to ask for
        // frames.
        if (c.frames == 0) {
            EXPECT_EQ(InvokeError("com.vapoursynth.std", "Trim", args), c.error);
            continue;
        }
        VSNode* trimmed = Invoke("com.vapoursynth.std", "Trim", args);
        ASSERT_NE(trimmed, nullptr);
        EXPECT_EQ(vsapi->getVideoInfo(trimmed)->numFrames, c.frames);
        // Row 0 of source frame n holds n.
        for (const int n : {0, c.frames - 1}) {
            const VSFrame* frame = vsapi->getFrame(n, trimmed, errorText, sizeof errorText);
            ASSERT_NE(frame, nullptr) << errorText;
            // A missing first (-1) counts as 0. With first 2 and last 5, frames 0 and 3 of the
            // result must hold 2 and 5, so both ends of the range are checked.
            EXPECT_EQ(vsapi->getReadPtr(frame, 0)[0], std::max(0, c.first) + n);
            vsapi->freeFrame(frame);
        }
        vsapi->freeNode(trimmed);
    }
}

struct ConversionCase {
    const char* what;
    uint32_t format;
    // One value for each plane, in the units of the source format: 128 is neutral chroma at 8
    // bits, 512 at 10 bits.
    std::vector<double> color;
    int matrix;
    int rgb[3];
};

TEST_F(FilterTest, Spline36ConvertsToRgb24WithinOneOfTheExactValues)
{
    // Limited range stretches 16..235 to 0..255, so Gray8 100 becomes (100 - 16) * 255 / 219 =
    // 97.8, rounded to 98. At 10 bits the range is 64..940 and 502 lands on 127.5, where rounding
    // may go either way; the tolerance of 1 covers that. RGB48 is full range: 32896 / 257 = 128.
    const ConversionCase cases[] = {
        {"YUV420P8 white", pfYUV420P8, {235, 128, 128}, 1, {255, 255, 255}},
        {"YUV420P8 black", pfYUV420P8, {16, 128, 128}, 1, {0, 0, 0}},
        {"BT.709 red", pfYUV420P8, {63, 102, 240}, 1, {255, 0, 0}},
        {"BT.601 red", pfYUV444P8, {81, 90, 240}, 6, {255, 0, 0}},
        {"BT.601 green, 4:2:2", pfYUV422P8, {145, 54, 34}, 5, {0, 255, 0}},
        {"BT.709 blue, 16 bits", pfYUV420P16, {32 * 256, 240 * 256, 118 * 256}, 1, {0, 0, 255}},
        {"mid grey, 10 bits", pfYUV420P10, {502, 512, 512}, 1, {128, 128, 128}},
        {"Gray8 is limited range", pfGray8, {100}, 1, {98, 98, 98}},
        {"RGB48", pfRGB48, {65535, 32896, 0}, 1, {255, 128, 0}},
    };
    for (const ConversionCase& c : cases) {
        VSMap* args = vsapi->createMap();
        vsapi->mapSetInt(args, "format", c.format, maReplace);
        vsapi->mapSetInt(args, "width", 16, maReplace);
        vsapi->mapSetInt(args, "height", 8, maReplace);
        vsapi->mapSetInt(args, "length", 1, maReplace);
        // Appending builds the array of plane values; with maReplace only the last one would
        // remain.
        for (double value : c.color)
            vsapi->mapSetFloat(args, "color", value, maAppend);
        VSNode* source = Invoke("com.vapoursynth.std", "BlankClip", args);
        args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", source, maReplace);
        vsapi->mapSetInt(args, "format", pfRGB24, maReplace);
        vsapi->mapSetInt(args, "matrix_in", c.matrix, maReplace);
        VSNode* rgb = Invoke("com.vapoursynth.resize", "Spline36", args);
        const VSFrame* frame = vsapi->getFrame(0, rgb, errorText, sizeof errorText);
        ASSERT_NE(frame, nullptr) << c.what << ": " << errorText;
        EXPECT_EQ(vsapi->getVideoFrameFormat(frame)->colorFamily, cfRGB);
        // The clip has one flat colour, so every sample must agree. Row 7 is the last one and x
        // runs from the first to the last column, so a conversion that stops short of an edge is
        // caught.
        for (int plane = 0; plane < 3; ++plane)
            for (int x : {0, 7, 15})
                EXPECT_NEAR(vsapi->getReadPtr(frame, plane)[7 * vsapi->getStride(frame, plane) + x], c.rgb[plane], 1)
                    << c.what << ", plane " << plane << ", x " << x;
        vsapi->freeFrame(frame);
        vsapi->freeNode(rgb);
    }
}

// The conversion of the table above without matrix_in: the node is still created, and only the
// request for a frame fails.
TEST_F(FilterTest, Spline36OfYuvWithoutAMatrixFailsAtFrameTime)
{
    VSMap* args = vsapi->createMap();
    vsapi->mapConsumeNode(args, "clip", BlankClip(pfYUV420P8, 16, 8, 1), maReplace);
    vsapi->mapSetInt(args, "format", pfRGB24, maReplace);
    VSNode* rgb = Invoke("com.vapoursynth.resize", "Spline36", args);
    EXPECT_EQ(vsapi->getFrame(0, rgb, errorText, sizeof errorText), nullptr);
    EXPECT_STREQ(errorText, "Resize error: Resize error 3074: no path between colorspaces (2/2/2 => 0/2/2). May "
                            "need to specify additional colorspace parameters.");
    vsapi->freeNode(rgb);
}

// A filter that makes frame n from frames n and n + 1 of its source (the mean of their first samples), and
// records how each request ended.
struct PairFilter {
    // Owned by the filter: FreePair releases it.
    VSNode* source = nullptr;
    VSVideoInfo vi{};
    // Counts the arError calls. The test reads it through its own pointer, so only while the node
    // is alive.
    int errorsSeen = 0;
    // Goes up in arInitial and down in the call that ends the request, so it is back at 0 once
    // every request has ended.
    int frameDataLeft = 0;
};

// Runs twice for each output frame: arInitial asks for the two inputs, and a second call follows
// when both are ready or one has failed. frameData carries the allocation from the first call to
// the second.
const VSFrame* VS_CC PairGetFrame(int n, int reason, void* data, void** frameData, VSFrameContext* ctx,
                                  VSCore* core, const VSAPI* vsapi)
{
    PairFilter* filter = static_cast<PairFilter*>(data);
    if (reason == arInitial) {
        vsapi->requestFrameFilter(n, filter->source, ctx);
        vsapi->requestFrameFilter(n + 1, filter->source, ctx);
        *frameData = std::malloc(1);
        ++filter->frameDataLeft;
        // Without an error set, nullptr means that the frame waits for its inputs, not that it
        // failed.
        return nullptr;
    }
    // Comes before the reason is looked at, so that a failed request gives its memory back too.
    std::free(*frameData);
    --filter->frameDataLeft;
    // Sets no message of its own, so the one from the source reaches whoever asked for the frame.
    if (reason == arError) {
        ++filter->errorsSeen;
        return nullptr;
    }
    const VSFrame* first = vsapi->getFrameFilter(n, filter->source, ctx);
    const VSFrame* second = vsapi->getFrameFilter(n + 1, filter->source, ctx); // past the end: the last frame
    // The new frame takes its properties from first. Only its first sample is written below, and
    // that is all the test reads.
    VSFrame* frame = vsapi->newVideoFrame(&filter->vi.format, filter->vi.width, filter->vi.height, first, core);
    vsapi->getWritePtr(frame, 0)[0] =
        static_cast<uint8_t>((vsapi->getReadPtr(first, 0)[0] + vsapi->getReadPtr(second, 0)[0]) / 2);
    // Each getFrameFilter call gave a reference of its own, so both are released, even when the
    // two are the same frame.
    vsapi->freeFrame(first);
    vsapi->freeFrame(second);
    return frame;
}

// Runs when the node goes away, so a request that never ended shows up as a failure here.
void VS_CC FreePair(void* data, VSCore*, const VSAPI* vsapi)
{
    PairFilter* filter = static_cast<PairFilter*>(data);
    EXPECT_EQ(filter->frameDataLeft, 0);
    vsapi->freeNode(filter->source);
    delete filter;
}

TEST_F(FilterTest, AFilterGraphResolvesRequestsAndPassesErrorsOn)
{
    // With frame 4 broken, frames 3 and 4 of the pair clip cannot be made, while 0 to 2 and 5 can.
    VSNode* source = RowClip(pfGray8, 8, 4, 6, /*failingFrame=*/4);
    auto* pair = new PairFilter;
    // The test's only reference passes to the filter, so the test does not free source itself.
    pair->source = source;
    pair->vi = *vsapi->getVideoInfo(source);
    const VSFilterDependency dependency{source, rpGeneral};
    VSMap* out = vsapi->createMap();
    vsapi->createVideoFilter(out, "Pair", &pair->vi, PairGetFrame, FreePair, fmParallel, &dependency, 1, pair, core);
    // mapGetNode returns a new reference, which keeps the node alive after the map is freed.
    VSNode* pairs = vsapi->mapGetNode(out, "clip", 0, nullptr);
    vsapi->freeMap(out);

    const VSFrame* frame = vsapi->getFrame(1, pairs, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr) << errorText;
    EXPECT_EQ(vsapi->getReadPtr(frame, 0)[0], (1 + 2) / 2);
    vsapi->freeFrame(frame);
    // One output frame costs two requests to the source and one to the pair clip. The counts are
    // read before the requests below raise them.
    EXPECT_EQ(MiniCoreTesting::FrameRequests(source), 2);
    EXPECT_EQ(MiniCoreTesting::FrameRequests(pairs), 1);

    EXPECT_EQ(vsapi->getFrame(3, pairs, errorText, sizeof errorText), nullptr) << "needs the broken frame 4";
    EXPECT_STREQ(errorText, "RowSource: broken frame");
    EXPECT_EQ(pair->errorsSeen, 1);

    frame = vsapi->getFrame(5, pairs, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr) << errorText;
    // Both inputs are frame 5, so the mean is (5 + 5) / 2 = 5.
    EXPECT_EQ(vsapi->getReadPtr(frame, 0)[0], 5) << "frame 6 is clamped to the last frame, 5";
    vsapi->freeFrame(frame);
    // Deletes pair through FreePair, so pair must not be read after this.
    vsapi->freeNode(pairs);
}

} // namespace

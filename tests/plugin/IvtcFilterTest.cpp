// The IVTC filter on the project's core: pixels, field selection, freeze frames, properties, frame
// rate, the two ways of passing the project, and every creation error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <tuple>

#include <sys/stat.h>

#include "plugin/OneFieldFrame.h"
#include "project/Compression.h"
#include "project/ProjectDocument.h"
#include "project/PlanInput.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "project/Utf8.h"
#include "tests/plugin/ActionDocument.h"
#include "tests/plugin/IvtcCoreFixture.h"

using nlohmann::json;
using PluginTest::Actions;
using namespace Schema;

namespace {

// Runs the filter on drawn clips and compares its frames with the film they came from. A script
// makes a telecined clip, SeparateFields splits it, and the filter weaves the fields as the
// project says; in each group of ten fields, a cycle, the action codes assign fields to four film
// frames. Codes 0 to 7 name a frame and one of its two fields (4 and 5 belong to frame 2), 8
// leaves a field out, and 9 gives a field to the cycle before. Some tests look at a frame's
// properties or at the numbers drawn into its rows instead, and a table of cases covers refused
// arguments.
constexpr const char* kPatternSize = "width=96 height=32";

// The frame count is that of the finished clip, after any pulldown. That is why 16 film frames are
// paired with 20 telecined ones: both cover the same film.
std::string PatternSettings(const std::string& format, const std::string& fieldOrder, int frames)
{
    return "format=" + format + " " + kPatternSize + " fps=30000/1001 field_order=" + fieldOrder
        + " frames=" + std::to_string(frames);
}

// The fields the default cadence weaves into output frame n: {even position, odd position}.
std::vector<int64_t> DefaultCadenceFields(int n)
{
    // Positions 4 and 7 are missing because 2:3 pulldown repeats a field there. For n = 6 the
    // cycle starts at field 10 and the entries at index 2 are 6 and 5, giving {16, 15}: the even
    // field may come after the odd one.
    static constexpr int kEven[4] = {0, 2, 6, 8};
    static constexpr int kOdd[4] = {1, 3, 5, 9};
    const int cycleStart = kFieldsPerCycle * (n / kOutputFramesPerCycle);
    return {cycleStart + kEven[n % kOutputFramesPerCycle], cycleStart + kOdd[n % kOutputFramesPerCycle]};
}

// Turns {even, odd} into {top, bottom} for a clip with its bottom field first, so {0, 1} becomes
// {1, 0}. Works on its own copy and needs two elements.
std::vector<int64_t> Swapped(std::vector<int64_t> fields)
{
    std::swap(fields[0], fields[1]);
    return fields;
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct WeaveCase {
    const char* name;
    const char* format;
    const char* fieldOrder;
};

// GoogleTest finds this by the argument's type and prints the name; without it a failing case
// would be shown as raw bytes.
void PrintTo(const WeaveCase& weave, std::ostream* out) { *out << weave.name; }

class IvtcWeaveTest : public IvtcCoreTest, public testing::WithParamInterface<WeaveCase> {};

TEST_P(IvtcWeaveTest, DefaultCadenceGivesBackEveryFilmFrame)
{
    const WeaveCase& weave = GetParam();
    // The film is drawn without pulldown and serves as the expected output. Weaving has to restore
    // it exactly, so no tolerance is allowed in the comparison.
    VSNode* film = PatternClip(PatternSettings(weave.format, weave.fieldOrder, 16), false);
    VSNode* output = IvtcClip(SeparateFields(PatternClip(PatternSettings(weave.format, weave.fieldOrder, 20), true)),
                              "{}");
    ASSERT_NE(output, nullptr);
    // 20 telecined frames are 40 fields, or 4 cycles, and each cycle gives 4 film frames. The
    // empty project "{}" assigns nothing itself, so the default cadence applies.
    ASSERT_EQ(m_VSAPI->getVideoInfo(output)->numFrames, 16);
    const bool topFieldFirst = std::string(weave.fieldOrder) == "tff";
    for (int n = 0; n < 16; ++n) {
        const FramePtr frame = GetFrame(output, n);
        const FramePtr expected = GetFrame(film, n);
        ASSERT_TRUE(frame && expected);
        EXPECT_TRUE(SamePixels(frame.get(), expected.get())) << "output frame " << n;
        // _Field decides the lines: with bottom field first the odd positions are the top fields.
        EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty),
                  topFieldFirst ? DefaultCadenceFields(n) : Swapped(DefaultCadenceFields(n)))
            << "output frame " << n;
    }
}

// Covers 8-bit, 16-bit and float samples, YUV with smaller chroma planes and RGB, and both field
// orders. The last argument takes the test's name from the case.
INSTANTIATE_TEST_SUITE_P(Formats, IvtcWeaveTest,
                         testing::Values(WeaveCase{"Yuv420P8", "YUV420P8", "tff"},
                                         WeaveCase{"Yuv420P16", "YUV420P16", "tff"},
                                         WeaveCase{"Rgb24", "RGB24", "tff"},
                                         WeaveCase{"RgbFloat", "RGBS", "tff"},
                                         WeaveCase{"Yuv420P8BottomFieldFirst", "YUV420P8", "bff"}),
                         [](const testing::TestParamInfo<WeaveCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(IvtcCoreTest, PluginHasItsIdentity)
{
    // The call is made for its side effect: the plugin is loaded into the current core by Ivtc,
    // and the lookup below would find nothing without it.
    ASSERT_NE(IvtcClip(SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 5), true)), "{}"), nullptr);
    VSPlugin* plugin = m_VSAPI->getPluginByID(kPluginIdentifier, CurrentCore());
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(m_VSAPI->getPluginNamespace(plugin), kPluginNamespace);
    EXPECT_STREQ(m_VSAPI->getPluginName(plugin), "Fieldloom manual IVTC");
    VSPluginFunction* function = m_VSAPI->getPluginFunctionByName(kIvtcFunction, plugin);
    ASSERT_NE(function, nullptr);
    // The signature is what scripts rely on. The opt mark on the last argument is what allows a
    // call that leaves it out.
    EXPECT_EQ(m_VSAPI->getPluginFunctionArguments(function),
              std::string("clip:vnode;") + kProjectFileArgument + ":data;" + kRawProjectArgument + ":int:opt;");
    EXPECT_STREQ(m_VSAPI->getPluginFunctionReturnType(function), "clip:vnode;");
}

TEST_F(IvtcCoreTest, WithoutFieldPropertyEvenPositionIsTop)
{
    VSNode* film = PatternClip(PatternSettings("YUV420P8", "tff", 4), false);
    // Five frames give ten fields, one full cycle. With _Field removed the filter has just the
    // position to go by, and in a clip split top field first that gives the right lines.
    VSNode* topFirst = IvtcClip(
        OverrideFieldProperty(SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 5), true)), std::nullopt),
        "{}");
    ASSERT_NE(topFirst, nullptr);
    for (int n = 0; n < 4; ++n) {
        const FramePtr frame = GetFrame(topFirst, n);
        const FramePtr expected = GetFrame(film, n);
        ASSERT_TRUE(frame && expected);
        EXPECT_TRUE(SamePixels(frame.get(), expected.get())) << "output frame " << n;
        EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), DefaultCadenceFields(n));
    }

    // Bottom field first without _Field: position still decides, so the source's bottom lines go on top.
    VSNode* bottomFirst = IvtcClip(
        OverrideFieldProperty(SeparateFields(PatternClip(PatternSettings("YUV420P8", "bff", 5), true)), std::nullopt),
        "{}");
    ASSERT_NE(bottomFirst, nullptr);
    const FramePtr frame = GetFrame(bottomFirst, 0);
    ASSERT_TRUE(frame);
    // The fields are listed as {0, 1}, not swapped as in the weave test for bottom field first,
    // because nothing tells the filter that field 0 is a bottom field.
    EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), (std::vector<int64_t>{0, 1}));
    // The film number and parity are drawn into the rows, so row 0 itself can show which field it
    // was taken from.
    const TestPattern::Reading topLines = ReadCodeRow(frame.get(), 0);
    ASSERT_TRUE(topLines.valid);
    EXPECT_FALSE(topLines.top);
}

// A project that records its clip takes only that clip's fields, split in its order: another length
// is refused when the filter is made, a clip never split or split the other way at its first frame,
// each saying what to do. The same clips pass with a project that records nothing (see above).
TEST_F(IvtcCoreTest, AProjectThatRecordsItsClipRefusesAnother)
{
    // Makes a project with an empty action list that records how many fields its clip had and in
    // which order they came.
    const auto recorded = [](int64_t fields, const char* order) {
        json document = Actions(json::array());
        document[kFieldCountKey] = fields;
        document[kFieldOrderKey] = order;
        return document.dump();
    };
    VSNode* topFirst = SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 10), true)); // 20 fields
    VSNode* bottomFirst = SeparateFields(PatternClip(PatternSettings("YUV420P8", "bff", 10), true));
    // Left unsplit on purpose with 20 frames, so that it passes the check on the length and is
    // stopped by the missing _Field alone.
    VSNode* unsplit = PatternClip(PatternSettings("YUV420P8", "tff", 20), true); // 20 frames, no _Field

    VSNode* matching = IvtcClip(topFirst, recorded(20, kTopFieldFirstValue));
    ASSERT_NE(matching, nullptr);
    EXPECT_TRUE(GetFrame(matching, 0));
    VSNode* matchingBottom = IvtcClip(bottomFirst, recorded(20, kBottomFieldFirstValue));
    ASSERT_NE(matchingBottom, nullptr);
    EXPECT_TRUE(GetFrame(matchingBottom, 0));

    // One length is shorter and one longer than the clip's 20 fields, so a check in a single
    // direction would not pass both.
    for (const int64_t other : {10, 40}) {
        const IvtcResult result = Ivtc(topFirst, recorded(other, kTopFieldFirstValue));
        EXPECT_EQ(result.clip, nullptr);
        // rfind with position 0 looks at the start of the string only, so the result is 0 exactly
        // when the message begins with this text.
        EXPECT_EQ(result.error.rfind("IVTC: the clip has 20 fields, but the project was made on a clip of "
                                     + std::to_string(other) + ": give it the fields of the script",
                                     0),
                  0u)
            << result.error;
    }
    const std::pair<VSNode*, const char*> refused[] = {
        {unsplit, "IVTC: field 0 has no _Field: the clip is not split into fields; give the filter the clip "
                  "through core.std.SeparateFields(clip, tff=True)"},
        {bottomFirst, "IVTC: field 0 is a bottom field, but the project was made with the fields top field first: "
                      "split the clip with core.std.SeparateFields(clip, tff=True) as the project was"},
    };
    for (const auto& [clip, message] : refused) {
        SCOPED_TRACE(message);
        VSNode* output = IvtcClip(clip, recorded(20, kTopFieldFirstValue));
        // Making the filter succeeds here, since a field's properties are seen only once a frame
        // is requested.
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(GetFrameError(output, 0), message);
    }
}

TEST_F(IvtcCoreTest, SameFieldPropertyOnBothFieldsFailsTheFrame)
{
    VSNode* output = IvtcClip(
        OverrideFieldProperty(SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 5), true)), 1), "{}");
    ASSERT_NE(output, nullptr);
    // In the default cadence frame 2 is woven from fields 6 and 5. With _Field equal on both there
    // is no telling which lines each one fills, so the request fails; the message names the field
    // at the even position first.
    EXPECT_EQ(GetFrameError(output, 2), "IVTC: fields 6 and 5, woven for output frame 2, have the same _Field");
}

TEST_F(IvtcCoreTest, CodeNineGivesNextCycleFirstFieldToLastFrame)
{
    // Field 8 is left out with code 8, so frame 3 has only field 9 (code 7) from its own cycle.
    // Field 10, the first of the next cycle, carries code 9 and supplies the other half.
    VSNode* output = IvtcClip(SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 10), true)),
                              Actions({0, 1, 2, 3, 8, 5, 4, 8, 8, 7, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7}).dump());
    ASSERT_NE(output, nullptr);
    const FramePtr frame = GetFrame(output, 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), (std::vector<int64_t>{10, 9}));
    // Field 10 is the next cycle's first film frame, field 9 the last of this cycle's.
    const TestPattern::Reading topLines = ReadCodeRow(frame.get(), 0);
    // Row 0 shows film frame 4 and row 1 film frame 3: the filter follows the codes even when they
    // join two different film frames.
    const TestPattern::Reading bottomLines = ReadCodeRow(frame.get(), 1);
    ASSERT_TRUE(topLines.valid && bottomLines.valid);
    EXPECT_EQ(topLines.film, 4);
    EXPECT_TRUE(topLines.top);
    EXPECT_EQ(bottomLines.film, 3);
    EXPECT_FALSE(bottomLines.top);
}

TEST_F(IvtcCoreTest, TrailingCycleGivesFramesUpToItsLastAssignedOne)
{
    VSNode* film = PatternClip(PatternSettings("YUV420P8", "tff", 10), false);
    // 24 fields are two full cycles and four fields of a third.
    VSNode* fields = SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 12), true)); // 24 fields
    VSNode* defaultCadence = IvtcClip(fields, "{}");
    VSNode* unassignedTail
        = IvtcClip(fields, Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 8, 8, 8, 8}).dump());
    ASSERT_TRUE(defaultCadence && unassignedTail);
    // By the default cadence the last four fields have codes 0 to 3 and fill two more frames, so 8
    // + 2 = 10. In the other project they all have code 8, and the output ends after the 8 frames
    // of the full cycles.
    EXPECT_EQ(m_VSAPI->getVideoInfo(defaultCadence)->numFrames, 10);
    EXPECT_EQ(m_VSAPI->getVideoInfo(unassignedTail)->numFrames, 8);
    // Frame 9 is woven from fields 22 and 23, the last two of the clip, so it would show a read
    // past the end or a cycle cut too early.
    const FramePtr last = GetFrame(defaultCadence, 9);
    const FramePtr expected = GetFrame(film, 9);
    ASSERT_TRUE(last && expected);
    EXPECT_TRUE(SamePixels(last.get(), expected.get()));
}

TEST_F(IvtcCoreTest, FramesWithoutMatchShowTheChosenFrame)
{
    // Frame 0 turns at the start, 3 goes to the next with next-frame handling past 4, 4 and 6 go back (4 past 3).
    VSNode* output = IvtcClip(SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 10), true)),
        Actions({8, 8, 2, 3, 8, 5, 4, 8, 8, 8, 8, 8, 2, 3, 8, 8, 8, 8, 6, 7}, {{"3", kNoMatchNextValue}}).dump());
    ASSERT_NE(output, nullptr);
    // Frames 1, 2, 5 and 7 have both fields and show themselves. Frame 3 is set to the next one,
    // skips 4, which has no pair either, and lands on 5. Frames 4 and 6 have no setting and look
    // back, to 2 and 5; frame 0 has nothing before it and takes 1.
    const int kShown[8] = {1, 1, 2, 5, 2, 5, 5, 7};
    ASSERT_EQ(m_VSAPI->getVideoInfo(output)->numFrames, 8);
    for (int n = 0; n < 8; ++n) {
        const FramePtr frame = GetFrame(output, n);
        const FramePtr shown = GetFrame(output, kShown[n]);
        ASSERT_TRUE(frame && shown);
        EXPECT_TRUE(SamePixels(frame.get(), shown.get())) << "output frame " << n;
        // A frozen frame reports the fields of the frame it shows, not its own. The freeze
        // property below holds that frame's number as text and is absent on a frame that shows
        // itself.
        EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), IntArrayProperty(shown.get(), kFieldsProperty));
        EXPECT_EQ(DataProperty(frame.get(), kFreezeFrameProperty),
                  kShown[n] == n ? std::nullopt : std::optional<std::string>(std::to_string(kShown[n])))
            << "output frame " << n;
    }
}

TEST_F(IvtcCoreTest, VideoCycleGivesItsTelecinedFramesAtVideoLength)
{
    // Cycle 0 stays video: its five telecined frames as they are; cycle 1 film: film frames 4 to 7.
    VSNode* telecined = PatternClip(PatternSettings("YUV420P8", "tff", 10), true);
    VSNode* film = PatternClip(PatternSettings("YUV420P8", "tff", 8), false);
    json document = json::object();
    // The one pair 0 to 0 marks the first cycle and leaves the second one as film.
    document[kVideoRangesKey] = {{0, 0}};
    VSNode* output = IvtcClip(SeparateFields(telecined), document.dump());
    ASSERT_NE(output, nullptr);
    const VSVideoInfo& info = *m_VSAPI->getVideoInfo(output);
    // Five frames from the video cycle and four from the film cycle.
    EXPECT_EQ(info.numFrames, 9);
    EXPECT_EQ(info.fpsNum, 0) << "film and video frames together: a variable frame rate";
    EXPECT_EQ(info.fpsDen, 0);
    for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE("output frame " + std::to_string(n));
        const bool video = n < kVideoFramesPerCycle;
        const FramePtr frame = GetFrame(output, n);
        // Output frames 5 to 8 are film frames 4 to 7, hence n - 1: the video cycle gave one frame
        // more than a film cycle would.
        const FramePtr expected = video ? GetFrame(telecined, n) : GetFrame(film, n - 1);
        ASSERT_TRUE(frame && expected);
        EXPECT_TRUE(SamePixels(frame.get(), expected.get()));
        EXPECT_EQ(IntProperty(frame.get(), kDurationNumProperty), 1001);
        // With no single rate for the clip, timing rests on the frames: 1001/30000 s for video and
        // 1001/24000 s for film.
        EXPECT_EQ(IntProperty(frame.get(), kDurationDenProperty), video ? 30000 : 24000);
        if (video) {
            // A video frame takes its two fields in their original order, so frame 3 is made of
            // fields 6 and 7, the repeated field included.
            EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), (std::vector<int64_t>{2 * n, 2 * n + 1}));
        }
    }
}

// Ties a script format to the sample kind and bit depth that BuildPlane has to be told.
struct OneFieldCase {
    const char* format;
    OneFieldFrame::SampleKind kind;
    int bits;
};

TEST_F(IvtcCoreTest, FrameFromOneFieldIsTheKernelOfThatField)
{
    // Frame 1 of cycle 0 has only field 2 (code 2); frame 2 only field 5 (code 5), a bottom field.
    const OneFieldCase cases[] = {{"YUV420P8", OneFieldFrame::SampleKind::Uint8, 8},
                                  {"YUV422P16", OneFieldFrame::SampleKind::Uint16, 16},
                                  {"GrayS", OneFieldFrame::SampleKind::Float32, 32}};
    // One format for each sample kind. They also differ in planes: subsampled YUV in two shapes
    // and a single gray plane.
    for (const OneFieldCase& c : cases) {
        SCOPED_TRACE(c.format);
        VSNode* fields = SeparateFields(PatternClip(PatternSettings(c.format, "tff", 5), true));
        VSNode* output = IvtcClip(fields, Actions({0, 1, 2, 8, 8, 5, 8, 8, 6, 7},
                                                  {{"1", kNoMatchOneFieldValue}, {"2", kNoMatchOneFieldValue}})
                                              .dump());
        ASSERT_NE(output, nullptr);
        // Output frame, the field it is built from, and whether that is a top field. One of each
        // parity is taken, because the rows to be filled in differ between them.
        for (const auto& [n, fieldNumber, top] : {std::tuple{1, 2, true}, std::tuple{2, 5, false}}) {
            SCOPED_TRACE("output frame " + std::to_string(n));
            const FramePtr frame = GetFrame(output, n);
            const FramePtr field = GetFrame(fields, fieldNumber);
            ASSERT_TRUE(frame && field);
            // The one field is listed twice, standing for both halves. The frame is no freeze
            // frame, as its picture comes from its own field.
            EXPECT_EQ(IntArrayProperty(frame.get(), kFieldsProperty), (std::vector<int64_t>{fieldNumber, fieldNumber}));
            EXPECT_EQ(DataProperty(frame.get(), kFreezeFrameProperty), std::nullopt);
            const VSVideoFormat& format = *m_VSAPI->getVideoFrameFormat(frame.get());
            for (int plane = 0; plane < format.numPlanes; ++plane) {
                const int width = m_VSAPI->getFrameWidth(field.get(), plane);
                const int rows = m_VSAPI->getFrameHeight(field.get(), plane);
                const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * format.bytesPerSample;
                // The expected plane is built without padding at twice the field's rows.
                // BuildPlane, the plugin's own routine, is given the field directly, so this
                // checks that the filter hands it the right field, parity and format, not the
                // kernel's arithmetic.
                std::vector<uint8_t> expected(static_cast<size_t>(rowBytes) * 2 * rows);
                OneFieldFrame::BuildPlane({c.kind, c.bits, width, rows, top, m_VSAPI->getReadPtr(field.get(), plane),
                                           m_VSAPI->getStride(field.get(), plane), expected.data(), rowBytes});
                const uint8_t* got = m_VSAPI->getReadPtr(frame.get(), plane);
                const ptrdiff_t stride = m_VSAPI->getStride(frame.get(), plane);
                // The two buffers have different strides, so they are compared row by row.
                for (int row = 0; row < 2 * rows; ++row)
                    ASSERT_EQ(std::memcmp(got + row * stride, expected.data() + row * rowBytes, static_cast<size_t>(rowBytes)), 0)
                        << "plane " << plane << " row " << row;
            }
        }
    }
}

// Output rate and frame duration expected for a script's fps. Empty durations mean that the
// properties must be absent.
struct RateCase {
    const char* fps;
    int64_t outputNum, outputDen;
    std::optional<int64_t> durationNum, durationDen;
};

TEST_F(IvtcCoreTest, FrameRateDurationsAndPropertiesOfTheTopField)
{
    // Four film frames replace five video frames, so the rate is multiplied by 4/5: 25/1 becomes
    // 20/1, and a frame then lasts 1/20 s. A clip with rate 0/0 has nothing to scale and stays 0/0
    // without durations.
    const RateCase cases[] = {
        {"30000/1001", 24000, 1001, 1001, 24000},
        {"25/1", 20, 1, 1, 20},
        {"0/0", 0, 0, std::nullopt, std::nullopt},
    };
    for (const RateCase& rate : cases) {
        SCOPED_TRACE(rate.fps);
        VSNode* output = IvtcClip(
            SeparateFields(PatternClip(
                std::string("format=YUV420P8 ") + kPatternSize + " frames=5 matrix=1 fps=" + rate.fps, true)),
            "{}");
        ASSERT_NE(output, nullptr);
        const VSVideoInfo& info = *m_VSAPI->getVideoInfo(output);
        EXPECT_EQ(info.fpsNum, rate.outputNum);
        EXPECT_EQ(info.fpsDen, rate.outputDen);
        // The fields are 16 rows high; weaving two brings back the 32 of the pattern.
        EXPECT_EQ(info.height, 32);
        const FramePtr frame = GetFrame(output, 1);
        ASSERT_TRUE(frame);
        EXPECT_EQ(IntProperty(frame.get(), "_DurationNum"), rate.durationNum);
        EXPECT_EQ(IntProperty(frame.get(), "_DurationDen"), rate.durationDen);
        // _Matrix is carried over from the source, while the marks of a field must not be: the
        // woven frame is progressive (_FieldBased 0) and has no _Field.
        EXPECT_EQ(IntProperty(frame.get(), "_Matrix"), 1);
        EXPECT_EQ(IntProperty(frame.get(), "_FieldBased"), 0);
        EXPECT_EQ(IntProperty(frame.get(), "_Field"), std::nullopt);
    }
}

TEST_F(IvtcCoreTest, ReadsProjectFileSavedByTheTool)
{
    nlohmann::json document = Project::CreateDocument("film.vpy");
    // 20 actions for the 20 fields of the clip made below, two full cycles.
    Project::AppendDefaultCadence(document, 0, 20);
    Project::SetAction(document, 2, 2); // field 2 already holds 2: it becomes 8, so frame 1 has no match
    const std::string path = testing::TempDir() + "ivtc_filter_project.ivtc";
    Project::WriteProjectFile(path, document);

    VSNode* fields = SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 10), true));
    // The third argument is left out, so the string has to be taken as a path by default.
    const IvtcResult fromFile = Ivtc(fields, path, std::nullopt);
    ASSERT_EQ(fromFile.error, "");
    ASSERT_EQ(m_VSAPI->getVideoInfo(fromFile.clip)->numFrames, 8);
    const FramePtr frame = GetFrame(fromFile.clip, 1);
    ASSERT_TRUE(frame);
    // Frame 1 keeps only field 3 and shows the frame before it. That result comes from the edit
    // above, so it proves that the saved actions were read and not replaced by the default
    // cadence.
    EXPECT_EQ(DataProperty(frame.get(), kFreezeFrameProperty), "0");
    std::remove(path.c_str());
}

// How a case's string reaches the filter. Text passes it unchanged, so with rawProject 0 it serves
// as a path as well; the file kinds write it out, plainly or compressed, and pass the path; Fifo
// makes a named pipe there; VaryingClip puts it into the script.
enum class ProjectSource { Text, File, CompressedFile, Fifo, VaryingClip };

// A depth of 2 gives "[[]]": well-formed JSON, so that the depth alone is at fault.
std::string NestedArrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// Stands for "{}" and blanks, one byte longer than any project's text may be; made only when the
// case runs, so that listing the tests stays quick.
constexpr const char* kTextOverTheLimit = "{text over the limit}";

// One refused call. An empty rawProject leaves the argument out.
struct ErrorCase {
    const char* name;
    ProjectSource source;
    std::string projectFile; // the argument, the file's content, or what varies in the clip
    std::optional<int64_t> rawProject;
    std::string expected;    // "{path}" stands for the file's path
    bool wholeMessage;       // else the message starts with expected
};

void PrintTo(const ErrorCase& errorCase, std::ostream* out) { *out << errorCase.name; }

class IvtcErrorTest : public IvtcCoreTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(IvtcErrorTest, CreationFailsWithMessage)
{
    const ErrorCase& errorCase = GetParam();
    // The two bytes of "{}" and kTextLimit - 1 blanks come to kTextLimit + 1. The text would
    // otherwise be a valid project, so only its size can be the reason for the refusal.
    std::string projectFile =
        errorCase.projectFile == kTextOverTheLimit ? "{}" + std::string(Project::kTextLimit - 1, ' ') : errorCase.projectFile;
    std::string expected = errorCase.expected;
    VSNode* clip = nullptr;
    if (errorCase.source == ProjectSource::VaryingClip) {
        // Here the string names what varies, as in "vary size". The project is then set to "{}",
        // which is accepted elsewhere, to leave the clip as the only cause.
        clip = EvaluateClip(std::string("clip format=YUV420P8 ") + kPatternSize + " frames=10\nvary " + projectFile
                            + "\noutput\n");
        projectFile = "{}";
    } else {
        clip = SeparateFields(PatternClip(PatternSettings("YUV420P8", "tff", 10), true));
    }
    std::string path;
    if (errorCase.source == ProjectSource::File || errorCase.source == ProjectSource::CompressedFile
        || errorCase.source == ProjectSource::Fifo) {
        // The case's name keeps the files of different cases apart.
        path = testing::TempDir() + "ivtc_filter_" + errorCase.name + ".ivtc";
        // Nothing writes to the pipe, so an ordinary blocking open for reading would hang the
        // test; the filter has to notice the file's type instead.
        if (errorCase.source == ProjectSource::Fifo)
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            std::ofstream(path, std::ios::binary)
                << (errorCase.source == ProjectSource::File
                        ? projectFile
                        : Project::CompressString(projectFile.data(), projectFile.size(), -1));
        projectFile = path;
        // The path is known only at run time, so it is put in here; 6 is the length of "{path}".
        if (const std::size_t placeholder = expected.find("{path}"); placeholder != std::string::npos)
            expected.replace(placeholder, 6, path);
    }
    const IvtcResult result = Ivtc(clip, projectFile, errorCase.rawProject);
    EXPECT_EQ(result.clip, nullptr);
    // Just the start is compared where the rest is worded by the JSON library or is not fixed by
    // the case. substr cuts the message to the expected length and accepts a shorter one, which
    // then fails the comparison.
    if (errorCase.wholeMessage)
        EXPECT_EQ(result.error, expected);
    else
        EXPECT_EQ(result.error.substr(0, expected.size()), expected) << result.error;
    // Scripts decode the text strictly; one invalid byte would replace the whole message by a
    // decoding error.
    EXPECT_TRUE(Project::IsValidUtf8(result.error)) << result.error;
    if (!path.empty())
        std::remove(path.c_str());
}

// The cases follow the input's way in: reading and unpacking, parsing, the document's shape, its
// action codes, and the clip. Several faults are tried by more than one route, since text, file
// and planner input must give the same complaint: code 12 at index 19 is reported alike from JSON
// and from planner input. 257 nested arrays are one more than the 256 levels allowed. In the two
// cases with bytes that are not UTF-8 the message shows them escaped, as \xFF.
INSTANTIATE_TEST_SUITE_P(
    Messages, IvtcErrorTest,
    testing::Values(
        ErrorCase{"InvalidJson", ProjectSource::Text, std::string(R"({")") + kActionsKey + R"(":[0,)", 1,
                  "IVTC: invalid JSON in the project: [json.exception.parse_error", false},
        ErrorCase{"MissingFile", ProjectSource::Text, "/nonexistent/film.ivtc", 0,
                  "IVTC: cannot read project file \"/nonexistent/film.ivtc\": No such file or directory", true},
        ErrorCase{"NotCompressed", ProjectSource::File, Actions(json::array()).dump(), std::nullopt,
                  "IVTC: cannot read project file \"{path}\": ", false},
        ErrorCase{"CompressedNotJson", ProjectSource::CompressedFile, kActionsKey, 0,
                  "IVTC: invalid JSON in the project: [json.exception.parse_error", false},
        ErrorCase{"DocumentNotAnObject", ProjectSource::Text, "[1,2]", 1,
                  "IVTC: the project document is not a JSON object", true},
        ErrorCase{"ActionsNotAnArray", ProjectSource::Text, Actions(7).dump(), 1,
                  std::string("IVTC: ") + kActionsKey + " is not an array", true},
        ErrorCase{"InvalidActionCode", ProjectSource::Text,
                  Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5, 4, 8, 6, 12}).dump(), 1,
                  std::string("IVTC: ") + kActionsKey + "[19] is not an action code 0-9", true},
        ErrorCase{"NoMatchHandlingNotAnObject", ProjectSource::Text, json{{kNoMatchKey, kNoMatchNextValue}}.dump(), 1,
                  std::string("IVTC: ") + kNoMatchKey + " is not an object", true},
        ErrorCase{"NothingCanBeBuilt", ProjectSource::Text,
                  Actions({8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}).dump(), 1,
                  "IVTC: no output frame has a matching pair of fields", true},
        ErrorCase{"BadRawProject", ProjectSource::Text, "{}", 3,
                  std::string("IVTC: ") + kRawProjectArgument
                      + " must be 0 (a project file path), 1 (the project text) or 2 (the tool's planner input), not 3",
                  true},
        ErrorCase{"TextAsPlanInput", ProjectSource::Text, "{}", 2,
                  "IVTC: the planner input is damaged (it is made only by the Fieldloom tool)", true},
        ErrorCase{"PlanInputCutShort", ProjectSource::Text,
                  Project::EncodePlanInput({{0, 1, 2, 3}, json::object()}).substr(0, 18), 2,
                  "IVTC: the planner input is damaged (it is made only by the Fieldloom tool)", true},
        ErrorCase{"PlanInputMembersNotJson", ProjectSource::Text,
                  Project::EncodePlanInput({{0, 1}, json::object()}).substr(0, 18) + "{", 2,
                  "IVTC: invalid JSON in the planner input: [json.exception.parse_error", false},
        ErrorCase{"PlanInputInvalidActionCode", ProjectSource::Text,
                  Project::EncodePlanInput(Project::ExtractPlanInput(
                      Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5, 4, 8, 6, 12}))),
                  2, std::string("IVTC: ") + kActionsKey + "[19] is not an action code 0-9", true},
        ErrorCase{"PlanInputActionsNotAnArray", ProjectSource::Text,
                  Project::EncodePlanInput(Project::ExtractPlanInput(Actions(7))), 2,
                  std::string("IVTC: ") + kActionsKey + " is not an array", true},
        ErrorCase{"VaryingFormat", ProjectSource::VaryingClip, "format", 1,
                  "IVTC: the clip must have a constant format and frame size", true},
        ErrorCase{"VaryingSize", ProjectSource::VaryingClip, "size", 1,
                  "IVTC: the clip must have a constant format and frame size", true},
        ErrorCase{"NestedTooDeepText", ProjectSource::Text, NestedArrays(257), 1,
                  "IVTC: cannot read the project text: the document is nested deeper than 256 levels", true},
        ErrorCase{"NestedTooDeepFile", ProjectSource::CompressedFile, NestedArrays(100'000), 0,
                  "IVTC: cannot read project file \"{path}\": the document is nested deeper than 256 levels", true},
        ErrorCase{"TextTooLargeText", ProjectSource::Text, kTextOverTheLimit, 1,
                  "IVTC: cannot read the project text: the project's text is larger than 64 MiB", true},
        ErrorCase{"TextTooLargeFile", ProjectSource::CompressedFile, kTextOverTheLimit, 0,
                  "IVTC: cannot read project file \"{path}\": the project's text is larger than 64 MiB", true},
        ErrorCase{"Fifo", ProjectSource::Fifo, "", 0, "IVTC: cannot read project file \"{path}\": it is not a regular file",
                  true},
        ErrorCase{"PathNotUtf8", ProjectSource::Text, "/nonexistent/fi\xFFlm.ivtc", 0,
                  "IVTC: cannot read project file \"/nonexistent/fi\\xFFlm.ivtc\": No such file or directory", true},
        ErrorCase{"JsonNotUtf8", ProjectSource::Text, "{\"a\":\xFF\xFE}", 1,
                  "IVTC: invalid JSON in the project: [json.exception.parse_error.101] parse error at line 1, column 6: "
                  R"(syntax error while parsing value - invalid literal; last read: '"a":\xFF')", true}),
    [](const testing::TestParamInfo<ErrorCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

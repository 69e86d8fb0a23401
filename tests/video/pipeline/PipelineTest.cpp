// The video pipeline on the project's own core: scripts become a field clip and an output clip, the
// frame loop fetches their frames into the slot images, and every failure is reported and survived.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/Alternatives.h"
#include "minicore/MiniCoreTesting.h"
#include "tests/video/CodeReading.h"
#include "project/DocumentEditor.h"
#include "project/FieldOrder.h"
#include "project/PlanInput.h"
#include "project/Schema.h"
#include "project/ProjectDocument.h"
#include "diagnostics/Diagnostics.h"
#include "shell/Keys.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/DrawDataReader.h"
#include "tests/rig/HeadlessRig.h"
#include "video/FrameFetcher.h"
#include "workspace/AlternativesState.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

using namespace Schema;
using TestFiles::JsonMember;

namespace {

// A core without the filter, and no copy of it to load: the message says what to do.
const std::string kIvtcMissing = std::string("The IVTC filter plugin (") + Schema::kPluginIdentifier
    + ") is not loaded and no copy of it loads (looked for no file): install Fieldloom with `cmake --install`, "
      "or put libfieldloom_ivtc.so where VapourSynth loads plugins (its <libdir>/vapoursynth, or the "
      "UserPluginDir of vapoursynth.conf)\n";

// The frame as RGBA, read sample by sample through the core's own pointers and strides.
std::vector<uint8_t> ReferenceRgba(const VSAPI& vsapi, VSNode* node, int n)
{
    char error[1024] = {};
    const VSFrame* frame = vsapi.getFrame(n, node, error, sizeof error);
    // An ASSERT macro returns without a value and cannot be used in a function that returns one,
    // so the failure is recorded here and an empty picture is returned.
    EXPECT_NE(frame, nullptr) << error;
    if (!frame)
        return {};
    const int width = vsapi.getFrameWidth(frame, 0);
    const int height = vsapi.getFrameHeight(frame, 0);
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each plane is read with its own stride, since rows may be padded. The slow
            // sample-by-sample walk keeps this reference independent of the packing code it is
            // compared with.
            for (int plane = 0; plane < 3; ++plane)
                rgba[4 * (static_cast<size_t>(y) * width + x) + plane] =
                    vsapi.getReadPtr(frame, plane)[y * vsapi.getStride(frame, plane) + x];
            rgba[4 * (static_cast<size_t>(y) * width + x) + 3] = 255;
        }
    // The caller of getFrame owns a reference to the frame and has to give it back.
    vsapi.freeFrame(frame);
    return rgba;
}

// The stand-in's slow creation ("stand_in_gate:PATH|"): its two FIFOs, the wait until a creation has
// reached the gate, and the byte that lets it finish. The waits are bounded, so that a creation that
// never comes fails the test rather than hanging it.
class CreationGate {
public:
    explicit CreationGate(std::string path) : m_Path(std::move(path))
    {
        EXPECT_EQ(mkfifo(m_Path.c_str(), 0600), 0);
        EXPECT_EQ(mkfifo((m_Path + ".started").c_str(), 0600), 0);
        m_Started = open((m_Path + ".started").c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(m_Started, 0);
    }
    ~CreationGate()
    {
        if (m_Started >= 0)
            close(m_Started);
    }
    CreationGate(const CreationGate&) = delete;
    CreationGate& operator=(const CreationGate&) = delete;

    // The document text that sends a creation through this gate.
    std::string Knob() const { return "stand_in_gate:" + m_Path + "|"; }
    // A creation has reached the gate.
    bool Reached()
    {
        pollfd wait{m_Started, POLLIN, 0};
        return poll(&wait, 1, 60'000) == 1;
    }
    // The creation at the gate finishes.
    void Open()
    {
        const int opened = open(m_Path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(opened, 0);
        const char byte = 1;
        ASSERT_EQ(write(opened, &byte, 1), 1);
        close(opened);
    }

private:
    std::string m_Path;
    int m_Started = -1;
};

class PipelineTest : public ::testing::Test {
protected:
    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
    std::string folder;

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and
        // folder is taken from it only after the call. Each test gets a directory of its own.
        std::string pattern = ::testing::TempDir() + "fieldloom-pipeline-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Any document will do for the stand-in filter; the knobs below go into it as text.
        layer->m_Project = {{kActionsKey, nlohmann::json::array()}, {kNotesKey, nlohmann::json::array()}};
    }

    // A script in the test's folder; "$IVTC" stands for the line that loads the stand-in filter,
    // "$REAL_IVTC" for the one that loads the project's IVTC filter.
    std::string Script(const std::string& name, std::string body)
    {
        // The order of the two placeholders does not matter, because "$IVTC" does not occur inside
        // "$REAL_IVTC". Only the first occurrence of each is replaced.
        for (const auto& [placeholder, library] : {std::pair{"$REAL_IVTC", FIELDLOOM_IVTC_PLUGIN},
                                                   std::pair{"$IVTC", FIELDLOOM_IVTC_STAND_IN}}) {
            const size_t at = body.find(placeholder);
            if (at != std::string::npos)
                body.replace(at, std::strlen(placeholder), std::string("load_plugin ") + library);
        }
        const std::string path = folder + "/" + name + ".vpy";
        // The stream is a temporary that is closed at the end of this statement, so the script is
        // completely written before its path is handed to a loader.
        std::ofstream(path) << body;
        return path;
    }

    // A new project's document for the script (every field in the default cadence), loaded with the
    // project's IVTC filter.
    void LoadWithRealFilter(const std::string& name, const std::string& clipSettings)
    {
        const std::string path = Script(name, "clip " + clipSettings + " field_order=tff\n$REAL_IVTC\noutput\n");
        // The document has to be in place before the load, because the output built during the
        // load receives it.
        layer->m_Project = Project::CreateDocument(path);
        layer->LoadScript(path, true);
    }

    void Frame() { rig.RunFrame(layer); }
    // Frames until every request made has been answered and nothing more is due: the active cycle and
    // its prefetch window are at hand.
    void Settle()
    {
        Frame();
        while (layer->FramesPending()) {
            layer->WaitForFrames();
            Frame();
        }
    }
    bool ActiveCycleShown() const
    {
        for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
            if (layer->FieldSlotPicture(slot) != ExampleLayer::SlotPicture::Current)
                return false;
        for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
            if (layer->OutputSlotPicture(k) != ExampleLayer::SlotPicture::Current)
                return false;
        return true;
    }

    // A property the stand-in filter set on frame 0 of the clip (a node of the output or above it),
    // as text.
    std::string StandInProperty(VSNode* node, const char* name) const
    {
        char error[1024] = {};
        const VSFrame* frame = layer->m_VSAPI->getFrame(0, node, error, sizeof error);
        EXPECT_NE(frame, nullptr) << error;
        std::string value;
        if (!frame)
            return value;
        int readError = peSuccess;
        const VSMap* properties = layer->m_VSAPI->getFramePropertiesRO(frame);
        if (const char* bytes = layer->m_VSAPI->mapGetData(properties, name, 0, &readError))
            value.assign(bytes, static_cast<size_t>(layer->m_VSAPI->mapGetDataSize(properties, name, 0, &readError)));
        else
            value = std::to_string(layer->m_VSAPI->mapGetInt(properties, name, 0, &readError));
        layer->m_VSAPI->freeFrame(frame);
        return value;
    }
    // Which request a clip of the stand-in answers: the "request" member of the document it was built
    // from (0 for none).
    int RequestOf(VSNode* node) const
    {
        const auto input = Project::DecodePlanInput(StandInProperty(node, "StandIn_ProjectFile"));
        return input && input->members.contains("request") ? input->members["request"].get<int>() : 0;
    }

    // The core counts requests per node. A node made by a load or rebuild therefore starts at zero
    // again, and a test's own getFrame calls are counted as well.
    int64_t FieldRequests() const { return MiniCoreTesting::FrameRequests(layer->m_FieldNode); }
    int64_t OutputRequests() const { return MiniCoreTesting::FrameRequests(layer->m_OutputNode); }
};

// The expected sizes are those of single fields: half the height of the clip statement and two
// fields per source frame, so 480 lines and 5 frames give 240 lines and 10 fields.
struct SourceCase {
    const char* name;
    const char* clip; // the settings of the script's clip statement
    int fieldWidth;
    int fieldHeight;
    int fieldCount;
};

class SourceFormatTest : public PipelineTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceFormatTest, GivesEightBitRgbFieldsAndImagesOfTheFieldSize)
{
    const SourceCase& c = GetParam();
    LoadWithRealFilter("source", c.clip);

    ASSERT_NE(layer->m_FieldNode, nullptr);
    const VSVideoInfo& field = *layer->m_VSAPI->getVideoInfo(layer->m_FieldNode);
    EXPECT_EQ(field.format.colorFamily, cfRGB);
    EXPECT_EQ(field.format.sampleType, stInteger);
    // This holds for the 16-bit, floating-point, grey and YUV sources too: the field clip is
    // converted for display whatever the script delivers.
    EXPECT_EQ(field.format.bitsPerSample, 8);
    EXPECT_EQ(layer->m_FieldWidth, c.fieldWidth);
    EXPECT_EQ(layer->m_FieldHeight, c.fieldHeight);
    EXPECT_EQ(layer->m_FieldCount, c.fieldCount);
    for (const auto& image : layer->m_FieldImages) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), static_cast<uint32_t>(c.fieldWidth));
        EXPECT_EQ(image->Height(), static_cast<uint32_t>(c.fieldHeight));
        EXPECT_EQ(image->Format(), Walnut::PixelFormat::Rgba8);
    }
    // Four frames of the source's size per cycle of ten fields.
    ASSERT_NE(layer->m_OutputNode, nullptr);
    // Each case has a multiple of ten fields, so dividing first loses nothing: 30 fields give 3
    // cycles and 12 output frames.
    EXPECT_EQ(layer->m_OutputFrameCount, c.fieldCount / kFieldsPerCycle * kOutputFramesPerCycle);
    EXPECT_EQ(layer->m_OutputWidth, c.fieldWidth);
    EXPECT_EQ(layer->m_OutputHeight, 2 * c.fieldHeight);
    for (const auto& image : layer->m_OutputImages) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), static_cast<uint32_t>(c.fieldWidth));
        EXPECT_EQ(image->Height(), static_cast<uint32_t>(2 * c.fieldHeight));
    }
}

// The cases cover subsampled YUV, a single grey plane, and RGB with 8-bit, 16-bit and
// floating-point samples, each of which takes its own conversion to 8-bit RGB.
INSTANTIATE_TEST_SUITE_P(
    Families, SourceFormatTest,
    ::testing::Values(SourceCase{"Yuv420", "format=YUV420P8 width=720 height=480 frames=5", 720, 240, 10},
                      SourceCase{"Rgb24", "format=RGB24 width=100 height=64 frames=15", 100, 32, 30},
                      SourceCase{"Gray8", "format=Gray8 width=96 height=40 frames=5", 96, 20, 10},
                      SourceCase{"Rgb48", "format=RGB48 width=80 height=40 frames=5", 80, 20, 10},
                      SourceCase{"RgbFloat", "format=RGBS width=80 height=40 frames=5", 80, 20, 10}),
    [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

TEST_F(PipelineTest, RequestsTheActiveCycleAtOnceThenPrefetchesAndStepsOntoCachedPictures)
{
    // 100 fields: cycles 0 to 10; the prefetch window of cycle 0 is cycles 0 to 4.
    LoadWithRealFilter("film", "format=YUV420P8 width=120 height=48 frames=50");
    ASSERT_NE(layer->m_OutputNode, nullptr);

    Frame(); // the first frame asks for the whole active cycle at once, and for nothing else
    EXPECT_EQ(FieldRequests(), kFieldSlots);
    EXPECT_EQ(OutputRequests(), 4);
    Settle();
    EXPECT_TRUE(ActiveCycleShown());
    EXPECT_EQ(FieldRequests(), 51) << "fields 0 to 50, each once";
    EXPECT_EQ(OutputRequests(), 20) << "output frames 0 to 19, each once";
    Frame();
    Frame();
    EXPECT_EQ(FieldRequests(), 51) << "nothing on ordinary frames";

    // Right onto a cached cycle shows its pictures in the frame of the key press; the window then
    // moves by one cycle, which is all that is asked for.
    rig.Press({Key::RightArrow});
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 1);
    EXPECT_TRUE(ActiveCycleShown());
    Settle();
    EXPECT_EQ(FieldRequests(), 61);
    EXPECT_EQ(OutputRequests(), 24);

    // Back again: cycle 0 is still cached, and the window behind needs nothing new.
    rig.Press({Key::LeftArrow});
    Frame();
    EXPECT_TRUE(ActiveCycleShown());
    Settle();
    EXPECT_EQ(FieldRequests(), 61);

    // R makes a new output clip in the background: once it is swapped in, its frames are asked for
    // anew, the field clip's stay cached.
    const VSNode* before = layer->m_OutputNode;
    rig.Press({Key::R});
    Frame();
    while (layer->OutputRebuildPending()) {
        layer->WaitForFrames();
        Frame();
    }
    EXPECT_NE(layer->m_OutputNode, before);
    EXPECT_EQ(OutputRequests(), 4) << "the rebuilt output clip is a new node";
    Settle();
    EXPECT_TRUE(ActiveCycleShown());
    EXPECT_EQ(FieldRequests(), 61);
}

// R, undo and redo rebuild the output away from the UI thread. While the first request waits in a slow
// filter, the second is replaced unbuilt by the next ones; the clip of the load stays, dimmed as out
// of date, until the newest is ready; no older clip is ever taken as current; after the swap the
// output is current, under a new generation.
TEST_F(PipelineTest, BackgroundRebuildsSwapInOnlyTheNewest)
{
    CreationGate gate(folder + "/gate");
    layer->LoadScript(Script("slow", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    Settle();
    ASSERT_NE(layer->m_OutputNode, nullptr);

    const auto outputProperty = [&](const char* name) { return StandInProperty(layer->m_OutputNode, name); };
    const auto requestOfOutput = [&] { return RequestOf(layer->m_OutputNode); };
    const int64_t loaded = std::stoll(outputProperty("StandIn_Creation"));
    const uint64_t loadedGeneration = layer->CurrentOutput().generation;
    const auto edit = [&](int request, const std::string& knob) {
        layer->ApplyEdit("request " + std::to_string(request), 0, [&](Project::DocumentEditor& editor) {
            editor.SetMember("request", request);
            editor.SetMember("knob", knob);
        });
    };
    // The library samples keys at the start of a frame: a frame in between releases the last tap.
    const auto tap = [&](int key) {
        Frame();
        rig.Press({key});
        Frame();
    };
    const auto stillTheLoadedClip = [&](const char* after) {
        EXPECT_TRUE(layer->m_OutputOutOfDate) << after;
        EXPECT_TRUE(layer->FramesPending()) << after;
        EXPECT_EQ(layer->CurrentOutput().generation, loadedGeneration) << after;
        EXPECT_EQ(requestOfOutput(), 0) << after << ": the clip of the load stays until the newest is ready";
    };

    edit(1, gate.Knob());
    tap(Key::R);
    ASSERT_TRUE(gate.Reached()) << "the first rebuild reaches the slow filter";
    stillTheLoadedClip("R");
    edit(2, "");
    tap(Key::R);
    stillTheLoadedClip("the second R");
    edit(3, "");
    rig.SetModifiers(true);
    tap(Key::Z);
    EXPECT_EQ(layer->m_Project["request"], 2) << "the undo is in the document at once";
    stillTheLoadedClip("Ctrl+Z");
    rig.SetModifiers(true, true);
    tap(Key::Z);
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_Project["request"], 3) << "the redo is in the document at once";
    stillTheLoadedClip("Ctrl+Shift+Z");

    gate.Open();
    // Bounded, so that a rebuild that never arrives fails the test rather than hanging it.
    for (int frame = 0; frame < 1000 && layer->FramesPending(); ++frame) {
        layer->WaitForFrames();
        Frame();
        if (!layer->m_OutputOutOfDate) {
            EXPECT_EQ(requestOfOutput(), 3) << "a clip shown as current is the newest";
        }
    }
    EXPECT_FALSE(layer->FramesPending());
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    EXPECT_EQ(requestOfOutput(), 3);
    EXPECT_NE(layer->CurrentOutput().generation, loadedGeneration);
    EXPECT_EQ(layer->CurrentOutput().node, layer->m_OutputNode);
    EXPECT_EQ(std::stoll(outputProperty("StandIn_Creation")), loaded + 2)
        << "the first and the newest were built, none of those between";
    EXPECT_TRUE(ActiveCycleShown());
}

// An edit after the request leaves the swapped-in clip out of date: it was built from the document
// before the edit.
TEST_F(PipelineTest, ARebuildOfAnOlderDocumentIsSwappedInAsOutOfDate)
{
    layer->LoadScript(Script("edited", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    Settle();
    layer->ApplyEdit("first", 0, [](Project::DocumentEditor& editor) { editor.SetMember("request", 1); });
    layer->RequestOutputRebuild();
    layer->ApplyEdit("second", 0, [](Project::DocumentEditor& editor) { editor.SetMember("request", 2); });
    Settle();
    EXPECT_TRUE(layer->m_OutputOutOfDate);
    rig.Press({Key::R});
    Settle();
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    EXPECT_TRUE(ActiveCycleShown());
}

// The review view shows only the current decisions: an edit made while it is open is built in the
// background, and until the newest edit's clip is swapped in the old frame stays on screen marked as
// out of date (never as current); the view asks once per edit, and only the newest counts.
TEST_F(PipelineTest, TheReviewViewRebuildsInTheBackgroundAndMarksTheOldFrameAsOutOfDate)
{
    CreationGate gate(folder + "/gate");
    layer->LoadScript(Script("review", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    Settle();
    Frame();
    rig.Press({Key::V});
    Frame();
    ASSERT_TRUE(layer->m_Review.open);
    Settle();
    const uint64_t loaded = layer->CurrentOutput().generation;
    const int64_t loadedCreation = std::stoll(StandInProperty(layer->m_OutputNode, "StandIn_Creation"));
    ASSERT_EQ(layer->m_Review.pictureKey, layer->ReviewClip().KeyOf(0));
    const auto reviewText = [&] { return ViewsTest::WindowText(*rig.DrawData(), "Review"); };
    EXPECT_EQ(reviewText().find("Outofdate"), std::string::npos) << reviewText();

    // An edit while the view is open, as a menu makes one.
    const auto edit = [&](int request, const std::string& knob) {
        layer->ApplyEdit("request " + std::to_string(request), 0, [&](Project::DocumentEditor& editor) {
            editor.SetMember("request", request);
            editor.SetMember("knob", knob);
        });
    };
    const auto stillTheLoadedFrame = [&](const char* after) {
        EXPECT_TRUE(layer->ReviewClip().outOfDate) << after;
        EXPECT_TRUE(layer->FramesPending()) << after;
        EXPECT_EQ(layer->CurrentOutput().generation, loaded) << after;
        EXPECT_EQ(layer->m_Review.pictureKey.generation, loaded) << after << ": the old frame stays on screen";
        EXPECT_NE(reviewText().find("Outofdate:rebuilding"), std::string::npos) << after << ": " << reviewText();
    };
    edit(1, gate.Knob());
    Frame();
    ASSERT_TRUE(gate.Reached()) << "the view asks for the rebuild, which reaches the slow filter";
    stillTheLoadedFrame("the edit");
    Frame();
    stillTheLoadedFrame("a frame later");
    edit(2, "");
    Frame();
    stillTheLoadedFrame("the second edit");

    gate.Open();
    // Bounded, so that a rebuild that never arrives fails the test rather than hanging it.
    for (int frame = 0; frame < 1000 && layer->FramesPending(); ++frame) {
        layer->WaitForFrames();
        Frame();
        if (!layer->ReviewClip().outOfDate) {
            EXPECT_EQ(RequestOf(layer->m_OutputNode), 2) << "a clip shown as current is the newest edit's";
        }
    }
    EXPECT_FALSE(layer->FramesPending());
    EXPECT_FALSE(layer->ReviewClip().outOfDate);
    EXPECT_EQ(RequestOf(layer->m_OutputNode), 2);
    EXPECT_NE(layer->CurrentOutput().generation, loaded);
    EXPECT_EQ(layer->m_Review.pictureKey, layer->ReviewClip().KeyOf(0)) << "the new clip's frame is on screen";
    EXPECT_EQ(reviewText().find("Outofdate"), std::string::npos) << reviewText();
    EXPECT_EQ(std::stoll(StandInProperty(layer->m_OutputNode, "StandIn_Creation")), loadedCreation + 2)
        << "the first edit's and the newest were built";
}

// A rebuild swapped in keeps the old output pictures in the cells, drawn as the previous ones, until
// the new clip's frames of the cycle have all arrived; a load starts from empty cells.
TEST_F(PipelineTest, AfterASwapTheOldOutputPicturesStayDimmedUntilTheNewOnesArrive)
{
    layer->LoadScript(Script("swap", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    Settle();
    ASSERT_TRUE(ActiveCycleShown());
    std::array<std::vector<uint8_t>, Schema::kOutputFramesPerCycle> before;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
        before[static_cast<std::size_t>(k)] = layer->m_OutputImages[static_cast<std::size_t>(k)]->HeadlessPixels();
        ASSERT_FALSE(before[static_cast<std::size_t>(k)].empty());
    }
    const uint64_t loaded = layer->CurrentOutput().generation;
    layer->ApplyEdit("request 1", 0, [](Project::DocumentEditor& editor) { editor.SetMember("request", 1); });
    layer->RequestOutputRebuild();
    layer->WaitForFrames();
    // The swap, as the frame loop makes it before it asks for the new clip's frames.
    layer->TakeRebuiltOutput();
    ASSERT_NE(layer->CurrentOutput().generation, loaded);
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(layer->OutputSlotPicture(k), ExampleLayer::SlotPicture::Previous);
        EXPECT_EQ(layer->m_OutputImages[static_cast<std::size_t>(k)]->HeadlessPixels(), before[static_cast<std::size_t>(k)]);
    }
    Settle();
    EXPECT_TRUE(ActiveCycleShown());
    EXPECT_EQ(RequestOf(layer->m_OutputNode), 1);

    // A load has nothing of the old clip worth showing: its cells start empty.
    layer->LoadScript(Script("other", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(layer->OutputSlotPicture(k), ExampleLayer::SlotPicture::None);
        EXPECT_TRUE(layer->m_OutputImages[static_cast<std::size_t>(k)]->HeadlessPixels().empty());
    }
}

// A change of the field order assumed for a clip that states none splits the fields anew at once and
// builds the output in the background (the old one stays, out of date, while the filter is slow);
// its undo does the same.
TEST_F(PipelineTest, AChangeOfTheAssumedFieldOrderRebuildsTheOutputInTheBackground)
{
    CreationGate gate(folder + "/gate");
    layer->LoadScript(Script("order", "clip format=RGB24 width=64 height=16 frames=15 field_order=none\n$IVTC\noutput\n"), true);
    Settle();
    ASSERT_TRUE(layer->m_AssumedTopFieldFirst);
    const bool loadedOrder = *layer->m_AssumedTopFieldFirst;
    const VSNode* loadedFields = layer->m_FieldNode;
    const uint64_t loaded = layer->CurrentOutput().generation;

    layer->ApplyEdit("Field order", 0, [&](Project::DocumentEditor& editor) {
        Project::SetAssumedFieldOrder(editor, !loadedOrder);
        editor.SetMember("knob", gate.Knob());
    });
    EXPECT_EQ(layer->m_AssumedTopFieldFirst, !loadedOrder) << "the fields are split anew at once";
    EXPECT_NE(layer->m_FieldNode, loadedFields);
    ASSERT_TRUE(gate.Reached()) << "the output is built in the background";
    for (const char* when : {"at once", "a frame later"}) {
        EXPECT_TRUE(layer->m_OutputOutOfDate) << when;
        EXPECT_TRUE(layer->OutputRebuildPending()) << when;
        EXPECT_EQ(layer->CurrentOutput().generation, loaded) << when << ": the old output stays";
        Frame();
    }
    gate.Open();
    Settle();
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    EXPECT_NE(layer->CurrentOutput().generation, loaded);
    EXPECT_TRUE(ActiveCycleShown());

    const uint64_t changed = layer->CurrentOutput().generation;
    layer->Undo();
    EXPECT_EQ(layer->m_AssumedTopFieldFirst, loadedOrder);
    EXPECT_TRUE(layer->OutputRebuildPending()) << "the undo's output is built in the background too";
    EXPECT_EQ(layer->CurrentOutput().generation, changed);
    Settle();
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    EXPECT_TRUE(ActiveCycleShown());
}

TEST_F(PipelineTest, CapsTheCoresFrameCacheAtItsShareOfThePictureBudget)
{
    LoadWithRealFilter("film", "format=YUV420P8 width=120 height=48 frames=50");
    VSCoreInfo info{};
    layer->m_VSAPI->getCoreInfo(layer->m_VSSAPI->getCore(layer->m_Script), &info);
    EXPECT_EQ(info.maxFramebufferSize, Video::kCoreFrameCacheBytes);
}

TEST_F(PipelineTest, ABudgetBelowOneCycleStillShowsTheActiveCycleAskingForEachFrameOnce)
{
    layer->m_Fetch.pictures = Video::PictureCache<DisplayedFrame>(1000);
    LoadWithRealFilter("large", "format=YUV420P8 width=120 height=48 frames=50");
    // Bounded, so that pictures evicting each other make the test fail rather than hang.
    for (int frame = 0; frame < 100 && (frame == 0 || layer->FramesPending()); ++frame) {
        if (frame > 0)
            layer->WaitForFrames();
        Frame();
    }
    EXPECT_FALSE(layer->FramesPending());
    EXPECT_TRUE(ActiveCycleShown());
    EXPECT_EQ(FieldRequests(), kFieldSlots) << "one cycle's worth: no prefetch, no frame asked for twice";
    EXPECT_EQ(OutputRequests(), 4);
}

TEST_F(PipelineTest, RequestsNothingPastTheEndOfEitherClip)
{
    // 25 frames: 50 fields, and the stand-in is told to make 18 output frames.
    layer->m_Project["stand_in_frames_18"] = true;
    layer->LoadScript(Script("short", "clip format=RGB24 width=64 height=16 frames=25 field_order=tff\n$IVTC\noutput\n"),
                      true);
    ASSERT_EQ(layer->m_OutputFrameCount, 18);
    // The cycle is set before the first frame runs, so no request for cycle 0 is ever made and the
    // counts below belong to cycle 4 alone.
    layer->m_ActiveCycle = 4; // fields 40 to 50, output frames 16 to 19
    // Asking for a frame past the end would make the core report an error, so stderr has to stay
    // empty until everything has settled.
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_EQ(FieldRequests(), 10) << "field 50 lies past the clip";
    EXPECT_EQ(OutputRequests(), 2);
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Cycle 3 also shows field 40 in its last slot, but that one is cached already, so it adds ten
    // fields and not eleven. Its output frames 12 to 15 raise the other count from 2 to 6.
    EXPECT_EQ(FieldRequests(), 20) << "and the cycle behind, fields 30 to 39; nothing ahead lies in the clip";
    EXPECT_EQ(OutputRequests(), 6);
    EXPECT_FALSE(layer->m_FrameError);
    // Slot 9 shows field 49, the last of the clip, and slot 10 would be field 50. Among the output
    // slots, 0 and 1 show frames 16 and 17, and the other two have no frame.
    EXPECT_FALSE(layer->m_FieldImages[9]->HeadlessPixels().empty());
    EXPECT_TRUE(layer->m_FieldImages[10]->HeadlessPixels().empty());
    EXPECT_FALSE(layer->m_OutputImages[1]->HeadlessPixels().empty());
    EXPECT_TRUE(layer->m_OutputImages[2]->HeadlessPixels().empty());
    EXPECT_TRUE(layer->m_OutputImages[3]->HeadlessPixels().empty());
}

struct PixelCase {
    const char* name;
    const char* clip;
};

class UploadedPixelsTest : public PipelineTest, public ::testing::WithParamInterface<PixelCase> {};

// Widths that are not a multiple of 64 give frames with padded rows.
TEST_P(UploadedPixelsTest, AreTheFramesOfTheActiveCycle)
{
    LoadWithRealFilter("pixels", GetParam().clip);
    layer->m_ActiveCycle = 1;
    Settle();
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
        EXPECT_EQ(layer->m_FieldImages[slot]->HeadlessPixels(),
                  ReferenceRgba(*layer->m_VSAPI, layer->m_FieldNode, 10 + slot))
            << "field slot " << slot;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
        EXPECT_EQ(layer->m_OutputImages[k]->HeadlessPixels(),
                  ReferenceRgba(*layer->m_VSAPI, layer->m_OutputNode, 4 + k))
            << "output slot " << k;
}

// Widths 100 and 90 leave padding up to the next multiple of 64, while 128 leaves none, so both
// padded and unpadded rows are packed.
INSTANTIATE_TEST_SUITE_P(Strides, UploadedPixelsTest,
                         ::testing::Values(PixelCase{"Yuv420Padded", "format=YUV420P8 width=100 height=40 frames=15"},
                                           PixelCase{"Rgb24Padded", "format=RGB24 width=90 height=20 frames=15"},
                                           PixelCase{"Rgb24Unpadded", "format=RGB24 width=128 height=20 frames=15"}),
                         [](const ::testing::TestParamInfo<PixelCase>& param) { return std::string(param.param.name); });

// Memory of a test's own with padded rows, which PictureMemory allows (a texture's rows may be).
struct PaddedPicture final : Video::PictureMemory {
    // For a width of 100 pixels this gives a pitch of 412 bytes, so code that takes 4 * width as
    // the distance between rows puts every row after the first in the wrong place.
    static constexpr ptrdiff_t kPadding = 12;
    PaddedPicture(int pictureWidth, int pictureHeight)
        : pitch(4 * pictureWidth + kPadding), bytes(static_cast<size_t>(pitch) * pictureHeight, 0xEE),
          width(pictureWidth)
    {
    }
    uint8_t* Pixels() override { return bytes.data(); }
    ptrdiff_t RowPitch() const override { return pitch; }
    // The rows without their padding, as ReferenceRgba gives them.
    std::vector<uint8_t> Rows() const
    {
        // The step is the full pitch while only 4 * width bytes are copied, so the 0xEE filler
        // stays out of the comparison.
        std::vector<uint8_t> rows;
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(pitch))
            rows.insert(rows.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                        bytes.begin() + static_cast<ptrdiff_t>(at) + 4 * width);
        return rows;
    }

    // This has to be declared before bytes: members are initialised in declaration order, and the
    // size of bytes is computed from the pitch.
    ptrdiff_t pitch;
    std::vector<uint8_t> bytes;
    int width;
};

// A frame is packed on the core's thread that delivers it when its request's source gives memory;
// without memory the frame itself comes to the UI thread, and packing it there gives the same picture.
TEST_F(PipelineTest, FramesArePackedOnArrivalIntoGivenMemoryOrKeptForLater)
{
    LoadWithRealFilter("packing", "format=YUV420P8 width=100 height=40 frames=15");
    ASSERT_NE(layer->m_FieldNode, nullptr);
    const VSAPI& vsapi = *layer->m_VSAPI;
    const int width = layer->m_FieldWidth;
    const int height = layer->m_FieldHeight;
    Video::FrameFetcher fetcher(vsapi, {});
    const Video::ClipShape shape{width, height, false};
    const uint64_t generation = layer->m_Fetch.generations.Current(Video::Clip::Fields);
    fetcher.Request({generation, Video::Clip::Fields, 3}, layer->m_FieldNode, shape,
                    [&] { return std::make_unique<PaddedPicture>(width, height); });
    fetcher.Request({generation, Video::Clip::Fields, 4}, layer->m_FieldNode, shape, [] { return nullptr; });

    std::vector<Video::FrameResult> results;
    while (results.size() < 2) {
        fetcher.WaitForArrival();
        for (Video::FrameResult& result : fetcher.TakeArrived())
            results.push_back(std::move(result));
    }
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    ASSERT_FALSE(results[0].Failed()) << results[0].error;
    EXPECT_EQ(results[0].frame, nullptr) << "the frame goes back to the core once packed";
    ASSERT_NE(results[0].picture, nullptr);
    EXPECT_EQ(static_cast<PaddedPicture&>(*results[0].picture).Rows(), ReferenceRgba(vsapi, layer->m_FieldNode, 3));

    ASSERT_NE(results[1].frame, nullptr) << "no memory was given: the frame waits to be packed";
    EXPECT_EQ(results[1].picture, nullptr);
    Video::PackResult(results[1], std::make_unique<PaddedPicture>(width, height));
    EXPECT_EQ(results[1].frame, nullptr);
    EXPECT_EQ(static_cast<PaddedPicture&>(*results[1].picture).Rows(), ReferenceRgba(vsapi, layer->m_FieldNode, 4));
}

TEST_F(PipelineTest, FreezeLabelIsTheTextUpToItsFirstZeroByte)
{
    layer->m_Project["stand_in_freeze_text"] = true;
    layer->LoadScript(Script("text", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    layer->m_ActiveCycle = 1;
    Settle();
    EXPECT_EQ(layer->m_FreezeLabels, (std::array<std::string, ExampleLayer::kOutputSlots>{"frame 4", "frame 5", "frame 6", "frame 7"}));
}

TEST_F(PipelineTest, FreezeLabelOfAnIntegerPropertyIsEmpty)
{
    layer->m_Project["stand_in_freeze_int"] = true;
    layer->LoadScript(Script("int", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    layer->m_FreezeLabels = {"old", "old", "old", "old"};
    Settle();
    EXPECT_EQ(layer->m_FreezeLabels, (std::array<std::string, ExampleLayer::kOutputSlots>{}));
}

TEST_F(PipelineTest, FailedRequestPrintsTheCoreTextOnceAndStopsFetchingUntilTheNextScript)
{
    // Source frame 3 fails, so fields 6 and 7 and the output frames made from it fail.
    const std::string broken =
        Script("broken", "clip format=RGB24 width=64 height=16 frames=30 field_order=tff\nfail_frames 3\n$IVTC\noutput\n");
    // Each source frame gives two fields, so frame 3 becomes fields 2 * 3 = 6 and 7, both within
    // the first cycle.
    layer->LoadScript(broken, true);
    testing::internal::CaptureStderr();
    Settle();
    const std::string printed = testing::internal::GetCapturedStderr();
    // All requests of the cycle go out before any failure is known, so the count is still
    // complete. Only the cycles after it are held back.
    EXPECT_EQ(FieldRequests(), kFieldSlots) << "the active cycle, requested at once; no prefetch after the failure";
    EXPECT_EQ(OutputRequests(), 4);
    EXPECT_TRUE(layer->m_FieldImages[6]->HeadlessPixels().empty());
    EXPECT_EQ(layer->FieldSlotPicture(6), ExampleLayer::SlotPicture::None);
    EXPECT_FALSE(layer->m_FieldImages[5]->HeadlessPixels().empty()) << "frames that did arrive are shown";

    char expected[1024] = {};
    // Asking for field 6 directly gives the core's own text to compare with. This call counts as a
    // request too, which is why 12 is expected further down instead of 11.
    EXPECT_EQ(layer->m_VSAPI->getFrame(6, layer->m_FieldNode, expected, sizeof expected), nullptr);
    EXPECT_NE(std::string(expected), "");
    // Fields 6 and 7 and some output frames all fail, so equality with a single text proves that
    // only the first failure is printed.
    EXPECT_EQ(printed, expected) << "the core's text, once, unchanged and without a line break";

    testing::internal::CaptureStderr();
    rig.Press({Key::RightArrow});
    Settle();
    rig.Press({Key::R});
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FieldRequests(), 12) << "only the test's own request";
    // R has replaced the output node, so the count starts again, and it stays at zero because a
    // rebuild alone does not resume fetching.
    EXPECT_EQ(OutputRequests(), 0);

    layer->LoadScript(Script("good", "clip format=RGB24 width=64 height=16 frames=30 field_order=tff\n$IVTC\noutput\n"),
                      true);
    Frame();
    // Loading a script clears the failure: the new field node is asked for its whole active cycle
    // again.
    EXPECT_EQ(FieldRequests(), kFieldSlots);
    EXPECT_EQ(OutputRequests(), 4);
}

// Requests of the first script are still in flight when the second is loaded and its output built at
// once; whatever they deliver belongs to replaced nodes and must never reach an image.
TEST_F(PipelineTest, LoadFollowedAtOnceByARebuildShowsOnlyTheNewPictures)
{
    const std::string first = Script("first", "clip format=RGB24 width=96 height=16 frames=40 field_order=tff\n$IVTC\noutput\n");
    // Another cadence and other scenes: every field and output frame differs from the first script's.
    const std::string second = Script(
        "second", "clip format=RGB24 width=96 height=16 frames=40 field_order=tff\npulldown phase=2\nscenes 1\n$IVTC\noutput\n");
    layer->LoadScript(first, true);
    Frame();
    layer->LoadScript(second, false);
    layer->RebuildOutput();

    auto onlyNewPictures = [&] {
        for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
            const std::vector<uint8_t>& pixels = layer->m_FieldImages[slot]->HeadlessPixels();
            if (!pixels.empty()) {
                EXPECT_EQ(pixels, ReferenceRgba(*layer->m_VSAPI, layer->m_FieldNode, slot)) << "field slot " << slot;
            }
        }
        for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
            const std::vector<uint8_t>& pixels = layer->m_OutputImages[k]->HeadlessPixels();
            if (!pixels.empty()) {
                EXPECT_EQ(pixels, ReferenceRgba(*layer->m_VSAPI, layer->m_OutputNode, k)) << "output slot " << k;
            }
        }
    };
    Frame();
    onlyNewPictures();
    while (layer->FramesPending()) {
        layer->WaitForFrames();
        Frame();
        onlyNewPictures();
    }
    EXPECT_TRUE(ActiveCycleShown());
}

// A source that lands two frames late after a seek (as MPEG-2 through a threaded decoder does) is
// named on the load and stays marked until the user says "Understood"; one that seeks exactly, or a
// clip too short to tell, is not.
TEST_F(PipelineTest, ASourceThatSeeksWrongIsSaidAndMarkedOnEveryLoad)
{
    const struct {
        const char* name;
        const char* settings;
        bool warned;
    } cases[] = {{"slips", "frames=60 seek_slip=2", true},
                 {"exact", "frames=60", false},
                 {"short", "frames=2 seek_slip=2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            Script(c.name, std::string("clip format=RGB24 width=64 height=16 field_order=tff ") + c.settings + "\noutput\n");
        layer->LoadScript(path, false);
        ASSERT_TRUE(layer->m_FieldNode);
        EXPECT_EQ(layer->m_SourceWarning.has_value(), c.warned);
        if (c.warned) {
            EXPECT_NE(layer->m_SourceWarning->find("does not seek exactly"), std::string::npos);
            EXPECT_NE(layer->m_SourceWarning->find("BestSource"), std::string::npos);
            EXPECT_EQ(Diagnostics::LastMessage(), *layer->m_SourceWarning);
        }
    }
}

TEST_F(PipelineTest, ScriptErrorPrintsTheScriptsOwnText)
{
    testing::internal::CaptureStderr();
    layer->LoadScript(Script("raises", "raise the source file is gone\n"), true);
    const std::string printed = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(printed.rfind("Error loading file: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("the source file is gone\n"), std::string::npos) << printed;
    // The load was asked to build the output as well. Without a field clip that step must stay
    // silent, so the message of the script remains the only line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << "nothing more about the missing output";
    EXPECT_EQ(layer->m_FieldNode, nullptr);
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    EXPECT_NE(Diagnostics::LastMessage().find("the source file is gone"), std::string::npos);
    // A frame without any clip has to run through: the workspace stays usable after a failed load.
    Frame();
}

// VSScript leaves the outputs of a failed evaluation undefined, so an output set before the failure is
// not asked for.
TEST_F(PipelineTest, ScriptThatFailsAfterSettingItsOutputLoadsNothing)
{
    testing::internal::CaptureStderr();
    layer->LoadScript(
        Script("late", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\nraise late\n"),
        true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error loading file: "), std::string::npos);
    EXPECT_EQ(layer->m_FieldNode, nullptr);
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    // The rebuild has no loaded script to work from and must not pick up the output that was set
    // before the failure.
    rig.Press({Key::R});
    Frame();
    EXPECT_EQ(layer->m_OutputNode, nullptr);
}

struct UnshowableCase {
    const char* name;
    const char* body;
    const char* message; // part of what the status line says
};

class UnshowableScriptTest : public PipelineTest, public ::testing::WithParamInterface<UnshowableCase> {};

// A script that gives no showable field clip leaves the workspace without clips and images, and the
// previous script's are gone too.
TEST_P(UnshowableScriptTest, LeavesNoClipsAndSaysWhy)
{
    // A script that works comes first, so there are nodes and images that the second load has to
    // take away.
    layer->LoadScript(Script("first", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    // This frame requests the first cycle without waiting for it, so the second load may also meet
    // requests that are still in flight.
    Frame();
    testing::internal::CaptureStderr();
    layer->LoadScript(Script("second", GetParam().body), true);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(GetParam().message), std::string::npos) << printed;
    EXPECT_NE(Diagnostics::LastMessage().find(GetParam().message), std::string::npos);
    EXPECT_EQ(layer->m_FieldNode, nullptr);
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    // Counts go back to zero together with the nodes, so nothing computes frame numbers from a
    // clip that is gone.
    EXPECT_EQ(layer->m_FieldCount, 0);
    EXPECT_EQ(layer->m_OutputFrameCount, 0);
    // The image pointers themselves have to be null here, unlike slots past the end of a clip,
    // which keep an image without pixels.
    for (const auto& image : layer->m_FieldImages)
        EXPECT_FALSE(image);
    for (const auto& image : layer->m_OutputImages)
        EXPECT_FALSE(image);
    rig.Press({Key::R});
    Frame();
    EXPECT_EQ(layer->m_OutputNode, nullptr);
}

// NoOutput ends without an output statement. The other two set an output whose format or size is
// not constant, which one set of equally sized slot images cannot show.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnshowableScriptTest,
    ::testing::Values(UnshowableCase{"NoOutput", "clip format=RGB24 width=64 height=16 frames=15\n",
                                     "sets no output clip at index 0"},
                      UnshowableCase{"VaryingFormat",
                                     "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\nvary format\n"
                                     "output\n",
                                     "varies in format"},
                      UnshowableCase{"VaryingSize",
                                     "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\nvary size\noutput\n",
                                     "varies in frame size"}),
    [](const ::testing::TestParamInfo<UnshowableCase>& param) { return std::string(param.param.name); });

TEST_F(PipelineTest, MissingIvtcFilterKeepsTheFieldClipAndBuildsNoOutput)
{
    layer->m_IvtcPluginCandidates.clear();
    testing::internal::CaptureStderr();
    layer->LoadScript(Script("plain", "clip format=YUV420P8 width=64 height=16 frames=15 field_order=tff\noutput\n"), true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kIvtcMissing);
    ASSERT_NE(layer->m_FieldNode, nullptr);
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    EXPECT_EQ(layer->m_OutputFrameCount, 0);
    for (const auto& image : layer->m_OutputImages)
        EXPECT_FALSE(image);

    testing::internal::CaptureStderr();
    rig.Press({Key::R});
    Frame();
    EXPECT_EQ(FieldRequests(), kFieldSlots);
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kIvtcMissing) << "once per rebuild";
    EXPECT_FALSE(layer->m_FieldImages[0]->HeadlessPixels().empty());
}

// The project's core does not load the plugin by itself here: the workspace loads its own copy by path
// from the first candidate that exists, says so (once in the process), and builds the output with it.
TEST_F(PipelineTest, TheOwnPluginIsLoadedByPathWhenTheCoreLacksIt)
{
    layer->m_IvtcPluginCandidates = {folder + "/gone/libfieldloom_ivtc.so", FIELDLOOM_IVTC_PLUGIN};
    layer->m_Project = Project::CreateDocument("plain.vpy");
    Project::AppendDefaultCadence(layer->m_Project, 0, 30);
    const auto loadedLines = [] {
        int count = 0;
        for (const Diagnostics::LogLine& line : Diagnostics::Log())
            count += line.text.rfind("The IVTC filter plugin (" + std::string(Schema::kPluginIdentifier) +
                                         ") is not where VapourSynth loads plugins by itself; loaded Fieldloom's own "
                                         "copy, " FIELDLOOM_IVTC_PLUGIN,
                                     0) == 0;
        return count;
    };
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        layer->LoadScript(Script("plain", "clip format=YUV420P8 width=64 height=16 frames=15 field_order=tff\noutput\n"),
                          true);
        ASSERT_NE(layer->m_OutputNode, nullptr) << Diagnostics::LastMessage();
        EXPECT_EQ(layer->m_OutputFrameCount, 12);
    }
    EXPECT_LE(loadedLines(), 1) << "said once";
}

TEST_F(PipelineTest, FilterErrorIsPrintedWithALineBreak)
{
    layer->m_Project["stand_in_refuse"] = true;
    testing::internal::CaptureStderr();
    layer->LoadScript(Script("refused", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    // The filter's text gets exactly one line break. Failed frame requests are printed
    // differently, without one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "IVTC: the stand-in refuses this project\n");
    EXPECT_NE(layer->m_FieldNode, nullptr);
    // The refusal costs only the output: the field clip of the same load stays.
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    EXPECT_EQ(layer->m_OutputFrameCount, 0);
}

TEST_F(PipelineTest, FilterReceivesThePlannerInputOfTheDocumentAsItWasBuilt)
{
    layer->m_Project = {{kNotesKey, {"A", "\xc3\xa9"}}, {kActionsKey, {0, 1}}, {kGarbageKey, {{"b", 1}, {"a", "\xc3\xa9"}}}};
    layer->LoadScript(Script("document", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    ASSERT_NE(layer->m_OutputNode, nullptr);
    layer->m_Project[kGarbageKey] = "changed after the build";

    const VSAPI& vsapi = *layer->m_VSAPI;
    char error[1024] = {};
    const VSFrame* frame = vsapi.getFrame(0, layer->m_OutputNode, error, sizeof error);
    ASSERT_NE(frame, nullptr) << error;
    const VSMap* properties = vsapi.getFramePropertiesRO(frame);
    int readError = peSuccess;
    const char* bytes = vsapi.mapGetData(properties, "StandIn_ProjectFile", 0, &readError);
    const int size = vsapi.mapGetDataSize(properties, "StandIn_ProjectFile", 0, &readError);
    ASSERT_EQ(readError, peSuccess);
    const std::optional<Project::PlanInput> input = Project::DecodePlanInput(std::string(bytes, static_cast<size_t>(size)));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->codes, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(input->members, (nlohmann::json{{kGarbageKey, {{"a", "\xc3\xa9"}, {"b", 1}}},
                                              {kFieldCountKey, 30},
                                              {kFieldOrderKey, kTopFieldFirstValue}}))
        << "the members as they were, without the notes, which the planner never reads";
    EXPECT_EQ(vsapi.mapGetInt(properties, "StandIn_TypeHint", 0, &readError), dtBinary);
    EXPECT_EQ(vsapi.mapGetInt(properties, "StandIn_RawProject", 0, &readError), 2);
    vsapi.freeFrame(frame);
}

TEST_F(PipelineTest, DocumentThatCannotBeSerialisedBuildsNoOutput)
{
    layer->m_Project[kGarbageKey] = {"\xff"};
    testing::internal::CaptureStderr();
    layer->LoadScript(Script("invalid", "clip format=RGB24 width=64 height=16 frames=15 field_order=tff\n$IVTC\noutput\n"),
                      true);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("invalid UTF-8"), std::string::npos) << printed;
    EXPECT_NE(layer->m_FieldNode, nullptr);
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    EXPECT_EQ(layer->m_OutputFrameCount, 0);
}

TEST_F(PipelineTest, RebuildWithNoScriptDoesNothing)
{
    // The rebuild is tried both by a direct call and through the key, and neither may create a
    // node or an image.
    layer->RebuildOutput();
    rig.Press({Key::R});
    Frame();
    EXPECT_EQ(layer->m_OutputNode, nullptr);
    EXPECT_FALSE(layer->m_OutputImages[0]);
}

// This is a plain test without the fixture, whose rig and layer would still be alive when the live
// objects are counted.
TEST(PipelineLifetimeTest, NothingLeaksOrIsReleasedTwiceOverLoadsRebuildsAndDestruction)
{
    // Only the difference counts, so double releases from earlier tests in the same process do not
    // fail this one.
    const int doubleReleasesBefore = MiniCoreTesting::DoubleReleases();
    std::string folder = ::testing::TempDir() + "fieldloom-lifetime-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = folder + "/" + name + ".vpy";
        std::ofstream(path) << body;
        return path;
    };
    const std::string plugin = std::string("load_plugin ") + FIELDLOOM_IVTC_PLUGIN + "\n";
    const std::string yuv =
        script("yuv", "clip format=YUV420P8 width=64 height=16 frames=30 field_order=tff\n" + plugin + "output\n");
    const std::string rgb = script("rgb", "clip format=RGB24 width=64 height=16 frames=30 field_order=tff\n" + plugin +
                                              "fail_frames 20\noutput\n");
    const std::string noPlugin = script("noplugin", "clip format=RGB24 width=64 height=16 frames=30 field_order=tff\noutput\n");
    const std::string raises = script("raises", "raise no clip today\n");

    testing::internal::CaptureStderr();
    {
        // The layer is declared after the rig and so destroyed before it, and both are gone at the
        // end of this block, before anything is counted.
        TestRig::HeadlessRig rig;
        auto layer = std::make_shared<ExampleLayer>();
        layer->m_Project = Project::CreateDocument(yuv);
        layer->LoadScript(yuv, true);
        // Here and below a single frame runs without waiting for arrivals, so loads, rebuilds and
        // the final destruction can meet requests that are still in flight.
        rig.RunFrame(layer);
        rig.Press({Key::R});
        rig.RunFrame(layer);
        // This load and the rebuild after it replace both nodes without a frame in between.
        layer->LoadScript(rgb, false);
        layer->RebuildOutput();
        layer->m_ActiveCycle = 2; // a failing request on the way
        rig.RunFrame(layer);
        layer->LoadScript(noPlugin, true);
        rig.RunFrame(layer);
        layer->LoadScript(raises, true);
        rig.RunFrame(layer);
        layer->LoadScript(yuv, true);
        rig.RunFrame(layer);
    }
    // The text is dropped on purpose: the call only ends the capture, since the scripts above
    // print their expected errors.
    testing::internal::GetCapturedStderr();
    const MiniCoreTesting::LiveObjects live = MiniCoreTesting::Live();
    EXPECT_TRUE(live.AllZero()) << "maps " << live.maps << ", nodes " << live.nodes << ", frames " << live.frames
                                << ", cores " << live.cores << ", scripts " << live.scripts;
    EXPECT_EQ(MiniCoreTesting::DoubleReleases(), doubleReleasesBefore);
}

// A clip whose frames state no field order (no _FieldBased, or 0 as a source filter gives for a
// progressive-flagged file) is split with the project's choice, top field first at first; the choice
// goes into the document, changes the fields and the output at once, and comes back with the project.
TEST_F(PipelineTest, ClipWithoutFieldOrderUsesTheProjectsChoice)
{
    const std::string kAssumingTop =
        "The script's clip has no field order; assuming top field first. Set it in the script with "
        "core.std.SetFieldBased(clip, 2) (or 1) so the encode does the same.";
    // Both spellings have to behave alike: "none" leaves the frame property out, and "progressive"
    // states 0.
    for (const char* order : {"none", "progressive"}) {
        SCOPED_TRACE(order);
        const std::string path =
            Script(std::string("unordered-") + order, std::string("clip format=YUV420P8 width=160 height=48 frames=10 "
                                                                  "field_order=") +
                                                          order + "\npulldown phase=0\n$REAL_IVTC\noutput\n");
        // Each order gets a layer of its own, so its undo history, document and status message
        // start fresh and do not depend on the previous round.
        auto fresh = std::make_shared<ExampleLayer>();
        fresh->NewProject(path);
        const VSAPI& vsapi = *fresh->m_VSAPI;
        EXPECT_EQ(Diagnostics::LastMessage(), kAssumingTop);
        // The optional has three states: empty when the clip states its own order, otherwise true
        // or false for the order assumed.
        ASSERT_EQ(fresh->m_AssumedTopFieldFirst, std::optional<bool>(true));
        ASSERT_NE(fresh->m_FieldNode, nullptr);
        ASSERT_NE(fresh->m_OutputNode, nullptr);
        // Top field first: A_top A_bot B_top ...; the output's first frame is film frame A whole.
        EXPECT_TRUE(ReadCode(vsapi, fresh->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);
        EXPECT_FALSE(ReadCode(vsapi, fresh->m_FieldNode, 1, TestPattern::kFieldCodeRow).top);
        for (int frame = 0; frame < 4; ++frame)
            for (int row : {0, 1}) {
                // Rows 0 and 1 come from opposite fields. The same film number on both shows that
                // the output frame was woven from two fields of one film frame, which a wrong
                // field order would break.
                const TestPattern::Reading woven = ReadCode(vsapi, fresh->m_OutputNode, frame, row);
                EXPECT_TRUE(woven.valid);
                EXPECT_EQ(woven.film, frame) << "output frame " << frame << " row " << row;
            }

        fresh->ChooseAssumedFieldOrder(false);
        EXPECT_EQ(fresh->m_Project.value(Schema::kAssumedFieldOrderKey, ""), Schema::kBottomFieldFirstValue);
        EXPECT_TRUE(fresh->IsModified());
        // The position found must equal the length of the opening sentence, so this checks that
        // the message starts with that sentence and goes on directly with the new advice, in which
        // 1 and 2 have changed places.
        EXPECT_EQ(Diagnostics::LastMessage().find("assuming bottom field first. Set it in the script with "
                                                  "core.std.SetFieldBased(clip, 1) (or 2)"),
                  std::string("The script's clip has no field order; ").size());
        // A change of the field order makes a new field clip, so the node is checked again after
        // each change before it is read.
        ASSERT_NE(fresh->m_FieldNode, nullptr);
        ASSERT_NE(fresh->m_OutputNode, nullptr);
        EXPECT_FALSE(ReadCode(vsapi, fresh->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);
        // One undo step, which brings the fields back as they were; redo makes them bottom first again.
        fresh->Undo();
        // Undo removes the key altogether instead of storing "top first", so the document is back
        // to having no choice at all.
        EXPECT_FALSE(fresh->m_Project.contains(Schema::kAssumedFieldOrderKey));
        ASSERT_NE(fresh->m_FieldNode, nullptr);
        EXPECT_TRUE(ReadCode(vsapi, fresh->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);
        fresh->Redo();
        ASSERT_NE(fresh->m_FieldNode, nullptr);
        EXPECT_FALSE(ReadCode(vsapi, fresh->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);

        // The save writes to this path, so it has to be set first. The name includes the order,
        // which keeps the two rounds from sharing a file.
        fresh->m_ProjectPath = folder + "/unordered-" + order + ".ivtc";
        fresh->SaveProject();
        auto reopened = std::make_shared<ExampleLayer>();
        reopened->OpenProject(fresh->m_ProjectPath);
        // The bottom-first choice must come from the saved file, because a project without one
        // would assume top first.
        EXPECT_EQ(reopened->m_AssumedTopFieldFirst, std::optional<bool>(false));
        ASSERT_NE(reopened->m_FieldNode, nullptr);
        EXPECT_FALSE(ReadCode(vsapi, reopened->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);
    }
}

// A clip that states its field order is split by it, whatever the document holds.
TEST_F(PipelineTest, ClipWithFieldOrderKeepsItsOwn)
{
    // Bottom field first is the opposite of both the default and the choice put into the document
    // below, so using either of them by mistake would turn the first field into a top one.
    const std::string path = Script("ordered", "clip format=YUV420P8 width=160 height=48 frames=10 field_order=bff\n"
                                               "output\n");
    layer->m_Project = Project::CreateDocument(path);
    Project::DocumentEditor editor(layer->m_Project);
    // The editor works directly on the layer's document, and the choice is stored before the load
    // so that the load has the chance to use it.
    Project::SetAssumedFieldOrder(editor, true);
    testing::internal::CaptureStderr();
    // No output is built, as this script loads no filter and only the split into fields matters
    // here.
    layer->LoadScript(path, false);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Empty means that nothing was assumed, although the document does hold a choice.
    EXPECT_EQ(layer->m_AssumedTopFieldFirst, std::nullopt);
    ASSERT_NE(layer->m_FieldNode, nullptr);
    EXPECT_FALSE(ReadCode(*layer->m_VSAPI, layer->m_FieldNode, 0, TestPattern::kFieldCodeRow).top);
    EXPECT_EQ(printed.find("no field order"), std::string::npos) << printed;
}

} // namespace

// The alternatives row's pictures are made by the IVTC filter from the row's decisions over the
// cycle's fields: after the row is taken and the output rebuilt, the output strip shows the same
// pictures. Measures of a clip whose cadence is in another phase make both rows differ from the
// current decisions.
TEST_F(PipelineTest, AnAlternativesPicturesAreWhatTakingItShowsInTheOutput)
{
    constexpr int kCycle = 3;
    for (std::size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        layer = std::make_shared<ExampleLayer>();
        LoadWithRealFilter("alternatives", "format=YUV420P8 width=64 height=32 frames=50");
        ASSERT_NE(layer->m_OutputNode, nullptr);
        layer->m_ActiveCycle = kCycle;
        auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
        session->clip = layer->m_Fetch.generations.Current(Video::Clip::Fields);
        session->fieldCount = layer->m_FieldCount;
        session->measures = SyntheticMeasures::Measure({{2, {{0, 1}}, {}, {}}, layer->m_FieldCount / 2});
        session->state.Opened(true);
        layer->m_Analysis = std::move(session);
        rig.Press({Key::X});
        Settle();
        ASSERT_NE(layer->CurrentAnalysis(), nullptr);

        const Analysis::Alternatives alternatives = layer->ActiveAlternatives();
        ASSERT_EQ(alternatives.rows.size(), 2u);
        ASSERT_FALSE(alternatives.rows[row].writes.empty());
        const auto complete = [&] {
            const AlternativeClip* pictures = layer->AlternativePicturesOf(row);
            return pictures && std::all_of(pictures->pictures.begin(), pictures->pictures.begin() + kOutputFramesPerCycle,
                                           [](const auto& picture) { return picture != nullptr; });
        };
        while (!complete()) {
            ASSERT_FALSE(layer->m_Alternatives->fetcher->InFlight().empty()) << "the row's frames were never asked for";
            layer->m_Alternatives->fetcher->WaitForArrival();
            Frame();
        }
        std::vector<std::vector<uint8_t>> shown;
        for (int k = 0; k < kOutputFramesPerCycle; ++k)
            shown.push_back(layer->AlternativePicturesOf(row)->pictures[static_cast<std::size_t>(k)]->HeadlessPixels());
        ASSERT_FALSE(shown.back().empty());

        layer->TakeAlternative(row == 0 ? Analysis::AlternativeKind::Suggestion : Analysis::AlternativeKind::RunnerUp);
        rig.Press({Key::R});
        Settle();
        ASSERT_TRUE(ActiveCycleShown());
        for (int k = 0; k < kOutputFramesPerCycle; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(layer->m_OutputImages[static_cast<std::size_t>(k)]->HeadlessPixels(), shown[static_cast<std::size_t>(k)]);
        }
    }
}

// Combing measured on the output in the workspace, on the project's core with the project's plugin:
// a telecined test-pattern clip whose decisions weave a wrong pair in cycle 3 and two film frames
// three fields apart in cycle 6. After the analysis and a rebuild those two frames are combed, their
// cycles need a look, the walk visits them, and a rebuild after an edit measures on the output only
// what the edit changed.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/OutputComb.h"
#include "diagnostics/Diagnostics.h"
#include "navigation/CycleStates.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/DrawDataReader.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"
#include "workspace/OutputCombing.h"
#include "workspace/TimelineStrip.h"
#include "video/OutputBuild.h"

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
// Film frames A A B B B C C D D D in every cycle (pulldown from phase 0).
constexpr std::array<int, kCycle> kWrongWeave{0, 1, 2, 3, 4, 5, 8, 8, 6, 7}; // frame 2 weaves B with C
constexpr std::array<int, kCycle> kFarWeave{0, 1, 2, 3, 4, 8, 8, 5, 6, 7};   // frame 2 weaves B with D
// The same two fields with their codes swapped: another decision, which is measured again.
constexpr std::array<int, kCycle> kOtherFarWeave{0, 1, 2, 3, 5, 8, 8, 4, 6, 7};

class OutputCombingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The metrics cache goes to the user's cache folder, the journal of a project never saved to
        // the user's state folder: the test's own.
        setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1);
        setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
        const std::string path = folder.Path() + "/telecined.vpy";
        std::ofstream(path) << "clip format=YUV420P8 width=160 height=64 frames=100 field_order=tff\npulldown phase=0\n"
                            << "load_plugin " << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
        Open(path);
    }

    // A new project of the script with the decisions of SetUp, analysed and rebuilt.
    void Open(const std::string& path)
    {
        layer->NewProject(path);
        ASSERT_NE(layer->m_OutputNode, nullptr);
        Edit(3, kWrongWeave);
        Edit(6, kFarWeave);
        layer->StartAnalysis();
        layer->RebuildOutput();
        Settle();
    }

    void Edit(int cycle, const std::array<int, kCycle>& codes)
    {
        layer->ApplyEdit("codes", cycle, [&](Project::DocumentEditor& editor) {
            // Setting the code a field holds takes it off (a toggle): only the others are set.
            for (int position = 0; position < kCycle; ++position) {
                const int field = cycle * kCycle + position;
                const int code = codes[static_cast<std::size_t>(position)];
                if (Project::ActionCode(editor.Document(), field) != code)
                    Project::SetAction(editor, field, code);
            }
        });
    }

    // Frames until the analysis is ready and nothing is left to measure on the output.
    void Settle()
    {
        for (int frame = 0; frame < 100000; ++frame) {
            rig.RunFrame(layer);
            const OutputCombSession* session = layer->m_OutputComb.get();
            if (layer->CurrentAnalysis() && session && !session->pass && !session->combs.empty()
                && session->publishedTo == layer->m_Navigation.cycles.Generation())
                return;
            if (layer->m_Analysis && layer->m_Analysis->pass)
                layer->m_Analysis->pass->WaitForResult(std::chrono::milliseconds(5));
            if (session && session->pass)
                session->pass->WaitForResult(std::chrono::milliseconds(5));
        }
        FAIL() << "the measure of the output never settled";
    }

    std::vector<int64_t> CombedCycles() const
    {
        std::vector<int64_t> cycles;
        const Navigation::CycleStates& store = layer->m_Navigation.cycles;
        for (std::optional<int64_t> c = store.NextWith(-1, Navigation::kCombedOutput); c;
             c = store.NextWith(*c, Navigation::kCombedOutput))
            cycles.push_back(*c);
        return cycles;
    }

    TestRig::ScratchFolder folder;
    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
};

TEST_F(OutputCombingTest, TheWrongFramesCombNeedALookAndAreWalked)
{
    EXPECT_EQ(CombedCycles(), (std::vector<int64_t>{3, 6}));
    const Navigation::CycleStates& store = layer->m_Navigation.cycles;
    EXPECT_TRUE(store.Flags(3) & Navigation::kNeedsALook);
    EXPECT_TRUE(store.Flags(6) & Navigation::kNeedsALook);
    EXPECT_EQ(layer->CombedOutputFrameCount(), 2);
    EXPECT_EQ(layer->NextCombedOutputFrame(-1), 14);
    EXPECT_EQ(layer->NextCombedOutputFrame(14), 26);
    EXPECT_EQ(layer->NextCombedOutputFrame(26), std::nullopt);
    EXPECT_EQ(layer->PreviousCombedOutputFrame(26), 14);
    ASSERT_NE(layer->OutputCombOf(26), nullptr);
    EXPECT_TRUE(layer->OutputCombOf(26)->combed);
    ASSERT_NE(layer->OutputCombOf(25), nullptr);
    EXPECT_FALSE(layer->OutputCombOf(25)->combed);
    EXPECT_EQ(Diagnostics::LastMessage(), "Output combing: 2 output frames comb, in 2 cycles; the first is output frame 14 (cycle 3)");
}

TEST_F(OutputCombingTest, TheOutputCellsAndTheTimelineShowTheCombs)
{
    // Cycle 6's frame 2 combs fully (its level clamped to 1), its other frames as their scene's clean
    // weaves; the reader drops the spaces.
    layer->m_ActiveCycle = 6;
    rig.RunFrame(layer);
    rig.RunFrame(layer);
    EXPECT_EQ(ViewsTest::WindowTextOfColor(*rig.DrawData(), "Output", TimelineStrip::kCombedOutputColor), "combs1.00");
    const std::string text = ViewsTest::WindowText(*rig.DrawData(), "Output");
    int clean = 0;
    for (std::size_t at = text.find("comb0.00"); at != std::string::npos; at = text.find("comb0.00", at + 1))
        ++clean;
    EXPECT_EQ(clean, 3) << text;

    // The timeline marks cycles 3 and 6 (one column each, apart) and its legend says what it means.
    const std::vector<ViewsTest::Quad> marks
        = ViewsTest::SolidQuadsOfColor(ViewsTest::ReadQuads(*rig.DrawData()), TimelineStrip::kCombedOutputColor);
    EXPECT_EQ(marks.size(), 3u) << "two cycles and the legend's box";
    EXPECT_NE(ViewsTest::WindowText(*rig.DrawData(), "Timeline").find("outputframecombs"), std::string::npos);
}

TEST_F(OutputCombingTest, ARebuildMeasuresAgainOnlyWhatTheEditChanged)
{
    // Cycle 3 woven right: all its frames are pairs of the field measures, nothing to measure.
    Edit(3, Schema::kCadenceCodes);
    layer->RebuildOutput();
    rig.RunFrame(layer);
    ASSERT_NE(layer->m_OutputComb, nullptr);
    EXPECT_EQ(layer->m_OutputComb->pass, nullptr);
    EXPECT_GE(layer->m_OutputComb->measured[26], 0) << "cycle 6's far weave is kept";
    Settle();
    EXPECT_EQ(CombedCycles(), (std::vector<int64_t>{6}));

    // Another far weave in cycle 6: that frame alone is measured on the output.
    Edit(6, kOtherFarWeave);
    layer->RebuildOutput();
    rig.RunFrame(layer);
    ASSERT_NE(layer->m_OutputComb->pass, nullptr);
    const Analysis::PassProgress progress = layer->m_OutputComb->pass->Progress();
    EXPECT_EQ(progress.total - progress.measured, 1);
    Settle();
    EXPECT_EQ(CombedCycles(), (std::vector<int64_t>{6}));
    EXPECT_EQ(layer->NextCombedOutputFrame(-1), 26);
}

// A rebuild swapped in while the document has moved on holds other decisions than the document's: its
// frames are not measured (no comb is known for them) until a rebuild of the document as it is.
TEST_F(OutputCombingTest, ARebuildSwappedInOutOfDateIsNotMeasuredUntilItIsCurrent)
{
    Edit(3, Schema::kCadenceCodes);
    layer->RequestOutputRebuild();
    Edit(6, Schema::kCadenceCodes);
    layer->m_OutputBuilder->WaitForNewest();
    rig.RunFrame(layer);
    ASSERT_TRUE(layer->CurrentOutput().outOfDate) << "swapped in, built before the second edit";
    for (const int frame : {14, 25, 26}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(layer->OutputCombOf(frame), nullptr);
    }
    layer->RequestOutputRebuild();
    layer->m_OutputBuilder->WaitForNewest();
    rig.RunFrame(layer);
    Settle();
    EXPECT_FALSE(layer->CurrentOutput().outOfDate);
    EXPECT_EQ(CombedCycles(), (std::vector<int64_t>{}));
    ASSERT_NE(layer->OutputCombOf(26), nullptr);
    EXPECT_FALSE(layer->OutputCombOf(26)->combed);
}

TEST_F(OutputCombingTest, TheMetricsCacheKeepsWhatWasMeasuredOnTheOutput)
{
    ASSERT_NE(layer->m_OutputComb, nullptr);
    if (layer->m_OutputComb->cacheWritten.valid()) // else written and taken already
        layer->m_OutputComb->cacheWritten.wait();
    EXPECT_EQ(layer->m_Analysis->outputCombs.size(), 1u) << "the far weave";
    const std::string script = layer->m_ScriptPath;
    const double measured = layer->m_OutputComb->measured[26];

    // The same decisions opened anew measure nothing on the output: the cache has the far weave. (The
    // journal of the unsaved edits is left where the new project does not offer to recover it.)
    setenv("XDG_STATE_HOME", (folder.Path() + "/other").c_str(), 1);
    layer = std::make_shared<ExampleLayer>();
    layer->NewProject(script);
    Edit(3, kWrongWeave);
    Edit(6, kFarWeave);
    layer->StartAnalysis();
    layer->RebuildOutput();
    for (int frame = 0; frame < 100000 && !layer->CurrentAnalysis(); ++frame)
        rig.RunFrame(layer);
    ASSERT_NE(layer->m_OutputComb, nullptr);
    EXPECT_EQ(layer->m_OutputComb->pass, nullptr);
    EXPECT_EQ(layer->m_OutputComb->measured[26], measured);
    Settle();
    EXPECT_EQ(CombedCycles(), (std::vector<int64_t>{3, 6}));
}

// In the review view , and . walk the combed frames (and say when there is none further), and the
// caption gives the comb of the frame shown.
TEST_F(OutputCombingTest, TheReviewViewWalksTheCombedFramesAndCaptionsTheirComb)
{
    const auto tap = [this](int key) {
        rig.Press({key});
        rig.RunFrame(layer);
        rig.RunFrame(layer);
    };
    tap(Key::V);
    ASSERT_TRUE(layer->m_Review.open);
    ASSERT_EQ(layer->m_Review.frame, 0);
    const struct {
        int key;
        int frame;
    } walk[] = {{Key::Period, 14}, {Key::Period, 26}, {Key::Period, 26}, {Key::Comma, 14}, {Key::Comma, 14}};
    for (const auto& step : walk) {
        tap(step.key);
        EXPECT_EQ(layer->m_Review.frame, step.frame) << (step.key == Key::Period ? "." : ",");
    }
    EXPECT_EQ(Diagnostics::LastMessage(), "No output frame before frame 14 combs more than its scene's clean frames");
    const std::string caption = ViewsTest::WindowText(*rig.DrawData(), "Review");
    EXPECT_NE(caption.find("combs1.00"), std::string::npos) << caption;
    tap(Key::RightArrow);
    EXPECT_NE(ViewsTest::WindowText(*rig.DrawData(), "Review").find("comb0.00"), std::string::npos);
    tap(Key::Escape);
    EXPECT_EQ(layer->m_ActiveCycle, 3) << "output frame 15 is cycle 3's";
}

} // namespace

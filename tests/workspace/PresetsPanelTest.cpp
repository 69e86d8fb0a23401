// The presets panel's commands and the analysis' video taken into the document: each change one undo
// step, output frames counted with the document's video cycles, and every refusal a message with the
// document as it was.
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "project/PresetConsent.h"
#include "project/Presets.h"
#include "project/Schema.h"
#include "tests/workspace/ViewFixture.h"

namespace ViewsTest {
namespace {

using nlohmann::json;
using Project::InclusiveRange;
using Project::RangeSet;

// Commands go through the panel and results are read back from the document, so a change that
// stayed in the panel's own state would not pass.
class PresetsPanelTest : public ViewFixture {
protected:
    // Reads the presets anew on each call, so the list follows every command and undo.
    std::vector<Project::Preset> Presets() const { return Project::ReadPresets(layer->m_Project); }
    PresetsPanel& panel() { return layer->m_PresetsPanel; }
};

TEST_F(PresetsPanelTest, EachCommandIsOneUndoStep)
{
    json document = DefaultDocument(200);
    document[Schema::kVideoRangesKey] = {{2, 2}};
    Load(document, 200, 6);
    // A full copy, compared once every step has been undone.
    const json before = layer->m_Project;

    ASSERT_TRUE(panel().Add(*layer, "fade fix"));
    EXPECT_EQ(panel().Shown(), "fade fix");
    ASSERT_TRUE(panel().SetText(*layer, "fade fix", "clip = core.std.Levels(clip)\n"));
    // The lookup uses the SHA-256 of the exact text, final newline included, so a text differing
    // in one character would not be found.
    EXPECT_EQ(Project::ReadTrustedPresets(Project::TrustedPresetsPath()).count(Project::Sha256Hex("clip = core.std.Levels(clip)\n")),
              1u)
        << "a text typed here is the user's own: the preview does not ask about it";
    // Cycle 6 comes after the video cycle 2: its frames are 4 × 6 + 1 = 25 to 28.
    ASSERT_TRUE(panel().ApplyToSelection(*layer, "fade fix", true));
    // Until here no timeline selection was set and the active cycle 6 was taken. Now cycles 2 and
    // 3 are: video cycle 2 has frames 8 to 12 and film cycle 3 has 13 to 16.
    layer->m_Navigation.timelineSelection = InclusiveRange{2, 3};
    ASSERT_TRUE(panel().ApplyToSelection(*layer, "fade fix", true));
    // The last argument says whether frames are added or taken away. Removing 10 and 11 splits 8
    // to 16 into 8 to 9 and 12 to 16.
    ASSERT_TRUE(panel().ApplyToFrames(*layer, "fade fix", {10, 11}, false));
    ASSERT_TRUE(panel().Rename(*layer, "fade fix", "fade"));
    EXPECT_EQ(panel().Shown(), "fade");
    ASSERT_EQ(Presets().size(), 1u);
    EXPECT_EQ(Presets()[0].name, "fade");
    EXPECT_EQ(Presets()[0].python, "clip = core.std.Levels(clip)\n");
    // The ranges and the text have followed the preset to its new name, and cycle 6's frames 25 to
    // 28 are untouched by the removal.
    EXPECT_EQ(Presets()[0].outputFrames, (RangeSet{{8, 9}, {12, 16}, {25, 28}}));
    ASSERT_TRUE(panel().Delete(*layer, "fade"));
    EXPECT_TRUE(Presets().empty());
    // Add, text, three changes of ranges, rename and delete make seven. Setting the selection is
    // no step.
    EXPECT_EQ(layer->m_History.StepCount(), 7u);
    EXPECT_FALSE(panel().ApplyToSelection(*layer, "fade fix", true)) << "a deleted preset applies nowhere";

    // This brings the deleted preset back, which also shows that the refused command just before
    // left no step of its own.
    layer->Undo();
    EXPECT_EQ(Presets()[0].name, "fade") << "the delete undone";
    // One undo is done already, so six more cover all seven steps.
    for (int step = 0; step < 6; ++step)
        layer->Undo();
    EXPECT_EQ(layer->m_Project, before);
    Frame(); // the panel draws over a document whose preset went away
}

TEST_F(PresetsPanelTest, RefusalsLeaveTheDocumentAndSayWhy)
{
    json document = DefaultDocument(95);
    // The editor writes into the local document before it is loaded, so both presets exist without
    // a step in the layer's history.
    Project::DocumentEditor editor(document);
    Project::SetPresetPython(editor, "dering", "clip = clip");
    Project::SetPresetPython(editor, "fade", "clip = clip");
    // 95 fields are nine full cycles and half of a tenth: cycles 0 to 9, and 9 × 4 + 2 = 38 output
    // frames, the last being 37.
    Load(document, 95, 2);
    const json before = layer->m_Project;
    struct Case {
        const char* name;
        // Run later in the loop and not while the table is built, so that each command's message
        // can be captured by itself.
        std::function<bool()> command;
        const char* message;
    };
    const Case cases[] = {
        {"no name", [&] { return panel().Add(*layer, ""); }, "A preset needs a name; no preset was added"},
        {"a name taken", [&] { return panel().Add(*layer, "fade"); }, "A preset \"fade\" exists already"},
        {"a two-line name", [&] { return panel().Add(*layer, "a\nb"); }, "one line of text"},
        {"renamed onto another", [&] { return panel().Rename(*layer, "fade", "dering"); }, "exists already; choose another name; nothing was renamed"},
        {"renamed from none", [&] { return panel().Rename(*layer, "none", "x"); }, "There is no preset \"none\" to rename"},
        {"frames past the output", [&] { return panel().ApplyToFrames(*layer, "fade", {30, 40}, true); },
         "reach past the output's last frame, 37"},
        {"no range", [&] { return panel().ApplyToFrames(*layer, "fade", {5, 4}, true); }, "are no range"},
        {"cycles past the clip", [&] {
             // The selection is set inside the command and outlives it. The case after it names
             // its frames outright and so does not depend on it.
             layer->m_Navigation.timelineSelection = InclusiveRange{8, 12};
             return panel().ApplyToSelection(*layer, "fade", true);
         }, "not within the clip's cycles 0\xE2\x80\x93" "9"},
        {"no such preset", [&] { return panel().ApplyToFrames(*layer, "none", {0, 1}, true); }, "There is no preset \"none\""},
        {"unchanged text", [&] { return panel().SetText(*layer, "fade", "clip = clip"); }, ""},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(c.command()) << c.name;
        const std::string message = ::testing::internal::GetCapturedStderr();
        // The expected text may be any part of the message. An empty one is found in every string,
        // so the unchanged text is checked by its result and the document alone.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(layer->m_Project, before) << c.name;
    }
    // Ten refused commands, and still nothing to undo.
    EXPECT_EQ(layer->m_History.StepCount(), 0u);

    // A project whose video ranges come from a longer clip takes no preset ranges until they are mended.
    layer->m_Project[Schema::kVideoRangesKey] = {{12, 13}};
    // Clears the selection left by the table, so the command falls back to active cycle 2. That
    // cycle is within the clip, which leaves the video range 12 to 13 as the reason for the
    // refusal.
    layer->m_Navigation.timelineSelection.reset();
    const json longer = layer->m_Project;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(panel().ApplyToSelection(*layer, "fade", true));
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("made for a longer clip"), std::string::npos) << message;
    EXPECT_EQ(layer->m_Project, longer);
}

// The header open (in a window tall enough to show it all), the panel draws the presets, the one
// shown with its text box and its ranges; the text box shows the document's text, an undo's too.
TEST(PresetsPanelDrawing, TheOpenPanelShowsTheShownPresetAndFollowsAnUndo)
{
    // This test needs a window size of its own, so it builds the rig and layer by hand and sets
    // the document, field count and active cycle directly.
    TestRig::HeadlessRig rig(ImVec2(1280, 4000));
    const auto layer = std::make_shared<ExampleLayer>();
    layer->m_Project = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(layer->m_Project, 0, 200);
    layer->m_FieldCount = 200;
    layer->m_ActiveCycle = 2;
    // ImGui creates a window when it is first submitted, so a frame must run before "Controls" can
    // be found by name.
    rig.RunFrame(layer);
    PresetsPanel& panel = layer->m_PresetsPanel;
    ASSERT_TRUE(panel.Add(*layer, "fade"));
    ASSERT_TRUE(panel.SetText(*layer, "fade", "clip = core.std.Levels(clip)"));
    ASSERT_TRUE(panel.ApplyToSelection(*layer, "fade", true));
    ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    // A collapsing header keeps its open state in the window's storage under its ID, so setting 1
    // there opens it without a click. The ID is made from the window's own ID stack and matches a
    // header submitted at its top level.
    controls->StateStorage.SetInt(controls->GetID("Presets"), 1);
    rig.RunFrame(layer);
    rig.RunFrame(layer);
    const std::string text = WindowText(*rig.DrawData(), "Controls");
    // The window text is compared without spaces. The one range is that of cycle 2, output frames
    // 8 to 11.
    for (const char* part : {"Previewwithpresets", "fade(1ranges)", "clip=core.std.Levels(clip)", "Applytothiscycle"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    layer->Undo();
    // The first undo takes back the range and this one the text, which leaves the preset as Add
    // made it.
    layer->Undo();
    rig.RunFrame(layer);
    EXPECT_NE(WindowText(*rig.DrawData(), "Controls").find("clip=clip"), std::string::npos)
        << "the text box shows the text the undo brought back";
}

TEST_F(PresetsPanelTest, TheAnalysisVideoIsKeptButWhereAVideoRangeCannotGo)
{
    json document = DefaultDocument(200);
    // Field 45 is in the middle of cycle 4, which covers fields 40 to 49, so the change falls
    // inside the cycle and not between two.
    document[Schema::kSceneChangesKey] = {45};
    Load(document, 200, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(layer->KeepAnalysisVideo({{2, 6}, {10, 11}}));
    const std::string message = ::testing::internal::GetCapturedStderr();
    // Cycle 4 is cut out of 2 to 6, which leaves two ranges beside 10 to 11: 2 + 2 + 2 = 6 cycles,
    // the number in the message.
    EXPECT_EQ(layer->m_Project[Schema::kVideoRangesKey], json::parse("[[2,3],[5,6],[10,11]]"));
    // The literal is split before the 4 because a hex escape takes in every hex digit that
    // follows; joined, \x93 and 4 would be read as one escape.
    EXPECT_NE(message.find("6 cycles kept as video; film stay: Cycles 4\xE2\x80\x93" "4 take in the scene change at field 45"),
              std::string::npos)
        << message;
    EXPECT_EQ(layer->m_History.StepCount(), 1u);
    // Cycles 2 and 3 are video by now, so nothing changes. The single undo below therefore reverts
    // the first call and removes the member, which was absent before it.
    EXPECT_FALSE(layer->KeepAnalysisVideo({{2, 3}})) << "kept already: no step";
    layer->Undo();
    EXPECT_FALSE(layer->m_Project.contains(Schema::kVideoRangesKey));
}

} // namespace
} // namespace ViewsTest

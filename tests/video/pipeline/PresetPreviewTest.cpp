// The preview with presets in the window, on the project's core: off until asked for, it shows the
// presets' text and asks before their first run (kept per text in the settings folder), builds the
// presets' clip off the UI thread and shows it in place of the output, leaves the plain output shown
// with a message naming a preset that fails, and is off again once another document is opened.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "diagnostics/Diagnostics.h"
#include "project/DocumentEditor.h"
#include "project/PresetConsent.h"
#include "project/Presets.h"
#include "project/ProjectDocument.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/ExampleLayer.h"

namespace {

// Each test gets its own layer with a project and a loaded script. Edits go straight into the
// project, prompts are answered by label, and the background build is taken by running frames by
// hand, since no frame loop runs here.
class PresetPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything reads or keeps an answer, so the tests' answers go under the scratch
        // folder and not into the user's own settings.
        setenv("XDG_CONFIG_HOME", m_Folder.Path("config").c_str(), 1);
        const std::string script = m_Folder.Path("clip.vpy");
        std::ofstream(script) << "clip format=YUV420P8 width=64 height=16 frames=20 field_order=tff\n"
                                 "load_plugin " FIELDLOOM_IVTC_PLUGIN "\noutput\n";
        layer->m_Project = Project::CreateDocument(script);
        layer->LoadScript(script, true);
        ASSERT_NE(layer->m_OutputNode, nullptr) << Diagnostics::LastMessage();
    }

    // Writes the document only: a preview already on needs RebuildOutput and a frame to notice the
    // change. The range includes both ends, so {1, 2} means frames 1 and 2.
    void SetPreset(const std::string& name, const std::string& python, Project::InclusiveRange frames)
    {
        Project::DocumentEditor editor(layer->m_Project);
        Project::SetPresetPython(editor, name, python);
        Project::SetPresetFrames(editor, name, frames, true);
    }

    // Takes the prompt's button as a click would.
    void Choose(const std::string& label)
    {
        // A fatal assertion in a helper ends only the helper; the test itself goes on after it.
        ASSERT_TRUE(layer->m_Prompt.has_value());
        for (const PromptButton& button : layer->m_Prompt->buttons)
            if (button.label == label) {
                // The button lives inside the prompt, so its action is copied before the reset
                // destroys it. Resetting first also means that a prompt opened by the action is
                // not wiped.
                const auto action = button.action;
                layer->m_Prompt.reset();
                action();
                return;
            }
        FAIL() << "no button " << label;
    }

    // Frames until the build in flight has been taken; bounded only so that a fault cannot hang.
    void FramesUntilBuilt()
    {
        rig.RunFrame(layer);
        // At least 2000 ms of sleeping in all, plus the time the frames take.
        for (int frame = 0; frame < 2000 && layer->m_PresetPreview.build; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rig.RunFrame(layer);
        }
        ASSERT_FALSE(layer->m_PresetPreview.build) << "the build never finished";
    }

    // The visible pixels of all planes, row after row. One byte per sample is assumed, which holds
    // for YUV420P8: a 64x16 frame gives 1024 + 2 * 256 = 1536 bytes. A failed request is recorded
    // and gives an empty vector.
    std::vector<uint8_t> Bytes(VSNode* clip, int n)
    {
        const VSAPI& vsapi = *layer->m_VSAPI;
        char error[256] = "";
        const VSFrame* frame = vsapi.getFrame(n, clip, error, sizeof error);
        EXPECT_NE(frame, nullptr) << error;
        std::vector<uint8_t> bytes;
        for (int plane = 0; frame && plane < vsapi.getVideoFrameFormat(frame)->numPlanes; ++plane)
            for (int row = 0; row < vsapi.getFrameHeight(frame, plane); ++row) {
                // Rows are stride bytes apart, which can be more than the width; the padding has
                // no defined content and must stay out of the comparison.
                const uint8_t* at = vsapi.getReadPtr(frame, plane) + row * vsapi.getStride(frame, plane);
                bytes.insert(bytes.end(), at, at + vsapi.getFrameWidth(frame, plane));
            }
        if (frame)
            vsapi.freeFrame(frame);
        return bytes;
    }

    // Declared first and so destroyed last, after the layer's pointer and the rig.
    TestRig::ScratchFolder m_Folder;
    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
};

// The steps build on each other: the answer kept by the first "Run them" is what lets a later
// toggle pass without a prompt.
TEST_F(PresetPreviewTest, AsksFirstThenShowsThePresetsOnTheirFramesOnly)
{
    SetPreset("blank", "clip = core.std.BlankClip(clip)", {1, 2});
    EXPECT_FALSE(layer->m_PresetPreview.on) << "off after a load";
    layer->TogglePresetPreview();
    ASSERT_TRUE(layer->m_Prompt.has_value());
    EXPECT_NE(layer->m_Prompt->message.find("--- blank ---\nclip = core.std.BlankClip(clip)\n"), std::string::npos)
        << layer->m_Prompt->message;
    Choose("Cancel");
    EXPECT_FALSE(layer->m_PresetPreview.on);
    EXPECT_TRUE(Project::ReadTrustedPresets(Project::TrustedPresetsPath()).empty()) << "a refusal is not kept";

    layer->TogglePresetPreview();
    Choose("Run them");
    // The key is the hash of the Python text alone, without name or frames, so any change to the
    // text makes it unknown again.
    EXPECT_EQ(Project::ReadTrustedPresets(Project::TrustedPresetsPath()),
              (std::set<std::string>{Project::Sha256Hex("clip = core.std.BlankClip(clip)")}));
    FramesUntilBuilt();
    VSNode* shown = layer->OutputClipShown();
    ASSERT_NE(shown, layer->m_OutputNode) << Diagnostics::LastMessage();
    // Frames 0 and 3 border the range on either side and must match the plain output byte for
    // byte; 1 and 2 must differ.
    for (int n = 0; n < 4; ++n) {
        const bool blank = n == 1 || n == 2;
        EXPECT_EQ(Bytes(shown, n) == Bytes(layer->m_OutputNode, n), !blank) << "frame " << n;
    }

    layer->TogglePresetPreview();
    EXPECT_EQ(layer->OutputClipShown(), layer->m_OutputNode) << "off: the plain output";
    layer->TogglePresetPreview();
    EXPECT_FALSE(layer->m_Prompt.has_value()) << "the same text is not asked about again";
    FramesUntilBuilt();
    EXPECT_NE(layer->OutputClipShown(), layer->m_OutputNode);

    // A changed text asks again before it runs (here after the output is rebuilt).
    SetPreset("blank", "# changed\nclip = core.std.BlankClip(clip)", {1, 2});
    layer->RebuildOutput();
    // The preview is still on, so the prompt comes from this frame and not from a toggle.
    rig.RunFrame(layer);
    ASSERT_TRUE(layer->m_Prompt.has_value());
    EXPECT_NE(layer->m_Prompt->message.find("--- blank ---\n# changed\n"), std::string::npos);
    Choose("Cancel");
    EXPECT_EQ(layer->OutputClipShown(), layer->m_OutputNode);

    // The refusal turned the preview off and kept nothing, so this toggle asks about the changed
    // text once more.
    layer->TogglePresetPreview();
    Choose("Run them");
    FramesUntilBuilt();
    layer->DocumentReplaced();
    EXPECT_FALSE(layer->m_PresetPreview.on) << "another document: off";
    EXPECT_EQ(layer->OutputClipShown(), layer->m_OutputNode);
}

TEST_F(PresetPreviewTest, AFailingPresetLeavesThePlainOutputNamingIt)
{
    struct Case {
        const char* name;
        const char* python;
        const char* said;
    };
    // The first text breaks on its second line, hence the ":2:". The second runs, but
    // SeparateFields doubles the frame count and halves the height, so its clip cannot stand in
    // for the output.
    const Case cases[] = {
        {"not python", "x = core.std.BlankClip(clip)\nclip = (", "Preset \"not python\" failed: preset not python:2: "},
        {"fields", "clip = core.std.SeparateFields(clip, tff=True)",
         "Preset \"fields\" changes the clip's frame count, size or format"},
    };
    for (const Case& c : cases) {
        // Without this the first case's broken preset would still be in the document during the
        // second.
        layer->m_Project.erase(Schema::kPresetsKey);
        SetPreset(c.name, c.python, {0, 3});
        // This turns the preview on in both cases, because the failure before it has turned it
        // off.
        layer->TogglePresetPreview();
        Choose("Run them");
        FramesUntilBuilt();
        EXPECT_FALSE(layer->m_PresetPreview.on) << c.name;
        EXPECT_EQ(layer->OutputClipShown(), layer->m_OutputNode) << c.name;
        const std::string message = Diagnostics::LastMessage();
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        EXPECT_NE(message.find("the plain output stays shown"), std::string::npos) << message;
    }
}

} // namespace

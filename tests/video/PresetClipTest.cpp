// Presets run in a script's environment on the project's core and spliced into their ranges: the
// frames outside the ranges are the output's own, bit for bit; overlapping presets apply in turn; a
// failing preset, one that changes the clip and a range past the clip each stop with the preset's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "video/PresetClip.h"

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

class PresetClipTest : public testing::Test {
protected:
    PresetClipTest()
    {
        // 12 frames of the test pattern, each frame its own picture.
        m_Script = m_VSSAPI->createScript(nullptr);
        EXPECT_EQ(m_VSSAPI->evaluateBuffer(m_Script, "clip format=YUV420P8 width=96 height=16 frames=12\noutput\n",
                                           "source.vpy"),
                  0);
        m_Output = m_VSSAPI->getOutputNode(m_Script, 0);
    }
    ~PresetClipTest() override
    {
        m_VSAPI->freeNode(m_Output);
        m_VSSAPI->freeScript(m_Script);
    }

    Video::PresetClip Apply(const std::vector<Project::Preset>& presets)
    {
        return Video::ApplyPresets(*m_VSAPI, *m_VSSAPI, m_Script, m_VSAPI->addNodeRef(m_Output), presets);
    }

    // Plane 0 of frame n, row by row.
    std::vector<uint8_t> Luma(VSNode* clip, int n)
    {
        char error[256] = "";
        const VSFrame* frame = m_VSAPI->getFrame(n, clip, error, sizeof error);
        EXPECT_NE(frame, nullptr) << error;
        std::vector<uint8_t> bytes;
        if (!frame)
            return bytes;
        const int width = m_VSAPI->getFrameWidth(frame, 0);
        for (int row = 0; row < m_VSAPI->getFrameHeight(frame, 0); ++row) {
            const uint8_t* at = m_VSAPI->getReadPtr(frame, 0) + row * m_VSAPI->getStride(frame, 0);
            bytes.insert(bytes.end(), at, at + width);
        }
        m_VSAPI->freeFrame(frame);
        return bytes;
    }

    const VSSCRIPTAPI* m_VSSAPI = getVSScriptAPI(VSSCRIPT_API_VERSION);
    const VSAPI* m_VSAPI = m_VSSAPI->getVSAPI(VAPOURSYNTH_API_VERSION);
    VSScript* m_Script = nullptr;
    VSNode* m_Output = nullptr;
};

TEST_F(PresetClipTest, PresetsChangeOnlyTheirRangesAndApplyInTurn)
{
    const std::vector<uint8_t> black(96 * 16, 0);
    // BlankClip over the clip blacks its frames out. The second preset gives its clip back as it is:
    // on frames 4 and 5 that is the first one's result, black on 4.
    const Video::PresetClip result = Apply({
        {"blank", "clip = core.std.BlankClip(clip)", {{2, 4}, {8, 8}}},
        {"unused", "raise Error", {}},
        {"same", "clip = core.std.Trim(clip, length=12)", {{4, 5}}},
    });
    ASSERT_NE(result.clip, nullptr) << result.error;
    ASSERT_EQ(m_VSAPI->getVideoInfo(result.clip)->numFrames, 12);
    for (int n = 0; n < 12; ++n) {
        const bool blank = (n >= 2 && n <= 4) || n == 8;
        EXPECT_EQ(Luma(result.clip, n), blank ? black : Luma(m_Output, n)) << "frame " << n;
    }
    EXPECT_NE(Luma(m_Output, 3), black) << "the pattern's frames are not black themselves";
    m_VSAPI->freeNode(result.clip);
}

TEST_F(PresetClipTest, AFaultStopsThePreviewNamingThePreset)
{
    struct Case {
        const char* name;
        Project::Preset preset;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"not valid", {"fade fix", "clip = core.std.BlankClip(clip)\nclip = (", {{0, 1}}},
         {"Preset \"fade fix\" failed: ", "preset fade fix:2: "}},
        {"fewer frames", {"cut", "clip = core.std.Trim(clip, first=0, last=5)", {{0, 1}}},
         {"Preset \"cut\" changes the clip's frame count, size or format"}},
        {"another size", {"fields", "clip = core.std.SeparateFields(clip, tff=True)", {{0, 1}}},
         {"Preset \"fields\" changes the clip's frame count, size or format"}},
        {"past the clip", {"late", "clip = clip", {{10, 12}}},
         {"Preset \"late\": Frames 10\xE2\x80\x93" "12 reach past the output's last frame, 11"}},
    };
    for (const Case& c : cases) {
        const Video::PresetClip result = Apply({c.preset});
        EXPECT_EQ(result.clip, nullptr) << c.name;
        for (const std::string& part : c.said)
            EXPECT_NE(result.error.find(part), std::string::npos) << c.name << ": " << result.error;
    }
    const Video::PresetClip none = Apply({{"unused", "raise Error", {}}});
    EXPECT_EQ(none.clip, m_Output) << "no preset applies: the output as it is";
    m_VSAPI->freeNode(none.clip);
}

} // namespace

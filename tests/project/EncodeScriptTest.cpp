// The encode-script texts. The script's preset path is Python this project's core does not read, so
// it runs here under the system's python3 against a stand-in vapoursynth module that models clips as
// lists of frame labels: the frames outside a preset's ranges come through untouched, and a preset
// that changes the frame count, or is not valid Python, stops the script naming the preset.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "project/EncodeScript.h"
#include "project/Presets.h"
#include "project/Schema.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using nlohmann::json;
using namespace Schema;

// Clips are lists of labels; the plugin's output is frames 0 to 23; std.Mark labels each frame "m<n>".
constexpr const char* kStandInModule = R"(class Error(Exception):
    pass

class Format:
    def __init__(self, id):
        self.id = id

class VideoNode:
    def __init__(self, frames, height=32):
        self.frames = list(frames)
        self.width = 96
        self.height = height
        self.format = Format(1)
    num_frames = property(lambda self: len(self.frames))
    def __getitem__(self, index):
        return VideoNode(self.frames[index], self.height)
    def set_output(self, index=0):
        outputs[index] = VideoOutputTuple(self)

class VideoOutputTuple:
    def __init__(self, clip):
        self.clip = clip

class Namespace:
    pass

outputs = {}
core = Namespace()
core.std = Namespace()
core.std.Source = lambda: VideoNode(["s%d" % n for n in range(15)])
core.std.SeparateFields = lambda clip, tff: VideoNode(clip.frames * 2)
core.std.Splice = lambda parts: VideoNode(sum((part.frames for part in parts), []))
core.std.Mark = lambda clip: VideoNode(["m%d" % n for n in range(clip.num_frames)])
core.std.Half = lambda clip: clip[::2]
plugins_loaded = []
def load_plugin(path):
    plugins_loaded.append(path)
    core.fieldloom = Namespace()
    core.fieldloom.IVTC = lambda clip, projectfile: VideoNode(range(24))
core.std.LoadPlugin = load_plugin
import os
if not os.environ.get("NO_AUTOLOADED_IVTC"):
    load_plugin("autoloaded")

def get_output(index=0):
    return outputs[index]
)";

// GoogleTest builds a new fixture for each test, so no scratch folder is shared between tests.
// Within one test, repeated calls of Run reuse the names encode.vpy and out.txt.
class EncodeScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Folder.AddFile("stand-in/vapoursynth.py", kStandInModule);
        m_Folder.AddFile("clips/source.vpy", "import vapoursynth as vs\nvs.core.std.Source().set_output()\n");
    }

    // Runs the script for a document with the given presets; the output's labels, or the error. With
    // plugin candidates, on a core that has not loaded the filter by itself; the output then ends with
    // the plugins loaded.
    std::string Run(const json& presets, const std::vector<std::string>& pluginCandidates = {})
    {
        json document{{kPresetsKey, presets}};
        const Project::EncodeScriptSource source{m_Folder.Path("clips/source.vpy"), m_Folder.Path("film.ivtc"), true,
                                                 pluginCandidates};
        m_Folder.AddFile("encode.vpy", Project::EncodeScriptText(document, source));
        const std::string command = "cd " + m_Folder.Path() + " && PYTHONPATH=" + m_Folder.Path("stand-in")
            + (pluginCandidates.empty() ? "" : " NO_AUTOLOADED_IVTC=1")
            + " python3 -c 'import runpy, vapoursynth as vs; runpy.run_path(\"encode.vpy\");"
              " print(\" \".join(str(f) for f in vs.get_output(0).clip.frames))"
            + (pluginCandidates.empty() ? "" : "; print(vs.plugins_loaded)") + "' > out.txt 2>&1";
        const int status = std::system(command.c_str());
        const std::string out = TestFiles::ReadBytes(m_Folder.Path("out.txt"));
        // An uncaught Python exception ends python3 with a nonzero status, which the shell passes
        // on, so the traceback comes back behind "failed: ".
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "failed: " + out;
    }

    TestRig::ScratchFolder m_Folder;
};

json Preset(const std::string& python, json ranges)
{
    // nlohmann makes an object of a braced list only if each element is a pair starting with a
    // string. The pairs here do, while ranges such as {{0, 1}, {20, 23}} start with numbers and
    // stay an array.
    return {{kPresetPythonKey, python}, {kPresetRangesKey, std::move(ranges)}};
}

TEST_F(EncodeScriptTest, PresetsChangeOnlyTheirRanges)
{
    EXPECT_EQ(Run(json::object()), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n");
    // Mark numbers the frames of the clip it is given. Frame 20 comes out as m20, not m0, so the
    // preset sees the whole clip and its ranges are cut from the result. Both ends of a range are
    // included.
    EXPECT_EQ(Run({{"mark", Preset("clip = core.std.Mark(clip)", {{0, 1}, {20, 23}})}}),
              "m0 m1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 m20 m21 m22 m23\n");
    // The second preset would stop the script if it ran; with no ranges it must not run.
    EXPECT_EQ(Run({{"mark", Preset("clip = core.std.Mark(clip)", {{5, 5}})}, {"unused", Preset("raise Exception", json::array())}}),
              "0 1 2 3 4 m5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n");
}

TEST_F(EncodeScriptTest, ACoreWithoutTheFilterLoadsTheFirstCopyThatExists)
{
    m_Folder.AddFile("lib/libfieldloom_ivtc.so", "");
    m_Folder.AddFile("build/libfieldloom_ivtc.so", "");
    const std::string frames = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n";
    EXPECT_EQ(Run(json::object(), {m_Folder.Path("gone/libfieldloom_ivtc.so"), m_Folder.Path("lib/libfieldloom_ivtc.so"),
                                   m_Folder.Path("build/libfieldloom_ivtc.so")}),
              frames + "['" + m_Folder.Path("lib/libfieldloom_ivtc.so") + "']\n");
    EXPECT_EQ(Run(json::object()), frames) << "a core that has the filter loads no copy";
}

TEST_F(EncodeScriptTest, PresetsThatBreakTheClipStopTheScriptNamingThem)
{
    // Half leaves 12 of the 24 frames, although the range covers only four.
    const std::string halves = Run({{"halves", Preset("clip = core.std.Half(clip)", {{0, 3}})}});
    EXPECT_NE(halves.find("preset \"halves\" changes the clip's frame count, size or format"), std::string::npos) << halves;
    const std::string syntax = Run({{"fade fix", Preset("x = 1\nclip = (", {{0, 3}})}});
    EXPECT_NE(syntax.find("preset fade fix\", line 2"), std::string::npos) << syntax;
    // The name holds quotes and a backslash, so it must be escaped in the script and still appear
    // unchanged in the traceback.
    const std::string quoted = Run({{"a \"b\"\\", Preset("clip = clip\nraise Error('inside')", {{0, 3}})}});
    EXPECT_NE(quoted.find("preset a \"b\"\\\", line 2"), std::string::npos) << quoted;
}

TEST(EncodeScriptText, LoadsTheSourceSplitsInTheProjectsOrderAndEscapesPaths)
{
    const json document = json::object();
    const std::string text = Project::EncodeScriptText(document, {"/clips/new\nline \"x\".vpy", "/p/film.ivtc", false});
    EXPECT_NE(text.find("os.chdir(\"/clips\")\n"), std::string::npos) << text;
    // The newline in the path has to become the two characters \n, as a raw one would end the
    // Python string literal.
    EXPECT_NE(text.find("runpy.run_path(\"/clips/new\\nline \\\"x\\\".vpy\", run_name=\"__vapoursynth__\")\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("clip = core.std.SeparateFields(clip, tff=False)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("clip = core.") + kPluginNamespace + "." + kIvtcFunction + "(clip, "
                        + kProjectFileArgument + "=\"/p/film.ivtc\")\n"),
              std::string::npos) << text;
    // Control characters and 0x7F are escaped, while the two UTF-8 bytes of the accented letter
    // pass through unchanged.
    EXPECT_EQ(Project::PythonStringLiteral("a\tb\x01\x7f\xc3\xa9"), "\"a\\tb\\x01\\x7f\xc3\xa9\"");
}

TEST(TimecodesText, NeedsAKnownRate)
{
    // A single frame starts at 0 whatever the rate, so the second call shows that a rate of 0/0 is
    // refused even when no later time has to be worked out.
    const std::vector<Project::OutputFrameSummary> frames{{{0, 0, false}, true, Project::NoMatchChoice::Previous}};
    EXPECT_EQ(Project::TimecodesText(frames, {10, 50, 1}), "# timecode format v2\n0.000000\n");
    EXPECT_THROW(Project::TimecodesText(frames, {10, 0, 0}), Project::ExportError);
}

} // namespace

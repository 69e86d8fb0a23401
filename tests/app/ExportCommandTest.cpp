// fieldloom-export on the project's own core: the script it writes, evaluated on the core, gives the
// frames the IVTC filter gives for the project, frame for frame, with their durations; the timecodes
// follow the video ranges; every refused input leaves the files as they were.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"
#include "vsabi/VapourSynth4.h"

// Declared here with C linkage, so the name is not mangled and links to the library's function. It
// returns the table of script functions that the fixture calls through.
extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

using nlohmann::json;
using namespace Schema;

// What one run of the exporter left behind. The status stays -1 unless the command ended by a
// normal exit.
struct Result {
    int status = -1;
    std::string err;
};

// 30 telecined frames: 60 fields, six cycles, a scene change at field 40.
constexpr const char* kSourceClip = "clip format=YUV420P8 width=96 height=32 frames=30 field_order=tff\n"
                                    "pulldown phase=0\noutput\n";

// The exporter runs as a separate process, while the comparison scripts are evaluated in this one.
// Both therefore need the plugin folder: SetUp sets it for this process and Export passes it on
// the command line.
class ExportCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the first script is created here; the last argument lets it replace a value
        // already in the environment.
        setenv("MINICORE_PLUGIN_DIR", FIELDLOOM_PLUGIN_DIR, 1);
        m_Folder.AddFile("clips/source.vpy", kSourceClip);
    }

    // A project of the source with the default cadence and the given members.
    std::string Project(const json& members, const std::string& name = "film.ivtc")
    {
        json document = Project::CreateDocument(m_Folder.Path("clips/source.vpy"));
        Project::AppendDefaultCadence(document, 0, 60);
        document[kSceneChangesKey] = {40};
        Project::RecordActiveCycle(document, 0); // as every save of the tool does
        document.update(members);
        const std::string path = m_Folder.Path(name);
        Project::WriteProjectFile(path, document);
        return path;
    }

    // Runs the exporter through the shell and waits for it to end. The arguments go into the
    // command unquoted, so paths given here must hold no spaces or shell characters.
    Result Export(const std::string& arguments)
    {
        const std::string err = m_Folder.Path("stderr.txt");
        // The library path is set with env for the child alone. Only the error stream is
        // redirected; its file is truncated at each run, so err never holds text from an earlier
        // one.
        const std::string command = std::string("env LD_LIBRARY_PATH=") + FIELDLOOM_MINICORE_DIR
            + " MINICORE_PLUGIN_DIR=" + FIELDLOOM_PLUGIN_DIR + " " + FIELDLOOM_EXPORT_BINARY + " " + arguments + " 2>" + err;
        Result result;
        const int status = std::system(command.c_str());
        // std::system returns a wait status and not the exit code, so an exit with 2 has to be
        // unpacked before it can be compared with 2.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = TestFiles::ReadBytes(err);
        return result;
    }

    // Output 0 of a script evaluated on the core in this process (a file, or text of the core's format).
    VSNode* Evaluate(const std::string& pathOrText, bool isFile)
    {
        // The script is stored before it is evaluated, so that TearDown frees it even when the
        // evaluation fails.
        VSScript* script = m_Api->createScript(nullptr);
        m_Scripts.push_back(script);
        // Asks for the script's own folder as the working directory while a file is evaluated.
        m_Api->evalSetWorkingDir(script, 1);
        const int failed = isFile ? m_Api->evaluateFile(script, pathOrText.c_str())
                                  : m_Api->evaluateBuffer(script, pathOrText.c_str(), "direct.vpy");
        const char* error = m_Api->getError(script);
        // The error text can be null, so a substitute is streamed in its place.
        EXPECT_EQ(failed, 0) << pathOrText << ": " << (error ? error : "no message");
        // A failed evaluation gives null, which the caller must check. A node that is returned
        // belongs to the caller, and ExpectSameFrames releases it.
        return failed ? nullptr : m_Api->getOutputNode(script, 0);
    }

    // Scripts are freed only after the test's body, since the nodes taken from them are in use
    // until then.
    void TearDown() override
    {
        for (VSScript* script : m_Scripts)
            m_Api->freeScript(script);
    }

    // Every frame of both clips alike: pixels, durations and the filter's properties.
    void ExpectSameFrames(VSNode* exported, VSNode* direct)
    {
        const VSAPI* vsapi = m_Api->getVSAPI(VAPOURSYNTH_API_VERSION);
        const VSVideoInfo& a = *vsapi->getVideoInfo(exported);
        const VSVideoInfo& b = *vsapi->getVideoInfo(direct);
        // An unequal count has to stop the comparison, because the loop asks both clips for every
        // frame number of the first.
        ASSERT_EQ(a.numFrames, b.numFrames);
        EXPECT_EQ(a.fpsNum, b.fpsNum);
        EXPECT_EQ(a.fpsDen, b.fpsDen);
        for (int n = 0; n < a.numFrames; ++n) {
            // A failed getFrame returns null and writes its reason into this buffer, which the
            // assertion below prints.
            char error[256] = "";
            const VSFrame* x = vsapi->getFrame(n, exported, error, sizeof error);
            const VSFrame* y = vsapi->getFrame(n, direct, error, sizeof error);
            ASSERT_TRUE(x && y) << error;
            for (int plane = 0; plane < 3; ++plane) {
                // The width in samples serves as the length in bytes, which holds because the
                // source is YUV420P8 with one byte a sample. A format with more bits would need
                // the width times the bytes of a sample.
                const size_t rowBytes = static_cast<size_t>(vsapi->getFrameWidth(x, plane));
                // Rows are compared one at a time, each clip with its own stride: strides may
                // differ and the padding after a row has no defined content.
                for (int row = 0; row < vsapi->getFrameHeight(x, plane); ++row)
                    ASSERT_EQ(std::memcmp(vsapi->getReadPtr(x, plane) + row * vsapi->getStride(x, plane),
                                          vsapi->getReadPtr(y, plane) + row * vsapi->getStride(y, plane), rowBytes),
                              0)
                        << "frame " << n << " plane " << plane << " row " << row;
            }
            for (const char* key : {kDurationNumProperty, kDurationDenProperty, kFieldsProperty, kFreezeFrameProperty}) {
                // With a place for the error given, a failed read returns 0 instead of ending the
                // process.
                int missingX = 0;
                int missingY = 0;
                // A property that a frame lacks has a negative count, so one missing from both
                // frames passes as equal and is skipped below, while one missing from a single
                // frame fails.
                const int sizeX = vsapi->mapNumElements(vsapi->getFramePropertiesRO(x), key);
                const int sizeY = vsapi->mapNumElements(vsapi->getFramePropertiesRO(y), key);
                EXPECT_EQ(sizeX, sizeY) << key << " of frame " << n;
                // mapGetInt can read integers only, hence the check of the type. The value
                // compared is the first element.
                if (sizeX > 0 && vsapi->mapGetType(vsapi->getFramePropertiesRO(x), key) == ptInt) {
                    EXPECT_EQ(vsapi->mapGetInt(vsapi->getFramePropertiesRO(x), key, 0, &missingX),
                              vsapi->mapGetInt(vsapi->getFramePropertiesRO(y), key, 0, &missingY))
                        << key << " of frame " << n;
                }
            }
            // Each getFrame hands over a reference, which has to be given back for every frame.
            vsapi->freeFrame(x);
            vsapi->freeFrame(y);
        }
        // The nodes are used up here, so a caller must not touch them afterwards. They go before
        // TearDown frees the scripts they came from.
        vsapi->freeNode(exported);
        vsapi->freeNode(direct);
    }

    const VSSCRIPTAPI* m_Api = getVSScriptAPI(VSSCRIPT_API_VERSION);
    // Every script that Evaluate created, kept alive until TearDown because their output nodes are
    // still being read.
    std::vector<VSScript*> m_Scripts;
    TestRig::ScratchFolder m_Folder;
};

// The expected frames come from the filter reading the project directly, so the exported script is
// measured against the plugin and not against stored pictures.
TEST_F(ExportCommandTest, ExportedScriptGivesThePluginsFramesAndTimecodes)
{
    // Cycle 1 video; film frame 9 (cycle 2) from its one field, 13 (cycle 3) the next frame.
    json members = {{kVideoRangesKey, {{1, 1}}}, {kNoMatchKey, {{"9", kNoMatchOneFieldValue}, {"13", kNoMatchNextValue}}}};
    // Film frames are counted four to a cycle of ten fields: frame 9 is the second of cycle 2
    // (fields 20 to 29) and frame 13 the second of cycle 3 (fields 30 to 39).
    const std::string project = Project(members);
    json document = Project::ReadProjectFile(project);
    Project::SetAction(document, 23, kNoOutputFrame); // frame 9 keeps field 22 alone
    Project::SetAction(document, 32, kNoOutputFrame); // frame 13 has no field 32
    // The changed document goes back to the same path, since the exporter and the direct filter
    // both read the project from that file.
    Project::WriteProjectFile(project, document);

    const std::string script = m_Folder.Path("out/encode.vpy");
    std::filesystem::create_directories(m_Folder.Path("out"));
    const Result result = Export(project + " --script " + script + " --ranges " + m_Folder.Path("out/ranges.txt"));
    ASSERT_EQ(result.status, 0) << result.err;

    VSNode* exported = Evaluate(script, true);
    // The source's text is cut before its last "output" line, then the field separation and the
    // filter are appended with an output line of their own. This clip therefore never passes
    // through the exporter.
    VSNode* direct = Evaluate(std::string(kSourceClip).substr(0, std::string(kSourceClip).rfind("output"))
                                  + "apply std.SeparateFields tff=1\napply fieldloom.IVTC projectfile=\"" + project
                                  + "\"\noutput\n",
                              false);
    // Evaluate has already reported the reason for a null node; comparing would dereference it.
    ASSERT_TRUE(exported && direct);
    ExpectSameFrames(exported, direct);

    // Film frames last 5/2 fields of 1001/60000 s, video frames 2; frames 0-3 film, 4-8 video, ...
    const std::string timecodes = TestFiles::ReadBytes(m_Folder.Path("out/encode.timecodes.txt"));
    // Only text ended by a newline becomes a line, so the count below also fails if the last line
    // lacks its newline.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = timecodes.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(timecodes.substr(at, end - at));
    ASSERT_EQ(lines.size(), 1u + 25u); // 5 cycles of four film frames and one of five video frames
    EXPECT_EQ(lines[0], "# timecode format v2");
    // The header takes index 0, so the start time of output frame n is in lines[n + 1].
    EXPECT_EQ(lines[1], "0.000000");
    EXPECT_EQ(lines[2], "41.708333");  // 1001/24 ms
    EXPECT_EQ(lines[5], "166.833333"); // the first video frame, after four film frames
    EXPECT_EQ(lines[6], "200.200000"); // 1001/30 ms later
    // Frame 9 starts at 166.833333 + 5 * 33.366667 ms. Film spacing is back after it: the next
    // line is 41.708333 ms later.
    EXPECT_EQ(lines[10], "333.666667"); // five video frames: 1001/6 ms
    EXPECT_EQ(lines[11], "375.375000");
    // The ranges count output frames, not film frames. Cycle 1 gives five frames instead of four,
    // frames 4 to 8, which moves all later ones up by one: film frame 9 is written as 10, and 13
    // as 14.
    EXPECT_EQ(TestFiles::ReadBytes(m_Folder.Path("out/ranges.txt")),
              "# Output frame ranges, first and last included: video, no-match (how the frame is made), preset\n"
              "video 4 8\nno-match 10 10 one-field\nno-match 14 14 next\n");
}

// Each row must fail with status 1 and its own message, and the folder must list the same names as
// before the run.
TEST_F(ExportCommandTest, RefusedInputWritesNothing)
{
    struct Case {
        const char* name;
        json members;
        const char* target; // relative to the scratch folder
        const char* extra;
        const char* message;
    };
    // The numbers follow from 60 fields: six cycles, 0 to 5, and 6 * 4 = 24 film frames, the last
    // being 23. Field 40 opens cycle 4, so a range of cycles 3 to 4 crosses it. The literals are
    // split after \x93 because a digit right behind it would be read as part of the escape. The
    // rows with --force show that it doesn't open the way to the project's own files.
    const Case cases[] = {
        {"video range across a scene change", {{kVideoRangesKey, {{3, 4}}}}, "a.vpy", "",
         "Cycles 3\xE2\x80\x93" "4 take in the scene change at field 40"},
        {"video range from a longer clip", {{kVideoRangesKey, {{6, 9}}}}, "a.vpy", "",
         "reach cycle 9, but the clip's 60 fields make 6 whole cycles: the project was made for a longer clip"},
        {"preset range past the output", {{kPresetsKey, {{"dering", {{kPresetPythonKey, "clip = clip"}, {kPresetRangesKey, {{20, 30}}}}}}}},
         "a.vpy", "", "Preset \"dering\": Frames 20\xE2\x80\x93" "30 reach past the output's last frame, 23"},
        {"a preset name of two lines", {{kPresetsKey, {{"a\nb", {{kPresetPythonKey, ""}, {kPresetRangesKey, json::array()}}}}}},
         "a.vpy", "", "A preset's name is one line of text"},
        {"over the source script", json::object(), "clips/source.vpy", " --force", "is the project's source script"},
        {"over the project", json::object(), "film.ivtc", " --force", "is the project's file"},
        {"over an existing file", json::object(), "kept.vpy", "", "exists; pass --force to replace it"},
        {"one name for two files", json::object(), "a.vpy", " --ranges a.vpy", "is named for two of the files"},
    };
    // The target of one row, and in every row a file that must keep its content.
    m_Folder.AddFile("kept.vpy", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the names are listed, so the project file itself doesn't count as a
        // change.
        const std::string project = Project(c.members);
        std::vector<std::string> before = m_Folder.Names();
        // Export creates this file itself during the first round, so it is left out of both lists.
        before.erase(std::remove(before.begin(), before.end(), "stderr.txt"), before.end());
        const std::string source = TestFiles::ReadBytes(m_Folder.Path("clips/source.vpy"));
        std::string extra = c.extra;
        // The row can't hold the scratch folder's path, so it is filled in here, equal to the
        // script's target.
        if (extra.find("--ranges") != std::string::npos)
            extra = " --ranges " + m_Folder.Path("a.vpy");
        const Result result = Export(project + " --script " + m_Folder.Path(c.target) + extra);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        std::vector<std::string> after = m_Folder.Names();
        after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
        EXPECT_EQ(after, before) << "no file was written";
        // The list of names would miss a file that was overwritten in place, so the contents are
        // compared too.
        EXPECT_EQ(TestFiles::ReadBytes(m_Folder.Path("clips/source.vpy")), source);
        EXPECT_EQ(TestFiles::ReadBytes(m_Folder.Path("kept.vpy")), "kept");
    }
}

// A refused export ends with status 1 and a wrong command line with 2; the two must stay apart.
TEST_F(ExportCommandTest, ReplacesWithForceAndWrongArgumentsAreAUsageError)
{
    const std::string project = Project(json::object());
    m_Folder.AddFile("a.vpy", "old");
    EXPECT_EQ(Export(project + " --script " + m_Folder.Path("a.vpy") + " --force").status, 0);
    // The old content had no such call, so finding it proves that the file was replaced.
    EXPECT_NE(TestFiles::ReadBytes(m_Folder.Path("a.vpy")).find("fieldloom.IVTC"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Path("a.timecodes.txt"))) << "all film: no timecodes asked";
    EXPECT_EQ(Export(project).status, 2) << "--script is required";
    // A project that doesn't exist is a failure of the run and not of the usage, hence status 1
    // and a message about opening it.
    const Result missing = Export(m_Folder.Path("none.ivtc") + " --script " + m_Folder.Path("b.vpy"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

} // namespace

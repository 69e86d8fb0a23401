// A new project from a video file: the script written beside it opens the file on the project's own
// core (the same text a real VapourSynth runs), the fields come out in the right order, and what is no
// video file to open is named, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "tests/minicore/PatternVideoFile.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "tests/video/CodeReading.h"
#include "workspace/ExampleLayer.h"

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

class VideoFileProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The generated script loads no plugin: the IVTC filter comes from the autoload folder, as on a
        // real installation.
        const char* previous = std::getenv("MINICORE_PLUGIN_DIR");
        m_PreviousPluginDir = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("MINICORE_PLUGIN_DIR", std::filesystem::path(FIELDLOOM_IVTC_PLUGIN).parent_path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_PreviousPluginDir)
            setenv("MINICORE_PLUGIN_DIR", m_PreviousPluginDir->c_str(), 1);
        else
            unsetenv("MINICORE_PLUGIN_DIR");
    }

    // Names in the folder that end with the generated script's suffix.
    int GeneratedScripts() const
    {
        int count = 0;
        for (const std::string& name : folder.Names())
            count += name.size() > 14 && name.compare(name.size() - 14, 14, ".fieldloom.vpy") == 0;
        return count;
    }

    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
    TestRig::ScratchFolder folder;

private:
    std::optional<std::string> m_PreviousPluginDir;
};

struct FileCase {
    const char* what;
    const char* fieldOrder; // of the pattern, and so of the file
    bool scriptStatesOrder; // the file states none, so the script does
    bool topFirst;          // the field order the fields come out in
};

TEST_F(VideoFileProjectTest, TheWrittenScriptOpensTheFileWithItsFieldsInOrder)
{
    const FileCase cases[] = {
        {"a file flagged progressive", "progressive", true, true},
        {"a file flagged bottom field first", "bff", false, false},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string video = folder.Path(std::string("film \"") + c.fieldOrder + "\".mkv");
        ASSERT_EQ(PatternVideoFile::Write(getVSScriptAPI(VSSCRIPT_API_VERSION),
                                          std::string("clip format=YUV420P8 width=160 height=48 frames=10 field_order=") +
                                              c.fieldOrder + "\npulldown phase=0\noutput\n",
                                          video),
                  "");
        layer->NewProject(video);

        const std::string script = video + ".fieldloom.vpy";
        const std::vector<Diagnostics::LogLine> log = Diagnostics::Log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const Diagnostics::LogLine& line) { return line.text.rfind("Wrote " + script, 0) == 0; }));
        const std::string text = TestFiles::ReadBytes(script);
        EXPECT_NE(text.find("import vapoursynth as vs\ncore = vs.core\nclip = core.ffms2.Source(source=\"" +
                            folder.Path("film \\\"") + c.fieldOrder + "\\\".mkv\")\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("clip = core.std.SetFieldBased(clip, 2)\n") != std::string::npos, c.scriptStatesOrder)
            << text;
        EXPECT_EQ(layer->m_Project[Schema::kGarbageKey][Schema::kScriptFileKey], script);
        EXPECT_EQ(layer->m_AssumedTopFieldFirst, std::nullopt) << "the script states the field order";
        // The project records the clip it is open on, which the IVTC filter checks an encode's against.
        EXPECT_EQ(layer->m_Project[Schema::kFieldCountKey], 20);
        EXPECT_EQ(layer->m_Project[Schema::kFieldOrderKey],
                  c.topFirst ? Schema::kTopFieldFirstValue : Schema::kBottomFieldFirstValue);

        ASSERT_NE(layer->m_FieldNode, nullptr);
        ASSERT_EQ(layer->m_FieldCount, 20);
        const VSAPI& vsapi = *layer->m_VSAPI;
        // In time order: A A B B B C C D D D, the parity alternating from the first field's.
        const int film[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
        for (int field = 0; field < 10; ++field) {
            const TestPattern::Reading reading = ReadCode(vsapi, layer->m_FieldNode, field, TestPattern::kFieldCodeRow);
            EXPECT_TRUE(reading.valid) << "field " << field;
            EXPECT_EQ(reading.top, (field % 2 == 0) == c.topFirst) << "field " << field;
            if (c.topFirst) {
                EXPECT_EQ(reading.film, film[field]) << "field " << field;
            }
        }
        ASSERT_NE(layer->m_OutputNode, nullptr);
        for (int frame = 0; frame < 4 && c.topFirst; ++frame)
            EXPECT_EQ(ReadCode(vsapi, layer->m_OutputNode, frame, 0).film, frame) << "output frame " << frame;

        // The script is the user's now: a second project on the video uses it as it is.
        TestFiles::WriteBytes(script, text + "# the user's own line\n");
        layer->NewProject(video);
        EXPECT_EQ(TestFiles::ReadBytes(script), text + "# the user's own line\n");
        EXPECT_NE(layer->m_FieldNode, nullptr);
    }
}

TEST_F(VideoFileProjectTest, VideosOfOneNameGetAScriptEachAndAnyNameMakesAValidOne)
{
    // Two files of one name and another extension, and names with control characters in them: each
    // project opens its own file, through a script that the project's core reads.
    const std::string videos[] = {folder.Path("ep.avi"), folder.Path("ep.mkv"), folder.Path("ep\rreturn.mkv"),
                                  folder.Path("ep\x01\x7f.avi")};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string& video = videos[i];
        ASSERT_EQ(PatternVideoFile::Write(getVSScriptAPI(VSSCRIPT_API_VERSION),
                                          "clip format=YUV420P8 width=160 height=48 frames=" + std::to_string(10 + 2 * i) +
                                              " field_order=tff\noutput\n",
                                          video),
                  "");
        layer->NewProject(video);
        EXPECT_EQ(layer->m_Project[Schema::kGarbageKey][Schema::kScriptFileKey], video + ".fieldloom.vpy");
        EXPECT_EQ(layer->m_FieldCount, 20 + 4 * i) << "the project opens its own file";
    }
    EXPECT_EQ(GeneratedScripts(), 4);

    // A script of the name that opens another file is not used, nor written over.
    const std::string other = folder.Path("other.mkv");
    TestFiles::WriteBytes(other, "a video");
    const std::string stranger = "import vapoursynth as vs\nclip = vs.core.ffms2.Source(source=\"" + videos[0] + "\")\n";
    TestFiles::WriteBytes(other + ".fieldloom.vpy", stranger);
    layer->NewProject(other);
    EXPECT_NE(Diagnostics::LastMessage().find("does not open " + other), std::string::npos) << Diagnostics::LastMessage();
    EXPECT_EQ(TestFiles::ReadBytes(other + ".fieldloom.vpy"), stranger);
    EXPECT_EQ(layer->m_Project[Schema::kGarbageKey][Schema::kScriptFileKey], videos[3] + ".fieldloom.vpy")
        << "the project open before stays";
}

TEST_F(VideoFileProjectTest, WhatIsNoVideoFileIsNamedAndNothingIsWritten)
{
    TestFiles::WriteBytes(folder.Path("empty.mkv"), "");
    TestFiles::WriteBytes(folder.Path("notes.mp4"), "not a video at all\n");
    TestFiles::WriteBytes(folder.Path("caf\xe9.mkv"), "latin-1 name\n");
    std::filesystem::create_directory(folder.Path("folder.mkv"));
    const std::pair<std::string, std::string> cases[] = {
        {folder.Path("missing.mkv"), "Cannot open " + folder.Path("missing.mkv")},
        {folder.Path("folder.mkv"), folder.Path("folder.mkv") + " is a folder, not a video file"},
        {folder.Path("empty.mkv"), folder.Path("empty.mkv") + " is empty (0 bytes)"},
        {folder.Path("notes.mp4"), "ffms2.Source cannot open " + folder.Path("notes.mp4") + ": Source: "},
        {folder.Path("caf\xe9.mkv"), "is not valid UTF-8"},
    };
    for (const auto& [path, message] : cases) {
        layer->NewProject(path);
        EXPECT_NE(Diagnostics::LastMessage().find(message), std::string::npos) << Diagnostics::LastMessage();
        EXPECT_TRUE(layer->m_Project.is_null()) << path;
        EXPECT_EQ(GeneratedScripts(), 0) << path;
    }
}

} // namespace

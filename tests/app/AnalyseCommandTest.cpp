// fieldloom-analyse on the project's own core: a clip with a cadence break gives a project whose
// suggestions weave it cleanly and whose suspect list starts at the break; the window opens that
// project with the command's measures; every kind of bad input ends with a failure status and a
// message, and never replaces a file without --force; a run stopped by Ctrl+C or SIGTERM keeps what it
// measured, and the next run goes on from there; --video keep writes the video it finds as video ranges.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/Cadence.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "tests/minicore/PatternVideoFile.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "video/SourceScript.h"
#include "workspace/ExampleLayer.h"

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class AnalyseCommandTest : public testing::Test {
protected:
    std::string Script(const std::string& name, const std::string& text)
    {
        const std::string path = m_Folder.Path(name);
        TestFiles::WriteBytes(path, text);
        return path;
    }

    Result Analyse(const std::string& arguments)
    {
        const std::string err = m_Folder.Path("stderr.txt");
        const std::string command = std::string("env LD_LIBRARY_PATH=") + FIELDLOOM_MINICORE_DIR
            + " MINICORE_PLUGIN_DIR=" + FIELDLOOM_PLUGIN_DIR + " XDG_CACHE_HOME=" + m_Folder.Path("cache") + " "
            + FIELDLOOM_ANALYSE_BINARY + " " + arguments + " 2>" + err;
        Result result;
        FILE* program = popen(command.c_str(), "r");
        char buffer[512];
        while (size_t got = fread(buffer, 1, sizeof buffer, program))
            result.out.append(buffer, got);
        const int status = pclose(program);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = TestFiles::ReadBytes(err);
        return result;
    }

    // Starts the analyser on script, waits until its progress line counts at least one measured field,
    // stops it with the signal (SIGINT as Ctrl+C sends it, or SIGTERM) and returns its exit status (-1
    // when it did not exit), with the measured counts of every progress line it printed in err.
    int AnalyseUntilStopped(const std::string& script, int signal, std::vector<int>& measured, std::string& err)
    {
        const std::string errPath = m_Folder.Path("stopped-stderr.txt");
        std::vector<std::string> strings{std::string("LD_LIBRARY_PATH=") + FIELDLOOM_MINICORE_DIR,
                                         std::string("MINICORE_PLUGIN_DIR=") + FIELDLOOM_PLUGIN_DIR,
                                         "XDG_CACHE_HOME=" + m_Folder.Path("cache"),
                                         FIELDLOOM_ANALYSE_BINARY,
                                         script,
                                         "--force"};
        std::vector<char*> environment{strings[0].data(), strings[1].data(), strings[2].data(), nullptr};
        std::vector<char*> arguments{strings[3].data(), strings[4].data(), strings[5].data(), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, arguments[0], &files, nullptr, arguments.data(), environment.data());
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0)
            return -1;
        const std::regex progress("fieldloom-analyse: ([0-9]+) of [0-9]+ fields");
        const auto counts = [&] {
            std::vector<int> found;
            const std::string text = TestFiles::ReadBytes(errPath);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), progress); it != std::sregex_iterator(); ++it)
                found.push_back(std::stoi((*it)[1]));
            return found;
        };
        // Bounded only so that a broken program cannot hang the test.
        for (int wait = 0; wait < 6000; ++wait) {
            const std::vector<int> found = counts();
            if (!found.empty() && found.back() > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        measured = counts();
        err = TestFiles::ReadBytes(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TestRig::ScratchFolder m_Folder;
};

constexpr const char* kBreakClip = "clip format=YUV420P8 width=320 height=96 frames=150 field_order=tff\n"
                                   "pulldown phase=0\npulldown phase=2 from=73\nscenes 40\noutput\n";

TEST_F(AnalyseCommandTest, WritesAProjectWithTheSuggestionsAndListsTheBreak)
{
    const std::string script = Script("break.vpy", kBreakClip);
    const Result result = Analyse(script);
    ASSERT_EQ(result.status, 0) << result.err;
    // The break at frame 73 is field 146, in cycle 14; it is the one suspect, listed after the summary.
    EXPECT_EQ(result.out.rfind("30 cycles: 1 needs a look (1 suspect)\ncycle 14 (fields 140\xE2\x80\x93" "149, frames 56\xE2\x80\x93" "59): ", 0), 0u)
        << result.out;
    EXPECT_NE(result.err.find("300 of 300 fields"), std::string::npos) << result.err;

    const nlohmann::json document = Project::ReadProjectFile(m_Folder.Path("break.ivtc"));
    EXPECT_EQ(document[Schema::kGarbageKey][Schema::kActiveCycleKey], 14);
    // Film frame 40 begins a scene: with phase 0 its first field is field 2 * 40 + 40 / 4 * 2 = 100.
    EXPECT_EQ(document[Schema::kSceneChangesKey], nlohmann::json::array({100}));
    // Past the break the codes follow the new phase, not the default cadence.
    const auto& codes = document[Schema::kActionsKey];
    ASSERT_EQ(codes.size(), 300u);
    bool changed = false;
    for (int f = 150; f < 160; ++f)
        changed = changed
            || codes[static_cast<std::size_t>(f)] != Schema::kCadenceCodes[static_cast<std::size_t>(f % Schema::kFieldsPerCycle)];
    EXPECT_TRUE(changed);

    // The clip's cache makes a second run measure nothing.
    const Result again = Analyse(script + " --force");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, result.out);
    EXPECT_EQ(again.err.find("fields/s"), std::string::npos) << again.err;
}

// Sets an environment variable for the test's life, as the window in this process must see what the
// command's process sees.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

// Runs the window's frames until its analysis is there, at most a bound of frames (not a time): a
// cached clip's measures are analysed within the first ones, while a clip without them waits for a
// pass nobody starts.
bool AnalysedFromCache(TestRig::HeadlessRig& rig, const std::shared_ptr<ExampleLayer>& layer)
{
    for (int frame = 0; frame < 20 && !layer->CurrentAnalysis(); ++frame)
        rig.RunFrame(layer);
    return layer->CurrentAnalysis() != nullptr;
}

// --video keep writes the cycles the analysis prints as video into the project as its video ranges
// (the cycles a range cannot hold are said and stay film); the default keeps them film.
TEST_F(AnalyseCommandTest, VideoKeepWritesTheVideoCyclesAsVideoRanges)
{
    // Clip frames 40 to 79 shot as video: fields 80 to 159, cycles 8 to 15.
    const std::string script = Script("hybrid.vpy", "clip format=YUV420P8 width=320 height=96 frames=150 field_order=tff\n"
                                                    "pulldown phase=0\nvideo from=40 to=79\noutput\n");
    const Result film = Analyse(script);
    ASSERT_EQ(film.status, 0) << film.err;
    const std::smatch printed = [&] {
        std::smatch match;
        std::regex_search(film.out, match, std::regex("\nvideo: [0-9]+ cycles in 1 range: cycles ([0-9]+)\xE2\x80\x93([0-9]+)\n"));
        return match;
    }();
    ASSERT_FALSE(printed.empty()) << "the analysis finds one video range: " << film.out;
    const int first = std::stoi(printed[1]);
    const int last = std::stoi(printed[2]);
    EXPECT_GE(first, 7);
    EXPECT_LE(last, 16);
    EXPECT_FALSE(Project::ReadProjectFile(m_Folder.Path("hybrid.ivtc")).contains(Schema::kVideoRangesKey))
        << "film by default";

    const Result keep = Analyse(script + " --video keep --force");
    ASSERT_EQ(keep.status, 0) << keep.err;
    EXPECT_EQ(keep.out, film.out);
    const nlohmann::json document = Project::ReadProjectFile(m_Folder.Path("hybrid.ivtc"));
    EXPECT_EQ(document[Schema::kVideoRangesKey], nlohmann::json::array({{first, last}})) << keep.err;
    EXPECT_EQ(keep.err.find("kept as film"), std::string::npos) << keep.err;
}

// The window and the command split the script's clip into the same fields and key the measures alike:
// a project the command wrote opens in the window with its analysis read from the command's cache,
// with no pass, also when the clip states no field order (both then assume the one a new project
// does).
TEST_F(AnalyseCommandTest, TheWindowOpensTheProjectWithTheCommandsMeasures)
{
    struct Case {
        const char* name;
        const char* fieldOrder;
    };
    const Case cases[] = {
        {"a clip that states its field order", "tff"},
        {"a clip flagged progressive, as a source filter gives it", "progressive"},
        {"a clip without the property", "none"},
    };
    // The window's core, in this process, finds the plugin and the cache where the command's does.
    const ScopedEnvironment plugins("MINICORE_PLUGIN_DIR", FIELDLOOM_PLUGIN_DIR);
    const ScopedEnvironment caches("XDG_CACHE_HOME", m_Folder.Path("cache"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string name = std::string("order-") + test.fieldOrder;
        const std::string script = Script(name + ".vpy", std::string("clip format=YUV420P8 width=160 height=48 frames=50 field_order=")
                                                             + test.fieldOrder + "\npulldown phase=0\noutput\n");
        const Result result = Analyse(script);
        ASSERT_EQ(result.status, 0) << result.err;

        TestRig::HeadlessRig rig;
        auto layer = std::make_shared<ExampleLayer>();
        layer->OpenProject(m_Folder.Path(name + ".ivtc"));
        ASSERT_NE(layer->m_Script, nullptr);
        ASSERT_TRUE(AnalysedFromCache(rig, layer)) << "the window did not take the command's measures";
        EXPECT_EQ(layer->CurrentAnalysis()->cycles.size(), 10u);
    }
}

// A clip is measured once, whatever its project is called: an analysis written to another -o, a
// project saved under another name, and a new project's first save all find the same measures.
TEST_F(AnalyseCommandTest, AClipIsMeasuredOnceWhateverItsProjectIsCalled)
{
    const ScopedEnvironment plugins("MINICORE_PLUGIN_DIR", FIELDLOOM_PLUGIN_DIR);
    const ScopedEnvironment caches("XDG_CACHE_HOME", m_Folder.Path("cache"));
    const std::string script = Script("film.vpy", "clip format=YUV420P8 width=160 height=48 frames=50 field_order=tff\n"
                                                  "pulldown phase=0\noutput\n");
    const Result first = Analyse(script + " -o " + m_Folder.Path("first.ivtc"));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("fields/s"), std::string::npos) << "the first run measures: " << first.err;
    m_Folder.AddFolder("elsewhere");
    const Result other = Analyse(script + " -o " + m_Folder.Path("elsewhere/other.ivtc"));
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err.find("fields/s"), std::string::npos) << "another -o measured again: " << other.err;
    EXPECT_EQ(other.out, first.out);

    TestRig::HeadlessRig rig;
    {
        auto layer = std::make_shared<ExampleLayer>();
        layer->OpenProject(m_Folder.Path("first.ivtc"));
        ASSERT_TRUE(AnalysedFromCache(rig, layer)) << "the window did not take the command's measures";
        layer->SaveProjectAs(m_Folder.Path("elsewhere/saved-as.ivtc"));
        ASSERT_EQ(layer->m_ProjectPath, m_Folder.Path("elsewhere/saved-as.ivtc"));
    }
    {
        auto layer = std::make_shared<ExampleLayer>();
        layer->NewProject(script);
        ASSERT_NE(layer->m_Script, nullptr);
        layer->SaveProjectAs(m_Folder.Path("new.ivtc"));
        ASSERT_EQ(layer->m_ProjectPath, m_Folder.Path("new.ivtc"));
    }
    for (const char* saved : {"elsewhere/saved-as.ivtc", "new.ivtc"}) {
        SCOPED_TRACE(saved);
        auto layer = std::make_shared<ExampleLayer>();
        layer->OpenProject(m_Folder.Path(saved));
        ASSERT_NE(layer->m_Script, nullptr);
        ASSERT_TRUE(AnalysedFromCache(rig, layer)) << "the saved project's clip was not found measured";
        EXPECT_EQ(layer->CurrentAnalysis()->cycles.size(), 10u);
    }
}

// A video file given directly is opened through the script the window writes beside it (and uses the
// next time), and the project is named after the video.
TEST_F(AnalyseCommandTest, AVideoFileIsOpenedThroughTheWindowsScript)
{
    const std::string video = m_Folder.Path("film.mkv");
    ASSERT_EQ(PatternVideoFile::Write(getVSScriptAPI(VSSCRIPT_API_VERSION),
                                      "clip format=YUV420P8 width=160 height=48 frames=50 field_order=tff\n"
                                      "pulldown phase=0\noutput\n",
                                      video),
              "");
    const Result result = Analyse("'" + video + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string script = Video::ScriptPathForVideo(video);
    EXPECT_TRUE(std::filesystem::exists(script)) << result.err;
    EXPECT_NE(result.err.find("Wrote " + script), std::string::npos) << result.err;
    const nlohmann::json document = Project::ReadProjectFile(m_Folder.Path("film.ivtc"));
    EXPECT_EQ(document[Schema::kGarbageKey][Schema::kScriptFileKey], script);
    EXPECT_EQ(document[Schema::kActionsKey].size(), 100u);

    const Result again = Analyse("'" + video + "' --force");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("Using " + script), std::string::npos) << again.err;
}

TEST_F(AnalyseCommandTest, BadInputFailsWithAMessage)
{
    struct Case {
        const char* name;
        std::string scriptText;
        const char* message;
    };
    const Case cases[] = {
        {"a script error", "raise the script is broken\n", "the script is broken"},
        {"no output", "clip frames=10\n", "sets no output clip at index 0"},
        {"under one cycle", "clip frames=4 field_order=tff\noutput\n", "less than one cycle"},
        {"fields of varying format", "clip frames=20 field_order=tff\nvary format\noutput\n",
         "constant format"},
        {"frames that fail half way", "clip frames=60 field_order=tff\npulldown phase=0\nfail_frames 30\noutput\n",
         "TestPattern: frame 30 fails, as the script asks"},
    };
    for (const Case& test : cases) {
        const Result result = Analyse(Script("bad.vpy", test.scriptText) + " --force");
        EXPECT_EQ(result.status, 1) << test.name;
        EXPECT_NE(result.err.find(test.message), std::string::npos) << test.name << ": " << result.err;
        EXPECT_EQ(result.out, "") << test.name;
    }
    EXPECT_EQ(Analyse("").status, 2);
}

TEST_F(AnalyseCommandTest, CtrlCOrSigtermKeepsTheMeasuresAndTheNextRunGoesOnFromThere)
{
    for (const auto& [signal, name] : {std::pair<int, std::string>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        // Far longer than the test waits: each run is stopped during its pass. A script of its own for
        // each signal, so that each starts with an empty cache.
        const std::string script =
            Script("long-" + name + ".vpy", "clip format=YUV420P8 width=320 height=96 frames=500000 "
                                            "field_order=tff\npulldown phase=0\noutput\n");
        std::vector<int> first, second;
        std::string firstErr, secondErr;
        EXPECT_EQ(AnalyseUntilStopped(script, signal, first, firstErr), 128 + signal) << firstErr;
        EXPECT_NE(firstErr.find("stopped by " + name + "; the fields measured so far are kept in"), std::string::npos)
            << firstErr;
        ASSERT_FALSE(first.empty()) << firstErr;
        ASSERT_GT(first.back(), 0);
        EXPECT_FALSE(std::filesystem::exists(m_Folder.Path("long-" + name + ".ivtc")))
            << "no project from a pass that did not finish";

        EXPECT_EQ(AnalyseUntilStopped(script, signal, second, secondErr), 128 + signal) << secondErr;
        ASSERT_FALSE(second.empty()) << secondErr;
        EXPECT_GE(second.front(), first.back()) << "the second run starts with what the first one measured";
    }
}

TEST_F(AnalyseCommandTest, RefusesPathsItCannotReadOrMustNotReplace)
{
    // Each refused before anything is measured or written, even with --force, and none hangs.
    const std::string script = Script("break.vpy", kBreakClip);
    const std::string fifo = m_Folder.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string fifoLink = m_Folder.Path("pipe.ivtc");
    ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);
    const std::string scriptLink = m_Folder.Path("script-link.ivtc");
    ASSERT_EQ(symlink(script.c_str(), scriptLink.c_str()), 0);
    const std::string latin1 = Script("caf\xe9.vpy", kBreakClip);
    const std::pair<std::string, const char*> cases[] = {
        {"'" + fifo + "'", "is a FIFO, not a script or video file"},
        {script + " -o " + fifo, "is a FIFO, not a project file"},
        {script + " -o " + fifoLink, "is a FIFO, not a project file"},
        {script + " -o " + m_Folder.Path(""), "is a folder, not a project file"},
        {script + " -o " + script, "is the script itself"},
        {script + " -o " + scriptLink, "is the script itself"},
        {"'" + latin1 + "'", "is not valid UTF-8"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        const Result result = Analyse(arguments + " --force");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("json.exception"), std::string::npos) << result.err;
    }
    EXPECT_EQ(TestFiles::ReadBytes(script), kBreakClip) << "the script is left as it was";
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(AnalyseCommandTest, NeverReplacesAFileWithoutForce)
{
    const std::string script = Script("break.vpy", kBreakClip);
    const std::string project = m_Folder.Path("mine.ivtc");
    TestFiles::WriteBytes(project, "precious");
    const Result result = Analyse(script + " -o " + project);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("exists; pass --force to replace it"), std::string::npos) << result.err;
    EXPECT_EQ(TestFiles::ReadBytes(project), "precious");
    EXPECT_EQ(Analyse(script + " -o " + project + " --force").status, 0);
    EXPECT_NO_THROW(Project::ReadProjectFile(project));
}

} // namespace

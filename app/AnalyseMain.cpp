// fieldloom-analyse INPUT [-o PROJECT.ivtc] [--video keep|film] [--force]: the window's analysis without the window, for a
// season of episodes overnight. INPUT is a script, or a video file, opened through the script the
// window writes beside it (project/commands/VideoFileScript.h). It evaluates the script and splits its clip into fields with the
// window's own steps (video/ClipSteps.h), measures every field with the plugin's Metrics filter on all
// of the core's threads (kept in the clip's one cache, which the tool reads too), writes a new
// project with every suggestion applied and the suggested scene changes set (with --video keep the
// cycles it finds to be video as video ranges), and prints one line per
// suspect cycle on the standard output: first the summary, then the video ranges, then the suspects
// with the most doubtful first.
// Progress and messages go to the standard error stream; the exit status is 0 only on success.
// Stopped by Ctrl+C or SIGTERM it writes the measures it has to the cache first, so that the next run
// goes on from there, and exits with 128 plus the signal's number, as a shell reports a signal.
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "app/CommandLine.h"
#include "analysis/MetricsCache.h"
#include "analysis/MetricsPass.h"
#include "analysis/Report.h"
#include "analysis/Suggestions.h"
#include "project/DocumentEditor.h"
#include "project/FileAccess.h"
#include "project/FieldOrder.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "project/Utf8.h"
#include "project/VideoRanges.h"
#include "project/commands/VideoFileScript.h"
#include "video/ClipSteps.h"
#include "video/IvtcPluginLocation.h"
#include "video/SourceScript.h"
#include "video/VSScriptLibrary.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// Used twice per round: as the time Pump may spend issuing requests and as the longest wait for a
// result.
constexpr auto kPumpSlice = std::chrono::milliseconds(100);

// A failure: the message is printed after "fieldloom-analyse: " and the program exits with 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The signal that asked the program to stop (SIGINT or SIGTERM), 0 while none did.
volatile std::sig_atomic_t g_StopSignal = 0;

void AskToStop(int signal)
{
    g_StopSignal = signal;
}

// Ctrl+C and SIGTERM stop the pass instead of the process; the pass then ends as after its last field.
void StopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char* SignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

// Owns what the script made, released in reverse order whatever happens.
class Session {
public:
    // Only a reference is kept, so the function tables must outlive the session; Run declares them
    // first for that reason.
    explicit Session(const Video::VapourSynthApis& apis) : m_Apis(apis) {}
    ~Session()
    {
        // The nodes belong to the core, which goes away with the script, so they must be freed
        // before it.
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
            m_Apis.vsapi->freeNode(*it);
        if (m_Script)
            m_Apis.vssapi->freeScript(m_Script);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    VSCore* Evaluate(const std::string& path)
    {
        const Video::ScriptEvaluation evaluation = Video::EvaluateScript(*m_Apis.vssapi, path);
        m_Script = evaluation.script;
        if (!m_Script)
            throw Failure(evaluation.error);
        if (!evaluation.ran)
            throw Failure(path + ": " + (evaluation.error.empty() ? "the script failed" : evaluation.error));
        return m_Apis.vssapi->getCore(m_Script);
    }

    // Takes over the caller's reference and returns the same node, so a call that makes one can be
    // wrapped directly.
    VSNode* Keep(VSNode* node) { return m_Nodes.emplace_back(node); }
    VSScript* Script() const { return m_Script; }

private:
    const Video::VapourSynthApis& m_Apis;
    VSScript* m_Script = nullptr;
    std::vector<VSNode*> m_Nodes;
};

std::vector<Analysis::FieldMeasure> Measure(const VSAPI& vsapi, VSCore* core, VSNode* metrics,
                                            std::vector<Analysis::FieldMeasure> known, std::string& error)
{
    Analysis::MetricsPass pass(vsapi, metrics, std::move(known), Analysis::CoreThreads(vsapi, core));
    pass.Start();
    auto nextReport = std::chrono::steady_clock::now();
    const auto report = [&](bool last) {
        const Analysis::PassProgress progress = pass.Progress();
        std::fprintf(stderr, "\rfieldloom-analyse: %s   %s",
                     Analysis::ProgressLine(progress.measured, progress.total, progress.fieldsPerSecond,
                                            progress.secondsLeft)
                         .c_str(),
                     last ? "\n" : "");
    };
    while (pass.Pump(std::chrono::steady_clock::now() + kPumpSlice)) {
        if (g_StopSignal != 0)
            pass.Cancel(); // the requests in flight still return and count
        pass.WaitForResult(kPumpSlice);
        if (std::chrono::steady_clock::now() >= nextReport) {
            report(false);
            nextReport = std::chrono::steady_clock::now() + kProgressInterval;
        }
    }
    report(true);
    error = pass.Progress().error;
    return pass.Measures();
}

struct Options {
    std::string script;
    std::string project;
    bool keepVideo = false;
    bool force = false;
};

// The paths are checked before anything runs: a FIFO given as the script would make the evaluation
// wait for a writer, a name that is not UTF-8 cannot be stored in the project, and a project path
// that is the script itself, a device or a FIFO must not be replaced at the end of a long pass.
void CheckPaths(const Options& options)
{
    std::error_code code;
    const std::string script = fs::absolute(options.script, code).lexically_normal().string();
    if (!Project::IsValidUtf8(script))
        throw Failure("the script's path is not valid UTF-8, which a project file cannot hold: "
                      + Project::EscapeInvalidUtf8(script) + ": rename the file or its folder");
    if (const std::string kind = Project::NonRegularKind(options.script); !kind.empty())
        throw Failure("\"" + options.script + "\" is " + kind + ", not a script or video file");
    if (const std::string kind = Project::NonRegularKind(options.project); !kind.empty())
        throw Failure("\"" + options.project + "\" is " + kind
                      + ", not a project file; Fieldloom replaces only regular files: give -o another name");
    if (fs::equivalent(options.script, options.project, code))
        throw Failure("-o \"" + options.project + "\" is the script itself: give the project another name");
}

// --video keep: the analysis' video cycles as the document's video ranges, but for the cycles a video
// range may not hold (a scene change inside, the trailing part cycle), which stay film, each said.
void KeepVideoCycles(nlohmann::json& document, const Analysis::ClipAnalysis& result, int fieldCount)
{
    Project::RangeSet candidates;
    for (const Analysis::CycleRange& range : Analysis::VideoRanges(result))
        candidates = Project::WithRange(candidates, {range.first, range.last});
    std::vector<std::string> refused;
    const Project::RangeSet kept = Project::VideoCyclesToKeep(document, candidates, fieldCount, refused);
    for (const std::string& problem : refused)
        std::fprintf(stderr, "fieldloom-analyse: kept as film: %s\n", problem.c_str());
    Project::DocumentEditor editor(document);
    for (const Project::InclusiveRange& cycles : kept)
        Project::SetVideoCycles(editor, cycles, true);
}

int Run(Options options)
{
    CheckPaths(options);
    std::error_code code;
    if (fs::exists(options.project, code) && !options.force)
        throw Failure("\"" + options.project + "\" exists; pass --force to replace it");
    const Video::VapourSynthApis apis = Video::AcquireVapourSynth();
    if (!apis.vsapi)
        throw Failure(apis.error);
    const VSAPI& vsapi = *apis.vsapi;
    // A video file is opened through the script the window writes for it (or wrote before); what
    // went wrong has been said on the standard error stream.
    if (Video::IsVideoFile(options.script)) {
        const std::optional<std::string> script = Project::ScriptForVideoFile(vsapi, options.script);
        if (!script)
            throw Failure("no script opens " + options.script);
        options.script = *script;
    }
    Session session(apis);
    VSCore* core = session.Evaluate(options.script);
    // The measures need the plugin: a core that does not load it gets Fieldloom's own copy.
    if (!Video::EnsureIvtcPlugin(vsapi, core, Video::IvtcPluginCandidates(Video::BuildTimeIvtcPluginPlaces())))
        throw Failure("the IVTC filter plugin is needed for the measures, as the line above says");
    VSNode* clip = Video::ScriptOutputClip(*apis.vssapi, session.Script());
    if (!clip)
        throw Failure(options.script + " sets no output clip at index 0");
    session.Keep(clip);
    // The fields as the window splits them, so that both name the same clip in the cache; the new
    // project assumes the field order a new project in the window does.
    nlohmann::json document = Project::CreateDocument(fs::absolute(options.script).lexically_normal().string());
    const Video::FieldSplit split = Video::PlanFieldSplit(vsapi, clip, Project::AssumedTopFieldFirst(document));
    VSNode* fields = split.possible ? Video::SeparateFields(vsapi, core, vsapi.addNodeRef(clip), split.topFieldFirst) : nullptr;
    if (!fields)
        throw Failure(options.script + ": its clip cannot be split into fields, as the line above says");
    session.Keep(fields);
    const VSVideoInfo info = *vsapi.getVideoInfo(fields);
    std::string error;
    VSNode* metrics = Analysis::CreateMetricsNode(vsapi, core, fields, error);
    if (!metrics)
        throw Failure(error);
    session.Keep(metrics);
    const int fieldCount = info.numFrames;
    if (fieldCount < Schema::kFieldsPerCycle)
        throw Failure("the clip has " + std::to_string(fieldCount) + " fields, less than one cycle of "
                      + std::to_string(Schema::kFieldsPerCycle) + "; there is nothing to analyse");

    const auto key = Analysis::KeyOfScript(options.script, fieldCount, Video::FormatName(vsapi, info), split.topFieldFirst, error);
    if (!key)
        throw Failure(error);
    const std::string cachePath = Analysis::CachePath(*key);
    Analysis::CacheRead cached = Analysis::ReadCache(cachePath, *key);
    if (!cached.message.empty())
        std::fprintf(stderr, "fieldloom-analyse: %s\n", cached.message.c_str());

    const std::vector<Analysis::FieldMeasure> measures = Measure(vsapi, core, metrics, std::move(cached.measures), error);
    try {
        Analysis::WriteCache(cachePath, *key, measures, cached.outputCombs); // the window's output combs stay
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fieldloom-analyse: the metrics cache \"%s\" was not written: %s\n", cachePath.c_str(),
                     e.what());
    }
    if (!error.empty())
        throw Failure(options.script + ": " + error + "; the fields measured so far are kept in \"" + cachePath
                      + "\" for the next run");
    if (const int signal = g_StopSignal) {
        std::fprintf(stderr, "fieldloom-analyse: stopped by %s; the fields measured so far are kept in \"%s\", and "
                             "the next run goes on from there\n",
                     SignalName(signal), cachePath.c_str());
        return 128 + signal;
    }

    if (split.fieldsTopFirst)
        Project::RecordClip(document, fieldCount, *split.fieldsTopFirst);
    Project::AppendDefaultCadence(document, 0, fieldCount);
    const Analysis::ClipAnalysis suggestions = Analysis::AnalyseClip(
        measures, Analysis::DocumentCodes(document, fieldCount), Analysis::DocumentSceneChanges(document));
    Project::DocumentEditor editor(document);
    Analysis::ApplySuggestions(editor, suggestions, fieldCount, [](int) { return true; });
    Analysis::AcceptSceneChanges(editor, suggestions.suggestedSceneChanges);
    const Analysis::ClipAnalysis result = Analysis::AnalyseClip(
        measures, Analysis::DocumentCodes(document, fieldCount), Analysis::DocumentSceneChanges(document));
    if (options.keepVideo)
        KeepVideoCycles(document, result, fieldCount);
    const int firstSuspect = Analysis::NextSuspect(result, 0);
    Project::RecordActiveCycle(document, firstSuspect < 0 ? 0 : firstSuspect);
    if (fs::exists(options.project, code) && !options.force)
        throw Failure("\"" + options.project + "\" appeared while analysing; pass --force to replace it");
    Project::WriteProjectFile(options.project, document);

    std::printf("%s\n", Analysis::SummaryLine(result).c_str());
    if (const std::string video = Analysis::VideoLine(result); !video.empty())
        std::printf("%s\n", video.c_str());
    const Project::RangeSet videoCycles = Project::VideoCycles(document);
    for (const int c : Analysis::RankedSuspects(result))
        std::printf("%s\n", Analysis::SuspectLine(c, result.cycles[static_cast<std::size_t>(c)], videoCycles).c_str());
    std::fprintf(stderr, "fieldloom-analyse: wrote \"%s\": %zu cycles, %d need a look, %zu scene changes suggested\n",
                 options.project.c_str(), result.cycles.size(), Analysis::LookCount(result),
                 suggestions.suggestedSceneChanges.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine::AnalyseCommand command = CommandLine::ParseAnalyseCommand(CommandLine::Arguments(argc, argv));
    if (command.exit)
        return CommandLine::Finish(*command.exit);
    StopOnSignals();
    try {
        return Run(Options{command.input, command.project, command.keepVideo, command.force});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fieldloom-analyse: %s\n", e.what());
    }
    return 1;
}

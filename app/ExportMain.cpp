// fieldloom-export PROJECT.ivtc --script OUT.vpy [--timecodes OUT.txt] [--ranges OUT.txt] [--force]:
// writes the encode of a project without the window. It opens the project, finds its source script
// as opening the project does, evaluates it to learn the clip's field count and rate (nothing of the
// presets runs), and writes the files of Project::WriteEncodeFiles. Messages go to the standard error
// stream; the exit status is 0 only on success, 2 for wrong arguments.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/CommandLine.h"
#include "project/EncodeScript.h"
#include "project/FieldOrder.h"
#include "project/ProjectFile.h"
#include "project/ScriptLocation.h"
#include "video/ClipSteps.h"
#include "video/IvtcPluginLocation.h"
#include "video/VSScriptLibrary.h"

namespace {

namespace fs = std::filesystem;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The source clip's fields as std.SeparateFields gives them: twice its frames at twice its rate.
Project::FieldClip ReadFieldClip(const std::string& scriptPath)
{
    const Video::VapourSynthApis apis = Video::AcquireVapourSynth();
    if (!apis.vsapi)
        throw Failure(apis.error);
    const Video::ScriptEvaluation evaluation = Video::EvaluateScript(*apis.vssapi, scriptPath);
    if (!evaluation.script)
        throw Failure(evaluation.error);
    std::string error;
    Project::FieldClip clip;
    if (!evaluation.ran) {
        error = scriptPath + ": " + (evaluation.error.empty() ? "the script failed" : evaluation.error);
    } else if (VSNode* node = Video::ScriptOutputClip(*apis.vssapi, evaluation.script)) {
        const VSVideoInfo& info = *apis.vsapi->getVideoInfo(node);
        clip = {2 * info.numFrames, 2 * info.fpsNum, info.fpsDen};
        apis.vsapi->freeNode(node);
    } else {
        error = scriptPath + " sets no output clip at index 0";
    }
    apis.vssapi->freeScript(evaluation.script);
    if (!error.empty())
        throw Failure(error);
    return clip;
}

int Run(const CommandLine::ExportCommand& command)
{
    const std::string projectPath = fs::absolute(command.project).lexically_normal().string();
    Project::StoredProject stored;
    try {
        stored = Project::ReadStoredProject(projectPath);
    } catch (const std::exception& e) {
        throw Failure("cannot open \"" + command.project + "\": " + e.what());
    }
    const Project::ScriptSearch search = Project::FindProjectScript(
        stored.document, stored.scriptFile, projectPath, [](const std::string& path) {
            std::error_code error;
            return fs::is_regular_file(path, error);
        });
    if (search.found.empty()) {
        std::string tried;
        for (const std::string& path : search.tried)
            tried += "\n  " + path;
        throw Failure("the project's source script was not found; tried:" + tried);
    }
    const std::string scriptPath = fs::absolute(search.found).lexically_normal().string();
    const Project::FieldClip clip = ReadFieldClip(scriptPath);
    const Project::EncodeScriptSource source{scriptPath, projectPath, Project::AssumedTopFieldFirst(stored.document),
                                             Video::IvtcPluginCandidates(Video::BuildTimeIvtcPluginPlaces())};
    const auto written = Project::WriteEncodeFiles(stored.document, source, clip,
                                                   {command.script, command.timecodes, command.ranges, command.force});
    for (const std::string& path : written)
        std::fprintf(stderr, "fieldloom-export: wrote \"%s\"\n", path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine::ExportCommand command = CommandLine::ParseExportCommand(CommandLine::Arguments(argc, argv));
    if (command.exit)
        return CommandLine::Finish(*command.exit);
    try {
        return Run(command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fieldloom-export: %s\n", e.what());
    }
    return 1;
}

// The command lines of fieldloom, fieldloom-analyse and fieldloom-export, with CLI11.
#include "app/CommandLine.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <CLI/CLI.hpp>

#include "app/FileKinds.h"

namespace CommandLine {

namespace {

constexpr const char* kWindowProgram = "fieldloom";
constexpr const char* kAnalyseProgram = "fieldloom-analyse";
constexpr const char* kExportProgram = "fieldloom-export";

std::string VersionLine(const char* program)
{
    return std::string(program) + " " + FIELDLOOM_VERSION;
}

// Prints nothing itself: the text travels in the Exit until Finish writes it. An empty file name
// with an unknown option, for instance, comes back as status 2 with the program's name, the reason
// and the hint to run --help.
Exit UsageError(const char* program, const std::string& what)
{
    return Exit{kUsageStatus, {}, std::string(program) + ": " + what + "\nRun \"" + program +
                                      " --help\" to see the usage.\n"};
}

// Parses arguments into the options app was given; an exit when the program is not to run.
std::optional<Exit> Parse(CLI::App& app, const char* program, const std::vector<std::string>& arguments)
{
    // Only registers the flag; meeting it while parsing throws CallForVersion, which is handled
    // below.
    app.set_version_flag("--version", VersionLine(program), "Print the version and exit");
    // CLI11 takes the arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // CLI11 reports --help and --version as exceptions too, and both types derive from ParseError.
    // Their handlers must stay ahead of the general one, or asking for help would end as a usage
    // error with status 2.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& help) {
        // Without streams of its own, CLI11 would print straight to the standard output;
        // collecting the text here leaves all printing to Finish.
        std::ostringstream out;
        std::ostringstream err;
        app.exit(help, out, err);
        return Exit{0, out.str(), {}};
    } catch (const CLI::CallForVersion&) {
        return Exit{0, VersionLine(program) + "\n", {}};
    } catch (const CLI::ParseError& error) {
        return UsageError(program, error.what());
    }
    return std::nullopt;
}

} // namespace

// The options hold references into command, so parsing fills its fields directly and command has
// to outlive the call to Parse.
WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments)
{
    CLI::App app{"Fieldloom: decide which fields of telecined video make each film frame, one 10-field cycle at a "
                 "time, and save the decisions for the IVTC filter plugin.",
                 kWindowProgram};
    WindowCommand command;
    app.add_option("FILE", command.file,
                   "A project (.ivtc) to open, or a VapourSynth script (.vpy) or a video file to start a project "
                   "from, as a file dropped on the window does");
    command.exit = Parse(app, kWindowProgram, arguments);
    // Checked only after a successful parse, so that a help text or an earlier error is not
    // replaced. No file at all is valid and means an empty workspace.
    if (!command.exit && !command.file.empty() && DropActionFor(command.file) == DropAction::None)
        command.exit = UsageError(kWindowProgram, "\"" + command.file +
                                                      "\" is not a project (.ivtc), a script (.vpy) or a video file");
    return command;
}

AnalyseCommand ParseAnalyseCommand(const std::vector<std::string>& arguments)
{
    CLI::App app{"Analyses a clip's cadence without the window and writes a project with every cycle's suggestion "
                 "applied; prints one line per cycle that needs a look.",
                 kAnalyseProgram};
    AnalyseCommand command;
    app.add_option("INPUT", command.input,
                   "A VapourSynth script (.vpy), or a video file, opened through the script the window writes "
                   "beside it")
        ->required();
    app.add_option("-o,--output", command.project, "The project file to write (default: INPUT with .ivtc)");
    // This initial value is what counts when --video is absent; default_str below only sets what
    // the help shows, so the two must be changed together.
    std::string video = "film";
    app.add_option("--video", video,
                   "keep: write the cycles the analysis finds to be video as video ranges (five frames a cycle); "
                   "film: give them film decisions as every other cycle")
        ->check(CLI::IsMember({"keep", "film"}))
        ->default_str("film");
    app.add_flag("--force", command.force, "Replace the project file when it exists");
    command.exit = Parse(app, kAnalyseProgram, arguments);
    // Must follow Parse, which writes video; the membership check has by then refused any word but
    // keep and film.
    command.keepVideo = video == "keep";
    // Only the last extension is replaced and the folder stays: "disc/ep.01.mkv" gives
    // "disc/ep.01.ivtc".
    if (!command.exit && command.project.empty())
        command.project = std::filesystem::path(command.input).replace_extension(".ivtc").string();
    return command;
}

ExportCommand ParseExportCommand(const std::vector<std::string>& arguments)
{
    CLI::App app{"Writes the encode script of a project: the source script split into fields, the IVTC filter with "
                 "the project and its presets on their ranges, ready for vspipe; with the timecodes of a project "
                 "with video ranges and, when asked, a list of its ranges.",
                 kExportProgram};
    ExportCommand command;
    app.add_option("PROJECT", command.project, "The project file (.ivtc)")->required();
    app.add_option("--script", command.script, "The encode script to write (.vpy)")->required();
    // Left empty when not given: the default name in the help text is not worked out here, and the
    // empty string is passed on to the caller.
    app.add_option("--timecodes", command.timecodes,
                   "The timecodes file to write (v2; default with video ranges: the script's name with .timecodes.txt)");
    app.add_option("--ranges", command.ranges, "A plain list of the project's ranges to write");
    app.add_flag("--force", command.force, "Replace files that exist");
    command.exit = Parse(app, kExportProgram, arguments);
    return command;
}

std::vector<std::string> Arguments(int argc, const char* const* argv)
{
    // With argc 0, argv + 1 would lie past argv + argc and the range would be invalid, hence the
    // test.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

int Finish(const Exit& exit)
{
    // fputs adds no newline, so each text has to bring its own, as the version and usage texts do.
    std::fputs(exit.standardOutput.c_str(), stdout);
    std::fputs(exit.standardError.c_str(), stderr);
    return exit.status;
}

} // namespace CommandLine

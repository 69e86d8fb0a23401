// The command lines of the programs, parsed into plain values: what to run, or what to print and
// the status to exit with (--help and --version on the standard output with status 0, a wrong
// argument on the standard error stream with status 2).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CommandLine {

constexpr int kUsageStatus = 2;

// What to print before exiting, when the program is not to run.
struct Exit {
    int status = 0;
    std::string standardOutput;
    std::string standardError;
};

// "fieldloom [FILE]".
struct WindowCommand {
    std::optional<Exit> exit;
    // A project, a script or a video file to open as a drop does; empty for an empty workspace.
    std::string file;
};

// "fieldloom-analyse INPUT [-o PROJECT] [--video keep|film] [--force]".
struct AnalyseCommand {
    std::optional<Exit> exit;
    // A script, or a video file, which is opened through the script the window writes for it.
    std::string input;
    // INPUT with the extension .ivtc unless given.
    std::string project;
    // keep: the cycles the analysis finds to be video are written as video ranges; film (the
    // default): they get film decisions like every other cycle.
    bool keepVideo = false;
    bool force = false;
};

// "fieldloom-export PROJECT --script OUT.vpy [--timecodes OUT.txt] [--ranges OUT.txt] [--force]".
struct ExportCommand {
    std::optional<Exit> exit;
    std::string project;
    std::string script;
    std::string timecodes; // empty: beside the script when the project has video ranges
    std::string ranges;    // empty: none
    bool force = false;
};

// The arguments after the program's name.
WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments);
AnalyseCommand ParseAnalyseCommand(const std::vector<std::string>& arguments);
ExportCommand ParseExportCommand(const std::vector<std::string>& arguments);

// The arguments of main after the program's name.
std::vector<std::string> Arguments(int argc, const char* const* argv);

// Writes the exit's texts to their streams and returns its status.
int Finish(const Exit& exit);

} // namespace CommandLine

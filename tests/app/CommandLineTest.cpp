// Both programs' command lines as tables: which files the window takes, what --help and --version
// print where, and that a wrong argument is an error with the usage status that names the argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using CommandLine::kUsageStatus;

// The arguments as a trace shows them, each in brackets, so that spaces and empty ones are seen.
std::string Bracketed(const std::vector<std::string>& arguments)
{
    // Two arguments "a b" and "" come out as "[a b][]"; an empty list gives an empty string.
    std::string joined;
    for (const std::string& argument : arguments)
        joined += "[" + argument + "]";
    return joined;
}

// One row of the table. A row with status -1 is checked for its file only, any other row for its
// status and printed text only, so the unused members stay empty.
struct WindowCase {
    std::vector<std::string> arguments;
    std::string file;    // the file to open when the program runs
    int status;          // the exit status when it does not (-1: it runs)
    std::string printed; // a part of what it prints on the stream its status calls for
};

// Each row is parsed on its own, and a returned exit value means that the program ends instead of
// opening its window.
TEST(CommandLineTest, WindowTakesOneFileOfAKindItOpens)
{
    // Letter case matters for a project but not for a video: "capture.MKV" is taken while
    // "film.IVTC" is refused. After "--" a name that starts with a dash is a file and not an
    // option, and "--help" wins even when a file stands before it.
    const WindowCase cases[] = {
        {{}, "", -1, ""},
        {{"film.ivtc"}, "film.ivtc", -1, ""},
        {{"/films/a b/film.vpy"}, "/films/a b/film.vpy", -1, ""},
        {{"capture.MKV"}, "capture.MKV", -1, ""},
        {{"--", "-odd name.vpy"}, "-odd name.vpy", -1, ""},
        {{"--help"}, "", 0, "Usage: fieldloom [OPTIONS] [FILE]"},
        {{"-h"}, "", 0, "--version"},
        {{"film.ivtc", "--help"}, "", 0, "FILE"},
        {{"--version"}, "", 0, "fieldloom " FIELDLOOM_VERSION "\n"},
        {{"--bogus"}, "", kUsageStatus, "fieldloom: The following argument was not expected: --bogus"},
        {{"-x", "film.ivtc"}, "", kUsageStatus, "-x"},
        {{"a.ivtc", "b.ivtc"}, "", kUsageStatus, "b.ivtc"},
        {{"notes.txt"}, "", kUsageStatus,
         "fieldloom: \"notes.txt\" is not a project (.ivtc), a script (.vpy) or a video file"},
        {{"film.IVTC"}, "", kUsageStatus, "film.IVTC"},
    };
    for (const WindowCase& c : cases) {
        // The trace names the row in any failure below, as all rows share the same checks.
        SCOPED_TRACE(Bracketed(c.arguments));
        const CommandLine::WindowCommand command = CommandLine::ParseWindowCommand(c.arguments);
        // A command that runs must carry no exit value. The first row also shows that no argument
        // at all is valid and leaves the file empty.
        if (c.status < 0) {
            EXPECT_FALSE(command.exit.has_value());
            EXPECT_EQ(command.file, c.file);
            continue;
        }
        // This has to stop the test on failure, because the lines below dereference the exit
        // value.
        ASSERT_TRUE(command.exit.has_value());
        EXPECT_EQ(command.exit->status, c.status);
        // Asked-for text goes to the standard output, an error to the standard error stream only.
        const std::string& expectedStream = c.status == 0 ? command.exit->standardOutput : command.exit->standardError;
        const std::string& otherStream = c.status == 0 ? command.exit->standardError : command.exit->standardOutput;
        EXPECT_NE(expectedStream.find(c.printed), std::string::npos) << expectedStream;
        EXPECT_EQ(otherStream, "");
        // Every usage error must also point the reader to the help option, whatever its own
        // message says.
        if (c.status == kUsageStatus) {
            EXPECT_NE(expectedStream.find("fieldloom --help"), std::string::npos) << expectedStream;
        }
    }
}

// One row for the analyser. With status -1 the input, project and force members are compared;
// otherwise only the status and the printed text count.
struct AnalyseCase {
    std::vector<std::string> arguments;
    std::string input;
    std::string project;
    bool force;
    int status;
    std::string printed;
};

TEST(CommandLineTest, AnalyseTakesAnInputAndOptions)
{
    // Without -o the project's path is the input's with its extension replaced, in the same
    // folder: "/films/film.mkv" gives "/films/film.ivtc". With -o the given path is used as it
    // stands. Options may come before or after the input.
    const AnalyseCase cases[] = {
        {{"episode01.vpy"}, "episode01.vpy", "episode01.ivtc", false, -1, ""},
        {{"/films/film.mkv"}, "/films/film.mkv", "/films/film.ivtc", false, -1, ""},
        {{"ep.vpy", "-o", "out.ivtc", "--force"}, "ep.vpy", "out.ivtc", true, -1, ""},
        {{"--force", "--output", "out.ivtc", "ep.vpy"}, "ep.vpy", "out.ivtc", true, -1, ""},
        {{"--help"}, "", "", false, 0, "Usage: fieldloom-analyse [OPTIONS] INPUT"},
        {{"--version"}, "", "", false, 0, "fieldloom-analyse " FIELDLOOM_VERSION "\n"},
        {{}, "", "", false, kUsageStatus, "INPUT is required"},
        {{"ep.vpy", "-o"}, "", "", false, kUsageStatus, "-o"},
        {{"ep.vpy", "--bogus"}, "", "", false, kUsageStatus, "--bogus"},
        {{"a.vpy", "b.vpy"}, "", "", false, kUsageStatus, "b.vpy"},
    };
    for (const AnalyseCase& c : cases) {
        SCOPED_TRACE(Bracketed(c.arguments));
        const CommandLine::AnalyseCommand command = CommandLine::ParseAnalyseCommand(c.arguments);
        if (c.status < 0) {
            // The streamed message is evaluated only when the assertion fails, which is when exit
            // holds a value, so the dereference is valid there.
            ASSERT_FALSE(command.exit.has_value()) << command.exit->standardError;
            EXPECT_EQ(command.input, c.input);
            EXPECT_EQ(command.project, c.project);
            EXPECT_EQ(command.force, c.force);
            continue;
        }
        ASSERT_TRUE(command.exit.has_value());
        EXPECT_EQ(command.exit->status, c.status);
        const std::string& printed = c.status == 0 ? command.exit->standardOutput : command.exit->standardError;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        // Usage errors must carry the analyser's own name, so that they can't be mistaken for the
        // window program's.
        if (c.status == kUsageStatus) {
            EXPECT_NE(printed.find("fieldloom-analyse: "), std::string::npos) << printed;
        }
    }
}

TEST(CommandLineTest, AnalyseKeepsVideoOnlyWhenAsked)
{
    // A refused row must end in a usage error, and its keepVideo is not compared.
    struct Case {
        std::vector<std::string> arguments;
        bool keepVideo;
        bool refused;
    };
    // Leaving out --video means the same as "film". The value may follow as its own argument or
    // after an equals sign; an unknown value and a missing one are both refused.
    const Case cases[] = {
        {{"ep.vpy"}, false, false},
        {{"ep.vpy", "--video", "film"}, false, false},
        {{"ep.vpy", "--video", "keep"}, true, false},
        {{"--video=keep", "ep.vpy", "--force"}, true, false},
        {{"ep.vpy", "--video", "both"}, false, true},
        {{"ep.vpy", "--video"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Bracketed(c.arguments));
        const CommandLine::AnalyseCommand command = CommandLine::ParseAnalyseCommand(c.arguments);
        // Asserted in both directions: a refused row must have an exit value, which is read below,
        // and an accepted one must have none.
        ASSERT_EQ(command.exit.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(command.exit->status, kUsageStatus);
            EXPECT_NE(command.exit->standardError.find("--video"), std::string::npos) << command.exit->standardError;
        } else {
            EXPECT_EQ(command.keepVideo, c.keepVideo);
        }
    }
}

} // namespace

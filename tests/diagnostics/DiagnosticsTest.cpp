// The status line and the message log: a success takes over from an error, a long message is kept
// whole, and the log holds the last 200 lines with their time.
#include <string>

#include <gtest/gtest.h>

#include "diagnostics/Diagnostics.h"

namespace {

TEST(DiagnosticsTest, ASuccessReplacesAnOlderErrorOnTheStatusLine)
{
    Diagnostics::Printf("The new project for %s has no fields to show\n", "pyerr.vpy");
    EXPECT_FALSE(Diagnostics::LastIsSuccess());
    // This command begins after the error was written, so its success may take over the line. The
    // trailing newline is dropped from the stored message.
    Diagnostics::Command().Succeeded("Opened %s at cycle %d\n", "/x/a.ivtc", 12);
    EXPECT_EQ(Diagnostics::LastMessage(), "Opened /x/a.ivtc at cycle 12");
    EXPECT_TRUE(Diagnostics::LastIsSuccess());
    Diagnostics::Write("\n"); // an empty line changes nothing
    EXPECT_EQ(Diagnostics::LastMessage(), "Opened /x/a.ivtc at cycle 12");
}

TEST(DiagnosticsTest, AWarningOfTheCommandItselfStaysOnTheStatusLine)
{
    // The command must exist before the warning is written: a message that arrives during its
    // lifetime outranks its own success, unlike the older error in the test above.
    Diagnostics::Command command;
    Diagnostics::Write("The script's clip has no field order; assuming top field first\n");
    command.Succeeded("New project for %s\n", "a.vpy");
    EXPECT_EQ(Diagnostics::LastMessage(), "The script's clip has no field order; assuming top field first");
    EXPECT_FALSE(Diagnostics::LastIsSuccess());
    // The success that the status line passes over still reaches the log.
    EXPECT_EQ(Diagnostics::Log().back().text, "New project for a.vpy");
}

TEST(DiagnosticsTest, TheLogKeepsTheLast200MessagesWholeWithTheirTime)
{
    const std::string traceback = "Traceback (most recent call last):\n  File \"a.vpy\", line 3\nNameError: x";
    Diagnostics::Write(traceback + "\n");
    for (int i = 0; i < 250; ++i)
        Diagnostics::Printf("line %d\n", i);
    const std::vector<Diagnostics::LogLine> log = Diagnostics::Log();
    ASSERT_EQ(log.size(), Diagnostics::kLogLines);
    EXPECT_EQ(log.front().text, "line 50");
    EXPECT_EQ(log.back().text, "line 249");
    // Eight characters with a colon at index 2 fit the form HH:MM:SS.
    EXPECT_EQ(log.back().time.size(), 8u);
    EXPECT_EQ(log.back().time[2], ':');

    // Written again because the loop pushed the first one out; its inner newlines must not split
    // it into several entries.
    Diagnostics::Write(traceback + "\n");
    EXPECT_EQ(Diagnostics::Log().back().text, traceback);
}

TEST(DiagnosticsTest, CountsTakeTheSingularForOneOnly)
{
    const struct {
        long long count;
        // When empty, the plural is the singular with an "s" added; otherwise it is used as given,
        // but never for a count of 1.
        const char* plural;
        const char* text;
    } cases[] = {
        {1, "", "1 unsaved edit"},     {0, "", "0 unsaved edits"}, {2, "", "2 unsaved edits"},
        {-1, "", "-1 unsaved edits"},  {11, "", "11 unsaved edits"},
        {1, "unsaved edits of old", "1 unsaved edit"}, {3, "unsaved edits of old", "3 unsaved edits of old"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Diagnostics::Counted(c.count, "unsaved edit", c.plural), c.text);
}

} // namespace

// Diagnostics, the lowest library of the program: every message goes to the standard error stream as
// it is given. A desktop user never sees that stream, so the last message is also kept for the status
// line of the Controls panel, and the last 200 with their time for its message log (a long Python
// traceback can be read there whole). Any thread may write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Diagnostics {

// Writes text to the standard error stream exactly as given (no newline added) and flushes it.
void Write(std::string_view text);

// printf-style Write.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A command that succeeds says so ("Saved /x/clip.ivtc"), and that line takes the status line over
// from an older error. A message the command itself wrote (a warning about the clip it opened) stays
// on the status line instead; the success still goes to the log. Make one at the start of the command.
class Command {
public:
    Command();
    void Succeeded(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    unsigned long long m_MessagesBefore;
};

// The last message written, without its trailing line break; empty before the first one.
std::string LastMessage();
// Whether the status line shows a success.
bool LastIsSuccess();

struct LogLine {
    std::string time; // local wall-clock time, "HH:MM:SS"
    std::string text; // without its trailing line break
    bool success = false;
};
constexpr std::size_t kLogLines = 200;
// The last kLogLines messages, oldest first.
std::vector<LogLine> Log();

// "1 edit", "2 edits", "0 edits": the count and the noun, in the plural unless the count is one (the
// plural is the noun with an "s" unless given).
std::string Counted(long long count, const std::string& noun, const std::string& plural = {});

} // namespace Diagnostics

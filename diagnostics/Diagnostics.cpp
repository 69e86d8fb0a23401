// Every message of the program: written to standard error, the last one kept for the status line.
#include "diagnostics/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

namespace Diagnostics {

namespace {

// The mutex guards the other three fields, so take it before touching any of them through
// Shared().
struct State {
    std::mutex mutex;
    std::deque<LogLine> log;
    LogLine last;
    // Only non-success lines raise this, so one success can replace another as the last line.
    unsigned long long written = 0; // messages so far
};

State& Shared()
{
    // Built on the first call, which C++ makes thread-safe, so messages work even during static
    // initialisation.
    static State state;
    return state;
}

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// A success written after messages of its own command keeps them on the status line.
void Keep(std::string_view text, bool success, unsigned long long messagesBefore = 0)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);

    std::string_view line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Text made only of line ends still reaches standard error but enters neither the log nor the
    // count.
    if (line.empty())
        return;
    State& state = Shared();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const LogLine entry{Now(), std::string(line), success};
    // If a command began at count 4 and one message followed, the count is 5, so its success is
    // logged but the message stays last.
    if (!success || state.written == messagesBefore)
        state.last = entry;
    if (!success)
        ++state.written;
    state.log.push_back(entry);
    // Each call adds one entry, so removing one is enough to hold the limit.
    if (state.log.size() > kLogLines)
        state.log.pop_front();
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass consumes its va_list, so the second pass needs the untouched original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

void Write(std::string_view text)
{
    Keep(text, false);
}

void Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Keep(text, false);
}

Command::Command()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The count is program-wide, so another thread's message also keeps this command's success off
    // the status line.
    m_MessagesBefore = state.written;
}

void Command::Succeeded(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Keep(text, true, m_MessagesBefore);
}

std::string LastMessage()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.last.text;
}

bool LastIsSuccess()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.last.success;
}

std::vector<LogLine> Log()
{
    State& state = Shared();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Copied under the lock, oldest first, so callers can iterate while others write.
    return {state.log.begin(), state.log.end()};
}

std::string Counted(long long count, const std::string& noun, const std::string& plural)
{
    // Zero and negative counts take the plural: 0 with "frame" and an empty plural gives "0
    // frames".
    return std::to_string(count) + " " + (count == 1 ? noun : plural.empty() ? noun + "s" : plural);
}

} // namespace Diagnostics

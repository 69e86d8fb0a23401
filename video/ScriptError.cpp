// Finding the line of a script's error text that says what went wrong and where.
#include "video/ScriptError.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace Video {

namespace {

// Reduces a Python traceback to one line in a single pass: a later non-blank line replaces the
// candidate for the exception, and a later usable frame entry replaces the place kept for its
// kind, so the last one wins. Places in the script and in other files are kept apart, and the
// choice between them waits until the pass ends.
constexpr const char* kTracebackStart = "Traceback (most recent call last):";
constexpr const char* kFramePrefix = "File \"";
// VapourSynth's own module evaluates the script; its entries stand before the script's.
constexpr const char* kVapourSynthModule = "vapoursynth.pyx";

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string ScriptErrorSummary(const std::string& error, const std::string& scriptPath)
{
    if (error.find(kTracebackStart) == std::string::npos)
        return {};
    std::istringstream lines(error);
    std::string line, last, inScript, elsewhere;
    while (std::getline(lines, line)) {
        const std::string text = Trimmed(line);
        if (text.empty())
            continue;
        last = text;
        // File "/path/film.vpy", line 4, in <module>
        if (text.rfind(kFramePrefix, 0) != 0)
            continue;
        const size_t pathStart = std::strlen(kFramePrefix);
        const size_t pathEnd = text.find('"', pathStart);
        const size_t lineAt = text.find("line ", pathEnd);
        if (pathEnd == std::string::npos || lineAt == std::string::npos)
            continue;
        const std::string file = text.substr(pathStart, pathEnd - pathStart);
        if (file.find(kVapourSynthModule) != std::string::npos)
            continue;
        const size_t numberEnd = text.find_first_not_of("0123456789", lineAt + 5);
        (file == scriptPath ? inScript : elsewhere) = file + ", line " + text.substr(lineAt + 5, numberEnd - (lineAt + 5));
    }
    const std::string& where = inScript.empty() ? elsewhere : inScript;
    return where.empty() ? last : last + " (" + where + ")";
}

} // namespace Video

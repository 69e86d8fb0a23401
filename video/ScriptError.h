// The one line the status line shows for a failed script evaluation. VSScript's error text for a
// Python script is a whole traceback whose first line is not the one that helps; the line that does is
// the last one (the exception), and where it happened is the traceback's last frame in the script.
#pragma once

#include <string>

namespace Video {

// "<exception line> (<script>, line <n>)" for a Python traceback: the place is the last traceback entry
// in scriptPath, else the last one outside VapourSynth's own module, and is left out when there is
// none. Empty for a text without a traceback (such as the built-in core's one-line "path:line:
// message"), which says it all already.
std::string ScriptErrorSummary(const std::string& error, const std::string& scriptPath);

} // namespace Video

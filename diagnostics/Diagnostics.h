// Diagnostics, the lowest library of the program: every message goes to the standard error stream as
// it is given. A desktop user never sees that stream, so the last message is also kept for the status
// line of the Controls panel.
#pragma once

#include <string>
#include <string_view>

namespace Diagnostics {

// Writes text to the standard error stream exactly as given (no newline added) and flushes it.
void Write(std::string_view text);

// printf-style Write.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last message written, without its trailing line break; empty before the first one.
const std::string& LastMessage();

} // namespace Diagnostics

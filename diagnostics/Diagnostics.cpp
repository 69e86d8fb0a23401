#include "diagnostics/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Diagnostics {

namespace {
std::string g_LastMessage;
}

void Write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);

    std::string_view line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (!line.empty())
        g_LastMessage.assign(line);
}

void Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        Write(std::string_view(buffer.data(), static_cast<size_t>(length)));
    }
    va_end(args);
}

const std::string& LastMessage()
{
    return g_LastMessage;
}

} // namespace Diagnostics

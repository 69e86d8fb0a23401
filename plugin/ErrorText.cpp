// The plugin's error texts, made valid UTF-8 before the host sees them.
#include "plugin/ErrorText.h"

#include <string>

#include "project/Utf8.h"

namespace PluginErrors {

// Both functions join prefix and message, escape invalid UTF-8 and pass the result to the host,
// one through the output map and the other through the frame context.
void SetCreationError(VSMap* out, const char* prefix, const char* message, const char* outOfMemory,
                      const VSAPI* vsapi) noexcept
{
    try {
        vsapi->mapSetError(out, Project::EscapeInvalidUtf8(std::string(prefix) + message).c_str());
    } catch (...) {
        vsapi->mapSetError(out, outOfMemory);
    }
}

void SetFrameError(VSFrameContext* frameCtx, const char* prefix, const char* message, const char* outOfMemory,
                   const VSAPI* vsapi) noexcept
{
    try {
        vsapi->setFilterError(Project::EscapeInvalidUtf8(std::string(prefix) + message).c_str(), frameCtx);
    } catch (...) {
        // Passed on unescaped, without building a string, so outOfMemory must already be valid
        // UTF-8.
        vsapi->setFilterError(outOfMemory, frameCtx);
    }
}

} // namespace PluginErrors

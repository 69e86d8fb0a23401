// Setting the plugin's error texts. The host hands them to scripts, which decode them as strict UTF-8
// (Python raises UnicodeDecodeError instead of vs.Error otherwise), and the texts quote paths and JSON
// that may hold any bytes. Composing a text may itself run out of memory inside a noexcept entry
// point; the caller's fixed text is reported then, so no exception ever reaches the host.
#pragma once

#include "vsabi/VapourSynth4.h"

namespace PluginErrors {

void SetCreationError(VSMap* out, const char* prefix, const char* message, const char* outOfMemory,
                      const VSAPI* vsapi) noexcept;
void SetFrameError(VSFrameContext* frameCtx, const char* prefix, const char* message, const char* outOfMemory,
                   const VSAPI* vsapi) noexcept;

} // namespace PluginErrors

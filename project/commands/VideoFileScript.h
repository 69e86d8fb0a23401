// The script that opens a video file: Video::ScriptPathForVideo beside it, written once with the first
// source plugin the core has (and the field order stated when the file's frames state none), or the
// one written before. The window's New project and the batch analysis both start from it.
#pragma once

#include <optional>
#include <string>

#include "vsabi/VapourSynth4.h"

namespace Project {

// The script's path; none, after saying why (Diagnostics), when the file cannot be opened or the
// script cannot be written.
std::optional<std::string> ScriptForVideoFile(const VSAPI& vsapi, const std::string& videoPath);

} // namespace Project

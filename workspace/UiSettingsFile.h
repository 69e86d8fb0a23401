// The UI context's settings file ("imgui.ini": the window's place, the splitters) read by us before
// the first frame rather than by the context itself, which would open a FIFO of that name and wait
// for ever, and read a file of any size whole.
#pragma once

#include <cstddef>

namespace Workspace {

// Far more than any layout: a larger file is no settings file of ours.
constexpr std::size_t kUiSettingsLimit = 1024 * 1024;

// Reads the current context's settings file (io.IniFilename), when there is one, into the context.
// A file that is no regular file or is too large is neither read nor written over: the context
// keeps no file this session, and the message says why. Call once, before the first frame and
// after every settings section is registered.
void LoadUiSettingsFile();

} // namespace Workspace

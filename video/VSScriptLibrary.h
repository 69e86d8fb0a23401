#pragma once

#include <string>

#include "vsabi/VapourSynth4.h"

namespace Video {

struct VapourSynthApis {
    const VSSCRIPTAPI* vssapi = nullptr;
    const VSAPI* vsapi = nullptr;
    std::string error; // why the APIs could not be acquired; empty on success
};

// The VSScript API 4.1 and the core API 4.0. A program that contains getVSScriptAPI itself (a test
// linked with the project's own core) uses that one; otherwise the VSScript library is opened at run
// time with RTLD_NOW | RTLD_GLOBAL (the embedded Python of a real installation needs its symbols
// global), first as libvapoursynth-script.so.0, then as libvapoursynth-script.so.
// Each failure's error is one line that names the cause and what to do about it.
VapourSynthApis AcquireVapourSynth();

// Ends the process with a failure status when the APIs could not be acquired: writes "Failed to
// initialize VSScript library" and the reason, and keeps both in the start-up error file, because a
// program started from a desktop launcher has no terminal and, at this point, no window.
[[noreturn]] void EndWithStartupFailure(const std::string& reason);

// Where EndWithStartupFailure keeps its lines: $XDG_STATE_HOME/fieldloom/startup-error.txt, with
// ~/.local/state for an unset XDG_STATE_HOME; empty when neither that nor HOME is set.
std::string StartupErrorFile();

} // namespace Video

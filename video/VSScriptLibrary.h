// Acquiring VapourSynth's APIs at start-up, with a clear reason when they are missing.
#pragma once

#include <string>

#include "vsabi/VapourSynth4.h"

namespace Video {

struct VapourSynthApis {
    const VSSCRIPTAPI* vssapi = nullptr;
    const VSAPI* vsapi = nullptr;
    std::string error; // why the APIs could not be acquired; empty on success
};

// Where the VapourSynth the program was built against was found (by pkg-config, when configuring):
// its library folder and the folder of its Python module; empty when it was not found.
struct VapourSynthPlaces {
    std::string libraryFolder;
    std::string pythonFolder;
};
VapourSynthPlaces BuildTimePlaces();

// The VSScript API 4.1 and the core API 4.0. A program that contains getVSScriptAPI itself (a test
// linked with the project's own core) uses that one; otherwise the VSScript library is opened at run
// time with RTLD_NOW | RTLD_GLOBAL (the embedded Python of a real installation needs its symbols
// global), first as the loader finds libvapoursynth-script.so.0, then libvapoursynth-script.so, and
// then from places.libraryFolder, so that a program started from a desktop menu, without
// LD_LIBRARY_PATH, finds a VapourSynth under a prefix of its own. When the library in use is the one
// of places.libraryFolder, places.pythonFolder is added at the end of PYTHONPATH (unless it is there)
// before VSScript starts its Python, for the same reason.
// Each failure's error is one line that names the cause and what to do about it. Success removes the
// start-up error file that an earlier failed start left.
VapourSynthApis AcquireVapourSynth(const VapourSynthPlaces& places = BuildTimePlaces());

// PYTHONPATH with folder added at its end: the folder alone for an unset or empty one, the same
// value when it lists the folder already.
std::string PythonPathWith(const char* pythonPath, const std::string& folder);

// Ends the process with a failure status when the APIs could not be acquired: writes "Failed to
// initialize VSScript library" and the reason, and keeps both in the start-up error file, because a
// program started from a desktop launcher has no terminal and, at this point, no window.
[[noreturn]] void EndWithStartupFailure(const std::string& reason);

// Where EndWithStartupFailure keeps its lines: $XDG_STATE_HOME/fieldloom/startup-error.txt, with
// ~/.local/state for an unset XDG_STATE_HOME; empty when neither that nor HOME is set.
std::string StartupErrorFile();

} // namespace Video

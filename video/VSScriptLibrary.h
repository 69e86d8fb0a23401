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
VapourSynthApis AcquireVapourSynth();

} // namespace Video

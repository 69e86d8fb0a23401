#include "video/VSScriptLibrary.h"

#include <dlfcn.h>

// Defined only when the program is linked with a core of its own; null otherwise.
extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version) __attribute__((weak));

namespace Video {

namespace {

VSGetVSScriptAPI FindGetVSScriptAPI(std::string& error)
{
    if (getVSScriptAPI)
        return &getVSScriptAPI;
    for (const char* name : {"libvapoursynth-script.so.0", "libvapoursynth-script.so"}) {
        if (void* library = dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
            if (void* entry = dlsym(library, "getVSScriptAPI"))
                return reinterpret_cast<VSGetVSScriptAPI>(entry);
            error = std::string(name) + " has no getVSScriptAPI";
            return nullptr;
        }
        const char* reason = dlerror();
        if (error.empty() && reason)
            error = reason; // the first name's reason is the informative one
    }
    return nullptr;
}

} // namespace

VapourSynthApis AcquireVapourSynth()
{
    VapourSynthApis apis;
    const VSGetVSScriptAPI entry = FindGetVSScriptAPI(apis.error);
    if (!entry)
        return apis;
    apis.vssapi = entry(VSSCRIPT_API_VERSION);
    if (!apis.vssapi) {
        apis.error = "getVSScriptAPI(0x40001) returned NULL";
        return apis;
    }
    apis.vsapi = apis.vssapi->getVSAPI(VAPOURSYNTH_API_VERSION);
    if (!apis.vsapi) {
        apis.vssapi = nullptr;
        apis.error = "getVSAPI(0x40000) returned NULL";
    }
    return apis;
}

} // namespace Video

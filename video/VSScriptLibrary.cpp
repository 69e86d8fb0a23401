#include "video/VSScriptLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

#include "diagnostics/Diagnostics.h"
#include "project/FileAccess.h"

// Defined only when the program is linked with a core of its own; null otherwise.
extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version) __attribute__((weak));

namespace Video {

namespace {

constexpr const char* kLibraryName = "libvapoursynth-script.so.0";
constexpr const char* kStartupFailure = "Failed to initialize VSScript library";

// The loader's text names the file it could not find: the library itself when VapourSynth is not on
// its path, or a library that one needs.
std::string LoadFailureReason(const std::string& loaderText)
{
    const std::string missing = std::string(kLibraryName) + ": cannot open shared object file";
    if (loaderText.rfind(missing, 0) == 0)
        return std::string("VapourSynth's ") + kLibraryName +
               " was not found: install VapourSynth, or add its lib folder to LD_LIBRARY_PATH";
    return std::string("VapourSynth's ") + kLibraryName + " could not be loaded (" + loaderText +
           "): install what it needs, or reinstall VapourSynth";
}

VSGetVSScriptAPI FindGetVSScriptAPI(std::string& error)
{
    if (getVSScriptAPI)
        return &getVSScriptAPI;
    for (const char* name : {kLibraryName, "libvapoursynth-script.so"}) {
        if (void* library = dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
            if (void* entry = dlsym(library, "getVSScriptAPI"))
                return reinterpret_cast<VSGetVSScriptAPI>(entry);
            error = std::string(name) + " has no getVSScriptAPI: it is not VapourSynth's VSScript library";
            return nullptr;
        }
        const char* reason = dlerror();
        if (error.empty() && reason)
            error = LoadFailureReason(reason); // the first name's reason is the informative one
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
    // VSScript gives no API when its Python cannot import the vapoursynth module, and when it is
    // older than the version asked for (then the older version is still given).
    apis.vssapi = entry(VSSCRIPT_API_VERSION);
    if (!apis.vssapi) {
        apis.error = entry(VS_MAKE_VERSION(VSSCRIPT_API_MAJOR, 0))
                         ? "VapourSynth's VSScript is older than API 4.1: install a newer VapourSynth"
                         : "VapourSynth's Python module could not be loaded: check that PYTHONPATH holds the "
                           "site-packages of the Python that VapourSynth was built for";
        return apis;
    }
    apis.vsapi = apis.vssapi->getVSAPI(VAPOURSYNTH_API_VERSION);
    if (!apis.vsapi) {
        apis.vssapi = nullptr;
        apis.error = "VapourSynth's core does not offer API 4.0: install VapourSynth R55 or newer";
    }
    return apis;
}

std::string StartupErrorFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (state && *state)
        folder = state;
    else if (home && *home)
        folder = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    return (folder / "fieldloom" / "startup-error.txt").string();
}

void EndWithStartupFailure(const std::string& reason)
{
    const std::string lines = std::string(kStartupFailure) + "\n" + reason + "\n";
    Diagnostics::Write(std::string(kStartupFailure) + "\n");
    Diagnostics::Write(reason + "\n");
    const std::string file = StartupErrorFile();
    if (!file.empty()) {
        try {
            Project::CreateFolderFor(file);
            Project::WriteOwnFileAtomically(file, lines);
        } catch (const std::exception& error) {
            Diagnostics::Printf("Could not keep these lines in %s: %s\n", file.c_str(), error.what());
        }
    }
    std::exit(EXIT_FAILURE);
}

} // namespace Video

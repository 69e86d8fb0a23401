// Finding and opening VapourSynth's VSScript library, and the start-up failure a missing one ends in.
#include "video/VSScriptLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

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
std::string LoadFailureReason(const std::string& loaderText, const std::string& builtFolder)
{
    const std::string missing = std::string(kLibraryName) + ": cannot open shared object file";
    if (loaderText.rfind(missing, 0) == 0)
        return std::string("VapourSynth's ") + kLibraryName +
               " was not found: install VapourSynth, or add its lib folder to LD_LIBRARY_PATH" +
               (builtFolder.empty() ? "" : " (it is not in " + builtFolder + ", where it was when Fieldloom was built)");
    return std::string("VapourSynth's ") + kLibraryName + " could not be loaded (" + loaderText +
           "): install what it needs, or reinstall VapourSynth";
}

struct FoundEntry {
    VSGetVSScriptAPI entry = nullptr;
    // The entry is the one of places.libraryFolder's library.
    bool fromBuildTimeFolder = false;
};

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

FoundEntry FindGetVSScriptAPI(const VapourSynthPlaces& places, std::string& error)
{
    if (getVSScriptAPI)
        return {&getVSScriptAPI};
    std::vector<std::string> names{kLibraryName, "libvapoursynth-script.so"};
    if (!places.libraryFolder.empty())
        names.push_back((std::filesystem::path(places.libraryFolder) / kLibraryName).string());
    for (const std::string& name : names) {
        // The loader looks for a library's dependencies on its own path, not beside the library: the
        // core library of the same folder is loaded first, so that the script library finds it.
        if (name == names.back() && !places.libraryFolder.empty())
            dlopen((std::filesystem::path(places.libraryFolder) / "libvapoursynth.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            void* entry = dlsym(library, "getVSScriptAPI");
            if (!entry) {
                error = name + " has no getVSScriptAPI: it is not VapourSynth's VSScript library";
                return {};
            }
            // The loader's own search may have found the build-time library too.
            Dl_info info{};
            const bool fromFolder = !places.libraryFolder.empty() && dladdr(entry, &info) && info.dli_fname &&
                                    SameFolder(std::filesystem::path(info.dli_fname).parent_path(), places.libraryFolder);
            error.clear();
            return {reinterpret_cast<VSGetVSScriptAPI>(entry), fromFolder};
        }
        const char* reason = dlerror();
        if (error.empty() && reason)
            error = LoadFailureReason(reason, places.libraryFolder); // the first name's reason is the informative one
    }
    return {};
}

} // namespace

VapourSynthPlaces BuildTimePlaces()
{
    return {FIELDLOOM_VS_LIBRARY_FOLDER, FIELDLOOM_VS_PYTHON_FOLDER};
}

std::string PythonPathWith(const char* pythonPath, const std::string& folder)
{
    const std::string current = pythonPath ? pythonPath : "";
    if (current.empty())
        return folder;
    for (std::size_t start = 0; start <= current.size();) {
        const std::size_t end = std::min(current.find(':', start), current.size());
        if (current.compare(start, end - start, folder) == 0)
            return current;
        start = end + 1;
    }
    return current + ":" + folder;
}

VapourSynthApis AcquireVapourSynth(const VapourSynthPlaces& places)
{
    VapourSynthApis apis;
    const FoundEntry found = FindGetVSScriptAPI(places, apis.error);
    const VSGetVSScriptAPI entry = found.entry;
    if (!entry)
        return apis;
    // The library's own Python module, for a VSScript whose Python would not find it by itself.
    std::error_code missing;
    if (found.fromBuildTimeFolder && !places.pythonFolder.empty() &&
        std::filesystem::is_directory(places.pythonFolder, missing))
        setenv("PYTHONPATH", PythonPathWith(std::getenv("PYTHONPATH"), places.pythonFolder).c_str(), 1);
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
        return apis;
    }
    // A good start: the reason an earlier start failed no longer holds.
    const std::string failure = StartupErrorFile();
    std::error_code ignored;
    if (!failure.empty())
        std::filesystem::remove(failure, ignored);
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

// Loading Fieldloom's own copy of the IVTC filter plugin into a core that lacks it.
#include "video/IvtcPluginLocation.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"

namespace Video {

namespace {

// Loads a plugin file by path into a core that does not know the plugin's identifier yet. The
// folders gathered at build time and at run time become an ordered list of full file paths, and
// the loader walks that list until the core reports the identifier. Building the list does not
// check that the files exist; the loader does that, so a folder that is unknown or missing costs
// nothing but a skipped entry.
constexpr const char* kPluginFile = "libfieldloom_ivtc.so";

std::string ProgramFolder()
{
    // With an error code given, a failed read does not throw; the empty string it yields drops the
    // program-relative candidate and makes SameFolder false.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

bool SameFolder(const std::string& a, const std::string& b)
{
    std::error_code error;
    // Compares the folders on disk, not their spelling, so symbolic links match; a folder that
    // does not exist counts as different.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error);
}

} // namespace

IvtcPluginPlaces BuildTimeIvtcPluginPlaces()
{
    return {ProgramFolder(), FIELDLOOM_CONFIGURED_PLUGIN_FOLDER, FIELDLOOM_VS_LIBRARY_FOLDER, FIELDLOOM_BUILD_FOLDER,
            FIELDLOOM_BUILT_PLUGIN};
}

std::vector<std::string> IvtcPluginCandidates(const IvtcPluginPlaces& places)
{
    namespace fs = std::filesystem;
    std::vector<std::string> installed;
    if (!places.configuredFolder.empty())
        installed.push_back((fs::path(places.configuredFolder) / kPluginFile).string());
    if (!places.vapourSynthLibraryFolder.empty())
        installed.push_back((fs::path(places.vapourSynthLibraryFolder) / "vapoursynth" / kPluginFile).string());
    // A program in /usr/bin gives /usr/lib/vapoursynth/libfieldloom_ivtc.so.
    if (!places.programFolder.empty())
        installed.push_back((fs::path(places.programFolder).parent_path() / "lib" / "vapoursynth" / kPluginFile).string());
    std::vector<std::string> candidates;
    const bool inBuildTree = SameFolder(places.programFolder, places.buildFolder);
    if (inBuildTree && !places.builtPlugin.empty())
        candidates.push_back(places.builtPlugin);
    candidates.insert(candidates.end(), installed.begin(), installed.end());
    if (!inBuildTree && !places.builtPlugin.empty())
        candidates.push_back(places.builtPlugin);
    return candidates;
}

bool EnsureIvtcPlugin(const VSAPI& vsapi, VSCore* core, const std::vector<std::string>& candidates)
{
    if (vsapi.getPluginByID(Schema::kPluginIdentifier, core))
        return true;
    // Shared by all cores and threads; exchange returns the old value, so one caller alone prints
    // the notice.
    static std::atomic<bool> s_LoadSaid{false};
    std::string tried;
    std::string failures;
    for (const std::string& candidate : candidates) {
        tried += (tried.empty() ? "" : ", ") + candidate;
        std::error_code error;
        // A path that is no regular file is skipped without a failure text, but it is already in
        // the list of places tried.
        if (!std::filesystem::is_regular_file(candidate, error))
            continue;
        VSMap* arguments = vsapi.createMap();
        vsapi.mapSetData(arguments, "path", candidate.c_str(), static_cast<int>(candidate.size()), dtUtf8, maReplace);
        VSMap* result = vsapi.invoke(vsapi.getPluginByID("com.vapoursynth.std", core), "LoadPlugin", arguments);
        vsapi.freeMap(arguments);
        // The message belongs to the result map, so it is copied into failures before the map is
        // freed.
        const char* message = vsapi.mapGetError(result);
        if (message)
            failures += std::string("; ") + candidate + ": " + message;
        vsapi.freeMap(result);
        // The identifier decides, not the absence of an error: a file that loads but registers
        // another plugin does not end the search.
        if (vsapi.getPluginByID(Schema::kPluginIdentifier, core)) {
            if (!s_LoadSaid.exchange(true))
                Diagnostics::Printf("The IVTC filter plugin (%s) is not where VapourSynth loads plugins by itself; "
                                    "loaded Fieldloom's own copy, %s\n",
                                    Schema::kPluginIdentifier, candidate.c_str());
            return true;
        }
    }
    Diagnostics::Printf("The IVTC filter plugin (%s) is not loaded and no copy of it loads (looked for %s%s): "
                        "install Fieldloom with `cmake --install`, or put %s where VapourSynth loads plugins "
                        "(its <libdir>/vapoursynth, or the UserPluginDir of vapoursynth.conf)\n",
                        Schema::kPluginIdentifier, tried.empty() ? "no file" : tried.c_str(), failures.c_str(),
                        kPluginFile);
    return false;
}

} // namespace Video

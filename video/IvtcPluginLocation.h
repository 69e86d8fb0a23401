// The IVTC filter plugin when the core has not loaded it by itself (it is not where VapourSynth
// autoloads plugins): Fieldloom's own copy is loaded by path, from where the install put it or from
// the build tree, and a core without any copy gets a message that says what to do.
#pragma once

#include <string>
#include <vector>

#include "vsabi/VapourSynth4.h"

namespace Video {

// Where copies of the plugin may be, as the build knows them.
struct IvtcPluginPlaces {
    // The running program's folder (<prefix>/bin once installed; empty when unknown).
    std::string programFolder;
    // The folder `cmake --install` was configured to put the plugin in (FIELDLOOM_VS_PLUGIN_DIR), or
    // empty.
    std::string configuredFolder;
    // VapourSynth's library folder as pkg-config found it when building, or empty.
    std::string vapourSynthLibraryFolder;
    // The build tree's folder and the plugin built there.
    std::string buildFolder;
    std::string builtPlugin;
};
IvtcPluginPlaces BuildTimeIvtcPluginPlaces();

// The files to try, in order: a program run from the build tree takes the plugin built beside it
// first; an installed one the copies an install puts in place (the configured folder,
// <libdir>/vapoursynth of VapourSynth's library folder, <prefix>/lib/vapoursynth beside the
// program's bin folder), the build tree's last.
std::vector<std::string> IvtcPluginCandidates(const IvtcPluginPlaces& places);

// Makes the core have the plugin: true when it has it already or a copy of the candidates (the first
// that loads) does. Loading one says so once per process; when none loads, the message names the
// files looked for and what to do, and false is returned.
bool EnsureIvtcPlugin(const VSAPI& vsapi, VSCore* core, const std::vector<std::string>& candidates);

} // namespace Video

// The output with the presets applied, for the preview: each preset that applies to some frames is
// run as the exported script runs it (its Python with `vs`, `core` and `clip` at hand, `clip` what it
// leaves), in the script's own environment and core, and its frames are spliced into the output's
// ranges; the frames outside them are the output's own. A preset that fails, leaves no clip or changes
// the frame count, size or format stops the preview with a message naming it (and, for Python's
// errors, its line: the text is evaluated as the file "preset NAME").
#pragma once

#include <string>
#include <vector>

#include "project/Presets.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

struct PresetClip {
    VSNode* clip = nullptr; // a reference of the caller's, or null with error set
    std::string error;
};

// clip's reference is handed over in every case. Runs Python: call it where a long evaluation is
// no harm (off the UI thread), and not while another thread uses the script.
PresetClip ApplyPresets(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, VSScript* script, VSNode* clip,
                        const std::vector<Project::Preset>& presets);

} // namespace Video

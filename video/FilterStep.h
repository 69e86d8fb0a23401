// The one call shape of every VapourSynth filter the tool applies to its clips: a plugin function
// given a clip and its own arguments, the clip's reference handed over, one new reference back, and a
// failure written once and passed on as a null clip, so that a chain of steps needs no checks between
// them.
#pragma once

#include <functional>

#include "vsabi/VapourSynth4.h"

namespace Video {

struct FilterFunction {
    const char* pluginId; // e.g. "com.vapoursynth.std"
    const char* name;     // e.g. "SeparateFields"
};

// Sets a step's arguments beyond "clip". Returns false, after writing why, when the call cannot be
// made.
using FilterArguments = std::function<bool(VSMap* arguments)>;

// Applies function to clip and returns a new reference to the result. The caller's reference to clip
// is handed over in every case. On failure (the plugin is missing, the arguments cannot be set, the
// filter reports an error or gives no clip) the reason is written and the result is null. A null clip
// means an earlier step has failed and said so: no call is made and the result is null.
VSNode* ApplyFilterStep(const VSAPI& vsapi, VSCore* core, const FilterFunction& function, VSNode* clip,
                        const FilterArguments& setArguments = {});

// False, after writing why (starting with whose, for example "The script's clip"), when the clip's
// format or frame size varies from frame to frame: images have one size, the packing and the
// measuring one format.
bool HasConstantFormatAndSize(const VSAPI& vsapi, VSNode* clip, const char* whose);

} // namespace Video

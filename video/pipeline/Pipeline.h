// What the script loading, the output clip and the frame fetch share: the one call shape of every
// VapourSynth filter the workspace applies, the display conversion, releasing the output clip and the
// frame-level packing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>

#include "shell/Walnut/Image.h"

#include "vsabi/VapourSynth4.h"

class ExampleLayer;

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
// format or frame size varies from frame to frame: images have one size and the packing one format.
bool HasConstantFormatAndSize(const VSAPI& vsapi, VSNode* clip, const char* whose);

// The clip as 8-bit planar RGB for display: kept as it is when it already is, converted with
// ConvertToRGB24 otherwise. A clip whose format or frame size varies is refused (see
// HasConstantFormatAndSize) and the result is null. The reference of clip is handed over; null gives null.
VSNode* ToDisplayRgb(ExampleLayer& layer, VSCore* core, VSNode* clip, const char* whose);

// Replaces every slot's image with a new, unfilled one of the clip's frame size, and gives the clip's
// width, height and frame count: a load or a rebuild always makes new images, also when the size did
// not change.
template <std::size_t SlotCount>
std::tuple<int32_t, int32_t, int32_t> ReplaceSlotImages(const VSAPI& vsapi, VSNode* clip,
                                                        std::array<std::shared_ptr<Walnut::Image>, SlotCount>& images)
{
    const VSVideoInfo& info = *vsapi.getVideoInfo(clip);
    for (auto& image : images)
        image = std::make_shared<Walnut::Image>(static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                                                Walnut::PixelFormat::Rgba8);
    return {info.width, info.height, info.numFrames};
}

// Releases the output clip and its images; no output frame is fetched or drawn until the next
// rebuild.
void ReleaseOutputClip(ExampleLayer& layer);

} // namespace Video

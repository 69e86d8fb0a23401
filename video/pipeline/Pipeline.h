// What the script loading, the output clip and the frame fetches share: the display form of a clip,
// the slot images of a new clip, releasing the output clip, and the caching of arriving frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>

#include "shell/Walnut/Image.h"
#include "video/FrameFetcher.h"

#include "vsabi/VapourSynth4.h"

class ExampleLayer;

namespace Video {

// The clip as the window shows it (Video::ToDisplayRgb), over the workspace's API table.
VSNode* ToDisplayRgb(ExampleLayer& layer, VSCore* core, VSNode* clip, const char* whose);

// Replaces every slot's image with a new, unfilled one of the clip's frame size, which shows no
// frame yet, and gives the clip's width, height and frame count: a load or a rebuild always makes new
// images, also when the size did not change.
template <std::size_t SlotCount>
std::tuple<int32_t, int32_t, int32_t> ReplaceSlotImages(const VSAPI& vsapi, VSNode* clip,
                                                        std::array<std::shared_ptr<Walnut::Image>, SlotCount>& images,
                                                        std::array<FrameKey, SlotCount>& shown)
{
    const VSVideoInfo& info = *vsapi.getVideoInfo(clip);
    for (auto& image : images)
        image = std::make_shared<Walnut::Image>(static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height),
                                                Walnut::PixelFormat::Rgba8);
    shown.fill({});
    return {info.width, info.height, info.numFrames};
}

// Releases the output clip and its images, and drops a rebuild on its way; no output frame is
// fetched or drawn until the next rebuild.
void ReleaseOutputClip(ExampleLayer& layer);

// A result taken from the fetcher into the picture cache when it is of a current clip and wanted;
// true then. The first failed request says why (every one after it would say the same) and stops
// further requests (ExampleLayer::m_FrameError). A result not cached lets its memory go back to its
// pool.
bool CacheResult(ExampleLayer& layer, FrameResult& result, const std::function<bool(const FrameKey&)>& isWanted);

} // namespace Video

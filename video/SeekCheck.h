// Whether the script's source gives the same pictures when it is asked for frames out of order as
// when it reads them one after another. Some sources land a few frames off after a seek (MPEG-2 in
// Matroska through a threaded decoder does), while reading in order is right; the window seeks on
// every jump, so such a source would show fields other than the ones it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vsabi/VapourSynth4.h"

namespace Video {

// The frames the check compares: the first inOrder frames read one after another, and of those the
// ones in seekTo reached by seeks from the start of a fresh copy of the clip. The frames read in
// order reach past two of a DVD's or a broadcast's groups of pictures (15 frames), so that a seek has
// to decode from a key frame; the seeks go forward first, then back.
struct SeekCheckPlan {
    int inOrder = 0;
    std::vector<int> seekTo;
};
SeekCheckPlan PlanSeekCheck(int frameCount);

// A digest of a frame's pixels, plane by plane and row by row (never the padding past a row).
uint64_t FrameDigest(const VSAPI& vsapi, const VSFrame* frame);

// The first frame of plan.seekTo whose digest after the seek differs from the one read in order;
// none when they all agree (or a digest is missing).
std::optional<int> FirstFrameSeekedWrong(const SeekCheckPlan& plan, const std::vector<uint64_t>& inOrder,
                                         const std::vector<uint64_t>& afterSeek);

// Reads the plan's frames of clip (the script's output, before anything else asked it for frames)
// in order, evaluates the script once more for a fresh clip and seeks in that. Returns the warning
// for the user when they differ; none when they agree, or when a frame or the second evaluation fails
// (which the window reports where it happens).
std::optional<std::string> CheckSeeking(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, VSNode* clip,
                                        const std::string& scriptPath);

} // namespace Video

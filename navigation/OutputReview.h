// The review view's arithmetic over output frames: stepping and its ends, when each frame starts
// while playing (film frames last five half-fields, a video cycle's frames four), the frame that is
// due on the play clock and the one to show when the core has not delivered it, the order the
// frames ahead are fetched in, and the size the picture is drawn at. Plain functions over values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "project/Ranges.h"

namespace Navigation {

// The frame `delta` frames from `frame`, kept inside a clip of frameCount frames (0 for none).
int StepOutputFrame(int frame, int delta, int frameCount);

// The frame of a rebuilt output at the place `frame` had in the one before it (built with the video
// cycles `before`, the new one with `after`): the same cycle, at the same position, or at the cycle's
// last frame when it gives fewer now; kept inside a clip of frameCount frames.
int FrameAtSamePlace(const Project::RangeSet& before, const Project::RangeSet& after, int frame, int frameCount);

// The output clip as the play clock reads it: which cycles give five frames, how many frames there
// are, and the rate of the fields they are made of (num / den fields per second).
struct OutputTimeline {
    Project::RangeSet videoCycles;
    int frameCount = 0;
    int64_t fieldRateNum = 0;
    int64_t fieldRateDen = 0;

    bool HasRate() const { return fieldRateNum > 0 && fieldRateDen > 0; }
};

// A cycle lasts ten fields, twenty half-fields: a film cycle's four frames five each, a video
// cycle's five frames four each. Time on the output is counted in half-fields, so both are whole.
constexpr int64_t kHalfFieldsPerCycle = 20;

// When the frame starts, in half-fields from the clip's start.
int64_t FrameStartHalfFields(const OutputTimeline& timeline, int frame);
// The frame that is on screen at that time: the last one that has started, inside the clip.
int FrameAtHalfFields(const OutputTimeline& timeline, int64_t halfFields);
// "00:01:02.345": when the frame starts; empty without a rate.
std::string FrameTimeText(const OutputTimeline& timeline, int frame);

// Playing: the frame it started from, and when (nanoseconds of any steady clock).
struct PlayStart {
    int frame = 0;
    int64_t atNanoseconds = 0;
};

// The frame due at `nowNanoseconds`: the clock runs on from the start whatever was shown, so a core
// that cannot keep up loses frames rather than time.
int DueFrame(const OutputTimeline& timeline, const PlayStart& start, int64_t nowNanoseconds);

// The frame to show when `due` is due and `shown` is on screen: the latest frame after shown, up to
// due, whose picture is at hand (the frames between are dropped); shown itself when none is.
int FrameToShow(int shown, int due, const std::function<bool(int)>& isAtHand);

// The frames to have at hand, most wanted first: `frame`, then up to `ahead` frames after it in the
// direction of travel, then the one behind it; only frames inside the clip.
std::vector<int> PrefetchOrder(int frame, int direction, int ahead, int frameCount);

// The picture's size in the area: its own size when it fits (1:1), else the largest size of its
// aspect that does; whole pixels.
struct PictureSize {
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const PictureSize& other) const { return width == other.width && height == other.height; }
};
PictureSize FitPicture(float areaWidth, float areaHeight, int pictureWidth, int pictureHeight);

// The review view's caption: "Output frame 1234 of 5000 · 00:00:51.468 · cycle 308 · fields 3080 +
// 3081", the cycle marked "(video)" when it is kept as video, the fields as the frame's properties
// name them (left out while they are not known; one field twice is a frame built from it alone), and
// for a frame without a match the frame its freeze label says it shows.
std::string ReviewCaption(const OutputTimeline& timeline, int frame, const std::vector<int64_t>& fields,
                          const std::string& freezeLabel);

} // namespace Navigation

// The review view's stepping, play clock, prefetch order and picture fit.
#include "navigation/OutputReview.h"

#include <algorithm>
#include <cmath>

#include "navigation/ClipGeometry.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Navigation {

namespace {

// Converts between output frames, half-field time and wall-clock time for the review view.
// FrameStartHalfFields and FrameAtHalfFields are the two directions of one mapping, through the
// cycle a frame lies in. Playback asks DueFrame for the frame the clock has reached, and
// FrameToShow then settles for the latest one at hand. Nothing here keeps state, so each result
// depends on the arguments alone.
constexpr int64_t kHalfFieldsPerFilmFrame = kHalfFieldsPerCycle / Schema::kOutputFramesPerCycle;
constexpr int64_t kHalfFieldsPerVideoFrame = kHalfFieldsPerCycle / Schema::kVideoFramesPerCycle;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Hours of nanoseconds times a field rate's numerator pass 64 bits.
__extension__ typedef __int128 Wide;

int64_t HalfFieldsPerFrame(const OutputTimeline& timeline, int cycle)
{
    return Project::Contains(timeline.videoCycles, cycle) ? kHalfFieldsPerVideoFrame : kHalfFieldsPerFilmFrame;
}

} // namespace

int StepOutputFrame(int frame, int delta, int frameCount)
{
    if (frameCount <= 0)
        return 0;
    // Widened first, because frame plus a large delta could overflow an int before the clamp sees
    // it.
    const int64_t to = int64_t{frame} + delta;
    return static_cast<int>(std::clamp<int64_t>(to, 0, frameCount - 1));
}

int FrameAtSamePlace(const Project::RangeSet& before, const Project::RangeSet& after, int frame, int frameCount)
{
    const Project::FramePlace place = Project::PlaceOfOutputFrame(before, frame);
    const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(after, place.cycle);
    // Position 4 of a video cycle that is now film becomes position 3, the last of its four
    // frames. The step of 0 is there only for its clamp to the clip.
    return StepOutputFrame(frames.first + std::min(place.position, frames.count - 1), 0, frameCount);
}

int64_t FrameStartHalfFields(const OutputTimeline& timeline, int frame)
{
    const Project::FramePlace place = Project::PlaceOfOutputFrame(timeline.videoCycles, std::max(frame, 0));
    // Whole cycles all last 20, so only the position inside the cycle depends on its kind. Without
    // video, frame 6 is position 2 of cycle 1 and starts at 20 + 2 * 5 = 30.
    return kHalfFieldsPerCycle * place.cycle + place.position * HalfFieldsPerFrame(timeline, place.cycle);
}

int FrameAtHalfFields(const OutputTimeline& timeline, int64_t halfFields)
{
    if (timeline.frameCount <= 0)
        return 0;
    const int last = timeline.frameCount - 1;
    // Past the last frame's start the last frame stays; this also keeps the cycle number small.
    if (halfFields >= FrameStartHalfFields(timeline, last))
        return last;
    const int64_t time = std::max<int64_t>(halfFields, 0);
    const int cycle = static_cast<int>(time / kHalfFieldsPerCycle);
    // Without video, time 33 falls in cycle 1 with 13 left over, and 13 / 5 gives position 2,
    // which is frame 6.
    const int position = static_cast<int>(time % kHalfFieldsPerCycle / HalfFieldsPerFrame(timeline, cycle));
    return std::min(Project::OutputFramesOfCycle(timeline.videoCycles, cycle).first + position, last);
}

std::string FrameTimeText(const OutputTimeline& timeline, int frame)
{
    if (!timeline.HasRate())
        return {};
    // A half-field is a unit of a clock at twice the field rate.
    return TimeText(FrameStartHalfFields(timeline, frame), 2 * timeline.fieldRateNum, timeline.fieldRateDen);
}

int DueFrame(const OutputTimeline& timeline, const PlayStart& start, int64_t nowNanoseconds)
{
    if (!timeline.HasRate())
        return start.frame;
    // A clock reading before the start counts as no time passed, so play never runs backwards.
    const Wide elapsed = std::max<int64_t>(nowNanoseconds - start.atNanoseconds, 0);
    // Multiplies before dividing and always measures from the start, so rounding down never adds
    // up from call to call. At 60000/1001 fields per second, one second gives 119 half-fields,
    // which is frame 23 of a film clip started at 0.
    const Wide halfFields = elapsed * 2 * timeline.fieldRateNum / (Wide{timeline.fieldRateDen} * kNanosecondsPerSecond);
    const Wide at = FrameStartHalfFields(timeline, start.frame) + halfFields;
    // Capped while still wide, since narrowing a larger value would not keep its size.
    return FrameAtHalfFields(timeline, static_cast<int64_t>(std::min<Wide>(at, INT64_MAX)));
}

int FrameToShow(int shown, int due, const std::function<bool(int)>& isAtHand)
{
    // Searches back from due, so the first hit is the latest picture. When due is not after shown,
    // isAtHand is never asked and the picture stays.
    for (int frame = due; frame > shown; --frame)
        if (isAtHand(frame))
            return frame;
    return shown;
}

std::vector<int> PrefetchOrder(int frame, int direction, int ahead, int frameCount)
{
    std::vector<int> order;
    const auto add = [&](int64_t f) {
        if (f >= 0 && f < frameCount)
            order.push_back(static_cast<int>(f));
    };
    // Step 0 adds the frame itself. Frame 10 with direction -1 and ahead 2 gives 10, 9, 8, 11,
    // less those outside the clip.
    for (int64_t step = 0; step <= ahead; ++step)
        add(frame + step * direction);
    add(int64_t{frame} - direction);
    return order;
}

PictureSize FitPicture(float areaWidth, float areaHeight, int pictureWidth, int pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0.0f || areaHeight <= 0.0f)
        return {};
    const auto width = static_cast<float>(pictureWidth);
    const auto height = static_cast<float>(pictureHeight);
    if (width <= areaWidth && height <= areaHeight)
        return {width, height};
    // The side that meets the area's edge takes the area's length, the other its share of it.
    if (areaWidth * height <= areaHeight * width)
        return {std::floor(areaWidth), std::floor(height * areaWidth / width)};
    // Here the height is the tighter limit: a 720 by 480 picture in an 800 by 240 area becomes 360
    // by 240.
    return {std::floor(width * areaHeight / height), std::floor(areaHeight)};
}

std::string ReviewCaption(const OutputTimeline& timeline, int frame, const std::vector<int64_t>& fields,
                          const std::string& freezeLabel)
{
    constexpr const char* kDot = " \xC2\xB7 ";
    const Project::FramePlace place = Project::PlaceOfOutputFrame(timeline.videoCycles, frame);
    std::string text = "Output frame " + std::to_string(frame) + " of " + std::to_string(timeline.frameCount);
    if (const std::string time = FrameTimeText(timeline, frame); !time.empty())
        text += kDot + time;
    // kDot and a literal are both character pointers, which cannot be added, so one becomes a
    // std::string first.
    text += kDot + std::string("cycle ") + std::to_string(place.cycle);
    if (Project::Contains(timeline.videoCycles, place.cycle))
        text += " (video)";
    // This returns early, so a frame built from one field never carries the freeze label.
    if (fields.size() == 2 && fields[0] == fields[1])
        return text + kDot + "field " + std::to_string(fields[0]) + " alone";
    if (fields.size() == 2)
        text += kDot + std::string("fields ") + std::to_string(fields[0]) + " + " + std::to_string(fields[1]);
    if (!freezeLabel.empty())
        text += kDot + std::string("no match: shows frame ") + freezeLabel;
    return text;
}

} // namespace Navigation

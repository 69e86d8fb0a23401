// Cycle, field, output frame and time arithmetic over a clip's counts, and the text the workspace
// shows for them.
#include "navigation/ClipGeometry.h"

#include <algorithm>
#include <cstdio>

#include "project/RangeText.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Navigation {

namespace {
// Turns field and frame counts into cycle numbers, times and the text shown for them, without
// keeping any state. WhereAmI ties the rest together, joining the cycle, its fields, output
// frames, time and scene into one line and leaving out what the clip cannot supply. The 128-bit
// type lets TimeText scale a frame number without overflowing.
__extension__ typedef __int128 Wide;
} // namespace

int64_t CycleCount(int64_t fieldCount)
{
    // Rounds up: with ten fields to a cycle, 25 fields make 3 cycles.
    return fieldCount <= 0 ? 0 : (fieldCount + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle;
}

int64_t LastCycle(int64_t fieldCount)
{
    return std::max<int64_t>(0, CycleCount(fieldCount) - 1);
}

int64_t ClampCycle(int64_t cycle, int64_t fieldCount)
{
    // LastCycle is at least 0, so the bounds are in order even for an empty clip, as std::clamp
    // requires.
    return std::clamp<int64_t>(cycle, 0, LastCycle(fieldCount));
}

std::string TimeText(int64_t outputFrame, int64_t fpsNum, int64_t fpsDen)
{
    if (fpsNum <= 0 || fpsDen <= 0 || outputFrame < 0)
        return {};
    const Wide scaled = Wide{outputFrame} * fpsDen * 1000;
    // Adding fpsNum - 1 rounds the division up. Frame 1 at 24000/1001 starts at 41.708 ms and
    // gives 42; 41 would fall within frame 0.
    const int64_t ms = static_cast<int64_t>((scaled + fpsNum - 1) / fpsNum);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string FieldCellText(int slot, int64_t field)
{
    const std::string next = slot == Schema::kNextCycleSlot ? ", the next cycle's first" : "";
    return "Field " + std::to_string(slot + 1) + " (field " + std::to_string(field) + next + ")";
}

std::string OutputCellText(int k, int64_t outputFrame)
{
    return "Frame " + std::to_string(k + 1) + " (output frame " + std::to_string(outputFrame) + ")";
}

std::string WhereAmI(int64_t cycle, const ClipFacts& clip, int64_t sceneFirst, int64_t sceneLast)
{
    const int64_t firstField = cycle * Schema::kFieldsPerCycle;
    if (firstField >= clip.fieldCount)
        return "Cycle " + std::to_string(cycle) + " of " + std::to_string(CycleCount(clip.fieldCount)) + " \xC2\xB7 no fields";
    // A partial last cycle ends at the clip's last field.
    const int64_t lastField = std::min(firstField + Schema::kFieldsPerCycle, clip.fieldCount) - 1;
    std::string line = "Cycle " + std::to_string(cycle) + " of " + std::to_string(CycleCount(clip.fieldCount)) +
                       " \xC2\xB7 " + Project::RangeText("fields", firstField, lastField);
    const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(clip.videoCycles, static_cast<int>(cycle));
    const int64_t firstFrame = frames.first;
    // Also false when there is no output clip, as its frame count is then 0.
    if (firstFrame < clip.outputFrameCount) {
        const int64_t lastFrame = std::min<int64_t>(firstFrame + frames.count, clip.outputFrameCount) - 1;
        line += " \xC2\xB7 " + Project::RangeText("output frames", firstFrame, lastFrame);
        if (clip.HasFrameRate()) // a constant rate: the output has no video cycles
            line += " \xC2\xB7 " + TimeText(firstFrame, clip.fpsNum, clip.fpsDen);
    }
    line += " \xC2\xB7 scene: " + Project::RangeText("fields", sceneFirst, sceneLast);
    return line;
}

} // namespace Navigation

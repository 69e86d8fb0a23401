// The cycles that stay video, their output frames, and the edit of the mark.
#include "project/VideoRanges.h"

#include <cstdint>
#include <optional>

#include "project/Schema.h"

namespace Project {

using nlohmann::json;
using Schema::kFieldsPerCycle;

RangeSet VideoCycles(const json& document)
{
    if (!document.is_object())
        return {};
    const auto member = document.find(Schema::kVideoRangesKey);
    return member == document.end() ? RangeSet{} : ReadRanges(*member);
}

std::optional<RangeSet> StrictVideoCycles(const json& document, int fieldCount, std::string& problem)
{
    const auto member = document.is_object() ? document.find(Schema::kVideoRangesKey) : document.end();
    if (member == document.end())
        return RangeSet{};
    std::optional<RangeSet> cycles = ReadRangesStrictly(*member, problem);
    const int wholeCycles = fieldCount / kFieldsPerCycle;
    if (cycles && !cycles->empty() && cycles->back().last >= wholeCycles) {
        problem = " reach cycle " + std::to_string(cycles->back().last) + ", but the clip's " + std::to_string(fieldCount)
            + " fields make " + std::to_string(wholeCycles) + " whole cycles: the project was made for a longer clip";
        return std::nullopt;
    }
    return cycles;
}

CycleOutputFrames OutputFramesOfCycle(const RangeSet& videoCycles, int cycle)
{
    const int extra = Schema::kVideoFramesPerCycle - Schema::kOutputFramesPerCycle;
    return {Schema::kOutputFramesPerCycle * cycle + extra * CountBelow(videoCycles, cycle),
            Contains(videoCycles, cycle) ? Schema::kVideoFramesPerCycle : Schema::kOutputFramesPerCycle};
}

FramePlace PlaceOfOutputFrame(const RangeSet& videoCycles, int outputFrame)
{
    // Walk the video ranges in order: before each one the cycles are film, four frames each.
    int cycle = 0;
    int frame = 0; // the first output frame of cycle
    for (const InclusiveRange& range : videoCycles) {
        const int filmFrames = Schema::kOutputFramesPerCycle * (range.first - cycle);
        if (outputFrame < frame + filmFrames)
            break;
        frame += filmFrames;
        cycle = range.first;
        const int videoFrames = Schema::kVideoFramesPerCycle * range.Size();
        if (outputFrame < frame + videoFrames)
            return {cycle + (outputFrame - frame) / Schema::kVideoFramesPerCycle,
                    (outputFrame - frame) % Schema::kVideoFramesPerCycle};
        frame += videoFrames;
        cycle = range.last + 1;
    }
    return {cycle + (outputFrame - frame) / Schema::kOutputFramesPerCycle,
            (outputFrame - frame) % Schema::kOutputFramesPerCycle};
}

std::string VideoRangeProblem(const json& document, InclusiveRange cycles, int fieldCount)
{
    const std::string name = "Cycles " + std::to_string(cycles.first) + " to " + std::to_string(cycles.last);
    const int wholeCycles = fieldCount / kFieldsPerCycle;
    if (cycles.first < 0 || cycles.first > cycles.last)
        return name + " are no range of cycles";
    if (cycles.last >= wholeCycles)
        return name + " reach past the clip's last whole cycle, " + std::to_string(wholeCycles - 1)
            + ": a video range ends inside the clip; the fields of a trailing part cycle stay film";
    const double firstField = cycles.first * kFieldsPerCycle;
    const double endField = (cycles.last + 1.0) * kFieldsPerCycle;
    const auto marks = document.is_object() ? document.find(Schema::kSceneChangesKey) : document.end();
    if (marks == document.end() || !marks->is_array())
        return {};
    std::optional<double> inside; // the first scene change after the range's first field
    for (const json& mark : *marks) {
        if (!mark.is_number())
            continue;
        const double field = mark.get<double>();
        if (field > firstField && field < endField && (!inside || field < *inside))
            inside = field;
    }
    if (!inside)
        return {};
    return name + " take in the scene change at field " + std::to_string(static_cast<int64_t>(*inside))
        + ": a video range lies within one scene; mark the cycles on each side of it apart";
}

void SetVideoCycles(DocumentEditor& editor, InclusiveRange cycles, bool video)
{
    if (!editor.Document().is_object() || cycles.first < 0 || cycles.first > cycles.last)
        return;
    const RangeSet now = VideoCycles(editor.Document());
    const RangeSet next = video ? WithRange(now, cycles) : WithoutRange(now, cycles);
    if (next.empty() && !editor.Document().contains(Schema::kVideoRangesKey))
        return;
    editor.SetMember(Schema::kVideoRangesKey, RangesJson(next));
}

} // namespace Project

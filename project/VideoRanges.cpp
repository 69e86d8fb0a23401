// The cycles that stay video, their output frames, and the edit of the mark.
#include "project/VideoRanges.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "project/RangeText.h"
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

// An absent member is valid and means all film, which is why it returns an empty set and not
// nullopt; nullopt is kept for a member that is there but cannot be used.
std::optional<RangeSet> StrictVideoCycles(const json& document, int fieldCount, std::string& problem)
{
    const auto member = document.is_object() ? document.find(Schema::kVideoRangesKey) : document.end();
    if (member == document.end())
        return RangeSet{};
    std::optional<RangeSet> cycles = ReadRangesStrictly(*member, problem);
    // The division drops a trailing part cycle. Cycles count from 0, so the highest one allowed is
    // wholeCycles - 1, and the last range is the one to test because ranges are held in ascending
    // order.
    const int wholeCycles = fieldCount / kFieldsPerCycle;
    if (cycles && !cycles->empty() && cycles->back().last >= wholeCycles) {
        // The text starts with a space because the caller puts the member's name in front of it.
        problem = " reach cycle " + std::to_string(cycles->back().last) + ", but the clip's " + std::to_string(fieldCount)
            + " fields make " + std::to_string(wholeCycles) + " whole cycles: the project was made for a longer clip";
        return std::nullopt;
    }
    return cycles;
}

CycleOutputFrames OutputFramesOfCycle(const RangeSet& videoCycles, int cycle)
{
    // Every cycle is first counted as film, then each video cycle before this one adds the
    // difference. With cycles 2 and 3 video, cycle 5 starts at 4 × 5 + 1 × 2 = 22.
    const int extra = Schema::kVideoFramesPerCycle - Schema::kOutputFramesPerCycle;
    return {Schema::kOutputFramesPerCycle * cycle + extra * CountBelow(videoCycles, cycle),
            Contains(videoCycles, cycle) ? Schema::kVideoFramesPerCycle : Schema::kOutputFramesPerCycle};
}

// The inverse of OutputFramesOfCycle. With cycles 2 and 3 video, frame 15 passes the 8 film frames
// of cycles 0 and 1, and the 7 left over give cycle 2 + 7 / 5 = 3, position 2. Frame 20 passes the
// 10 video frames too and lands in cycle 4, position 2. The clip's length is not known here, so a
// frame past its end still gets a place.
FramePlace PlaceOfOutputFrame(const RangeSet& videoCycles, int outputFrame)
{
    // Walk the video ranges in order: before each one the cycles are film, four frames each.
    int cycle = 0;
    int frame = 0; // the first output frame of cycle
    for (const InclusiveRange& range : videoCycles) {
        const int filmFrames = Schema::kOutputFramesPerCycle * (range.first - cycle);
        // The frame lies in the film stretch before this range; cycle and frame still mark the
        // start of that stretch, which is what the last return counts from.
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
    const std::string name = SentenceStart(RangeText("cycles", cycles.first, cycles.last));
    const int wholeCycles = fieldCount / kFieldsPerCycle;
    // Tested before the arithmetic below, which takes an ordered range that starts at 0 or later.
    if (cycles.first < 0 || cycles.first > cycles.last)
        return name + " are no range of cycles";
    if (cycles.last >= wholeCycles)
        return name + " reach past the clip's last whole cycle, " + std::to_string(wholeCycles - 1)
            + ": a video range ends inside the clip; the fields of a trailing part cycle stay film";
    // Kept as doubles because the marks are read as doubles and may hold fractions. endField is
    // the first field after the range, so a mark there belongs to the next cycle.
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
        // A scene change exactly on the first field is allowed, since the scene then starts with
        // the range. The marks are not assumed to be sorted, so the smallest one inside is
        // searched for.
        if (field > firstField && field < endField && (!inside || field < *inside))
            inside = field;
    }
    if (!inside)
        return {};
    return name + " take in the scene change at field " + std::to_string(static_cast<int64_t>(*inside))
        + ": a video range lies within one scene; mark the cycles on each side of it apart";
}

std::string VideoMarkProblem(const json& document, InclusiveRange cycles, int fieldCount)
{
    // The cycles are tested alone first, so that a fault of their own is reported without mention
    // of the ranges around them.
    if (const std::string problem = VideoRangeProblem(document, cycles, fieldCount); !problem.empty())
        return problem;
    // With 0 to 3 stored and a scene change on the first field of cycle 4, the range 4 to 6 passes
    // alone, but the joined range 0 to 6 would hold the change inside it. A joined range equal to
    // the cycles was already tested above.
    for (const InclusiveRange& joined : WithRange(VideoCycles(document), cycles))
        if (joined.first <= cycles.first && joined.last >= cycles.last && !(joined == cycles))
            if (const std::string problem = VideoRangeProblem(document, joined, fieldCount); !problem.empty())
                return SentenceStart(RangeText("cycles", cycles.first, cycles.last))
                    + " would join the video cycles around them into one range: " + problem;
    return {};
}

RangeSet VideoCyclesToKeep(const json& document, const RangeSet& candidates, int fieldCount,
                           std::vector<std::string>& refused)
{
    // Only what the checks read, not the whole document (a long clip's decisions are large).
    json kept = json::object();
    for (const char* member : {Schema::kSceneChangesKey, Schema::kVideoRangesKey})
        if (document.is_object() && document.contains(member))
            kept[member] = document[member];
    RangeSet added;
    // Each accepted part is also written into kept, so the next part is checked against it as if
    // it were stored already; two parts of one candidate cannot join across a scene change
    // unnoticed.
    const auto keep = [&](InclusiveRange part) {
        if (const std::string problem = VideoMarkProblem(kept, part, fieldCount); !problem.empty()) {
            refused.push_back(problem);
            return;
        }
        added = WithRange(added, part);
        kept[Schema::kVideoRangesKey] = RangesJson(WithRange(VideoCycles(kept), part));
    };
    for (const InclusiveRange& candidate : candidates) {
        // Grow a part cycle by cycle while it stays one scene; a cycle that cannot be video on its own
        // is said and skipped.
        std::optional<InclusiveRange> part;
        // For a candidate 0 to 5 with a scene change in the middle of cycle 3, the part grows to 0
        // to 2 and is kept, cycle 3 is refused, and 4 to 5 becomes the next part.
        for (int cycle = candidate.first; cycle <= candidate.last; ++cycle) {
            if (part && VideoRangeProblem(document, {part->first, cycle}, fieldCount).empty()) {
                part->last = cycle;
                continue;
            }
            if (part)
                keep(*part);
            // The part has ended at the cycle before; this cycle is now tried as the start of a
            // new one.
            part.reset();
            if (const std::string problem = VideoRangeProblem(document, {cycle, cycle}, fieldCount); !problem.empty())
                refused.push_back(problem);
            else
                part = InclusiveRange{cycle, cycle};
        }
        // The loop hands a part over only when a later cycle breaks it, so the one still open at
        // the candidate's end is handed over here.
        if (part)
            keep(*part);
    }
    // Holds only what this call accepted, not the ranges stored before; the document itself is
    // unchanged.
    return added;
}

// Does not run VideoMarkProblem, so a caller that marks cycles has to ask it first.
void SetVideoCycles(DocumentEditor& editor, InclusiveRange cycles, bool video)
{
    if (!editor.Document().is_object() || cycles.first < 0 || cycles.first > cycles.last)
        return;
    const RangeSet now = VideoCycles(editor.Document());
    const RangeSet next = video ? WithRange(now, cycles) : WithoutRange(now, cycles);
    // Turning cycles back to film in a document without the member changes nothing, so no empty
    // member is written and no edit is recorded.
    if (next.empty() && !editor.Document().contains(Schema::kVideoRangesKey))
        return;
    editor.SetMember(Schema::kVideoRangesKey, RangesJson(next));
}

} // namespace Project

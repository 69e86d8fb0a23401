// The IVTC filter's plan: the document read once into the two fields (or the stand-in) of every
// output frame.
#include "plugin/IvtcPlan.h"

#include <algorithm>
#include <numeric>

#include "project/FieldOrder.h"
#include "project/FrameRule.h"
#include "project/PlanInput.h"
#include "project/ProjectDocument.h"
#include "project/Ranges.h"
#include "project/VideoRanges.h"
#include "project/Schema.h"

namespace Ivtc {
namespace {

using Schema::kFieldsPerCycle;
using Schema::kOutputFramesPerCycle;
constexpr int kNoField = -1;
constexpr int kNoFrame = -1;

// The codes of every field from the document's member, or from the stored codes of the planner's
// input, with the same refusals.
template <class Source>
std::vector<uint8_t> ReadActionCodes(const Source& source, int fieldCount)
{
    std::string problem;
    std::optional<std::vector<uint8_t>> codes = Project::StrictActionCodes(source, fieldCount, problem);
    if (!codes)
        throw CreationError(std::string("IVTC: ") + Schema::kActionsKey + problem);
    return std::move(*codes);
}

const nlohmann::json* ReadNoMatchHandling(const nlohmann::json& document)
{
    const auto member = document.find(Schema::kNoMatchKey);
    if (member == document.end())
        return nullptr;
    if (!member->is_object())
        throw CreationError(std::string("IVTC: ") + Schema::kNoMatchKey + " is not an object");
    return &*member;
}

// Cycles start at even fields, so a frame's fields have the parities of their positions.
static_assert(kNoField == Project::kNoPosition && kFieldsPerCycle % 2 == 0);
bool HasMatch(const PlannedFrame& frame)
{
    return frame.video || Project::HasMatch({frame.firstField, frame.secondField});
}

// Every output frame's fields, cycle by cycle as the frame rule pairs them; complete cycles give four
// frames each, a trailing part cycle those up to the last one that any of its fields is assigned to.
std::vector<PlannedFrame> SelectFields(const std::vector<uint8_t>& codes)
{
    std::vector<PlannedFrame> frames;
    const int fieldCount = static_cast<int>(codes.size());
    for (int cycle = 0; cycle * kFieldsPerCycle < fieldCount; ++cycle) {
        const Project::CycleCodes cycleCodes = Project::CycleCodesOf(codes, cycle);
        const Project::CycleFrames pairs = Project::FramesOfCycle(cycleCodes);
        const int base = cycle * kFieldsPerCycle;
        const auto fieldAt = [base](int position) { return position == Project::kNoPosition ? kNoField : base + position; };
        for (int k = 0; k < Project::FrameCountOfCycle(cycleCodes); ++k) {
            const Project::FramePositions& pair = pairs[static_cast<std::size_t>(k)];
            frames.push_back(PlannedFrame{fieldAt(pair[0]), fieldAt(pair[1]), cycle * kOutputFramesPerCycle + k});
        }
    }
    return frames;
}

Project::RangeSet ReadVideoCycles(const nlohmann::json& document, int fieldCount)
{
    std::string problem;
    std::optional<Project::RangeSet> cycles = Project::StrictVideoCycles(document, fieldCount, problem);
    if (!cycles)
        throw CreationError(std::string("IVTC: ") + Schema::kVideoRangesKey + problem);
    return std::move(*cycles);
}

// The frames of the output in order, and the film number of each (kNoFrame for a video frame).
void ArrangeCycles(const std::vector<uint8_t>& codes, const Project::RangeSet& videoCycles,
                   std::vector<PlannedFrame>& frames, std::vector<int>& filmNumbers)
{
    const std::vector<PlannedFrame> film = SelectFields(codes);
    for (const Project::OutputSlot& slot : Project::OutputSlots(videoCycles, codes)) {
        const int n = static_cast<int>(frames.size());
        if (slot.video) {
            const int field = slot.cycle * kFieldsPerCycle + 2 * slot.position;
            frames.push_back({field, field + 1, n, FrameBuild::Weave, true});
            filmNumbers.push_back(kNoFrame);
            continue;
        }
        PlannedFrame frame = film[static_cast<std::size_t>(slot.FilmNumber())];
        frame.shownFrame = n;
        frames.push_back(frame);
        filmNumbers.push_back(slot.FilmNumber());
    }
}

// The frame of the choice "from its one field", or no value when no field holds either code.
std::optional<PlannedFrame> OneFieldFrame(const PlannedFrame& unmatched, int frameNumber)
{
    const int field = unmatched.firstField != kNoField ? unmatched.firstField : unmatched.secondField;
    if (field == kNoField)
        return std::nullopt;
    return PlannedFrame{field, field, frameNumber, FrameBuild::OneField};
}

// The plan from every field's code and the document's other members.
std::vector<PlannedFrame> Plan(const std::vector<uint8_t>& codes, const nlohmann::json& document, int fieldCount);

} // namespace

void CheckFieldCount(const nlohmann::json& document, int fieldCount)
{
    const Project::RecordedClip recorded = Project::RecordedClipOf(document);
    if (recorded.fieldCount && *recorded.fieldCount != fieldCount)
        throw CreationError("IVTC: the clip has " + std::to_string(fieldCount) + " fields, but the project was made on "
                            "a clip of " + std::to_string(*recorded.fieldCount)
                            + ": give it the fields of the script the project was made for (its clip through "
                              "std.SeparateFields), or open the project in Fieldloom with this script to make it "
                              "this clip's");
}

bool IsTopField(std::optional<int64_t> fieldProperty, int position, std::optional<bool> recordedTopFieldFirst)
{
    const bool evenIsTop = recordedTopFieldFirst.value_or(true);
    const bool expectedTop = (position % 2 == 0) == evenIsTop;
    if (!fieldProperty) {
        if (!recordedTopFieldFirst)
            return position % 2 == 0;
        throw std::runtime_error("field " + std::to_string(position)
                                 + " has no _Field: the clip is not split into fields; give the filter the clip "
                                   "through core.std.SeparateFields(clip, tff="
                                 + (evenIsTop ? "True" : "False") + ")");
    }
    const bool top = *fieldProperty == 1;
    if (recordedTopFieldFirst && top != expectedTop)
        throw std::runtime_error("field " + std::to_string(position) + " is a " + (top ? "top" : "bottom")
                                 + " field, but the project was made with the fields "
                                 + (evenIsTop ? "top field first" : "bottom field first")
                                 + ": split the clip with core.std.SeparateFields(clip, tff="
                                 + (evenIsTop ? "True" : "False") + ") as the project was");
    return top;
}

std::vector<PlannedFrame> PlanOutputFrames(const nlohmann::json& document, int fieldCount)
{
    if (!document.is_object())
        throw CreationError("IVTC: the project document is not a JSON object");
    return Plan(ReadActionCodes(document, fieldCount), document, fieldCount);
}

std::vector<PlannedFrame> PlanOutputFrames(const Project::PlanInput& input, int fieldCount)
{
    if (!input.members.is_object())
        throw CreationError("IVTC: the project document is not a JSON object");
    // Action codes that were no array stayed among the members, to be refused as in the document.
    if (input.members.contains(Schema::kActionsKey))
        return PlanOutputFrames(input.members, fieldCount);
    return Plan(ReadActionCodes(input.codes, fieldCount), input.members, fieldCount);
}

namespace {

std::vector<PlannedFrame> Plan(const std::vector<uint8_t>& codes, const nlohmann::json& document, int fieldCount)
{
    const nlohmann::json* noMatchHandling = ReadNoMatchHandling(document);
    const Project::RangeSet videoCycles = ReadVideoCycles(document, fieldCount);

    std::vector<PlannedFrame> frames;
    std::vector<int> filmNumbers;
    ArrangeCycles(codes, videoCycles, frames, filmNumbers);
    const int frameCount = static_cast<int>(frames.size());

    // The nearest frame with a match at or before / at or after every frame, so that each frame
    // without one finds its picture in constant time however long a run of unmatched frames is.
    std::vector<int> matchAtOrBefore(frames.size(), kNoFrame);
    std::vector<int> matchAtOrAfter(frames.size(), kNoFrame);
    for (int n = 0, last = kNoFrame; n < frameCount; ++n) {
        if (HasMatch(frames[static_cast<std::size_t>(n)]))
            last = n;
        matchAtOrBefore[static_cast<std::size_t>(n)] = last;
    }
    for (int n = frameCount - 1, last = kNoFrame; n >= 0; --n) {
        if (HasMatch(frames[static_cast<std::size_t>(n)]))
            last = n;
        matchAtOrAfter[static_cast<std::size_t>(n)] = last;
    }
    if (frameCount == 0 || matchAtOrAfter[0] == kNoFrame)
        throw CreationError("IVTC: no output frame has a matching pair of fields");

    for (int n = 0; n < frameCount; ++n) {
        PlannedFrame& frame = frames[static_cast<std::size_t>(n)];
        if (HasMatch(frame))
            continue;
        const int filmNumber = filmNumbers[static_cast<std::size_t>(n)];
        const Project::NoMatchChoice choice = noMatchHandling ? Project::NoMatchChoiceOf(*noMatchHandling, filmNumber)
                                                              : Project::NoMatchChoice::Previous;
        if (choice == Project::NoMatchChoice::OneField) {
            if (const auto built = OneFieldFrame(frame, n)) {
                frame = *built;
                continue;
            }
        }
        const int before = matchAtOrBefore[static_cast<std::size_t>(n)];
        const int after = matchAtOrAfter[static_cast<std::size_t>(n)];
        const bool towardsNext = choice == Project::NoMatchChoice::Next;
        int shown = towardsNext ? after : before;
        if (shown == kNoFrame) // the search left the clip: turn to the other direction
            shown = towardsNext ? before : after;
        frame = frames[static_cast<std::size_t>(shown)];
        frame.video = false; // it stands in for a film frame, and lasts as long as one
    }
    return frames;
}

} // namespace

std::optional<Rational> ScaleRational(Rational value, int64_t factorNum, int64_t factorDen)
{
    if (value.den <= 0 || factorDen <= 0)
        return std::nullopt;
    // Cancel across before multiplying so that only results that do not fit overflow.
    const int64_t g1 = std::gcd(value.num, factorDen);
    const int64_t g2 = std::gcd(factorNum, value.den);
    const int64_t num1 = value.num / g1, den2 = factorDen / g1;
    const int64_t num2 = factorNum / g2, den1 = value.den / g2;
    Rational result{};
    if (__builtin_mul_overflow(num1, num2, &result.num) || __builtin_mul_overflow(den1, den2, &result.den))
        return std::nullopt;
    const int64_t g = std::gcd(result.num, result.den);
    if (g > 1) {
        result.num /= g;
        result.den /= g;
    }
    return result;
}

} // namespace Ivtc

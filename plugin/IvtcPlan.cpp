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

// The pointer refers into the document, so it may be used only while the document lives. Null
// means that the member is absent.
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

// The film frames of a cycle, numbered 4 × cycle + k, with the fields the frame rule pairs.
void AppendFilmFrames(const std::vector<uint8_t>& codes, int cycle, std::vector<PlannedFrame>& frames)
{
    const Project::CycleCodes cycleCodes = Project::CycleCodesOf(codes, cycle);
    const Project::CycleFrames pairs = Project::FramesOfCycle(cycleCodes);
    const int base = cycle * kFieldsPerCycle;
    const auto fieldAt = [base](int position) { return position == Project::kNoPosition ? kNoField : base + position; };
    for (int k = 0; k < Project::FrameCountOfCycle(cycleCodes); ++k) {
        const Project::FramePositions& pair = pairs[static_cast<std::size_t>(k)];
        frames.push_back(PlannedFrame{fieldAt(pair[0]), fieldAt(pair[1]), cycle * kOutputFramesPerCycle + k});
    }
}

// Every output frame's fields, cycle by cycle as the frame rule pairs them; complete cycles give four
// frames each, a trailing part cycle those up to the last one that any of its fields is assigned to.
std::vector<PlannedFrame> SelectFields(const std::vector<uint8_t>& codes)
{
    std::vector<PlannedFrame> frames;
    const int fieldCount = static_cast<int>(codes.size());
    for (int cycle = 0; cycle * kFieldsPerCycle < fieldCount; ++cycle)
        AppendFilmFrames(codes, cycle, frames);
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

// The frames [begin, end) of the plan from each frame's own fields: a frame with a match as it is,
// one without as its no-match choice makes it, from the nearest frames with a match (anywhere in the
// clip; at least one has one).
void ResolveUnmatched(const std::vector<PlannedFrame>& ownFields, const std::vector<int>& filmNumbers,
                      const nlohmann::json* noMatchHandling, int begin, int end, std::vector<PlannedFrame>& frames)
{
    const int frameCount = static_cast<int>(ownFields.size());
    const auto own = [&](int n) -> const PlannedFrame& { return ownFields[static_cast<std::size_t>(n)]; };
    // The nearest frame with a match at or before / at or after every frame of the range, so that each
    // frame without one finds its picture in constant time however long a run of unmatched frames is.
    const auto width = static_cast<std::size_t>(end - begin);
    std::vector<int> matchAtOrBefore(width, kNoFrame);
    std::vector<int> matchAtOrAfter(width, kNoFrame);
    int last = kNoFrame;
    for (int n = begin - 1; n >= 0 && last == kNoFrame; --n)
        last = HasMatch(own(n)) ? n : kNoFrame;
    for (int n = begin; n < end; ++n) {
        if (HasMatch(own(n)))
            last = n;
        matchAtOrBefore[static_cast<std::size_t>(n - begin)] = last;
    }
    last = kNoFrame;
    for (int n = end; n < frameCount && last == kNoFrame; ++n)
        last = HasMatch(own(n)) ? n : kNoFrame;
    for (int n = end - 1; n >= begin; --n) {
        if (HasMatch(own(n)))
            last = n;
        matchAtOrAfter[static_cast<std::size_t>(n - begin)] = last;
    }

    for (int n = begin; n < end; ++n) {
        PlannedFrame& frame = frames[static_cast<std::size_t>(n)];
        frame = own(n);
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
        const int before = matchAtOrBefore[static_cast<std::size_t>(n - begin)];
        const int after = matchAtOrAfter[static_cast<std::size_t>(n - begin)];
        const bool towardsNext = choice == Project::NoMatchChoice::Next;
        int shown = towardsNext ? after : before;
        if (shown == kNoFrame) // the search left the clip: turn to the other direction
            shown = towardsNext ? before : after;
        frame = own(shown);
        frame.video = false; // it stands in for a film frame, and lasts as long as one
    }
}

// The plan from every field's code and the document's other members: frames, ownFields, filmNumbers
// and videoCycles of the result.
KeptPlan Plan(const std::vector<uint8_t>& codes, const nlohmann::json& document, int fieldCount);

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
    return Plan(ReadActionCodes(document, fieldCount), document, fieldCount).frames;
}

std::vector<PlannedFrame> PlanOutputFrames(const Project::PlanInput& input, int fieldCount)
{
    return PlanKept(input, fieldCount).frames;
}

KeptPlan PlanKept(const Project::PlanInput& input, int fieldCount)
{
    if (!input.members.is_object())
        throw CreationError("IVTC: the project document is not a JSON object");
    // Action codes that were no array stayed among the members, to be refused as in the document.
    std::vector<uint8_t> codes = input.members.contains(Schema::kActionsKey) ? ReadActionCodes(input.members, fieldCount)
                                                                            : ReadActionCodes(input.codes, fieldCount);
    KeptPlan plan = Plan(codes, input.members, fieldCount);
    plan.fieldCount = fieldCount;
    plan.members = input.members;
    plan.codes = std::move(codes);
    return plan;
}

KeptPlan Replan(const KeptPlan& previous, const Project::PlanInput& next, int fieldCount)
{
    if (fieldCount != previous.fieldCount || !next.members.is_object() || next.members != previous.members)
        return PlanKept(next, fieldCount);
    std::vector<uint8_t> codes = ReadActionCodes(next.codes, fieldCount);
    // The cycles whose frames may pair other fields: a changed field's own, and for a cycle's first
    // field the cycle before, whose code 9 pairs with it.
    std::vector<int> changed;
    for (std::size_t field = 0; field < codes.size(); ++field) {
        if (codes[field] == previous.codes[field])
            continue;
        const int cycle = static_cast<int>(field) / kFieldsPerCycle;
        if (field % kFieldsPerCycle == 0 && cycle > 0)
            changed.push_back(cycle - 1);
        changed.push_back(cycle);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // A part cycle may give another number of frames; many changed cycles cost more to patch than to plan.
    constexpr int kMostPatchedShare = 8;
    const int completeCycles = fieldCount / kFieldsPerCycle;
    if (!changed.empty()
        && (changed.back() >= completeCycles || static_cast<int>(changed.size()) > completeCycles / kMostPatchedShare))
        return PlanKept(next, fieldCount);

    KeptPlan plan = previous;
    plan.codes = std::move(codes);
    const int frameCount = static_cast<int>(plan.frames.size());
    int begin = frameCount;
    int end = 0;
    std::vector<PlannedFrame> film;
    for (const int cycle : changed) {
        if (Project::Contains(plan.videoCycles, cycle)) // its codes are not read
            continue;
        film.clear();
        AppendFilmFrames(plan.codes, cycle, film);
        const int first = static_cast<int>(Project::OutputFramesOfCycle(plan.videoCycles, cycle).first);
        for (std::size_t k = 0; k < film.size(); ++k) {
            film[k].shownFrame = first + static_cast<int>(k);
            plan.ownFields[static_cast<std::size_t>(first) + k] = film[k];
        }
        begin = std::min(begin, first);
        end = std::max(end, first + static_cast<int>(film.size()));
    }
    if (begin >= end)
        return plan;
    // A frame without a match takes the nearest with one: the frames without a match on either side
    // of the changed ones may take another now.
    const auto ownMatch = [&](int n) { return HasMatch(plan.ownFields[static_cast<std::size_t>(n)]); };
    while (begin > 0 && !ownMatch(begin - 1))
        --begin;
    while (end < frameCount && !ownMatch(end))
        ++end;
    if (begin == 0 && end == frameCount)
        return PlanKept(next, fieldCount); // every frame is replanned anyway, and refused as a whole
    ResolveUnmatched(plan.ownFields, plan.filmNumbers, ReadNoMatchHandling(plan.members), begin, end, plan.frames);
    return plan;
}

namespace {

KeptPlan Plan(const std::vector<uint8_t>& codes, const nlohmann::json& document, int fieldCount)
{
    const nlohmann::json* noMatchHandling = ReadNoMatchHandling(document);
    KeptPlan plan;
    plan.videoCycles = ReadVideoCycles(document, fieldCount);
    ArrangeCycles(codes, plan.videoCycles, plan.ownFields, plan.filmNumbers);
    if (std::none_of(plan.ownFields.begin(), plan.ownFields.end(), HasMatch))
        throw CreationError("IVTC: no output frame has a matching pair of fields");
    plan.frames.resize(plan.ownFields.size(), PlannedFrame{kNoField, kNoField, kNoFrame});
    ResolveUnmatched(plan.ownFields, plan.filmNumbers, noMatchHandling, 0, static_cast<int>(plan.ownFields.size()),
                     plan.frames);
    return plan;
}

} // namespace

std::optional<Rational> ScaleRational(Rational value, int64_t factorNum, int64_t factorDen)
{
    // Positive denominators also keep both divisors below from being zero.
    if (value.den <= 0 || factorDen <= 0)
        return std::nullopt;
    // Cancel across before multiplying so that only results that do not fit overflow.
    const int64_t g1 = std::gcd(value.num, factorDen);
    // For 60000/1001 × 4/10, g1 is 10 and g2 is 1, which leaves 6000 × 4 over 1001 × 1, or
    // 24000/1001.
    const int64_t g2 = std::gcd(factorNum, value.den);
    const int64_t num1 = value.num / g1, den2 = factorDen / g1;
    const int64_t num2 = factorNum / g2, den1 = value.den / g2;
    Rational result{};
    if (__builtin_mul_overflow(num1, num2, &result.num) || __builtin_mul_overflow(den1, den2, &result.den))
        return std::nullopt;
    // Cancelling across leaves factors that an operand already shared with itself: 2/4 × 1/1
    // arrives here as 2/4 and leaves as 1/2. A zero numerator ends as 0/1.
    const int64_t g = std::gcd(result.num, result.den);
    if (g > 1) {
        result.num /= g;
        result.den /= g;
    }
    return result;
}

} // namespace Ivtc

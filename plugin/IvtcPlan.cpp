/*
 * Works out which two input fields make up each output frame, and what a frame without a usable
 * pair shows in its place. PlanOutputFrames reads the action codes into one byte per field, counts
 * the frames they yield, then picks two fields per frame by looking up codes within the frame's
 * cycle. Frames whose fields are missing or share a parity are afterwards overwritten with a copy
 * of a matched neighbour. Malformed input raises CreationError before planning starts.
 * ScaleRational stands apart from this path and touches no shared state.
 */
#include "plugin/IvtcPlan.h"

#include <algorithm>
#include <numeric>

#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace Ivtc {
namespace {

using Schema::kFieldsPerCycle;
using Schema::kOutputFramesPerCycle;
constexpr int kNoField = -1;
constexpr int kNoFrame = -1;

// Gives one code per input field, whatever the length of the stored array. fieldCount must not be
// negative, because the cast to size_t would turn it into a huge size.
std::vector<uint8_t> ReadActionCodes(const nlohmann::json& document, int fieldCount)
{
    static const nlohmann::json kNoActions = nlohmann::json::array();
    const auto member = document.find(Schema::kActionsKey);
    const nlohmann::json& actions = member == document.end() ? kNoActions : *member;
    if (!actions.is_array())
        throw CreationError(std::string("IVTC: ") + Schema::kActionsKey + " is not an array");

    std::vector<uint8_t> codes(static_cast<std::size_t>(fieldCount));
    // With 7 stored codes and 20 fields, fields 0 to 6 are read here and 7 to 19 take the default.
    // Surplus entries are ignored without being checked.
    const std::size_t stored = std::min(actions.size(), codes.size());
    for (std::size_t field = 0; field < stored; ++field) {
        const auto code = Project::ParseActionCode(actions[field]);
        if (!code)
            throw CreationError(std::string("IVTC: ") + Schema::kActionsKey + "[" + std::to_string(field)
                                + "] is not an action code 0-" + std::to_string(Schema::kHighestCode));
        codes[field] = static_cast<uint8_t>(*code);
    }
    for (std::size_t field = stored; field < codes.size(); ++field)
        codes[field] = static_cast<uint8_t>(Project::DefaultActionCode(static_cast<int>(field)));
    return codes;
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

// The first field of cycle's ten whose code is the given one.
int FindFieldWithCode(const std::vector<uint8_t>& codes, int cycle, int code)
{
    const int begin = cycle * kFieldsPerCycle;
    // A trailing part cycle ends early: with 23 fields, cycle 2 covers fields 20 to 22 only.
    const int end = std::min(begin + kFieldsPerCycle, static_cast<int>(codes.size()));
    for (int field = begin; field < end; ++field) {
        if (codes[static_cast<std::size_t>(field)] == code)
            return field;
    }
    return kNoField;
}

// Frame 7 is k = 3 of cycle 1, so fields 10 to 19 are searched for codes 6 and 7. A field that is
// not found stays kNoField, which HasMatch tests later.
PlannedFrame SelectFields(const std::vector<uint8_t>& codes, int frame)
{
    const int cycle = frame / kOutputFramesPerCycle;
    const int k = frame % kOutputFramesPerCycle;
    int first = FindFieldWithCode(codes, cycle, Schema::CodeOf(k, 0));
    // Only the last frame of a cycle may borrow the next cycle's first field, and only when its
    // own cycle lacks the first code. The bounds test below covers a clip that ends with this
    // cycle.
    if (first == kNoField && k == kOutputFramesPerCycle - 1) {
        const int nextCycleFirstField = (cycle + 1) * kFieldsPerCycle;
        if (nextCycleFirstField < static_cast<int>(codes.size())
            && codes[static_cast<std::size_t>(nextCycleFirstField)] == Schema::kNextCycleFrame3Code)
            first = nextCycleFirstField;
    }
    return PlannedFrame{first, FindFieldWithCode(codes, cycle, Schema::CodeOf(k, 1)), frame};
}

// The remainder is compared with zero rather than one because it takes the sign of the difference:
// fields 4 and 7 give -3 % 2 = -1, which is still a match.
bool HasMatch(const PlannedFrame& frame)
{
    return frame.firstField != kNoField && frame.secondField != kNoField
        && (frame.firstField - frame.secondField) % 2 != 0;
}

// Complete cycles give four frames each; a trailing part cycle gives frames up to the last one that
// any of its fields is assigned to.
int CountOutputFrames(const std::vector<uint8_t>& codes)
{
    const int fieldCount = static_cast<int>(codes.size());
    const int completeCycles = fieldCount / kFieldsPerCycle;
    const int frames = completeCycles * kOutputFramesPerCycle;
    // Starting at -1 makes a trailing part without an assigned field add no frame. With 23 fields
    // whose last three codes are 0, 1 and 2, the result is 8 + 1 + 1 = 10.
    int lastAssignedFrame = -1;
    for (int field = completeCycles * kFieldsPerCycle; field < fieldCount; ++field) {
        const int code = codes[static_cast<std::size_t>(field)];
        if (Schema::IsFrameCode(code))
            lastAssignedFrame = std::max(lastAssignedFrame, Schema::OutputFrameOfCode(code));
    }
    return frames + lastAssignedFrame + 1;
}

} // namespace

std::vector<PlannedFrame> PlanOutputFrames(const nlohmann::json& document, int fieldCount)
{
    if (!document.is_object())
        throw CreationError("IVTC: the project document is not a JSON object");
    const std::vector<uint8_t> codes = ReadActionCodes(document, fieldCount);
    // Read before any planning, so a malformed member is refused even if every frame has a match.
    const nlohmann::json* noMatchHandling = ReadNoMatchHandling(document);

    std::vector<PlannedFrame> frames(static_cast<std::size_t>(CountOutputFrames(codes)));
    const int frameCount = static_cast<int>(frames.size());
    for (int n = 0; n < frameCount; ++n)
        frames[static_cast<std::size_t>(n)] = SelectFields(codes, n);

    // The nearest frame with a match at or before / at or after every frame, so that each frame
    // without one finds its picture in constant time however long a run of unmatched frames is.
    std::vector<int> matchAtOrBefore(frames.size(), kNoFrame);
    std::vector<int> matchAtOrAfter(frames.size(), kNoFrame);
    // With matches at frames 2 and 5 of six, this pass gives -1, -1, 2, 2, 2, 5 and the backward
    // one 2, 2, 2, 5, 5, 5.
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
    // Entry 0 of the backward pass holds the first match of the whole clip, so one look decides
    // whether there is any. The count is tested first because an empty table has no entry 0.
    if (frameCount == 0 || matchAtOrAfter[0] == kNoFrame)
        throw CreationError("IVTC: no output frame has a matching pair of fields");

    // Replacing in place is sound because the source is a matched frame, and this loop skips
    // those.
    for (int n = 0; n < frameCount; ++n) {
        PlannedFrame& frame = frames[static_cast<std::size_t>(n)];
        if (HasMatch(frame))
            continue;
        const int before = matchAtOrBefore[static_cast<std::size_t>(n)];
        const int after = matchAtOrAfter[static_cast<std::size_t>(n)];
        const bool towardsNext = noMatchHandling && Project::ShowsNextFrame(*noMatchHandling, n);
        int shown = towardsNext ? after : before;
        // The check above guarantees at least one match, so the other direction has one when this
        // one does not.
        if (shown == kNoFrame) // the search left the clip: turn to the other direction
            shown = towardsNext ? before : after;
        // The copy brings shownFrame along, which is what makes IsFrozen true for frame n.
        frame = frames[static_cast<std::size_t>(shown)];
    }
    return frames;
}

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

// Planning of the IVTC filter's output: which two input fields make each output frame, and which
// frame a frame without a match shows instead. Everything here is decided once, when the filter is
// created, from the project document and the number of input fields; getting a frame is then a table
// look-up. Nothing here touches VapourSynth, so the rules can be checked without a core.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/PlanInput.h"
#include "project/Ranges.h"

namespace Ivtc {

// An argument or project that the filter refuses when it is created; what() is the complete message
// that the filter reports, starting with "IVTC: ".
class CreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a frame's picture is made from its fields.
enum class FrameBuild : uint8_t {
    Weave,    // the lines of two fields of opposite parity, interleaved
    OneField, // firstField alone, its missing lines interpolated (plugin/OneFieldFrame.h)
};

struct PlannedFrame {
    // The two input fields that are woven: the one with code 2k (or the next cycle's first field with
    // code 9) and the one with code 2k + 1; in a video cycle fields 2j and 2j + 1 of the cycle. Which
    // of them gives the top lines is only known from the fields' _Field properties at frame time. For
    // a frame without a match these are the fields of the frame it shows; for one built from one
    // field both are that field.
    int firstField;
    int secondField;
    // The output frame whose picture this one shows: the frame's own number when it has a match.
    int shownFrame;
    FrameBuild build = FrameBuild::Weave;
    // A frame of a video cycle lasts two fields; every other frame five halves of one (a film frame).
    bool video = false;

    bool IsFrozen(int frameNumber) const { return shownFrame != frameNumber; }
    bool operator==(const PlannedFrame& other) const
    {
        return firstField == other.firstField && secondField == other.secondField && shownFrame == other.shownFrame
            && build == other.build && video == other.video;
    }
};

// The table of output frames, indexed by output frame number.
//
// Reading the document (member names as in project/Schema.h):
// - kActionsKey[f] is the action code of field f. Any JSON number whose value is an integer 0 to 9
//   counts (3, an unsigned 3 and 3.0 are all code 3); anything else at an index below fieldCount is
//   refused, naming the field. Entries at or past fieldCount are never read, and fields past the end
//   of the array (or all fields, when the member is absent) take the default cadence's code.
// - kNoMatchKey[decimal n] == kNoMatchNextValue makes film frame n without a match show the next
//   frame with a match; kNoMatchOneFieldValue builds it from its one field (the one of its two
//   codes that a field holds; the first when both do, at positions of the same parity; when no field
//   holds either it shows the previous frame); every other value, or no member, shows the previous
//   frame with a match. An absent member means the previous frame for all; one that is not an
//   object is refused, since guessing would show frames the user did not choose. Frame n here is the
//   film numbering, 4 × cycle + k, whatever cycles before are video, so that marking a range as video
//   moves no other decision.
// - kVideoRangesKey lists the cycles that stay video ([first, last] pairs, both included; absent: none).
//   Each gives five frames, fields 2j and 2j + 1 of the cycle, all with a match, in place of its four
//   film frames; their codes are not read. A range past the clip's last whole cycle is refused (a
//   project from a longer clip), as is any element that is no such pair.
//
// The output is the cycles' frames in order: the frames of cycle c start at
// Project::OutputFramesOfCycle(videoCycles, c).first, and shownFrame is in this numbering.
//
// Planning assumes that fields at positions of different parity have different _Field values, as
// std.SeparateFields makes them: two fields at positions of the same parity never match.
//
// Throws CreationError for a document it refuses and when no output frame has a match.
std::vector<PlannedFrame> PlanOutputFrames(const nlohmann::json& document, int fieldCount);
// The same plan from the planner's input that the tool hands over (Project::PlanInput), with the same
// refusals, without reading a document.
std::vector<PlannedFrame> PlanOutputFrames(const Project::PlanInput& input, int fieldCount);

// A plan of the planner's input with what it was made from, so that the plan of the same project after
// an edit can be made by planning again only what the edit changed (Replan).
struct KeptPlan {
    int fieldCount = 0;
    nlohmann::json members;     // the input's members
    std::vector<uint8_t> codes; // every field's code as the planner read it (fieldCount of them)
    Project::RangeSet videoCycles;
    // Each output frame's own fields, before a frame without a match takes the picture of another,
    // and its film number (-1 for a frame of a video cycle).
    std::vector<PlannedFrame> ownFields;
    std::vector<int> filmNumbers;
    // The plan: PlanOutputFrames(input, fieldCount).
    std::vector<PlannedFrame> frames;
};
KeptPlan PlanKept(const Project::PlanInput& input, int fieldCount);
// The plan of next, made from the kept plan of an earlier input for the same clip: when the members
// are the same and only whole film cycles' codes changed (not too many), only those cycles and the
// frames without a match next to them are planned again; otherwise the whole input is. The same
// frames and refusals as PlanKept(next, fieldCount) in either case.
KeptPlan Replan(const KeptPlan& previous, const Project::PlanInput& next, int fieldCount);

// The clip the filter is given against the clip the project records (Project::RecordedClipOf):
// a CreationError, saying what to do, when the field count differs; nothing for a project that
// records none.
void CheckFieldCount(const nlohmann::json& document, int fieldCount);

// Which lines a field gives, from its _Field (1: the top ones; absent: no value). A project that
// records its field order (recordedTopFieldFirst) takes only fields split that way: one without
// _Field is of a clip never split into fields, one of the other parity than its position gives in
// that order was split in the other order; both raise std::runtime_error with the message and
// what to do. A project that records none places a field without _Field by its position, an even
// one on top.
bool IsTopField(std::optional<int64_t> fieldProperty, int position, std::optional<bool> recordedTopFieldFirst);

struct Rational {
    int64_t num;
    int64_t den;
    bool operator==(const Rational& other) const { return num == other.num && den == other.den; }
};

// value × factorNum / factorDen in lowest terms, with a positive denominator. No value when the
// denominator is zero or negative or when the result does not fit in 64 bits.
std::optional<Rational> ScaleRational(Rational value, int64_t factorNum, int64_t factorDen);

} // namespace Ivtc

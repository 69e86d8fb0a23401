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

namespace Ivtc {

// An argument or project that the filter refuses when it is created; what() is the complete message
// that the filter reports, starting with "IVTC: ".
class CreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PlannedFrame {
    // The two input fields that are woven: the one with code 2k (or the next cycle's first field with
    // code 9) and the one with code 2k + 1. Which of them gives the top lines is only known from the
    // fields' _Field properties at frame time. For a frame without a match these are the fields of
    // the frame it shows.
    int firstField;
    int secondField;
    // The output frame whose picture this one shows: the frame's own number when it has a match.
    int shownFrame;

    bool IsFrozen(int frameNumber) const { return shownFrame != frameNumber; }
    bool operator==(const PlannedFrame& other) const
    {
        return firstField == other.firstField && secondField == other.secondField && shownFrame == other.shownFrame;
    }
};

// The table of output frames, indexed by output frame number.
//
// Reading the document (member names as in project/Schema.h):
// - kActionsKey[f] is the action code of field f. Any JSON number whose value is an integer 0 to 9
//   counts (3, an unsigned 3 and 3.0 are all code 3); anything else at an index below fieldCount is
//   refused, naming the field. Entries at or past fieldCount are never read, and fields past the end
//   of the array (or all fields, when the member is absent) take the default cadence's code.
// - kNoMatchKey[decimal n] == kNoMatchNextValue makes frame n without a match show the next frame;
//   every other value, or no member, the previous one. An absent member means none is "next"; one
//   that is not an object is refused, since guessing would show frames the user did not choose.
//
// Planning assumes that fields at positions of different parity have different _Field values, as
// std.SeparateFields makes them: two fields at positions of the same parity never match.
//
// Throws CreationError for a document it refuses and when no output frame has a match.
std::vector<PlannedFrame> PlanOutputFrames(const nlohmann::json& document, int fieldCount);

struct Rational {
    int64_t num;
    int64_t den;
    bool operator==(const Rational& other) const { return num == other.num && den == other.den; }
};

// value × factorNum / factorDen in lowest terms, with a positive denominator. No value when the
// denominator is zero or negative or when the result does not fit in 64 bits.
std::optional<Rational> ScaleRational(Rational value, int64_t factorNum, int64_t factorDen);

} // namespace Ivtc

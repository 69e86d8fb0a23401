// Parsing the Go to box's text into the cycle that holds the place it names.
#include "navigation/GoTo.h"

#include <cctype>
#include <optional>
#include <vector>

#include "project/RangeText.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Navigation {
namespace {

// Turns typed text into a cycle number or an error message that can be shown as it is. ParseGoTo
// trims the input and picks a reading by its leading letter, then by a colon, then as a bare
// number. Cycles and fields are checked against the clip's own length, while times are converted
// to an output frame and join bare numbers in ToOutputFrame, which needs a built output. Nothing
// is stored between calls: each step returns a finished GoToTarget, and the first failure ends the
// parse.
__extension__ typedef __int128 Wide;

constexpr const char* kForms = "type c 120 for a cycle, f 1200 for a field, 1234 for an output frame or 00:12:34.5 for a time";
// More digits than any clip has fields; longer numbers are out of range, not an overflow.
constexpr size_t kMaxDigits = 15;

std::string_view Trim(std::string_view text)
{
    // The cast matters because the ctype functions are undefined for a negative char, which bytes
    // above 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool AllDigits(std::string_view text)
{
    // Refusing empty text here is what makes ParseCount reject a lone "c", the missing minutes of
    // ":30" and the bare point of "12:34.".
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// A whole number of digits only; a number too long for any clip reads as the largest one.
std::optional<int64_t> ParseCount(std::string_view text)
{
    if (!AllDigits(text))
        return std::nullopt;
    // INT64_MAX fails the callers' upper-bound checks, so the user reads that the place is past
    // the end, not that the text is malformed.
    if (text.size() > kMaxDigits)
        return INT64_MAX;
    int64_t value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

GoToTarget Failure(std::string error)
{
    return GoToTarget{false, 0, std::move(error)};
}

GoToTarget Found(int64_t cycle)
{
    return GoToTarget{true, cycle, {}};
}

std::string Shown(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

GoToTarget NotUnderstood(std::string_view text)
{
    return Failure(Shown(text) + " is not a place: " + kForms + ".");
}

// Frames count from 0. The bound is tested before the narrowing to int, and what opens the error
// message, so callers pass the place as the user typed it.
GoToTarget ToOutputFrame(int64_t frame, const ClipFacts& clip, const std::string& what)
{
    if (clip.outputFrameCount <= 0)
        return Failure("There is no output clip to count frames in: rebuild the output (R) first.");
    if (frame >= clip.outputFrameCount)
        return Failure(what + " is past the end: the output has " +
                       Project::RangeText("frames", 0, clip.outputFrameCount - 1) + ".");
    return Found(Project::PlaceOfOutputFrame(clip.videoCycles, static_cast<int>(frame)).cycle);
}

// h:mm:ss.fff, m:ss.fff or with fewer fraction digits; the seconds as num / scale.
GoToTarget ParseTime(std::string_view text, const ClipFacts& clip)
{
    std::vector<std::string_view> parts;
    // Splits at each colon, keeping empty pieces so that ParseCount can refuse them later:
    // "1:02:03" gives three parts.
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() > 3)
        return NotUnderstood(text);

    std::string_view seconds = parts.back();
    std::string_view fraction;
    if (const size_t dot = seconds.find('.'); dot != std::string_view::npos) {
        fraction = seconds.substr(dot + 1);
        seconds = seconds.substr(0, dot);
        if (!AllDigits(fraction) || fraction.size() > 9)
            return NotUnderstood(text);
    }
    const std::optional<int64_t> wholeSeconds = ParseCount(seconds);
    // Needs at least two parts, which holds because ParseGoTo calls this only for text with a
    // colon.
    std::optional<int64_t> minutes = ParseCount(parts[parts.size() - 2]);
    std::optional<int64_t> hours = parts.size() == 3 ? ParseCount(parts[0]) : std::optional<int64_t>(0);
    // Minutes are held below 60 only when hours are given, so "90:00" is accepted as ninety
    // minutes.
    if (!wholeSeconds || !minutes || !hours || *wholeSeconds >= 60 || (parts.size() == 3 && *minutes >= 60))
        return NotUnderstood(text);
    if (!clip.HasFrameRate())
        return Failure("There is no output frame rate to turn a time into a frame: rebuild the output (R) first.");
    // Also catches the INT64_MAX of an overlong number before the arithmetic below.
    if (*hours > 1000000 || *minutes > 1000000)
        return Failure(Shown(text) + " is past the end of the output.");

    Wide scale = 1;
    Wide fractionValue = 0;
    for (const char c : fraction) {
        scale *= 10;
        fractionValue = fractionValue * 10 + (c - '0');
    }
    // Stays in whole numbers, rounding down to the frame showing at that time. "12:34.5" gives
    // scale 10 and total 7545; at 24000/1001 that is 181080000 / 10010, frame 18089. With nine
    // fraction digits and large hours the product outgrows 64 bits, hence Wide.
    const Wide totalSeconds = (Wide{*hours} * 3600 + Wide{*minutes} * 60 + *wholeSeconds) * scale + fractionValue;
    const Wide frame = totalSeconds * clip.fpsNum / (scale * clip.fpsDen);
    // Compared while still Wide, so the cast to int64_t below cannot cut off a large value.
    if (frame >= clip.outputFrameCount)
        return Failure(Shown(text) + " is past the end of the output, whose last frame starts at " +
                       TimeText(clip.outputFrameCount - 1, clip.fpsNum, clip.fpsDen) + ".");
    return ToOutputFrame(static_cast<int64_t>(frame), clip, Shown(text));
}

} // namespace

GoToTarget ParseGoTo(std::string_view input, const ClipFacts& clip)
{
    const std::string_view text = Trim(input);
    if (text.empty())
        return Failure("Nothing typed: " + std::string(kForms) + ".");
    if (clip.fieldCount <= 0)
        return Failure("There is nothing to go to: the clip has no fields.");

    // Either case works, and front() relies on the empty check above.
    const char form = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    if (form == 'c' || form == 'f') {
        // The space after the letter is optional: "c120" and "c 120" read alike.
        const std::optional<int64_t> number = ParseCount(Trim(text.substr(1)));
        if (!number)
            return NotUnderstood(text);
        if (form == 'c') {
            if (*number >= CycleCount(clip.fieldCount))
                return Failure("There is no cycle " + std::string(Trim(text.substr(1))) + ": the clip has " +
                               Project::RangeText("cycles", 0, LastCycle(clip.fieldCount)) + ".");
            return Found(*number);
        }
        if (*number >= clip.fieldCount)
            return Failure("There is no field " + std::string(Trim(text.substr(1))) + ": the clip has " +
                           Project::RangeText("fields", 0, clip.fieldCount - 1) + ".");
        // Integer division gives the cycle holding the field, whatever its position within that
        // cycle.
        return Found(*number / Schema::kFieldsPerCycle);
    }
    if (text.find(':') != std::string_view::npos)
        return ParseTime(text, clip);
    if (const std::optional<int64_t> frame = ParseCount(text))
        return ToOutputFrame(*frame, clip, "Output frame " + std::string(text));
    return NotUnderstood(text);
}

} // namespace Navigation

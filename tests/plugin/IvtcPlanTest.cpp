// The planning rules of the IVTC filter, without a core: field selection, frame count, freeze frames
// and the refused documents, and planning again only what an edit changed.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "plugin/IvtcPlan.h"
#include "tests/rig/FuzzSeeds.h"
#include "project/Schema.h"
#include "tests/plugin/ActionDocument.h"

namespace {

using Ivtc::PlannedFrame;
using nlohmann::json;
using PluginTest::Actions;
using namespace Schema;

// One row of the planner table. The clip's field count stands apart from the document because the
// two may disagree: the action codes can run past the clip's end or stop short of it. Which
// alternative of the variant is set decides whether a test compares tables or waits for an
// exception and compares its message.
struct PlanCase {
    const char* name;
    nlohmann::json document;
    int fieldCount;
    // The planned table, or the creation error's message.
    std::variant<std::vector<PlannedFrame>, std::string> expected;
};

// The default cadence: frames from fields 0+1, 2+3, 6+5, 8+9 of each cycle.
std::vector<PlannedFrame> DefaultCadenceFrames(int cycles)
{
    std::vector<PlannedFrame> frames;
    for (int c = 0; c < cycles; ++c) {
        // Each cycle takes in ten fields and gives out four frames, so the two bases advance at
        // different rates. For c = 1, f is 10 and n is 4, and the rows become 10+11 as frame 4,
        // 12+13 as frame 5, 16+15 as frame 6 and 18+19 as frame 7.
        const int f = Schema::kFieldsPerCycle * c;
        const int n = Schema::kOutputFramesPerCycle * c;
        // Positions 4 and 7 of the cycle are in no row, as their code is 8. The third row names
        // the later field first because position 6 carries code 4 and position 5 carries code 5,
        // and a row lists the even code's field first.
        frames.insert(
            frames.end(), {{f, f + 1, n}, {f + 2, f + 3, n + 1}, {f + 6, f + 5, n + 2}, {f + 8, f + 9, n + 3}});
    }
    return frames;
}

// Frame n of a video cycle, from field and the one after it.
PlannedFrame VideoFrame(int field, int n)
{
    // The last value sets a video frame apart from a film frame of the same fields. A film frame
    // frozen to a video frame is written without it: the table has {8, 9, 4} right after
    // VideoFrame(8, 4), with the same fields and shown frame but no flag.
    return {field, field + 1, n, Ivtc::FrameBuild::Weave, true};
}

// A frame interpolated from a single field, written by naming that field twice. It shows itself,
// so n is its own output number and not that of a neighbour.
PlannedFrame OneField(int field, int n)
{
    return {field, field, n, Ivtc::FrameBuild::OneField};
}

// Adds video ranges to a document, or replaces those it has. Each range is a pair of cycle numbers
// with both ends included, so {{1, 1}} is cycle 1 alone, which is fields 10 to 19. The document is
// taken by value, so a case can wrap the result of Actions directly.
json WithVideo(json document, json ranges)
{
    document[kVideoRangesKey] = std::move(ranges);
    return document;
}

// A row {a, b, s} reads: fields a and b, showing output frame s. Frame k of a film cycle needs
// codes 2k and 2k + 1 on positions of opposite parity; in SameParityPositionsDoNotMatch codes 2
// and 3 sit on fields 2 and 4, so frame 1 has no match. A frame without a match repeats the row of
// the frame it freezes to, so its place in the table and its s differ: in FreezeToPrevious, entry
// 1 is {0, 1, 0}. The message cases pin the exact text, index included.
const std::vector<PlanCase> kPlanCases = {
    {"DefaultCadence", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5, 4, 8, 6, 7}), 20,
        DefaultCadenceFrames(2)},
    {"NoActionsTakesDefaultCadence", json::object(), 20, DefaultCadenceFrames(2)},
    {"FieldsPastTheArrayTakeDefaultCadence", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7}), 20, DefaultCadenceFrames(2)},
    {"CodesComparedByValue", Actions({0, 1.0, 2, 3.0, 8, 5, 4, 8, 6, 7}), 10, DefaultCadenceFrames(1)},
    {"EntriesPastTheClipAreNotRead", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, "junk", 42}), 10, DefaultCadenceFrames(1)},
    {"FirstFieldWithTheCodeWins", Actions({0, 1, 0, 1, 2, 3, 4, 5, 6, 7}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {4, 5, 1}, {6, 7, 2}, {8, 9, 3}}},
    {"CodeNineGivesNextCycleFirstFieldToLastFrame",
        Actions({0, 1, 2, 3, 8, 5, 4, 8, 8, 7, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7}), 20,
        std::vector<PlannedFrame>{
            {0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {10, 9, 3}, {12, 13, 4}, {14, 15, 5}, {16, 17, 6}, {18, 19, 7}}},
    {"CodeNineOnlyWithoutCodeSix", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 9, 1, 2, 3, 8, 5, 4, 8, 6, 7}), 20,
        std::vector<PlannedFrame>{
            {0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {8, 9, 3}, {8, 9, 3}, {12, 13, 5}, {16, 15, 6}, {18, 19, 7}}},
    {"CodeNineInsideCycleIsUnused", Actions({0, 1, 2, 3, 8, 5, 4, 8, 9, 7, 9, 1, 2, 3, 8, 5, 4, 8, 6, 7}), 20,
        std::vector<PlannedFrame>{
            {0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {10, 9, 3}, {10, 9, 3}, {12, 13, 5}, {16, 15, 6}, {18, 19, 7}}},
    {"CodeNineOnFieldPastTheClipEnd", Actions({0, 1, 2, 3, 8, 5, 4, 8, 8, 7, 9}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {6, 5, 2}}},
    {"TrailingCycleUpToLastAssignedFrame", json::object(), 13,
        [] {
            auto frames = DefaultCadenceFrames(1);
            // The cycle has fields 10, 11 and 12 only. Field 12 has code 2, which assigns it to
            // frame 5 and so makes the table six frames long, but the partner with code 3 would be
            // field 13. Frame 5 therefore freezes to frame 4.
            frames.insert(frames.end(), {{10, 11, 4}, {10, 11, 4}}); // frame 5 lacks field 13
            return frames;
        }()},
    {"TrailingCycleWithoutAssignmentsAddsNothing", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 8, 9}), 12,
        DefaultCadenceFrames(1)},
    {"TrailingCycleCountsHighestFrameNotFieldCount", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 6, 7}), 12,
        [] {
            auto frames = DefaultCadenceFrames(1);
            // Codes 6 and 7 on fields 10 and 11 belong to the cycle's fourth frame, output frame
            // 7. Two fields thus make the table eight frames long, and frames 4 to 6, which no
            // field is assigned to, freeze back to frame 3.
            frames.insert(frames.end(), {{8, 9, 3}, {8, 9, 3}, {8, 9, 3}, {10, 11, 7}});
            return frames;
        }()},
    {"SameParityPositionsDoNotMatch", Actions({0, 1, 2, 8, 3, 5, 4, 8, 6, 7}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {0, 1, 0}, {6, 5, 2}, {8, 9, 3}}},
    {"FreezeToPrevious", Actions({0, 1, 8, 8, 8, 5, 4, 8, 6, 7}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {0, 1, 0}, {6, 5, 2}, {8, 9, 3}}},
    {"FreezeToNextWithNext", Actions({0, 1, 8, 8, 8, 5, 4, 8, 6, 7}, {{"1", kNoMatchNextValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {6, 5, 2}, {6, 5, 2}, {8, 9, 3}}},
    {"OtherValuesFreezeToPrevious",
        Actions({0, 1, 8, 8, 8, 5, 4, 8, 6, 7}, {{"1", "next"}, {"01", kNoMatchNextValue}, {"2", kNoMatchNextValue}}),
        10, std::vector<PlannedFrame>{{0, 1, 0}, {0, 1, 0}, {6, 5, 2}, {8, 9, 3}}},
    {"SearchPassesOtherUnmatchedFrames", Actions({0, 1, 8, 8, 8, 8, 8, 8, 6, 7}, {{"1", kNoMatchNextValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {8, 9, 3}, {0, 1, 0}, {8, 9, 3}}},
    {"SearchTurnsAtTheStart", Actions({8, 8, 8, 8, 8, 8, 4, 5, 6, 7}), 10,
        std::vector<PlannedFrame>{{6, 7, 2}, {6, 7, 2}, {6, 7, 2}, {8, 9, 3}}},
    {"SearchTurnsAtTheEnd", Actions({0, 1, 2, 3, 8, 5, 4, 8, 8, 8}, {{"3", kNoMatchNextValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {6, 5, 2}}},

    // Video cycles: five frames of fields 2j and 2j + 1, their codes unread; film frames around them
    // keep their fields and their no-match keys in the film numbering (4 × cycle + k).
    {"VideoCycleGivesFiveFramesOfItsFields", WithVideo(json::object(), {{1, 1}}), 30,
        [] {
            auto frames = DefaultCadenceFrames(1);
            // Cycle 1 starts at field 10 and at output frame 4, and its fields pair up in order:
            // 10+11 is frame 4 and 18+19 is frame 8.
            for (int j = 0; j < 5; ++j)
                frames.push_back(VideoFrame(10 + 2 * j, 4 + j));
            // The video cycle gave five frames where film gives four, so the film cycle after it
            // starts at output frame 9 instead of 8. Its fields still start at 20, since both
            // kinds of cycle take ten.
            frames.insert(frames.end(), {{20, 21, 9}, {22, 23, 10}, {26, 25, 11}, {28, 29, 12}});
            return frames;
        }()},
    {"VideoCycleCodesAreNotRead", WithVideo(Actions({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}), {{0, 0}}), 10,
        [] {
            std::vector<PlannedFrame> frames;
            // With code 8 on all ten fields a film cycle would have no match and the plan would be
            // refused, so these five frames can come from the range alone.
            for (int j = 0; j < 5; ++j)
                frames.push_back(VideoFrame(2 * j, j));
            return frames;
        }()},
    {"OverlappingRangesJoin", WithVideo(json::object(), {{1, 1}, {0.0, 1}, {0, 0}}), 20,
        [] {
            std::vector<PlannedFrame> frames;
            // The three ranges overlap and are out of order, yet together they cover cycles 0 and
            // 1 just once, which gives ten frames. The bound 0.0 counts as a whole number, as
            // codes such as 1.0 do.
            for (int j = 0; j < 10; ++j)
                frames.push_back(VideoFrame(2 * j, j));
            return frames;
        }()},
    {"FrozenFrameAfterVideoShowsItAtFilmLength",
        WithVideo(Actions({8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 2, 3, 8, 5, 4, 8, 6, 7}), {{0, 0}}), 20,
        std::vector<PlannedFrame>{VideoFrame(0, 0), VideoFrame(2, 1), VideoFrame(4, 2), VideoFrame(6, 3),
                                  VideoFrame(8, 4), {8, 9, 4}, {12, 13, 6}, {16, 15, 7}, {18, 19, 8}}},
    {"NextOfFilmFrameBeforeVideoIsVideo",
        WithVideo(Actions({0, 1, 2, 3, 8, 5, 4, 8, 8, 8}, {{"3", kNoMatchNextValue}}), {{1, 1}}), 20,
        std::vector<PlannedFrame>{{0, 1, 0}, {2, 3, 1}, {6, 5, 2}, {10, 11, 4}, VideoFrame(10, 4), VideoFrame(12, 5),
                                  VideoFrame(14, 6), VideoFrame(16, 7), VideoFrame(18, 8)}},
    {"TrailingCycleAfterVideo", WithVideo(json::object(), {{0, 0}}), 12,
        std::vector<PlannedFrame>{VideoFrame(0, 0), VideoFrame(2, 1), VideoFrame(4, 2), VideoFrame(6, 3),
                                  VideoFrame(8, 4), {10, 11, 5}}},
    {"EmptyVideoRangesAreAllFilm", WithVideo(json::object(), json::array()), 20, DefaultCadenceFrames(2)},

    // From its one field: the field of the code that is there, interpolated; the previous frame when
    // neither code is.
    {"OneFieldTakesTheOrphan", Actions({0, 1, 2, 8, 8, 5, 4, 8, 6, 7}, {{"1", kNoMatchOneFieldValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, OneField(2, 1), {6, 5, 2}, {8, 9, 3}}},
    {"OneFieldTakesSecondCodeWhenAlone", Actions({0, 1, 8, 3, 8, 5, 4, 8, 6, 7}, {{"1", kNoMatchOneFieldValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, OneField(3, 1), {6, 5, 2}, {8, 9, 3}}},
    {"OneFieldTakesFirstOfSameParity", Actions({0, 1, 2, 8, 3, 5, 4, 8, 6, 7}, {{"1", kNoMatchOneFieldValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, OneField(2, 1), {6, 5, 2}, {8, 9, 3}}},
    {"OneFieldWithoutFieldsShowsPrevious", Actions({0, 1, 8, 8, 8, 5, 4, 8, 6, 7}, {{"1", kNoMatchOneFieldValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, {0, 1, 0}, {6, 5, 2}, {8, 9, 3}}},
    {"OneFieldAfterVideoKeyedByFilmNumber",
        WithVideo(Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 8, 8, 5, 4, 8, 6, 7}, {{"5", kNoMatchOneFieldValue}}),
                  {{0, 0}}),
        20, std::vector<PlannedFrame>{VideoFrame(0, 0), VideoFrame(2, 1), VideoFrame(4, 2), VideoFrame(6, 3),
                                      VideoFrame(8, 4), {10, 11, 5}, OneField(12, 6), {16, 15, 7}, {18, 19, 8}}},
    {"FramesNeverShowAOneFieldFrame",
        Actions({0, 1, 2, 8, 8, 5, 4, 8, 8, 8}, {{"1", kNoMatchOneFieldValue}}), 10,
        std::vector<PlannedFrame>{{0, 1, 0}, OneField(2, 1), {6, 5, 2}, {6, 5, 2}}},

    {"VideoRangesNotAnArray", json{{kVideoRangesKey, json::object()}}, 10,
        std::string("IVTC: ") + kVideoRangesKey + " is not an array of [first, last] pairs"},
    {"VideoRangeReversed", json{{kVideoRangesKey, {{0, 0}, {2, 1}}}}, 30,
        std::string("IVTC: ") + kVideoRangesKey + "[1] is not a pair [first, last] of whole numbers with first <= last"},
    {"VideoRangeNegative", json{{kVideoRangesKey, {{-1, 0}}}}, 30,
        std::string("IVTC: ") + kVideoRangesKey + "[0] is not a pair [first, last] of whole numbers with first <= last"},
    {"VideoRangeIntoTrailingCycle", json{{kVideoRangesKey, {{1, 1}}}}, 15,
        std::string("IVTC: ") + kVideoRangesKey
            + " reach cycle 1, but the clip's 15 fields make 1 whole cycles: the project was made for a longer clip"},
    {"VideoRangeFromLongerClip", json{{kVideoRangesKey, {{0, 0}, {40, 41}}}}, 100,
        std::string("IVTC: ") + kVideoRangesKey
            + " reach cycle 41, but the clip's 100 fields make 10 whole cycles: the project was made for a longer clip"},

    {"DocumentNotAnObject", json::array({0, 1, 2, 3}), 10,
        std::string("IVTC: the project document is not a JSON object")},
    {"ActionsNotAnArray", Actions({{"0", 0}}), 10, std::string("IVTC: ") + kActionsKey + " is not an array"},
    {"CodeTooLarge", Actions({0, 1, 2, 3, 10}), 10,
        std::string("IVTC: ") + kActionsKey + "[4] is not an action code 0-9"},
    {"CodeNegative", Actions({0, -1}), 10, std::string("IVTC: ") + kActionsKey + "[1] is not an action code 0-9"},
    {"CodeFraction", Actions({0, 1, 2.5}), 10, std::string("IVTC: ") + kActionsKey + "[2] is not an action code 0-9"},
    {"CodeString", Actions(json::array({"0"})), 10,
        std::string("IVTC: ") + kActionsKey + "[0] is not an action code 0-9"},
    {"CodeBoolean", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, true}), 10,
        std::string("IVTC: ") + kActionsKey + "[9] is not an action code 0-9"},
    {"CodeNull", Actions({0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, nullptr}), 20,
        std::string("IVTC: ") + kActionsKey + "[13] is not an action code 0-9"},
    {"NoMatchHandlingNotAnObject", json{{kNoMatchKey, json::array({kNoMatchNextValue})}}, 10,
        std::string("IVTC: ") + kNoMatchKey + " is not an object"},
    {"NothingMatches", Actions({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}), 10,
        std::string("IVTC: no output frame has a matching pair of fields")},
    {"OnlyPartFramesInTrailingCycle", json::object(), 1,
        std::string("IVTC: no output frame has a matching pair of fields")},
    {"NoFields", json::object(), 0, std::string("IVTC: no output frame has a matching pair of fields")},
};

// The planner fuzz target's input: the field count in two bytes, least significant first, then the
// document's text.
std::string IvtcPlanFuzzInput(int fieldCount, const std::string& document)
{
    // The braces build the string from the two characters themselves; with parentheses they would
    // be taken as a length and a fill character. A zero byte is kept, as for a count of 10, which
    // becomes 0x0A 0x00. Two bytes hold counts up to 65535; higher bits would be dropped.
    return std::string{static_cast<char>(fieldCount & 0xFF), static_cast<char>((fieldCount >> 8) & 0xFF)} + document;
}

// GoogleTest finds this overload through the namespace of PlanCase, so the two must stay together.
// Without it, a failing case would be printed as the raw bytes of the struct instead of its name.
void PrintTo(const PlanCase& planCase, std::ostream* out) { *out << planCase.name; }

// Carries no state of its own; it ties the three parameterized tests below to the one table, so a
// row added there is run through the whole document, the encoded input and the replanning alike.
class PlanOutputFramesTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanOutputFramesTest, GivesTableOrError)
{
    const PlanCase& planCase = GetParam();
    const nlohmann::json& document = planCase.document;
    // Done before any planning, so the refused documents are handed over as seeds too, not just
    // those that give a table.
    FuzzSeeds::Save("IvtcPlan", IvtcPlanFuzzInput(planCase.fieldCount, document.dump()));
    // get_if gives null when the case holds a message, which sends the refused cases to the else
    // branch.
    if (const auto* frames = std::get_if<std::vector<PlannedFrame>>(&planCase.expected)) {
        const auto plan = Ivtc::PlanOutputFrames(document, planCase.fieldCount);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // tables and would read past the end of a shorter expected one.
        ASSERT_EQ(plan.size(), frames->size());
        for (std::size_t n = 0; n < plan.size(); ++n) {
            EXPECT_EQ(plan[n], (*frames)[n]) << "output frame " << n << " is " << plan[n].firstField << "+"
                                             << plan[n].secondField << " showing " << plan[n].shownFrame;
        }
    } else {
        try {
            Ivtc::PlanOutputFrames(document, planCase.fieldCount);
            // Reached only when the planner returned normally. FAIL leaves the test function, and
            // an exception of another type is not caught here, so GoogleTest reports it as a
            // failure as well.
            FAIL() << "no error";
        } catch (const Ivtc::CreationError& e) {
            EXPECT_EQ(std::string(e.what()), std::get<std::string>(planCase.expected));
        }
    }
}

// The tool hands the filter the planner's input instead of the document's text: every case gives the
// same table or the same refusal through it, after the trip through its bytes.
TEST_P(PlanOutputFramesTest, ThePlannerInputGivesTheSameTableOrError)
{
    const PlanCase& planCase = GetParam();
    // Skips DocumentNotAnObject, whose document is an array. The same guard stands in the
    // replanning test.
    if (!planCase.document.is_object())
        GTEST_SKIP() << "the tool's document is always an object";
    // Extract, encode, decode: whatever the planner needs to refuse a bad document with the same
    // message has to survive all three steps, not just what a good plan needs. An empty result
    // means the bytes could not be decoded, so it is checked before it is dereferenced.
    const std::optional<Project::PlanInput> input =
        Project::DecodePlanInput(Project::EncodePlanInput(Project::ExtractPlanInput(planCase.document)));
    ASSERT_TRUE(input);
    if (const auto* frames = std::get_if<std::vector<PlannedFrame>>(&planCase.expected)) {
        EXPECT_EQ(Ivtc::PlanOutputFrames(*input, planCase.fieldCount), *frames);
    } else {
        try {
            Ivtc::PlanOutputFrames(*input, planCase.fieldCount);
            FAIL() << "no error";
        } catch (const Ivtc::CreationError& e) {
            EXPECT_EQ(std::string(e.what()), std::get<std::string>(planCase.expected));
        }
    }
}

// Replanned from the plan of another cadence with the same members, every case gives the same table
// or the same refusal as its plan made whole.
TEST_P(PlanOutputFramesTest, ReplanningFromAnotherCadenceGivesTheSameTableOrError)
{
    const PlanCase& planCase = GetParam();
    if (!planCase.document.is_object())
        GTEST_SKIP() << "the tool's document is always an object";
    const Project::PlanInput input = Project::ExtractPlanInput(planCase.document);
    // The starting point shares the members and the number of codes with the case and differs in
    // the codes alone, so Replan is tested on a change of codes. When the case has no codes, the
    // loop below does nothing and the two inputs are equal.
    Project::PlanInput steady = input;
    steady.codes.assign(input.codes.size(), 0);
    for (std::size_t field = 0; field < steady.codes.size(); ++field)
        steady.codes[field] = static_cast<uint8_t>(Schema::kCadenceCodes[field % Schema::kFieldsPerCycle]);
    // Declared outside the try block because the plan is needed after it, and optional because it
    // has no value until PlanKept succeeds.
    std::optional<Ivtc::KeptPlan> previous;
    try {
        previous = Ivtc::PlanKept(steady, planCase.fieldCount);
    } catch (const Ivtc::CreationError&) {
        // Some refusals come from the members and not the codes, such as video ranges that are not
        // an array. The steady input has the same members, so there is no earlier plan to start
        // from. NothingMatches is different: its steady cadence can be planned, and the refusal
        // must then come from Replan.
        GTEST_SKIP() << "the plan of the steady cadence is refused too";
    }
    if (const auto* frames = std::get_if<std::vector<PlannedFrame>>(&planCase.expected)) {
        EXPECT_EQ(Ivtc::Replan(*previous, input, planCase.fieldCount).frames, *frames);
    } else {
        try {
            Ivtc::Replan(*previous, input, planCase.fieldCount);
            FAIL() << "no error";
        } catch (const Ivtc::CreationError& e) {
            EXPECT_EQ(std::string(e.what()), std::get<std::string>(planCase.expected));
        }
    }
}

// GoogleTest builds the test names from this function, so each case name must be unique and made
// of letters and digits only; spaces or punctuation would be rejected when the tests are
// registered.
INSTANTIATE_TEST_SUITE_P(Cases, PlanOutputFramesTest, testing::ValuesIn(kPlanCases),
    [](const testing::TestParamInfo<PlanCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Edit after edit of a few fields, anywhere (cycle boundaries, video cycles, the part cycle at the
// end, whole cycles without a match), each plan made from the one before is the plan made whole, or
// the same refusal.
TEST(ReplanTest, EditsReplannedFromThePlanBeforeGiveThePlanMadeWhole)
{
    // The part cycle is fields 400 to 404. Single-field edits can land in it, while edits of a
    // whole cycle cannot.
    constexpr int kFields = 405; // forty whole cycles and a part one
    Project::PlanInput input;
    for (int field = 0; field < kFields; ++field)
        input.codes.push_back(static_cast<uint8_t>(Schema::kCadenceCodes[field % Schema::kFieldsPerCycle]));
    // The no-match keys are film numbers, 4 × cycle + k: 61 is frame 1 of cycle 15 and, after the
    // three video cycles 5 to 7, output frame 64. A key takes effect only while its frame has no
    // match, so edits switch these on and off. Keys 61 and 62 are neighbours on purpose of the
    // rule that no frame shows a one-field frame: a search forward from 61 has to pass 62 while
    // that is built from one field.
    input.members = {{kNoMatchKey, {{"9", kNoMatchNextValue}, {"10", kNoMatchOneFieldValue}, {"61", kNoMatchNextValue},
                                    {"62", kNoMatchOneFieldValue}, {"130", kNoMatchNextValue}}},
                     {kVideoRangesKey, {{5, 7}, {30, 30}}}};
    Ivtc::KeptPlan plan = Ivtc::PlanKept(input, kFields);
    // A fixed seed, and remainders instead of the library's distributions, whose results differ
    // between implementations, keep the sequence of edits the same from run to run, so an edit
    // number in a failure message can be reproduced.
    std::mt19937 random(26);
    int replanned = 0;
    for (int edit = 0; edit < 400; ++edit) {
        // The edit is made on a copy. If it is refused, input still describes the plan that the
        // next edit starts from.
        Project::PlanInput next = input;
        // One edit in ten on average clears a cycle, one in ten restores a cycle, and the rest
        // change single fields.
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0) { // a whole cycle without a match
            // Limited to the 40 whole cycles: cycle 39 ends at field 399, while writing ten codes
            // into cycle 40 would run past the last field, 404.
            const int cycle = static_cast<int>(random() % 40);
            for (int position = 0; position < Schema::kFieldsPerCycle; ++position)
                next.codes[static_cast<std::size_t>(Schema::kFieldsPerCycle * cycle + position)] = kNoOutputFrame;
        } else if (kind == 1) { // a cycle back to the default cadence
            // Restoring cycles works against the random edits, which would otherwise leave fewer
            // and fewer matched frames as the loop goes on.
            const int cycle = static_cast<int>(random() % 40);
            for (int position = 0; position < Schema::kFieldsPerCycle; ++position)
                next.codes[static_cast<std::size_t>(Schema::kFieldsPerCycle * cycle + position)] =
                    static_cast<uint8_t>(Schema::kCadenceCodes[position]);
        } else {
            // Changes one to three fields. The same field may be drawn twice, or a field may be
            // given the code it already has, so an edit that changes nothing is possible and must
            // replan to the same table.
            for (int count = 1 + static_cast<int>(random() % 3); count > 0; --count)
                next.codes[random() % kFields] = static_cast<uint8_t>(random() % (Schema::kHighestCode + 1));
        }
        // The plan made from scratch is the reference. After this block either whole has a value
        // or refusal has the message, and the replanned result must fall on the same side.
        std::optional<Ivtc::KeptPlan> whole;
        std::string refusal;
        try {
            whole = Ivtc::PlanKept(next, kFields);
        } catch (const Ivtc::CreationError& e) {
            refusal = e.what();
        }
        try {
            Ivtc::KeptPlan patched = Ivtc::Replan(plan, next, kFields);
            // Must stop the test if it fails, since the next line dereferences whole.
            ASSERT_TRUE(whole) << "edit " << edit << ": refused whole (" << refusal << ") but not replanned";
            ASSERT_EQ(patched.frames, whole->frames) << "edit " << edit;
            // The plan and its input move on together, and only after the comparison has passed.
            // Replan relies on the plan it is given, so one that did not match its input would
            // spoil the edits that follow.
            plan = std::move(patched);
            input = std::move(next);
            ++replanned;
        } catch (const Ivtc::CreationError& e) {
            // Both ways of planning must refuse, and with the same text. Neither plan nor input is
            // changed here, so the next edit starts again from the last accepted state.
            ASSERT_FALSE(whole) << "edit " << edit << ": refused replanned: " << e.what();
            EXPECT_EQ(std::string(e.what()), refusal) << "edit " << edit;
        }
    }
    // Guards the test itself: if most edits were refused, the loop would mainly compare messages
    // and seldom two tables.
    EXPECT_GT(replanned, 300) << "most edits leave a plan to go on from";
    // A change of the members is planned whole, and still the same.
    Project::PlanInput other = input;
    // The codes stay those of the last accepted input, so the members are all that differs from
    // what the plan was made for.
    other.members[kNoMatchKey]["0"] = kNoMatchNextValue;
    EXPECT_EQ(Ivtc::Replan(plan, other, kFields).frames, Ivtc::PlanKept(other, kFields).frames);
}

TEST(ScaleRationalTest, ScalesReducesAndRefuses)
{
    using Ivtc::Rational;
    // Ten fields become four frames, so a rate is multiplied by 2/5: 120000/5005 reduces by 5 to
    // 24000/1001.
    EXPECT_EQ(Ivtc::ScaleRational({60000, 1001}, 2, 5), (Rational{24000, 1001}));
    EXPECT_EQ(Ivtc::ScaleRational({60, 1}, 2, 5), (Rational{24, 1}));
    // The input need not be in lowest terms: 50/2 is 25, and 25 × 2/5 is 10/1.
    EXPECT_EQ(Ivtc::ScaleRational({50, 2}, 2, 5), (Rational{10, 1}));
    // A duration scales by the inverse, 5/2, and gives the reciprocal of the rate in the first
    // line.
    EXPECT_EQ(Ivtc::ScaleRational({1001, 60000}, 5, 2), (Rational{1001, 24000}));
    EXPECT_EQ(Ivtc::ScaleRational({0, 7}, 5, 2), (Rational{0, 1}));
    // Cancelling first keeps results that fit from overflowing.
    EXPECT_EQ(Ivtc::ScaleRational({INT64_MAX - 2, 5}, 5, 2), (Rational{INT64_MAX - 2, 2}));
    // Here there is nothing to cancel: the numerator is odd, so the 2 stays below, and five times
    // the numerator does not fit in 64 bits. The result is refused rather than rounded.
    EXPECT_EQ(Ivtc::ScaleRational({INT64_MAX - 2, 1}, 5, 2), std::nullopt);
    // A zero or negative denominator gives no value; the sign is not moved to the numerator.
    EXPECT_EQ(Ivtc::ScaleRational({1, 0}, 2, 5), std::nullopt);
    EXPECT_EQ(Ivtc::ScaleRational({1, -3}, 2, 5), std::nullopt);
}

TEST(IvtcPlan, TheRecordedFieldCountMustBeTheClips)
{
    EXPECT_NO_THROW(Ivtc::CheckFieldCount(json::object(), 600)) << "a project that records none is not checked";
    json document = json::object();
    document[kFieldCountKey] = 600;
    EXPECT_NO_THROW(Ivtc::CheckFieldCount(document, 600));
    // A shorter clip, a longer one and an empty one: any difference is refused, not just a clip
    // that is too short for the project.
    for (const int other : {300, 1200, 0}) {
        try {
            Ivtc::CheckFieldCount(document, other);
            ADD_FAILURE() << other << " fields taken";
        } catch (const Ivtc::CreationError& error) {
            // rfind with position 0 can match only at the very start, so this tests a prefix. The
            // message may go on after the 600 without breaking the test.
            EXPECT_EQ(std::string(error.what()).rfind("IVTC: the clip has " + std::to_string(other)
                                                          + " fields, but the project was made on a clip of 600",
                                                      0),
                      0u)
                << error.what();
        }
    }
}

TEST(IvtcPlan, AFieldsParityMustFitTheRecordedOrder)
{
    // One call of IsTopField with its outcome. For the field property, 1 is a top field, 0 a
    // bottom field, and no value stands for a field without _Field. The message has a default so
    // that accepted cases can leave it out.
    struct Case {
        std::optional<int64_t> fieldProperty;
        int position;
        std::optional<bool> recordedTopFieldFirst;
        std::optional<bool> top;     // no value: refused
        const char* message = "";    // the start of the refusal
    };
    // With a recorded order, the position fixes the parity and _Field must be there and agree. For
    // {1, 3, false, true}, bottom first makes odd positions top fields, and _Field 1 says the
    // same. Without a recorded order nothing can disagree, so a missing _Field is no error and
    // even positions count as top.
    const Case cases[] = {
        // No order recorded: _Field decides, or else the position.
        {1, 0, std::nullopt, true},
        {0, 0, std::nullopt, false},
        {std::nullopt, 4, std::nullopt, true},
        {std::nullopt, 5, std::nullopt, false},
        // Top field first: even positions are top fields.
        {1, 6, true, true},
        {0, 7, true, false},
        {0, 6, true, std::nullopt, "field 6 is a bottom field, but the project was made with the fields top field first"},
        {1, 7, true, std::nullopt, "field 7 is a top field, but"},
        {std::nullopt, 3, true, std::nullopt, "field 3 has no _Field: the clip is not split into fields"},
        // Bottom field first: even positions are bottom fields.
        {0, 2, false, false},
        {1, 3, false, true},
        {1, 2, false, std::nullopt, "field 2 is a top field, but the project was made with the fields bottom field first"},
        {std::nullopt, 0, false, std::nullopt, "field 0 has no _Field"},
    };
    for (const Case& c : cases) {
        // Adds the position to failures reported in this round. Several rows share a position, so
        // the other values are needed to tell them apart.
        SCOPED_TRACE(c.position);
        if (c.top) {
            EXPECT_EQ(Ivtc::IsTopField(c.fieldProperty, c.position, c.recordedTopFieldFirst), *c.top);
            continue;
        }
        try {
            Ivtc::IsTopField(c.fieldProperty, c.position, c.recordedTopFieldFirst);
            // Does not leave the function, unlike FAIL, so the remaining cases still run.
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

} // namespace

// Cadence analysis: from the measures of every field (the Metrics filter's comb and difference), the
// best decisions for every cycle, the cycles that need a human, and where scenes seem to change.
// Plain values in and out; no VapourSynth, JSON or UI here.
//
// A cycle whose fields are all distinct in time (true video: a caption crawling over film, a fade
// made at the field rate, a section shot at 60 fields or 30 pictures a second) is video, as
// VideoCycles.h tells it; a video cycle keeps the best film pattern as its suggestion, and is no
// suspect.
//
// A candidate pattern gives the four output frames of a cycle from four disjoint pairs of adjacent
// fields (positions i and i + 1, i = 0 to 9, position 10 being the next cycle's first field, which
// only the last frame can take, with code 9). Every phase of the 2:3 cadence is such a pattern, and so
// is every way of fixing a break by hand: a field or two left over in mid-cycle, a pair across the
// cycle boundary. A pattern scores the comb of the four frames it weaves plus a penalty for each field
// it drops that does not repeat the field two before or two after it; lower is better, 0 is a clean
// cycle whose dropped fields are exact repeats. The comb and the difference are read levelled against
// the fields around them in their scene, so that pictures of fine detail or grain, where even right
// weaves comb, score as clean pictures do. Where a break leaves only three film frames with both
// fields in a cycle, a pattern may weave three frames and leave the last without a match, so that it
// repeats the one before instead of combing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Analysis {

// The measures of one field, as the Metrics filter sets them (Schema::kNoMetric where there is no
// such pair). A field without measures (not analysed yet, or its values were damaged) has measured
// false and is never used.
struct FieldMeasure {
    double combPrevious = -1; // the weave of this field with the one before
    double combNext = -1;     // the weave of this field with the one after
    double diff = -1;         // the difference to the field two before
    bool measured = false;
    // The largest difference to the field two before over the field's blocks: where a small part of a
    // still picture moves, it shows the change that the whole field's difference loses in noise. -1
    // where there is none (no field two before, or a filter that does not measure it).
    double localDiff = -1;
};

// Values 0 to 1, or exactly the "no such pair" value; NaN or anything else is damage.
bool HasValidValues(const FieldMeasure& measure);

// Pairs of positions (first, first + 1), ascending: frame k of the cycle is pair k; kNoPair for a
// last frame that has no match.
constexpr int kNoPair = -1;
struct Pattern {
    std::array<int, 4> first;
    bool TakesNextCycleField() const { return first[3] == 9; }
    bool UsesFirstField() const { return first[0] == 0; }
    bool operator==(const Pattern& other) const { return first == other.first; }
};

// Every candidate (35 of four pairs, 35 of three pairs and a frame without a match); index 0 is the
// default cadence.
const std::vector<Pattern>& Patterns();
// The action code of cycle position 0 to 10 under a pattern: 2k + position parity for the fields of
// frame k (9 for position 10), 8 for a dropped field, -1 for position 10 when the pattern leaves it.
std::array<int, 11> CodesOf(const Pattern& pattern);
// The codes the pattern gives a cycle of which the clip holds fieldsInClip fields (fewer than ten in
// its short last cycle): a frame whose second field is past the clip's end gives no frame, and its
// field in the clip is left out (8), where weaving it alone would repeat a picture or stutter.
std::array<int, 11> CodesOfCycle(const Pattern& pattern, int fieldsInClip);

// Suspect reasons, a bit set.
enum SuspectReason : uint8_t {
    kCombedFrame = 1,     // the current decisions weave a frame that combs
    kBetterPattern = 2,   // the best pattern scores clearly better than the current decisions
    kUnresolved = 4,      // even the best pattern scores badly: a break that needs a human
    kCadenceChange = 8,   // the cadence of the cycle before does not continue here
    kMissingRepeat = 16,  // fewer fields repeat the one two before them than the cadence repeats
    kUncertain = 32,      // a pattern that follows other film frames scores almost as well
};
// The reasons in words, for the status line and the command-line report.
std::string DescribeReasons(uint8_t reasons);

struct CycleAnalysis {
    bool measured = false;    // all the cycle's fields have measures; nothing else holds then
    int suggested = -1;       // index into Patterns()
    double suggestedScore = 0;
    int current = -1;         // the pattern the current decisions form, or -1 when they form none
    double currentScore = 0;  // scored like a pattern; frames that are not a measured pair count 1
    double heat = 0;          // the worst comb among the current decisions' frames, levelled: 0 combs as
                              // the scene's right weaves do, 1 as its wrong ones
    int runnerUp = -1;        // the best pattern that follows other film frames than the suggestion
    double runnerUpScore = 0; // its score, with what leaving the cadence of the cycles around costs
    bool video = false;       // its fields are all distinct in time: no pattern makes film of it
    bool flat = false;        // its measures are all alike: every pattern scores the same (never video)
    double doubt = 0;         // how much a look is worth, for ranking the suspects (higher first)
    uint8_t reasons = 0;
    bool IsSuspect() const { return reasons != 0; }
};

struct ClipAnalysis {
    std::vector<CycleAnalysis> cycles;     // one per cycle of the clip, its short last one included
    std::vector<int> suggestedSceneChanges; // fields where a scene seems to begin, not in sceneChanges
    // Every measured cycle is flat (an all-black clip, a still): no cadence can be told, so nothing is
    // suggested.
    bool noCadence = false;
};

// codes: the current action code of every field (-1 where the document holds none);
// sceneChanges: the fields where the document says scenes begin. The clip's short last cycle is
// analysed like the others (its frames are those its fields make); a clip shorter than one cycle gets
// no analysis. Suggestions are chosen jointly over the clip, so that a cycle taking the next one's first
// field never collides with that cycle, and a change of pattern from one cycle to the next costs a
// little; ties go to the current decisions, then to the scene's most common pattern.
ClipAnalysis AnalyseClip(const std::vector<FieldMeasure>& measures, const std::vector<int>& codes,
                         const std::vector<int>& sceneChanges);

// A picture's comb (as the Metrics filter measures a weave, 0 to 1, or negative where it has none)
// and the field whose place in the clip it is read at: the first field of its frame.
struct FramePicture {
    double comb = -1;
    int field = -1;
};
// Each picture's comb levelled as the scorer levels the weaves of its field's cycle (against the
// right and the wrong weaves of its scene around it): 0 where it combs as the right weaves do, 1 as
// the wrong ones or more; Schema::kNoMetric where it has no comb or its field is not in the clip.
// sceneStarts: the fields where scenes begin (the document's and the suggested ones).
std::vector<double> LevelledCombs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts,
                                  const std::vector<FramePicture>& frames);

// The fields where a scene seems to begin: both parities jump in difference to their fields two
// before, well above the differences around them.
std::vector<int> SuggestSceneChanges(const std::vector<FieldMeasure>& measures);

} // namespace Analysis

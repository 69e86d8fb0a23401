#include "analysis/Cadence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
constexpr int kFrames = Schema::kOutputFramesPerCycle;

// Dropping a field that is not a repeat costs its difference to the nearest same-parity field, scaled
// so that a field dropped from moving pictures weighs about as much as a combed frame; exact repeats
// cost 0. A field that combs with both its neighbours (an orphan left by a break, whose film frame
// has no other field) cannot make a clean frame at all: dropping it costs at most kOrphanShare of its
// better weave, so that leaving it out wins over weaving it.
constexpr double kDropWeight = 20;
constexpr double kOrphanShare = 0.25;
// Unknown values (a pair across a field of the same parity, a frame that is not a pair) count as a
// fully combed frame or a fully different field.
constexpr double kUnknown = 1;
// A frame without a match repeats the one before: no comb, but a visible stutter. It costs this
// more than the worst frame the cycle weaves, so that in pictures of fine detail, where even right
// weaves comb a little, a freeze never wins over four right weaves, and it wins only over a frame
// that combs clearly more than the others.
constexpr double kFreezeCost = 0.05;
// Two scores differ clearly when they are kClearMargin plus kRelativeMargin times the scene's typical
// best score apart; closer ones are ties. Pictures of fine detail comb a little even where woven
// right, and their scores vary by more than a clean picture's.
constexpr double kClearMargin = 0.002;
constexpr double kRelativeMargin = 0.25;
// Tie-breaks, far below any real difference of scores: keep the current decisions, else take the
// scene's most common pattern.
constexpr double kPreferCurrent = 1e-9;
constexpr double kPreferDominant = 5e-10;
// A frame combs when its comb exceeds what the scene's best decisions show by this much; the best
// score is bad when it exceeds both kBadScore and kBadRatio times the scene's typical best score.
constexpr double kCombedFrameLevel = 0.05;
constexpr double kBadScore = 0.1;
constexpr double kBadRatio = 3;
// Scene changes: both parities' differences exceed kSceneMinDiff and kSceneRatio times the median
// difference of the kSceneWindow fields on either side.
constexpr double kSceneMinDiff = 0.02;
constexpr double kSceneRatio = 3;
constexpr int kSceneWindow = 12;

constexpr double kInfinite = std::numeric_limits<double>::infinity();

bool IsValue(double value)
{
    return value == Schema::kNoMetric || (value >= 0 && value <= 1);
}

int FieldCount(const std::vector<FieldMeasure>& measures)
{
    return static_cast<int>(measures.size());
}

bool Measured(const std::vector<FieldMeasure>& measures, int field)
{
    return field >= 0 && field < FieldCount(measures) && measures[static_cast<std::size_t>(field)].measured;
}

// The comb of the frame woven from fields f and f + 1.
double PairComb(const std::vector<FieldMeasure>& measures, int f)
{
    if (Measured(measures, f) && measures[static_cast<std::size_t>(f)].combNext >= 0)
        return measures[static_cast<std::size_t>(f)].combNext;
    if (Measured(measures, f + 1) && measures[static_cast<std::size_t>(f) + 1].combPrevious >= 0)
        return measures[static_cast<std::size_t>(f) + 1].combPrevious;
    return kUnknown;
}

double Diff(const std::vector<FieldMeasure>& measures, int f)
{
    return Measured(measures, f) && measures[static_cast<std::size_t>(f)].diff >= 0
        ? measures[static_cast<std::size_t>(f)].diff
        : kUnknown;
}

// What dropping field f costs: nothing when it repeats the field two before or two after.
double DropPenalty(const std::vector<FieldMeasure>& measures, int f)
{
    const double nearest = std::min(Diff(measures, f), Diff(measures, f + 2));
    const double betterWeave = std::min(PairComb(measures, f - 1), PairComb(measures, f));
    return std::min({kUnknown, kDropWeight * nearest, kOrphanShare * betterWeave});
}

// A cycle's frames as positions (first, second), -1 where a frame has no field.
using Frames = std::array<std::array<int, 2>, kFrames>;

struct FramesScore {
    double score = 0;
    double worstComb = 0;
};

// The comb of each frame plus the drop penalty of every position of 0 to 9 that no frame uses;
// position 0 is not the cycle's to drop when the cycle before takes it.
FramesScore ScoreFrames(const std::vector<FieldMeasure>& measures, int cycle, const Frames& frames,
                        bool firstFieldTaken)
{
    const int base = cycle * kCycle;
    std::array<bool, kCycle + 1> used{};
    FramesScore result;
    int frozen = 0;
    for (const auto& frame : frames) {
        if (frame[0] < 0 || frame[1] < 0) { // a frame without a match repeats another
            ++frozen;
            continue;
        }
        used[static_cast<std::size_t>(frame[0])] = used[static_cast<std::size_t>(frame[1])] = true;
        const int low = std::min(frame[0], frame[1]);
        const double comb = std::abs(frame[0] - frame[1]) == 1 ? PairComb(measures, base + low) : kUnknown;
        result.score += comb;
        result.worstComb = std::max(result.worstComb, comb);
    }
    result.score += frozen * (kFreezeCost + result.worstComb);
    for (int position = firstFieldTaken ? 1 : 0; position < kCycle; ++position)
        if (!used[static_cast<std::size_t>(position)])
            result.score += DropPenalty(measures, base + position);
    return result;
}

Frames FramesOf(const Pattern& pattern)
{
    Frames frames{};
    for (int k = 0; k < kFrames; ++k) {
        const int first = pattern.first[static_cast<std::size_t>(k)];
        frames[static_cast<std::size_t>(k)] = first == kNoPair ? std::array<int, 2>{-1, -1} : std::array<int, 2>{first, first + 1};
    }
    return frames;
}

int CodeAt(const std::vector<int>& codes, int field)
{
    return field >= 0 && field < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(field)] : -1;
}

// The frames the current codes make, as the IVTC filter picks them: frame k from the first field
// with code 2k and the first with 2k + 1; frame 3 may take the next cycle's first field with code 9.
Frames CurrentFrames(const std::vector<int>& codes, int cycle)
{
    const int base = cycle * kCycle;
    Frames frames;
    for (auto& frame : frames)
        frame = {-1, -1};
    for (int position = kCycle - 1; position >= 0; --position) {
        const int code = CodeAt(codes, base + position);
        if (code >= 0 && code < Schema::kNoOutputFrame)
            frames[static_cast<std::size_t>(Schema::OutputFrameOfCode(code))]
                  [static_cast<std::size_t>(Schema::ParityOfCode(code))] = position;
    }
    if (frames[kFrames - 1][0] < 0 && CodeAt(codes, base + kCycle) == Schema::kNextCycleFrame3Code)
        frames[kFrames - 1][0] = kCycle;
    return frames;
}

// The pattern the frames form, or -1.
int PatternIndexOf(const Frames& frames)
{
    Pattern pattern{};
    for (int k = 0; k < kFrames; ++k) {
        const auto& frame = frames[static_cast<std::size_t>(k)];
        if (k == kFrames - 1 && frame[0] < 0 && frame[1] < 0) {
            pattern.first[static_cast<std::size_t>(k)] = kNoPair;
            continue;
        }
        if (frame[0] < 0 || frame[1] < 0 || std::abs(frame[0] - frame[1]) != 1)
            return -1;
        pattern.first[static_cast<std::size_t>(k)] = std::min(frame[0], frame[1]);
    }
    const auto& patterns = Patterns();
    const auto it = std::find(patterns.begin(), patterns.end(), pattern);
    return it == patterns.end() ? -1 : static_cast<int>(it - patterns.begin());
}

// Whether the cycle before takes this cycle's first field under the current codes.
bool CurrentlyTakenByPrevious(const std::vector<int>& codes, int cycle)
{
    return cycle > 0 && CurrentFrames(codes, cycle - 1)[kFrames - 1][0] == kCycle;
}

bool CycleMeasured(const std::vector<FieldMeasure>& measures, int cycle)
{
    for (int f = cycle * kCycle; f < (cycle + 1) * kCycle; ++f)
        if (!Measured(measures, f))
            return false;
    return true;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Chooses a pattern for each cycle of first to last (all measured) with the smallest total score,
// where a cycle that takes the next one's first field leaves that cycle without it.
// The last cycle of the run may take the next cycle's first field only when that cycle is the
// clip's trailing partial one, which gets no suggestion of its own to collide with.
std::vector<int> ChoosePatterns(const std::vector<FieldMeasure>& measures, int first, int last,
                                const std::vector<int>& currentPattern, const std::vector<int>& dominant)
{
    const bool lastMayTakeNext = Measured(measures, (last + 1) * kCycle)
        && (last + 2) * kCycle > FieldCount(measures);
    const auto& patterns = Patterns();
    const int count = last - first + 1;
    struct Step {
        double cost = kInfinite;
        int pattern = -1;
        int fromState = 0;
    };
    // steps[i][s]: the best choice for cycle first + i ending in state s (whether it takes the next
    // cycle's first field).
    std::vector<std::array<Step, 2>> steps(static_cast<std::size_t>(count));
    std::array<double, 2> previousCost{0, kInfinite};
    for (int i = 0; i < count; ++i) {
        const int cycle = first + i;
        for (int taken = 0; taken < 2; ++taken) {
            if (previousCost[static_cast<std::size_t>(taken)] == kInfinite)
                continue;
            for (std::size_t p = 0; p < patterns.size(); ++p) {
                const Pattern& pattern = patterns[p];
                if ((taken && pattern.UsesFirstField())
                    || (pattern.TakesNextCycleField() && cycle == last && !lastMayTakeNext))
                    continue;
                const double score = ScoreFrames(measures, cycle, FramesOf(pattern), taken != 0).score
                    + (static_cast<int>(p) == currentPattern[static_cast<std::size_t>(cycle)] ? 0 : kPreferCurrent)
                    + (static_cast<int>(p) == dominant[static_cast<std::size_t>(cycle)] ? 0 : kPreferDominant);
                const double cost = previousCost[static_cast<std::size_t>(taken)] + score;
                Step& step = steps[static_cast<std::size_t>(i)][pattern.TakesNextCycleField() ? 1 : 0];
                if (cost < step.cost)
                    step = {cost, static_cast<int>(p), taken};
            }
        }
        previousCost = {steps[static_cast<std::size_t>(i)][0].cost, steps[static_cast<std::size_t>(i)][1].cost};
    }
    std::vector<int> chosen(static_cast<std::size_t>(count));
    int state = steps[static_cast<std::size_t>(count) - 1][1].cost < steps[static_cast<std::size_t>(count) - 1][0].cost ? 1 : 0;
    for (int i = count - 1; i >= 0; --i) {
        const Step& step = steps[static_cast<std::size_t>(i)][static_cast<std::size_t>(state)];
        chosen[static_cast<std::size_t>(i)] = step.pattern;
        state = step.fromState;
    }
    return chosen;
}

} // namespace

bool HasValidValues(const FieldMeasure& measure)
{
    return IsValue(measure.combPrevious) && IsValue(measure.combNext) && IsValue(measure.diff);
}

const std::vector<Pattern>& Patterns()
{
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> all;
        for (int a = 0; a < kCycle; ++a)
            for (int b = a + 2; b < kCycle; ++b)
                for (int c = b + 2; c < kCycle; ++c)
                    for (int d = c + 2; d < kCycle; ++d)
                        all.push_back(Pattern{{a, b, c, d}});
        for (int a = 0; a < kCycle; ++a)
            for (int b = a + 2; b < kCycle; ++b)
                for (int c = b + 2; c < kCycle - 1; ++c)
                    all.push_back(Pattern{{a, b, c, kNoPair}});
        const Pattern defaultCadence{{0, 2, 5, 8}};
        std::stable_partition(all.begin(), all.end(), [&](const Pattern& p) { return p == defaultCadence; });
        return all;
    }();
    return patterns;
}

std::array<int, 11> CodesOf(const Pattern& pattern)
{
    std::array<int, 11> codes;
    codes.fill(Schema::kNoOutputFrame);
    codes[kCycle] = -1;
    for (int k = 0; k < kFrames; ++k) {
        const int position = pattern.first[static_cast<std::size_t>(k)];
        if (position == kNoPair)
            continue;
        codes[static_cast<std::size_t>(position)] = 2 * k + position % 2;
        codes[static_cast<std::size_t>(position) + 1] =
            position + 1 == kCycle ? Schema::kNextCycleFrame3Code : 2 * k + (position + 1) % 2;
    }
    return codes;
}

std::string DescribeReasons(uint8_t reasons)
{
    static const std::pair<SuspectReason, const char*> kWords[] = {
        {kCombedFrame, "a current frame combs"},
        {kBetterPattern, "a better pattern"},
        {kUnresolved, "no pattern weaves cleanly"},
        {kCadenceChange, "the cadence changes"},
    };
    std::string text;
    for (const auto& [reason, words] : kWords)
        if (reasons & reason)
            text += (text.empty() ? "" : ", ") + std::string(words);
    return text;
}

double ScorePattern(const std::vector<FieldMeasure>& measures, int cycle, const Pattern& pattern)
{
    return ScoreFrames(measures, cycle, FramesOf(pattern), false).score;
}

std::vector<int> SuggestSceneChanges(const std::vector<FieldMeasure>& measures)
{
    const int count = FieldCount(measures);
    std::vector<int> changes;
    for (int f = 2; f + 1 < count; ++f) {
        if (!Measured(measures, f) || !Measured(measures, f + 1))
            continue;
        const double jump = std::min(Diff(measures, f), Diff(measures, f + 1));
        if (jump < kSceneMinDiff || jump >= kUnknown)
            continue;
        std::vector<double> around;
        for (int g = std::max(2, f - kSceneWindow); g <= std::min(count - 1, f + 1 + kSceneWindow); ++g)
            if ((g < f || g > f + 1) && Measured(measures, g) && measures[static_cast<std::size_t>(g)].diff >= 0)
                around.push_back(measures[static_cast<std::size_t>(g)].diff);
        if (jump > kSceneRatio * Median(around))
            changes.push_back(f);
    }
    // A jump of both parities shows at f and, more weakly, around it; keep the first of each run.
    std::vector<int> firsts;
    for (const int f : changes)
        if (firsts.empty() || f > firsts.back() + 1)
            firsts.push_back(f);
    return firsts;
}

ClipAnalysis AnalyseClip(const std::vector<FieldMeasure>& measures, const std::vector<int>& codes,
                         const std::vector<int>& sceneChanges)
{
    const int cycles = FieldCount(measures) / kCycle;
    ClipAnalysis result;
    result.cycles.resize(static_cast<std::size_t>(cycles));
    for (const int f : SuggestSceneChanges(measures))
        if (std::find(sceneChanges.begin(), sceneChanges.end(), f) == sceneChanges.end())
            result.suggestedSceneChanges.push_back(f);

    // Scenes as runs of cycles: a scene beginning in mid-cycle takes that cycle.
    std::vector<int> sceneStarts = sceneChanges;
    sceneStarts.insert(sceneStarts.end(), result.suggestedSceneChanges.begin(), result.suggestedSceneChanges.end());
    std::vector<int> sceneOf(static_cast<std::size_t>(cycles), 0);
    for (int c = 0; c < cycles; ++c)
        for (const int start : sceneStarts)
            sceneOf[static_cast<std::size_t>(c)] += start > 0 && start / kCycle <= c ? 1 : 0;

    std::vector<int> currentPattern(static_cast<std::size_t>(cycles), -1);
    for (int c = 0; c < cycles; ++c) {
        CycleAnalysis& cycle = result.cycles[static_cast<std::size_t>(c)];
        cycle.measured = CycleMeasured(measures, c);
        cycle.current = PatternIndexOf(CurrentFrames(codes, c));
        currentPattern[static_cast<std::size_t>(c)] = cycle.current;
    }

    // Choose over each run of measured cycles twice: the first pass finds each scene's most common
    // pattern, the second lets it break ties.
    std::vector<int> dominant(static_cast<std::size_t>(cycles), -1);
    std::vector<int> chosen(static_cast<std::size_t>(cycles), -1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int first = 0; first < cycles;) {
            if (!result.cycles[static_cast<std::size_t>(first)].measured) {
                ++first;
                continue;
            }
            int last = first;
            while (last + 1 < cycles && result.cycles[static_cast<std::size_t>(last) + 1].measured)
                ++last;
            const std::vector<int> run = ChoosePatterns(measures, first, last, currentPattern, dominant);
            std::copy(run.begin(), run.end(), chosen.begin() + first);
            first = last + 1;
        }
        std::map<int, std::map<int, int>> counts; // scene -> pattern -> cycles
        for (int c = 0; c < cycles; ++c)
            if (chosen[static_cast<std::size_t>(c)] >= 0)
                ++counts[sceneOf[static_cast<std::size_t>(c)]][chosen[static_cast<std::size_t>(c)]];
        for (int c = 0; c < cycles; ++c) {
            const auto& sceneCounts = counts[sceneOf[static_cast<std::size_t>(c)]];
            const auto best = std::max_element(sceneCounts.begin(), sceneCounts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            dominant[static_cast<std::size_t>(c)] = best == sceneCounts.end() ? -1 : best->first;
        }
    }

    // Scores, and each scene's typical best score and comb, that the suspects are judged against.
    std::vector<double> suggestedWorstComb(static_cast<std::size_t>(cycles), 0);
    for (int c = 0; c < cycles; ++c) {
        CycleAnalysis& cycle = result.cycles[static_cast<std::size_t>(c)];
        if (!cycle.measured)
            continue;
        cycle.suggested = chosen[static_cast<std::size_t>(c)];
        const bool suggestedTaken = c > 0 && chosen[static_cast<std::size_t>(c) - 1] >= 0
            && Patterns()[static_cast<std::size_t>(chosen[static_cast<std::size_t>(c) - 1])].TakesNextCycleField();
        const FramesScore suggested =
            ScoreFrames(measures, c, FramesOf(Patterns()[static_cast<std::size_t>(cycle.suggested)]), suggestedTaken);
        cycle.suggestedScore = suggested.score;
        suggestedWorstComb[static_cast<std::size_t>(c)] = suggested.worstComb;
        const FramesScore current =
            ScoreFrames(measures, c, CurrentFrames(codes, c), CurrentlyTakenByPrevious(codes, c));
        cycle.currentScore = current.score;
        cycle.heat = current.worstComb;
    }
    std::map<int, std::vector<double>> sceneScores, sceneCombs;
    for (int c = 0; c < cycles; ++c)
        if (result.cycles[static_cast<std::size_t>(c)].measured) {
            sceneScores[sceneOf[static_cast<std::size_t>(c)]].push_back(result.cycles[static_cast<std::size_t>(c)].suggestedScore);
            sceneCombs[sceneOf[static_cast<std::size_t>(c)]].push_back(suggestedWorstComb[static_cast<std::size_t>(c)]);
        }
    std::map<int, double> typicalScore, typicalComb;
    for (const auto& [scene, values] : sceneScores)
        typicalScore[scene] = Median(values);
    for (const auto& [scene, values] : sceneCombs)
        typicalComb[scene] = Median(values);

    for (int c = 0; c < cycles; ++c) {
        CycleAnalysis& cycle = result.cycles[static_cast<std::size_t>(c)];
        if (!cycle.measured)
            continue;
        const int scene = sceneOf[static_cast<std::size_t>(c)];
        const double margin = kClearMargin + kRelativeMargin * typicalScore[scene];
        if (cycle.heat > typicalComb[scene] + kCombedFrameLevel)
            cycle.reasons |= kCombedFrame;
        if (cycle.currentScore - cycle.suggestedScore > margin)
            cycle.reasons |= kBetterPattern;
        if (cycle.suggestedScore > kBadScore && cycle.suggestedScore > kBadRatio * typicalScore[scene])
            cycle.reasons |= kUnresolved;
        // The cycle before's pattern, carried on: a clear loss against the best means a break here.
        const CycleAnalysis* before = c > 0 ? &result.cycles[static_cast<std::size_t>(c) - 1] : nullptr;
        if (before && before->measured) {
            const Pattern& carried = Patterns()[static_cast<std::size_t>(before->suggested)];
            const bool taken = carried.TakesNextCycleField();
            const double carriedScore = taken && carried.UsesFirstField()
                ? kInfinite
                : ScoreFrames(measures, c, FramesOf(carried), taken).score;
            if (carriedScore - cycle.suggestedScore > margin)
                cycle.reasons |= kCadenceChange;
        }
    }
    return result;
}

} // namespace Analysis

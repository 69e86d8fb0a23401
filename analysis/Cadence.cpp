// The cadence scorer: the measures levelled per scene, the patterns chosen jointly over the clip,
// and each cycle's suspicions.
#include "analysis/Cadence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analysis/Breaks.h"
#include "analysis/Holds.h"
#include "analysis/LocalChange.h"
#include "analysis/Statistics.h"
#include "analysis/VideoCycles.h"
#include "project/FrameRule.h"
#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
constexpr int kFrames = Schema::kOutputFramesPerCycle;

// The Metrics filter's values depend on the picture: a weave of fine detail or of grain combs even
// where it is right (in grain every weave measures 1), and how much a field differs from the one two
// before depends on the motion. The scorer reads them levelled against the fields around them, in the
// same scene: a comb as the share of the way from the level of the right weaves (kCleanShare of the
// weaves of a cadence are right) to that of the wrong ones, a difference as a share of the typical
// difference of a field that is not a repeat (two in ten fields are). Where the right and the wrong
// weaves measure the same the comb says nothing and only the repeats tell the cadence. A lossy
// source's repeats are not exact: the encoder's noise makes a repeat differ from its twin by half
// as much as a moving field, and in a dark scene every difference is tiny. So a difference is read
// from the level of the scene's repeats (the lowest kStillShare of its differences, which the
// cadence's two repeats in ten fields are) to that of its moving fields. The levels come from the
// kLevelCycles cycles on either side; below kMinCombContrast and kMinDiffStep the differences are
// too small to be told apart from none at any bit depth.
constexpr double kCleanShare = 0.5;
constexpr double kCombedShare = 0.8;
constexpr double kStillShare = 0.1;
constexpr double kMovingShare = 0.6;
constexpr int kLevelCycles = 1;
constexpr double kMinCombContrast = 0.01;
constexpr double kMinDiffStep = 1e-5;
// Dropping a field that is not a repeat costs its levelled difference to the nearest same-parity
// field, as much as a combed frame for a field of moving pictures; exact repeats cost 0. A field that
// combs with both its neighbours (an orphan left by a break, whose film frame has no other field)
// cannot make a clean frame at all: the more its better weave combs beyond kOrphanCombLevel (half
// the way from a right weave to a wrong one: less is the picture's own variation, as in a slow pan
// where right and wrong weaves comb alike), the less dropping it costs, down to kOrphanShare, so that
// leaving it out wins over weaving it.
constexpr double kOrphanShare = 0.25;
constexpr double kOrphanCombLevel = 0.5;
// Unknown values (a pair across a field of the same parity, a frame that is not a pair) count as a
// fully combed frame or a fully different field.
constexpr double kUnknown = 1;
// A weave of fields from both sides of a scene change is never suggested: it costs more than any
// frame of a cycle can (a freeze, fields left out) that avoids it.
constexpr double kAcrossScenes = 8;
// A frame without a match repeats the one before: no comb, but a visible stutter. It costs this
// more than the worst frame the cycle weaves, so that a freeze never wins over four right weaves, and
// it wins only over a frame that combs clearly more than the others.
constexpr double kFreezeCost = 0.3;
// The clip's last frame may take the one field its film frame has before the clip ends: the filter
// makes it of that field alone (half its lines made up, nothing after it to stutter against), which
// costs this: less than any weave that combs, and less than leaving the cadence to weave the field
// with one that the cadence says is of another film frame (kKeptCadenceChangeCost), where the comb
// says nothing (a dark scene).
constexpr double kLastFieldAloneCost = 0.01;
// Two scores differ clearly when they are kClearMargin plus kRelativeMargin times the scene's typical
// best score apart; closer ones are ties.
constexpr double kClearMargin = 0.25;
constexpr double kRelativeMargin = 0.25;
// Tie-breaks, far below any real difference of scores: keep the current decisions, else take the
// scene's most common pattern.
constexpr double kPreferCurrent = 0.01;
constexpr double kPreferDominant = 5e-10;
// A change of pattern from one cycle to the next. Inside a scene a cadence carries on unless the
// measures say otherwise over more than one cycle's doubt: so the scene votes on its phase, and a
// cycle whose measures say little (a dark or flat one, the end of a fade) takes the phase of the
// cycles around it; a real break, where every cycle after it shows the new phase clearly, still
// changes at the break. A change into or out of a pattern that is no steady cadence (one that mends
// a break) costs kUnsteadyShare of it, so that mending a break costs what changing at it does. Where
// a scene begins the cadence may start anew, and a change costs little; so does one that keeps the
// cadence (the same film frames, another field of a three-field one left out).
constexpr double kChangeCost = 0.7;
constexpr double kUnsteadyShare = 0.5;
constexpr double kSceneChangeCost = 0.02;
constexpr double kKeptCadenceChangeCost = 0.02;
// A frame combs when its levelled comb exceeds what the scene's best decisions show by this much. The
// best decisions are bad when they weave such a frame too, or leave out a field that costs more than
// kBadDrop (one that is neither a repeat nor an orphan: where the comb cannot tell, as in grain, a
// break shows only so).
constexpr double kCombedFrameLevel = 0.5;
constexpr double kBadDrop = 0.5;
// A 2:3 cadence repeats two fields in every ten (the fields its frames leave out); a field clearly
// repeats the one two before it when its levelled difference is below kClearRepeatLevel, and may
// repeat it below kRepeatLevel. A cycle with fewer possible repeats beside one that clearly shows
// them has lost one to a break, which in grain is all that shows of it. (Where no cycle around shows
// them clearly, as in a still picture or a lossy source whose repeats differ by noise, the count says
// nothing.)
constexpr int kRepeatsPerCycle = kCycle - 2 * kFrames;
constexpr double kClearRepeatLevel = 0.1;
constexpr double kRepeatLevel = 0.5;
// A cycle is flat when no pattern scores more than kFlatSpread above another.
constexpr double kFlatSpread = 1e-6;
// Scene changes: both parities' differences exceed kSceneMinDiff and kSceneRatio times the
// difference that kSceneAroundShare of the kSceneWindow fields on either side stay below: not their
// median, which is nothing where a still or a held drawing fills half the window, so that the first
// drawing after a hold would pass.
constexpr double kSceneMinDiff = 0.02;
constexpr double kSceneRatio = 3;
constexpr double kSceneAroundShare = 0.8;
constexpr int kSceneWindow = 12;
// A cut between pictures that differ by about as much as one of them moves (the same shot with and
// without grain) does not jump; it shows as an abrupt change of how much the fields comb in their
// better weave, by more than kSceneTextureChange on average from the kTextureWindow fields before to
// those after.
constexpr double kSceneTextureChange = 0.25;
constexpr int kTextureWindow = kCycle;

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

// What dropping field f costs: nothing when it repeats the field two before or two after. At the
// clip's first field and near its end the field two before or after is not there to say: it may
// have been a repeat, and leaving out a first or last field whose film frame has no other field in
// the clip is right.
double DropPenalty(const std::vector<FieldMeasure>& measures, int f)
{
    const bool atAnEnd = f == 0 || f + 2 >= FieldCount(measures);
    const double nearest = atAnEnd ? 0 : std::min(Diff(measures, f), Diff(measures, f + 2));
    const double betterWeave = std::min(PairComb(measures, f - 1), PairComb(measures, f));
    const double orphanComb = std::clamp((betterWeave - kOrphanCombLevel) / (1 - kOrphanCombLevel), 0.0, 1.0);
    return std::min({kUnknown, nearest, 1 - (1 - kOrphanShare) * orphanComb});
}

// Whether field f, left out, is an orphan of a break (see Breaks.h); never at the clip's ends, where a
// field is left out for want of the field two before or after it.
bool LeavesOrphan(const std::vector<FieldMeasure>& measures, int f)
{
    if (f == 0 || f + 2 >= FieldCount(measures))
        return false;
    return IsOrphan({std::min(PairComb(measures, f - 1), PairComb(measures, f)),
                     std::min(Diff(measures, f), Diff(measures, f + 2))});
}

// A cycle's frames as positions (first, second), -1 where a frame has no field.
using Frames = std::array<std::array<int, 2>, kFrames>;

struct FramesScore {
    double score = 0;
    double worstComb = 0;
    double worstDrop = 0; // the dearest field left out
    bool leavesOrphan = false; // a field left out is an orphan of a break
};

// The comb of each frame plus the drop penalty of every position of 0 to 9 that no frame uses;
// position 0 is not the cycle's to drop when the cycle before takes it. The clip's short last cycle
// has only its first fields: its frames end before the first one with a field past the clip's end
// (whose field in the clip is left out, as CodesOfCycle writes it) and, as the IVTC filter counts
// them, after the last one that any of its fields is put into.
FramesScore ScoreFrames(const std::vector<FieldMeasure>& measures, int cycle, const Frames& frames,
                        bool firstFieldTaken)
{
    const int base = cycle * kCycle;
    const int inClip = std::min(kCycle, FieldCount(measures) - base);
    const bool nextCycleInClip = FieldCount(measures) > base + kCycle;
    int frameCount = kFrames;
    if (inClip < kCycle) {
        for (int k = 0; k < frameCount; ++k)
            if (std::max(frames[static_cast<std::size_t>(k)][0], frames[static_cast<std::size_t>(k)][1]) >= inClip)
                frameCount = k;
        while (frameCount > 0 && frames[static_cast<std::size_t>(frameCount) - 1][0] < 0
               && frames[static_cast<std::size_t>(frameCount) - 1][1] < 0)
            --frameCount;
    }
    std::array<bool, kCycle + 1> used{};
    FramesScore result;
    int frozen = 0;
    for (int k = 0; k < frameCount; ++k) {
        const auto& frame = frames[static_cast<std::size_t>(k)];
        if (frame[0] < 0 || frame[1] < 0) { // a frame without a match repeats another
            ++frozen;
            continue;
        }
        if (inClip == kCycle && !nextCycleInClip && std::max(frame[0], frame[1]) == kCycle) {
            used[static_cast<std::size_t>(std::min(frame[0], frame[1]))] = true;
            result.score += kLastFieldAloneCost;
            continue;
        }
        used[static_cast<std::size_t>(frame[0])] = used[static_cast<std::size_t>(frame[1])] = true;
        const int low = std::min(frame[0], frame[1]);
        const double comb = std::abs(frame[0] - frame[1]) == 1 ? PairComb(measures, base + low) : kUnknown;
        result.score += comb;
        result.worstComb = std::max(result.worstComb, comb);
    }
    result.score += frozen * (kFreezeCost + result.worstComb);
    for (int position = firstFieldTaken ? 1 : 0; position < inClip; ++position)
        if (!used[static_cast<std::size_t>(position)]) {
            const double penalty = DropPenalty(measures, base + position);
            result.score += penalty;
            result.worstDrop = std::max(result.worstDrop, penalty);
            result.leavesOrphan = result.leavesOrphan || LeavesOrphan(measures, base + position);
        }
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

// The frames the current codes make, as the IVTC filter picks them.
Frames CurrentFrames(const std::vector<int>& codes, int cycle)
{
    Frames frames = Project::FramesOfCycle(Project::CycleCodesOf(codes, cycle));
    // The clip's last frame made of the one field before the clip ends is the pattern's frame that
    // takes the next cycle's first field, there being none.
    auto& last = frames[kFrames - 1];
    if (static_cast<std::size_t>((cycle + 1) * kCycle) == codes.size() && (last[0] < 0) != (last[1] < 0)
        && std::max(last[0], last[1]) == kCycle - 1)
        (last[0] < 0 ? last[0] : last[1]) = kCycle;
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
    for (int f = cycle * kCycle; f < std::min(FieldCount(measures), (cycle + 1) * kCycle); ++f)
        if (!Measured(measures, f))
            return false;
    return true;
}

// How much the fields from f on comb in their better weave, against the fields before f: the mean
// of kTextureWindow fields on either side, apart. Largest at the field where the texture changes.
double TextureStep(const std::vector<FieldMeasure>& measures, int f)
{
    const auto mean = [&](int from, int to) {
        double sum = 0;
        int values = 0;
        for (int g = std::max(0, from); g < std::min(FieldCount(measures), to); ++g) {
            if (!Measured(measures, g))
                continue;
            const FieldMeasure& m = measures[static_cast<std::size_t>(g)];
            const double better = std::min(m.combPrevious < 0 ? kUnknown : m.combPrevious, m.combNext < 0 ? kUnknown : m.combNext);
            sum += better;
            ++values;
        }
        return values > 0 ? sum / values : 0;
    };
    return std::abs(mean(f - kTextureWindow, f) - mean(f, f + kTextureWindow));
}

struct Levels {
    double clean = 0;    // the comb of a right weave
    double contrast = 1; // how much more a wrong weave combs
    double still = 0;    // the difference of a repeat: the source's noise
    double moving = 1;   // how much more a field that is not a repeat differs
};

// The levels of the weaves and differences of the fields from to to (exclusive), all in one scene.
Levels LevelsOf(const std::vector<FieldMeasure>& measures, int from, int to)
{
    std::vector<double> combs, diffs;
    for (int g = from; g < to; ++g) {
        if (!Measured(measures, g))
            continue;
        const FieldMeasure& m = measures[static_cast<std::size_t>(g)];
        if (g + 1 < to && m.combNext >= 0)
            combs.push_back(m.combNext);
        if (g >= from + 2 && m.diff >= 0)
            diffs.push_back(m.diff);
    }
    Levels levels;
    levels.clean = Percentile(combs, kCleanShare);
    levels.contrast = std::max(kMinCombContrast, Percentile(combs, kCombedShare) - levels.clean);
    levels.still = Percentile(diffs, kStillShare);
    levels.moving = std::max(kMinDiffStep, Percentile(diffs, kMovingShare) - levels.still);
    return levels;
}

// The scene starts as sorted bounds of a clip of count fields: 0 first, count last, no repeats, and
// nothing outside the clip.
std::vector<int> SceneBounds(std::vector<int> sceneStarts, int count)
{
    sceneStarts.erase(std::remove_if(sceneStarts.begin(), sceneStarts.end(), [&](int f) { return f <= 0 || f >= count; }),
                      sceneStarts.end());
    sceneStarts.push_back(0);
    sceneStarts.push_back(count);
    std::sort(sceneStarts.begin(), sceneStarts.end());
    sceneStarts.erase(std::unique(sceneStarts.begin(), sceneStarts.end()), sceneStarts.end());
    return sceneStarts;
}

// Each field's difference against its frame's: a lossy encoder spends its bits frame by frame (an
// intra frame is sharp, a bidirectional one soft), and the noise it leaves sets every difference of
// that frame's two fields; a repeat still differs less than the other field of its frame, which is of
// a new picture. 1 where both differ alike, 0 for an exact repeat beside a moving field, up to 2 for
// that moving field; 0 where neither differs at all. Where a scene starts at a frame's second field,
// each of the frame's fields is read against its other neighbour instead, in its own scene: against
// the first field of a new picture, whose difference spans the cut, any field would look like a
// repeat (a dark scene's last field before a cut then wins over its true repeat, and combs).
std::vector<FieldMeasure> FrameRelativeDiffs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts)
{
    const std::vector<int> bounds = SceneBounds(sceneStarts, FieldCount(measures));
    std::vector<FieldMeasure> relative = measures;
    for (int f = 0; f < FieldCount(measures); ++f) {
        const double own = measures[static_cast<std::size_t>(f)].diff;
        int partner = f ^ 1;
        if (std::binary_search(bounds.begin() + 1, bounds.end() - 1, std::max(f, partner)))
            partner = f < partner ? f - 1 : f + 1;
        const double other = Measured(measures, partner) ? measures[static_cast<std::size_t>(partner)].diff : -1;
        if (own < 0 || other < 0)
            continue;
        relative[static_cast<std::size_t>(f)].diff = own + other < kMinDiffStep ? 0 : 2 * own / (own + other);
    }
    return relative;
}

// The scene's vote on its phase: a 2:3 cadence repeats one field in five, so where a single repeat
// is lost in the encoder's noise (a slow pan or a dark scene on a DVD, where a repeat differs from
// its twin by nearly as much as a moving field does), the fields five, ten, ... apart in the same
// scene tell it together. Each difference becomes kOwnVoteShare of its own plus the rest of the mean
// of those up to kVoteSpan places of five away on either side; where the cadence breaks, the fields
// around vote both ways and the field's own difference decides.
constexpr int kCadenceRepeatSpacing = 5;
constexpr int kVoteSpan = 6;
constexpr double kOwnVoteShare = 0.5;

std::vector<FieldMeasure> PhaseVotedDiffs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts)
{
    const int count = FieldCount(measures);
    const std::vector<int> bounds = SceneBounds(sceneStarts, count);
    std::vector<FieldMeasure> voted = measures;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s)
        for (int f = bounds[s]; f < bounds[s + 1]; ++f) {
            const double own = measures[static_cast<std::size_t>(f)].diff;
            if (!Measured(measures, f) || own < 0)
                continue;
            double sum = 0;
            int values = 0;
            for (int k = -kVoteSpan; k <= kVoteSpan; ++k) {
                const int g = f + k * kCadenceRepeatSpacing;
                if (g < bounds[s] + 2 || g >= bounds[s + 1] || !Measured(measures, g) || measures[static_cast<std::size_t>(g)].diff < 0)
                    continue;
                sum += measures[static_cast<std::size_t>(g)].diff;
                ++values;
            }
            voted[static_cast<std::size_t>(f)].diff = kOwnVoteShare * own + (1 - kOwnVoteShare) * sum / values;
        }
    return voted;
}

// The levels each field is read against: those of its cycle's fields in its scene and of the
// kLevelCycles cycles on either side.
std::vector<Levels> LevelsOfFields(const std::vector<FieldMeasure>& measures, const std::vector<int>& bounds)
{
    const int count = FieldCount(measures);
    std::vector<Levels> levels(measures.size());
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        const int start = std::max(0, bounds[s]);
        const int end = std::min(count, bounds[s + 1]);
        for (int cycleStart = start / kCycle * kCycle; cycleStart < end; cycleStart += kCycle) {
            const Levels cycleLevels = LevelsOf(measures, std::max(start, cycleStart - kLevelCycles * kCycle),
                                                std::min(end, cycleStart + (kLevelCycles + 1) * kCycle));
            for (int f = std::max(start, cycleStart); f < std::min(end, cycleStart + kCycle); ++f)
                levels[static_cast<std::size_t>(f)] = cycleLevels;
        }
    }
    return levels;
}

double LevelledComb(double value, const Levels& levels)
{
    return value < 0 ? value : std::clamp((value - levels.clean) / levels.contrast, 0.0, 1.0);
}

// The measures levelled against those around them in their scene (see kCleanShare), cycle by cycle.
// measures: with their differences relative to their frames' (FrameRelativeDiffs).
std::vector<FieldMeasure> LevelledMeasures(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts)
{
    const std::vector<int> bounds = SceneBounds(sceneStarts, FieldCount(measures));
    const std::vector<Levels> levels = LevelsOfFields(measures, bounds);
    std::vector<FieldMeasure> levelled = measures;
    for (std::size_t f = 0; f < levelled.size(); ++f) {
        FieldMeasure& m = levelled[f];
        m.combPrevious = LevelledComb(m.combPrevious, levels[f]);
        m.combNext = LevelledComb(m.combNext, levels[f]);
        m.diff = m.diff < 0 ? m.diff : std::clamp((m.diff - levels[f].still) / levels[f].moving, 0.0, 1.0);
    }
    // A weave across a scene's start is of two pictures, however little grain lets it show.
    for (std::size_t s = 1; s + 1 < bounds.size(); ++s) {
        FieldMeasure& first = levelled[static_cast<std::size_t>(bounds[s])];
        FieldMeasure& last = levelled[static_cast<std::size_t>(bounds[s]) - 1];
        if (first.combPrevious >= 0)
            first.combPrevious = kAcrossScenes;
        if (last.combNext >= 0)
            last.combNext = kAcrossScenes;
    }
    return levelled;
}

// The alignments of the 2:3 cadence (the cadence's ten fields starting at cycle position 0 to 9)
// under which every frame of the pattern weaves two fields of one film frame, a different one each,
// as bits. A pattern with none is no steady cadence: it mends a break. Two patterns clean under one
// alignment follow the same film frames (they differ only in which field of a three-field film frame
// they leave out), so changing from one to the other keeps the cadence.
uint16_t CleanAlignments(const Pattern& pattern)
{
    static constexpr std::array<int, kCycle> kFilmOfCadenceField{0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    const auto film = [](int field) {
        return kFilmOfCadenceField[static_cast<std::size_t>(field % kCycle)] + kFrames * (field / kCycle);
    };
    uint16_t alignments = 0;
    if (pattern.first[kFrames - 1] == kNoPair)
        return alignments;
    for (int shift = 0; shift < kCycle; ++shift) {
        bool clean = true;
        for (int k = 0; k < kFrames && clean; ++k) {
            const int position = pattern.first[static_cast<std::size_t>(k)];
            clean = film(position + shift) == film(position + 1 + shift)
                && (k == 0 || film(position + shift) != film(pattern.first[static_cast<std::size_t>(k) - 1] + shift));
        }
        if (clean)
            alignments = static_cast<uint16_t>(alignments | 1u << shift);
    }
    return alignments;
}

// Chooses a pattern for each cycle of first to last (all measured) with the smallest total score,
// where a cycle that takes the next one's first field leaves that cycle without it, and each change of
// pattern costs: from one steady cadence to another kChangeCost (kSceneChangeCost into a cycle where
// sceneBegins), into or out of any other pattern kUnsteadyShare of that, between two patterns clean
// under one alignment kKeptCadenceChangeCost: a cadence carries on unless the measures say otherwise, so that where a break can be
// mended in several cycles at the same cost (a freeze in any of the cycles before it, for one), it is
// mended at the break.
// The last cycle of the run may take the next cycle's first field only when that cycle is the
// clip's short last one left out of the run (not all its fields measured yet), which then gets no
// suggestion of its own to collide with, or when the clip ends with it (its last frame is then made
// of one field).
std::vector<int> ChoosePatterns(const std::vector<FieldMeasure>& measures, int first, int last,
                                const std::vector<int>& currentPattern, const std::vector<int>& dominant,
                                const std::vector<bool>& sceneBegins)
{
    const bool lastMayTakeNext = (Measured(measures, (last + 1) * kCycle) && (last + 2) * kCycle > FieldCount(measures))
        || (last + 1) * kCycle == FieldCount(measures);
    const auto& patterns = Patterns();
    const std::size_t patternCount = patterns.size();
    const int count = last - first + 1;
    // cost[p]: the best total up to the cycle with pattern p there; from[i][p]: the pattern of cycle
    // first + i - 1 on that best way.
    std::vector<double> cost(patternCount, 0), next(patternCount);
    std::vector<std::vector<int8_t>> from(static_cast<std::size_t>(count), std::vector<int8_t>(patternCount, -1));
    std::vector<uint16_t> alignments(patternCount);
    for (std::size_t p = 0; p < patternCount; ++p)
        alignments[p] = CleanAlignments(patterns[p]);
    for (int i = 0; i < count; ++i) {
        const int cycle = first + i;
        // The best pattern before, among all and among those leaving this cycle's first field: of the
        // steady cadences, of the others, and of those clean under each alignment.
        std::array<std::array<int, 2>, 2> best{{{-1, -1}, {-1, -1}}}; // [leaves first field][steady]
        std::array<std::array<int, kCycle>, 2> aligned{};               // [leaves first field][alignment]
        for (auto& row : aligned)
            row.fill(-1);
        const auto keepBest = [&](int& b, std::size_t q) {
            if (b < 0 || cost[q] < cost[static_cast<std::size_t>(b)])
                b = static_cast<int>(q);
        };
        if (i > 0)
            for (std::size_t q = 0; q < patternCount; ++q) {
                if (cost[q] == kInfinite)
                    continue;
                for (const std::size_t leaves : {std::size_t{0}, std::size_t{1}}) {
                    if (leaves == 1 && patterns[q].TakesNextCycleField())
                        continue;
                    keepBest(best[leaves][alignments[q] != 0 ? 1 : 0], q);
                    for (int shift = 0; shift < kCycle; ++shift)
                        if (alignments[q] & 1u << shift)
                            keepBest(aligned[leaves][static_cast<std::size_t>(shift)], q);
                }
            }
        const double changeCost = sceneBegins[static_cast<std::size_t>(cycle)] ? kSceneChangeCost : kChangeCost;
        for (std::size_t p = 0; p < patternCount; ++p) {
            const Pattern& pattern = patterns[p];
            next[p] = kInfinite;
            if (pattern.TakesNextCycleField() && cycle == last && !lastMayTakeNext)
                continue;
            if (i == 0) {
                next[p] = ScoreFrames(measures, cycle, FramesOf(pattern), false).score;
                continue;
            }
            // Staying with the pattern, or changing from the best one that leaves what this one needs.
            const bool mayStay = cost[p] < kInfinite && !(pattern.TakesNextCycleField() && pattern.UsesFirstField());
            double before = kInfinite;
            int8_t source = -1;
            const auto consider = [&](int change, double price) {
                if (change >= 0 && change != static_cast<int>(p) && cost[static_cast<std::size_t>(change)] + price < before) {
                    before = cost[static_cast<std::size_t>(change)] + price;
                    source = static_cast<int8_t>(change);
                }
            };
            if (mayStay) {
                before = cost[p];
                source = static_cast<int8_t>(p);
            }
            const std::size_t leaves = pattern.UsesFirstField() ? 1 : 0;
            const bool steady = alignments[p] != 0;
            consider(best[leaves][1], steady ? changeCost : changeCost * kUnsteadyShare);
            consider(best[leaves][0], changeCost * kUnsteadyShare);
            for (int shift = 0; shift < kCycle; ++shift)
                if (alignments[p] & 1u << shift)
                    consider(aligned[leaves][static_cast<std::size_t>(shift)], kKeptCadenceChangeCost);
            if (source < 0)
                continue;
            const bool taken = patterns[static_cast<std::size_t>(source)].TakesNextCycleField();
            next[p] = before + ScoreFrames(measures, cycle, FramesOf(pattern), taken).score;
            from[static_cast<std::size_t>(i)][p] = source;
        }
        for (std::size_t p = 0; p < patternCount; ++p)
            if (next[p] < kInfinite)
                next[p] += (static_cast<int>(p) == currentPattern[static_cast<std::size_t>(cycle)] ? 0 : kPreferCurrent)
                    + (static_cast<int>(p) == dominant[static_cast<std::size_t>(cycle)] ? 0 : kPreferDominant);
        cost.swap(next);
    }
    std::vector<int> chosen(static_cast<std::size_t>(count));
    int pattern = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    for (int i = count - 1; i >= 0; --i) {
        chosen[static_cast<std::size_t>(i)] = pattern;
        pattern = from[static_cast<std::size_t>(i)][static_cast<std::size_t>(pattern)];
    }
    return chosen;
}

// What the video classification reads of each field: its weave with the next, its difference, that
// against its frame's (relative), unknown ones as combing and differing fully, and its most changed
// block's.
std::vector<VideoFieldEvidence> VideoEvidence(const std::vector<FieldMeasure>& measures,
                                              const std::vector<FieldMeasure>& relative)
{
    std::vector<VideoFieldEvidence> evidence(measures.size());
    for (int f = 0; f < FieldCount(measures); ++f)
        evidence[static_cast<std::size_t>(f)] = {Measured(measures, f), PairComb(measures, f),
                                                 measures[static_cast<std::size_t>(f)].diff, Diff(relative, f),
                                                 measures[static_cast<std::size_t>(f)].localDiff};
    return evidence;
}

// Whether the two patterns follow the same film frames (one is clean under an alignment of the
// cadence where the other is), or are one.
bool FollowSameFilm(int a, int b)
{
    return a == b || (CleanAlignments(Patterns()[static_cast<std::size_t>(a)]) & CleanAlignments(Patterns()[static_cast<std::size_t>(b)])) != 0;
}

// What the choice charges for a change from pattern a to pattern b inside a scene.
double ChangePrice(int a, int b)
{
    if (FollowSameFilm(a, b))
        return a == b ? 0 : kKeptCadenceChangeCost;
    const bool steady = CleanAlignments(Patterns()[static_cast<std::size_t>(a)]) != 0
        && CleanAlignments(Patterns()[static_cast<std::size_t>(b)]) != 0;
    return steady ? kChangeCost : kChangeCost * kUnsteadyShare;
}

} // namespace

std::vector<double> LevelledCombs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts,
                                  const std::vector<FramePicture>& frames)
{
    const std::vector<int> bounds = SceneBounds(sceneStarts, FieldCount(measures));
    const std::vector<Levels> levels = LevelsOfFields(measures, bounds);
    std::vector<double> levelled;
    levelled.reserve(frames.size());
    for (const FramePicture& frame : frames) {
        const bool known = frame.comb >= 0 && frame.field >= 0 && frame.field < FieldCount(measures);
        levelled.push_back(known ? LevelledComb(frame.comb, levels[static_cast<std::size_t>(frame.field)])
                                 : Schema::kNoMetric);
    }
    return levelled;
}

bool HasValidValues(const FieldMeasure& measure)
{
    return IsValue(measure.combPrevious) && IsValue(measure.combNext) && IsValue(measure.diff)
        && IsValue(measure.localDiff);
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

std::array<int, 11> CodesOfCycle(const Pattern& pattern, int fieldsInClip)
{
    std::array<int, 11> codes = CodesOf(pattern);
    if (fieldsInClip >= kCycle)
        return codes;
    for (const int first : pattern.first)
        if (first != kNoPair && first + 1 >= fieldsInClip)
            codes[static_cast<std::size_t>(first)] = Schema::kNoOutputFrame;
    codes[kCycle] = -1;
    return codes;
}

std::string DescribeReasons(uint8_t reasons)
{
    static const std::pair<SuspectReason, const char*> kWords[] = {
        {kCombedFrame, "a current frame combs"},
        {kBetterPattern, "a better pattern"},
        {kUnresolved, "no pattern weaves cleanly"},
        {kCadenceChange, "the cadence changes"},
        {kMissingRepeat, "a repeated field is missing"},
        {kUncertain, "another pattern is almost as good"},
    };
    std::string text;
    for (const auto& [reason, words] : kWords)
        if (reasons & reason)
            text += (text.empty() ? "" : ", ") + std::string(words);
    return text;
}

std::vector<int> SuggestSceneChanges(const std::vector<FieldMeasure>& measures)
{
    const int count = FieldCount(measures);
    // Per field where both parities differ enough: how far above the differences around it they
    // jump (a ratio), and how much the comb of the right weaves changes from the fields before to
    // those after.
    std::vector<int> jumps, textures;
    std::vector<double> textureChange(static_cast<std::size_t>(count), 0);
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
        if (jump > kSceneRatio * Percentile(around, kSceneAroundShare))
            jumps.push_back(f);
        // The clip's first and last fields have one weave only, so a texture is told only between
        // whole windows.
        const bool wholeWindows = f >= kTextureWindow && f + kTextureWindow <= count;
        const double change = wholeWindows ? TextureStep(measures, f) : 0;
        if (change > kSceneTextureChange) {
            textures.push_back(f);
            textureChange[static_cast<std::size_t>(f)] = change;
        }
    }
    // A jump of both parities shows at f and, more weakly, around it (into a scene of more motion, its
    // first repeats can stand out too); keep the first of each run, whose fields are at most a frame
    // apart.
    std::vector<int> changes;
    int runEnd = -kCycle;
    for (const int f : jumps) {
        if (f > runEnd + 2)
            changes.push_back(f);
        runEnd = f;
    }
    // A change of texture shows over the fields around it (but at repeats, which do not jump), most
    // where the windows meet at the cut; one already found by its jump is not found again.
    for (std::size_t i = 0; i < textures.size();) {
        std::size_t end = i + 1;
        int best = textures[i];
        for (; end < textures.size() && textures[end] <= textures[end - 1] + kTextureWindow; ++end)
            if (textureChange[static_cast<std::size_t>(textures[end])] > textureChange[static_cast<std::size_t>(best)])
                best = textures[end];
        const bool known = std::any_of(changes.begin(), changes.end(), [&](int f) {
            return f >= textures[i] - kCycle && f <= textures[end - 1] + kCycle;
        });
        if (!known)
            changes.push_back(best);
        i = end;
    }
    std::sort(changes.begin(), changes.end());
    return changes;
}

ClipAnalysis AnalyseClip(const std::vector<FieldMeasure>& measures, const std::vector<int>& codes,
                         const std::vector<int>& sceneChanges)
{
    // The clip's short last cycle is analysed like the others, once there is a whole one before it.
    const int cycles = FieldCount(measures) < kCycle ? 0 : (FieldCount(measures) + kCycle - 1) / kCycle;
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

    // A scene's cadence may begin in the cycle it starts in or, when it starts late in a cycle (in its
    // second half, too few of its fields there to tell its cadence), the next. A scene that starts
    // early in a cycle shows its cadence there, and its next cycle pays for a change as any other:
    // else a first cycle of held drawings, where every pattern weaves cleanly, took any of them and
    // the next one changed the cadence.
    std::vector<bool> sceneBegins(static_cast<std::size_t>(cycles), false);
    for (const int start : sceneStarts)
        for (int c = start / kCycle; c <= start / kCycle + 1 && c < cycles; ++c)
            if (start > 0 && (c == start / kCycle || start % kCycle >= kCycle / 2))
                sceneBegins[static_cast<std::size_t>(c)] = true;
    const std::vector<FieldMeasure> relative = FrameRelativeDiffs(measures, sceneStarts);
    std::vector<FieldMeasure> levelled = LevelledMeasures(PhaseVotedDiffs(relative, sceneStarts), sceneStarts);
    // Where a small part of a still picture moves, its most changed block tells the repeats (LocalChange.h).
    ReadLocalChange(
        levelled,
        LevelledMeasures(PhaseVotedDiffs(FrameRelativeDiffs(LocalDiffsAsDiffs(measures), sceneStarts), sceneStarts),
                         sceneStarts),
        LocalSeparations(measures, SceneBounds(sceneStarts, FieldCount(measures))));
    ReadHeldFieldsAsRepeats(levelled, HeldFields(measures, sceneStarts));
    const std::vector<bool> video = VideoCyclesOf(VideoEvidence(measures, relative), SceneBounds(sceneStarts, FieldCount(measures)));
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
            const std::vector<int> run = ChoosePatterns(levelled, first, last, currentPattern, dominant, sceneBegins);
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

    // Scores, and each scene's typical best score, comb and dearest drop, that the suspects are judged
    // against; the runner-up of each cycle (the best pattern following other film frames, charged
    // what leaving the cadence of the cycles around costs), whether its measures are flat, and
    // whether it is video.
    std::vector<FramesScore> suggestedScores(static_cast<std::size_t>(cycles));
    std::vector<double> ownBest(static_cast<std::size_t>(cycles), kInfinite); // the cycle's best score on its own
    const auto& patterns = Patterns();
    int flatCycles = 0, measuredCycles = 0;
    for (int c = 0; c < cycles; ++c) {
        CycleAnalysis& cycle = result.cycles[static_cast<std::size_t>(c)];
        if (!cycle.measured)
            continue;
        ++measuredCycles;
        cycle.suggested = chosen[static_cast<std::size_t>(c)];
        const bool suggestedTaken = c > 0 && chosen[static_cast<std::size_t>(c) - 1] >= 0
            && patterns[static_cast<std::size_t>(chosen[static_cast<std::size_t>(c) - 1])].TakesNextCycleField();
        const FramesScore suggested =
            ScoreFrames(levelled, c, FramesOf(patterns[static_cast<std::size_t>(cycle.suggested)]), suggestedTaken);
        cycle.suggestedScore = suggested.score;
        suggestedScores[static_cast<std::size_t>(c)] = suggested;
        const FramesScore current =
            ScoreFrames(levelled, c, CurrentFrames(codes, c), CurrentlyTakenByPrevious(codes, c));
        cycle.currentScore = current.score;
        cycle.heat = std::min(1.0, current.worstComb);
        cycle.video = video[static_cast<std::size_t>(c)];

        const int before = c > 0 ? chosen[static_cast<std::size_t>(c) - 1] : -1;
        const int after = c + 1 < cycles ? chosen[static_cast<std::size_t>(c) + 1] : -1;
        const bool afterUsesFirst = after >= 0 && patterns[static_cast<std::size_t>(after)].UsesFirstField();
        double lowest = kInfinite, highest = -kInfinite;
        cycle.runnerUpScore = kInfinite;
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const Pattern& pattern = patterns[p];
            if (pattern.TakesNextCycleField() && (after < 0 || afterUsesFirst))
                continue;
            const double score = ScoreFrames(levelled, c, FramesOf(pattern), suggestedTaken).score;
            if (pattern.first[kFrames - 1] != kNoPair) {
                lowest = std::min(lowest, score);
                highest = std::max(highest, score);
            }
            if (FollowSameFilm(static_cast<int>(p), cycle.suggested))
                continue;
            double charged = score;
            if (before >= 0 && !sceneBegins[static_cast<std::size_t>(c)])
                charged += ChangePrice(before, static_cast<int>(p));
            if (after >= 0 && !sceneBegins[static_cast<std::size_t>(c) + 1])
                charged += ChangePrice(static_cast<int>(p), after);
            if (charged < cycle.runnerUpScore) {
                cycle.runnerUpScore = charged;
                cycle.runnerUp = static_cast<int>(p);
            }
        }
        cycle.flat = highest - lowest <= kFlatSpread;
        ownBest[static_cast<std::size_t>(c)] = lowest;
        // Measures all alike say nothing, not even that the fields are distinct in time.
        cycle.video = cycle.video && !cycle.flat;
        flatCycles += cycle.flat ? 1 : 0;
    }
    result.noCadence = measuredCycles > 0 && flatCycles == measuredCycles;
    std::vector<bool> fillable(static_cast<std::size_t>(cycles));
    for (int c = 0; c < cycles; ++c)
        fillable[static_cast<std::size_t>(c)] = result.cycles[static_cast<std::size_t>(c)].measured
            && !result.cycles[static_cast<std::size_t>(c)].flat;
    std::vector<bool> videoCycles(static_cast<std::size_t>(cycles));
    for (int c = 0; c < cycles; ++c)
        videoCycles[static_cast<std::size_t>(c)] = result.cycles[static_cast<std::size_t>(c)].video;
    videoCycles = VideoSections(videoCycles, fillable);
    for (int c = 0; c < cycles; ++c)
        result.cycles[static_cast<std::size_t>(c)].video = videoCycles[static_cast<std::size_t>(c)];
    std::map<int, std::vector<double>> sceneScores, sceneCombs, sceneDrops;
    for (int c = 0; c < cycles; ++c)
        if (result.cycles[static_cast<std::size_t>(c)].measured) {
            const int scene = sceneOf[static_cast<std::size_t>(c)];
            sceneScores[scene].push_back(result.cycles[static_cast<std::size_t>(c)].suggestedScore);
            sceneCombs[scene].push_back(suggestedScores[static_cast<std::size_t>(c)].worstComb);
            sceneDrops[scene].push_back(suggestedScores[static_cast<std::size_t>(c)].worstDrop);
        }
    std::map<int, double> typicalScore, typicalComb, typicalDrop;
    for (const auto& [scene, values] : sceneScores)
        typicalScore[scene] = Median(values);
    for (const auto& [scene, values] : sceneCombs)
        typicalComb[scene] = Median(values);
    for (const auto& [scene, values] : sceneDrops)
        typicalDrop[scene] = Median(values);

    // The possible and the clear repeats of each cycle (-1 where a field has no difference to count).
    const auto countRepeats = [&](double level) {
        std::vector<int> repeats(static_cast<std::size_t>(cycles), -1);
        for (int c = 0; c < cycles; ++c) {
            int count = 0;
            for (int f = c * kCycle; f < (c + 1) * kCycle && count >= 0; ++f) {
                const double diff = Measured(measures, f) ? levelled[static_cast<std::size_t>(f)].diff : -1;
                count = diff < 0 ? -1 : count + (diff < level ? 1 : 0);
            }
            repeats[static_cast<std::size_t>(c)] = count;
        }
        return repeats;
    };
    const std::vector<int> repeats = countRepeats(kRepeatLevel);
    const std::vector<int> clearRepeats = countRepeats(kClearRepeatLevel);
    for (int c = 0; c < cycles; ++c) {
        CycleAnalysis& cycle = result.cycles[static_cast<std::size_t>(c)];
        if (!cycle.measured)
            continue;
        if (result.noCadence) {
            cycle.suggested = -1;
            continue;
        }
        const int scene = sceneOf[static_cast<std::size_t>(c)];
        const double margin = kClearMargin + kRelativeMargin * typicalScore[scene];
        const FramesScore& suggested = suggestedScores[static_cast<std::size_t>(c)];
        if (cycle.heat > typicalComb[scene] + kCombedFrameLevel)
            cycle.reasons |= kCombedFrame;
        if (cycle.currentScore - cycle.suggestedScore > margin)
            cycle.reasons |= kBetterPattern;
        const bool combs = suggested.worstComb > typicalComb[scene] + kCombedFrameLevel;
        if (combs || suggested.worstDrop > typicalDrop[scene] + kBadDrop)
            cycle.reasons |= kUnresolved;
        const bool besideRepeats = (c > 0 && clearRepeats[static_cast<std::size_t>(c) - 1] >= kRepeatsPerCycle)
            || (c + 1 < cycles && clearRepeats[static_cast<std::size_t>(c) + 1] >= kRepeatsPerCycle);
        if (repeats[static_cast<std::size_t>(c)] >= 0 && repeats[static_cast<std::size_t>(c)] < kRepeatsPerCycle && besideRepeats)
            cycle.reasons |= kMissingRepeat;
        const double gap = cycle.runnerUpScore - cycle.suggestedScore;
        if (cycle.runnerUp >= 0 && gap < margin)
            cycle.reasons |= kUncertain;
        // The cycle before's pattern, carried on: a clear loss against the best means a break here,
        // unless the two follow the same film frames.
        const CycleAnalysis* before = c > 0 ? &result.cycles[static_cast<std::size_t>(c) - 1] : nullptr;
        if (before && before->measured && !FollowSameFilm(before->suggested, cycle.suggested)) {
            const Pattern& carried = patterns[static_cast<std::size_t>(before->suggested)];
            const bool taken = carried.TakesNextCycleField();
            const double carriedScore = taken && carried.UsesFirstField()
                ? kInfinite
                : ScoreFrames(levelled, c, FramesOf(carried), taken).score;
            PatternChange change;
            change.carriedLosesClearly = carriedScore - cycle.suggestedScore > margin;
            change.afterVideo = before->video;
            if (BreaksCadence(change))
                cycle.reasons |= kCadenceChange;
        }
        // Leaving out an orphan mends a break where the pattern changes around it: the output weaves
        // clean, but the cadence breaks there. Where one pattern carries on through the cycle, the
        // orphan sits where the cadence leaves a field out anyway, and nothing breaks.
        const auto samePattern = [&](int other) {
            return other >= 0 && other < cycles && result.cycles[static_cast<std::size_t>(other)].measured
                && result.cycles[static_cast<std::size_t>(other)].suggested == cycle.suggested;
        };
        if (suggested.leavesOrphan && !(samePattern(c - 1) && samePattern(c + 1)))
            cycle.reasons |= kCadenceChange;
        // What a look could change: nothing where every pattern is alike, nor where the scene's own
        // cadence weaves as clean as its other cycles (unless the cadence breaks there), where what
        // the current decisions do wrong stays; a video cycle, where every weave combs, waits for the
        // user's choice of its handling (its range is looked at once, at its start).
        const int dominantPattern = dominant[static_cast<std::size_t>(c)];
        const bool asTheScene = dominantPattern >= 0 && FollowSameFilm(cycle.suggested, dominantPattern)
            && cycle.suggestedScore <= typicalScore[scene] + margin
            && suggested.worstComb <= typicalComb[scene] + kCombedFrameLevel;
        if (cycle.video)
            cycle.reasons = 0;
        if (cycle.flat)
            cycle.reasons &= kCombedFrame | kBetterPattern;
        if (asTheScene)
            cycle.reasons &= kCombedFrame | kBetterPattern | kCadenceChange | kMissingRepeat;
        // A cycle in the middle of a steady cadence (the same pattern before and after it, in one
        // scene), whose pattern its own measures find as good as any and which weaves no combed
        // frame, is no break: a lossy encoder's noise (an intra frame's field against a soft one
        // before it) can make a repeat look like a new picture, and that alone says nothing a look
        // could change.
        const CycleAnalysis* after = c + 1 < cycles ? &result.cycles[static_cast<std::size_t>(c) + 1] : nullptr;
        const bool insideSteadyCadence = before && before->measured && after && after->measured
            && !sceneBegins[static_cast<std::size_t>(c)] && !sceneBegins[static_cast<std::size_t>(c) + 1]
            && before->suggested == cycle.suggested && after->suggested == cycle.suggested
            && cycle.suggestedScore <= ownBest[static_cast<std::size_t>(c)] + margin;
        if (insideSteadyCadence && !combs)
            cycle.reasons &= static_cast<uint8_t>(~(kUnresolved | kMissingRepeat));
        cycle.doubt = std::max(0.0, cycle.suggestedScore - typicalScore[scene]) + std::max(0.0, margin - gap)
            + std::max(0.0, cycle.currentScore - cycle.suggestedScore);
    }
    return result;
}

} // namespace Analysis

// Combing measured on the output: each output frame's comb, levelled against its scene as the cadence
// scorer levels the weaves, the frames that stand out from their scene's clean frames ("combed"), the
// cycles whose frames must be measured again after the decisions changed, and the walk from one
// combed frame to the next. Plain values in and out (the document only to read its recipes); no
// VapourSynth or UI here.
//
// A frame that weaves two adjacent fields of opposite parity is the very weave the Metrics filter
// measured for the first of them, so its comb is that measure. Any other frame (a frame without a
// match, which repeats a neighbour or is built from one field, or a weave of fields further apart)
// is measured on the output itself, with the same rule (the plugin's FrameComb filter).
//
// Video cycles: their five frames weave fields 2j and 2j + 1, which are of two moments of time, so they
// comb wherever the picture moves, as the source does. Their combs are measured and shown like any
// other, but they are never judged combed and do not count towards their scene's typical comb: the
// video range is looked at once as video (the analysis' video flag), not frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/Cadence.h"
#include "project/Ranges.h"
#include "project/Schema.h"

namespace Analysis {

// A frame is combed when its levelled comb lies this far above the typical levelled comb of its
// scene's film frames: half the way from the scene's right weaves to its wrong ones, the scorer's
// own rule for a combed frame of the current decisions.
constexpr double kCombedOutputLevel = 0.5;

// One output frame, in output order.
struct OutputFrame {
    int cycle = 0;
    int position = 0; // 0 to 3 in a film cycle, 0 to 4 in a video one
    bool video = false;
    // The field its comb is levelled at: the lower of the two it weaves, else its cycle's first field.
    int levelField = 0;
    // It weaves levelField with levelField + 1, so that field's measure of that weave is its comb;
    // false when the frame itself is measured on the output.
    bool pair = false;
    bool operator==(const OutputFrame& other) const
    {
        return cycle == other.cycle && position == other.position && video == other.video
            && levelField == other.levelField && pair == other.pair;
    }
};

// Every output frame of a clip with these codes (one per field, -1 where there is none).
std::vector<OutputFrame> OutputFramesOf(const Project::RangeSet& videoCycles, const std::vector<int>& codes);

// One output frame's comb.
struct OutputComb {
    double raw = -1;   // as the metric gives it, 0 to 1; negative while unknown
    double level = -1; // levelled to its scene: 0 as its right weaves comb, 1 as its wrong ones
    bool combed = false;
};

// The comb of every frame: a pair's from the field measures, any other's from measured (the value
// measured on output frame n, negative where it is not yet), levelled, and judged by
// kCombedOutputLevel against the median level of the film frames of the same scene. sceneStarts:
// the fields where scenes begin (the document's and the suggested ones, as the analysis takes them).
std::vector<OutputComb> OutputCombs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts,
                                    const std::vector<OutputFrame>& frames, const std::vector<double>& measured);

// The output frames that must be measured on the output and are not yet.
std::vector<int> FramesToMeasure(const std::vector<OutputFrame>& frames, const std::vector<double>& measured);

// The cycles (ascending, without repeats) that have a combed frame.
std::vector<int> CyclesWithCombedFrames(const std::vector<OutputFrame>& frames, const std::vector<OutputComb>& combs);

// The nearest combed frame after (before) frame from; none when there is no such frame.
std::optional<int> NextCombedFrame(const std::vector<OutputComb>& combs, int from);
std::optional<int> PreviousCombedFrame(const std::vector<OutputComb>& combs, int from);

// What makes a cycle's output pictures what they are: its codes with the next cycle's first field's,
// whether it is video, and the no-match choices of its four film frames.
struct CycleRecipe {
    std::array<int8_t, Schema::kFieldSlots> codes{};
    bool video = false;
    std::array<uint8_t, Schema::kOutputFramesPerCycle> noMatch{};
    bool operator==(const CycleRecipe& other) const
    {
        return codes == other.codes && video == other.video && noMatch == other.noMatch;
    }
};

// The recipe of every cycle of a clip of fieldCount fields under the document (the choice of a frame
// that has a match is not read: it changes nothing).
std::vector<CycleRecipe> CycleRecipes(const nlohmann::json& document, int fieldCount);

// The cycles whose pictures may differ between two plans of one clip: those whose recipe changed, and
// next to each, while the cycle reached has a frame without a match, the cycles on either side (such
// a frame repeats a frame of a neighbour). A cycle only one of them has counts as changed.
std::vector<int> ChangedCycles(const std::vector<CycleRecipe>& before, const std::vector<CycleRecipe>& after);

// What makes the picture of an output frame measured on the output, as bytes: its cycle and place,
// and the recipes of its cycle and of the cycles on either side (a frame without a match repeats a
// frame of its own cycle or of a neighbour). None when a neighbour has no frame with a match: a frame
// could then repeat one further off. The key of the metrics cache's output combs.
std::optional<std::string> PictureKey(const std::vector<CycleRecipe>& recipes, const OutputFrame& frame);

// The values measured under the plan before carried to the frames of the plan after, for the cycles
// not in changed (ascending); negative (to measure again) for the rest.
std::vector<double> CarryMeasured(const std::vector<OutputFrame>& before, const std::vector<double>& measured,
                                  const std::vector<OutputFrame>& after, const std::vector<int>& changed);

} // namespace Analysis

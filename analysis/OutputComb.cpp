// The output frames' combs: where each comes from, its level in its scene, the combed rule, the
// cycles to measure again after an edit, and the walk over the combed frames.
#include "analysis/OutputComb.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>

#include "analysis/Statistics.h"
#include "analysis/Suggestions.h"
#include "project/FrameRule.h"
#include "project/ProjectDocument.h"
#include "project/VideoRanges.h"

namespace Analysis {

namespace {

// Lists the frames a clip's cycles put out, gives each a comb and marks those that stand out in
// their scene. OutputFramesOf says which frames are two neighbouring fields, whose comb the field
// measures already hold; FramesToMeasure picks the others, which are measured on the output, and
// OutputCombs joins both sources. After an edit, CycleRecipes from before and after go through
// ChangedCycles, and CarryMeasured keeps the values of the untouched cycles. Throughout, a
// negative comb means that none is known.
constexpr int kCycle = Schema::kFieldsPerCycle;

// The scene a field lies in, counted by the scene starts at or before it.
int SceneOf(const std::vector<int>& sortedStarts, int field)
{
    // With starts at 100 and 250, field 99 is in scene 0, field 100 in scene 1 and field 300 in
    // scene 2. Unsorted starts would break the binary search.
    return static_cast<int>(std::upper_bound(sortedStarts.begin(), sortedStarts.end(), field) - sortedStarts.begin());
}

// The frames of a cycle as its recipe gives them (a whole cycle's).
Project::CycleFrames FramesOfRecipe(const CycleRecipe& recipe)
{
    Project::CycleCodes codes;
    for (int position = 0; position < Schema::kFieldSlots; ++position)
        codes.codes[static_cast<std::size_t>(position)] = recipe.codes[static_cast<std::size_t>(position)];
    // A recipe does not record how many fields its cycle has, so a last cycle cut short by the
    // clip's end is treated as whole.
    codes.fieldsInClip = kCycle;
    return Project::FramesOfCycle(codes);
}

// How many of a cycle's frames have a match (all five of a video cycle).
int FramesWithMatch(const CycleRecipe& recipe)
{
    if (recipe.video)
        return Schema::kVideoFramesPerCycle;
    const Project::CycleFrames frames = FramesOfRecipe(recipe);
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), Project::HasMatch));
}

// Copies the value as it lies in memory, so it suits only trivially copyable types without
// padding, whose stray bytes would make equal pictures differ.
template <typename Value>
void AppendBytes(std::string& bytes, const Value& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The search begins one step past from, so the current frame is never its own answer. The step
// must not be 0.
std::optional<int> FindCombed(const std::vector<OutputComb>& combs, int from, int step)
{
    for (int n = from + step; n >= 0 && n < static_cast<int>(combs.size()); n += step)
        if (combs[static_cast<std::size_t>(n)].combed)
            return n;
    return std::nullopt;
}

} // namespace

std::vector<OutputFrame> OutputFramesOf(const Project::RangeSet& videoCycles, const std::vector<int>& codes)
{
    std::vector<OutputFrame> frames;
    const int fieldCount = static_cast<int>(codes.size());
    frames.reserve(static_cast<std::size_t>(fieldCount / 2));
    for (int cycle = 0; cycle * kCycle < fieldCount; ++cycle) {
        const int base = cycle * kCycle;
        if (Project::Contains(videoCycles, cycle)) {
            // A video cycle gives all its frames even where the clip ends inside it. With ten
            // fields to a cycle and 25 in the clip, position 2 of cycle 2 starts at field 24;
            // field 25 does not exist, so pair is false.
            for (int position = 0; position < Schema::kVideoFramesPerCycle; ++position)
                frames.push_back({cycle, position, true, base + 2 * position, base + 2 * position + 1 < fieldCount});
            continue;
        }
        const Project::CycleCodes cycleCodes = Project::CycleCodesOf(codes, cycle);
        const Project::CycleFrames cycleFrames = Project::FramesOfCycle(cycleCodes);
        for (int position = 0; position < Project::FrameCountOfCycle(cycleCodes); ++position) {
            const Project::FramePositions& fields = cycleFrames[static_cast<std::size_t>(position)];
            // A frame without a match keeps these values: it takes its level at the cycle's first
            // field and its comb has to be measured on the output.
            OutputFrame frame{cycle, position, false, base, false};
            if (Project::HasMatch(fields)) {
                frame.levelField = base + std::min(fields[0], fields[1]);
                // The order of the two fields does not matter: positions 3 and 2 make a pair at
                // level field base + 2. Positions 2 and 5 have the same level field but are no
                // pair, since no field measure covers their weave.
                frame.pair = std::abs(fields[0] - fields[1]) == 1 && frame.levelField + 1 < fieldCount;
            }
            frames.push_back(frame);
        }
    }
    return frames;
}

std::vector<OutputComb> OutputCombs(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts,
                                    const std::vector<OutputFrame>& frames, const std::vector<double>& measured)
{
    const int fieldCount = static_cast<int>(measures.size());
    std::vector<FramePicture> pictures;
    pictures.reserve(frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const OutputFrame& frame = frames[n];
        double comb = -1;
        if (frame.pair && frame.levelField >= 0 && frame.levelField + 1 < fieldCount) {
            const FieldMeasure& first = measures[static_cast<std::size_t>(frame.levelField)];
            const FieldMeasure& second = measures[static_cast<std::size_t>(frame.levelField) + 1];
            // The first field's combNext and the second's combPrevious describe the same weave, so
            // either can stand in when the other is missing.
            comb = first.measured && first.combNext >= 0 ? first.combNext
                : second.measured && second.combPrevious >= 0 ? second.combPrevious
                                                              : -1;
        } else if (!frame.pair && n < measured.size()) {
            comb = measured[n];
        }
        pictures.push_back({comb, frame.levelField});
    }
    const std::vector<double> levels = LevelledCombs(measures, sceneStarts, pictures);

    // SceneOf needs sorted starts, and the caller's list may be in another order.
    std::vector<int> starts = sceneStarts;
    std::sort(starts.begin(), starts.end());
    std::map<int, std::vector<double>> sceneLevels;
    std::vector<OutputComb> combs(frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        combs[n].raw = pictures[n].comb;
        combs[n].level = levels[n];
        // Video frames get a level but do not count towards their scene's typical one, nor are
        // they judged against it below.
        if (!frames[n].video && levels[n] >= 0)
            sceneLevels[SceneOf(starts, frames[n].levelField)].push_back(levels[n]);
    }
    std::map<int, double> typical;
    for (auto& [scene, values] : sceneLevels)
        typical[scene] = Median(std::move(values));
    // Combed is relative to the scene: with levels 1, 2 and 9 the median is 2, so the last is
    // combed only if 9 exceeds 2 + kCombedOutputLevel. A frame with a level has put its scene into
    // typical, so the lookup finds an entry.
    for (std::size_t n = 0; n < frames.size(); ++n)
        if (!frames[n].video && combs[n].level >= 0)
            combs[n].combed = combs[n].level > typical[SceneOf(starts, frames[n].levelField)] + kCombedOutputLevel;
    return combs;
}

std::vector<int> FramesToMeasure(const std::vector<OutputFrame>& frames, const std::vector<double>& measured)
{
    std::vector<int> wanted;
    // A list shorter than the frames counts as unmeasured from its end on. Pairs are not requested
    // even when their fields lack measures.
    for (std::size_t n = 0; n < frames.size(); ++n)
        if (!frames[n].pair && (n >= measured.size() || measured[n] < 0))
            wanted.push_back(static_cast<int>(n));
    return wanted;
}

std::vector<int> CyclesWithCombedFrames(const std::vector<OutputFrame>& frames, const std::vector<OutputComb>& combs)
{
    std::vector<int> cycles;
    // Comparing with the last cycle alone removes duplicates because OutputFramesOf lists frames
    // in cycle order: combed frames in cycles 3, 3 and 7 give 3 and 7.
    for (std::size_t n = 0; n < frames.size() && n < combs.size(); ++n)
        if (combs[n].combed && (cycles.empty() || cycles.back() != frames[n].cycle))
            cycles.push_back(frames[n].cycle);
    return cycles;
}

std::optional<int> NextCombedFrame(const std::vector<OutputComb>& combs, int from)
{
    // A negative from starts the search at frame 0.
    return FindCombed(combs, std::max(from, -1), 1);
}

std::optional<int> PreviousCombedFrame(const std::vector<OutputComb>& combs, int from)
{
    // A from past the end starts the search at the last frame.
    return FindCombed(combs, std::min(from, static_cast<int>(combs.size())), -1);
}

std::vector<CycleRecipe> CycleRecipes(const nlohmann::json& document, int fieldCount)
{
    const std::vector<int> codes = DocumentCodes(document, fieldCount);
    const Project::RangeSet videoCycles = Project::VideoCycles(document);
    // Rounds up so that a partial last cycle gets a recipe: with ten fields to a cycle, 25 fields
    // make 3 cycles.
    const int cycles = (fieldCount + kCycle - 1) / kCycle;
    std::vector<CycleRecipe> recipes(static_cast<std::size_t>(std::max(0, cycles)));
    for (int c = 0; c < cycles; ++c) {
        CycleRecipe& recipe = recipes[static_cast<std::size_t>(c)];
        const Project::CycleCodes cycleCodes = Project::CycleCodesOf(codes, c);
        for (int position = 0; position < Schema::kFieldSlots; ++position)
            recipe.codes[static_cast<std::size_t>(position)] = static_cast<int8_t>(cycleCodes.codes[static_cast<std::size_t>(position)]);
        recipe.video = Project::Contains(videoCycles, c);
        const Project::CycleFrames frames = Project::FramesOfCycle(cycleCodes);
        // A choice is recorded only where the frame has no match, so changing one that has no
        // effect does not make the cycle differ. The document numbers frames as if every cycle had
        // kOutputFramesPerCycle, so this number is not an index into OutputFramesOf's list.
        for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
            if (!Project::HasMatch(frames[static_cast<std::size_t>(k)]))
                recipe.noMatch[static_cast<std::size_t>(k)] = static_cast<uint8_t>(
                    Project::DocumentNoMatchChoice(document, Schema::kOutputFramesPerCycle * c + k));
    }
    return recipes;
}

std::vector<int> ChangedCycles(const std::vector<CycleRecipe>& before, const std::vector<CycleRecipe>& after)
{
    const int count = static_cast<int>(std::max(before.size(), after.size()));
    // A cycle present on one side only counts as changed.
    const auto differs = [&](int c) {
        return c >= static_cast<int>(before.size()) || c >= static_cast<int>(after.size())
            || !(before[static_cast<std::size_t>(c)] == after[static_cast<std::size_t>(c)]);
    };
    const auto repeatsNeighbour = [&](int c) {
        return c >= 0 && c < static_cast<int>(after.size())
            && FramesWithMatch(after[static_cast<std::size_t>(c)]) < Schema::kOutputFramesPerCycle;
    };
    std::vector<bool> changed(static_cast<std::size_t>(count), false);
    for (int c = 0; c < count; ++c) {
        if (!differs(c))
            continue;
        changed[static_cast<std::size_t>(c)] = true;
        // A cycle short of matches can show a neighbour's picture, so a change spreads through
        // such cycles until one has enough. If cycle 5 changes, 6 and 7 are short and 8 is full,
        // then 5, 6 and 7 are marked. The clip's ends stop the walk too.
        for (const int step : {-1, 1})
            for (int d = c + step; repeatsNeighbour(d); d += step)
                changed[static_cast<std::size_t>(d)] = true;
    }
    // Collected in ascending order, which CarryMeasured's binary search relies on.
    std::vector<int> cycles;
    for (int c = 0; c < count; ++c)
        if (changed[static_cast<std::size_t>(c)])
            cycles.push_back(c);
    return cycles;
}

std::optional<std::string> PictureKey(const std::vector<CycleRecipe>& recipes, const OutputFrame& frame)
{
    std::string key;
    // The cycle number is part of the key, so equal recipes at different places in the clip do not
    // share a value.
    AppendBytes(key, static_cast<int32_t>(frame.cycle));
    AppendBytes(key, static_cast<uint8_t>(frame.position));
    for (int c = frame.cycle - 1; c <= frame.cycle + 1; ++c) {
        if (c < 0 || c >= static_cast<int>(recipes.size())) {
            key.push_back(0); // no such cycle
            continue;
        }
        const CycleRecipe& recipe = recipes[static_cast<std::size_t>(c)];
        // A neighbour without any match may itself show a picture from beyond these three cycles.
        // The key could not tell when that picture changes, so there is none.
        if (c != frame.cycle && FramesWithMatch(recipe) == 0)
            return std::nullopt;
        key.push_back(1);
        AppendBytes(key, recipe.codes);
        AppendBytes(key, recipe.video);
        AppendBytes(key, recipe.noMatch);
    }
    return key;
}

std::vector<double> CarryMeasured(const std::vector<OutputFrame>& before, const std::vector<double>& measured,
                                  const std::vector<OutputFrame>& after, const std::vector<int>& changed)
{
    // The values before, by cycle and position.
    std::map<std::pair<int, int>, double> known;
    // Keyed by cycle and position because frame numbers shift when an earlier cycle starts or
    // stops being video and gives a different number of frames.
    for (std::size_t n = 0; n < before.size() && n < measured.size(); ++n)
        if (!before[n].pair && measured[n] >= 0)
            known[{before[n].cycle, before[n].position}] = measured[n];
    std::vector<double> carried(after.size(), -1);
    for (std::size_t n = 0; n < after.size(); ++n) {
        // Frames skipped here stay at -1. FramesToMeasure then asks for those that are not pairs,
        // while pairs take their comb from the field measures.
        if (after[n].pair || std::binary_search(changed.begin(), changed.end(), after[n].cycle))
            continue;
        const auto it = known.find({after[n].cycle, after[n].position});
        if (it != known.end())
            carried[n] = it->second;
    }
    return carried;
}

} // namespace Analysis

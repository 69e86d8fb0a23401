// The video classification of cycles: fields all distinct in time, over a few cycles of their scene.
#include "analysis/VideoCycles.h"

#include <algorithm>
#include <array>

#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
// A 2:3 cadence repeats one field in five.
constexpr int kPlaces = 5;
// A field looks like a repeat when it differs from the field two before by less than kOwnRepeatShare
// of what its frame's fields do on average (a lossy source's repeats differ by about two thirds).
constexpr double kOwnRepeatShare = 0.85;
// The places of five are compared over the cycle and kAroundCycles cycles on either side, inside its
// scene, or (where video begins or ends in mid-scene) over the cycle and kAroundCycles cycles on one
// side, when none of those has a field that looks like a repeat; the first two fields of a scene
// differ from the scene before and say nothing of its cadence. A place needs kMinFieldsPerPlace
// differences to count.
constexpr int kAroundCycles = 2;
constexpr int kFieldsAcrossCut = 2;
constexpr int kMinFieldsPerPlace = 2;
// The places differ alike when the least of their mean differences is at least kAlikeShare of their
// median: film's repeat place stays below that over five cycles, on every encoding tried (a dark
// MPEG-2 scene's comes closest).
constexpr double kAlikeShare = 0.85;
// Pictures move when the median place differs by kMovingDiff (a share of the sample range, half of
// an 8-bit level on average): below that, an encoder's noise in a dark or still scene makes the
// places alike without any motion. Or when weaves comb at least kMovingComb (a share of blocks):
// more than the texture of a still or slowly panned photograph combs in every weave (up to about
// 0.035 of the blocks on the lossy encodes tried), which says nothing of motion.
constexpr double kMovingDiff = 0.002;
constexpr double kMovingComb = 0.05;
// A moving caption's band combs in every weave at least kCombingWeave of the blocks.
constexpr double kCombingWeave = 0.01;
// A part of the picture moves in every field when every field's most changed block differs from the
// field two before by kPartMoving of the sample range on average: a caption's block changes by
// about half, while an encoder's noise changes no block of film by more than a thirtieth, even where
// a repeat's whole field differs from its twin by as much as a moving one.
constexpr double kPartMoving = 0.1;
// Below this the differences are none at all.
constexpr double kNoDiff = 1e-5;

int CountOf(const std::vector<VideoFieldEvidence>& fields)
{
    return static_cast<int>(fields.size());
}

const VideoFieldEvidence& At(const std::vector<VideoFieldEvidence>& fields, int f)
{
    return fields[static_cast<std::size_t>(f)];
}

bool OwnFieldsDistinct(const std::vector<VideoFieldEvidence>& fields, int first, int end)
{
    for (int f = first; f < end; ++f)
        if (!At(fields, f).measured || (At(fields, f).frameRelativeDiff >= 0 && At(fields, f).frameRelativeDiff < kOwnRepeatShare))
            return false;
    return true;
}

// Every weave from first on, in steps of two, combs at least level.
bool WeavesComb(const std::vector<VideoFieldEvidence>& fields, int first, int end, double level)
{
    for (int f = first; f < end; f += 2)
        if (At(fields, f).weaveComb < level)
            return false;
    return true;
}

// Every field of [first, end) changes a part of the picture, and every weave combs there.
bool PartMovesEveryField(const std::vector<VideoFieldEvidence>& fields, int first, int end)
{
    for (int f = first; f < end; ++f)
        if (!At(fields, f).measured || At(fields, f).localDiff < kPartMoving)
            return false;
    return WeavesComb(fields, first, end, kCombingWeave) && WeavesComb(fields, first + 1, end, kCombingWeave);
}

struct Places {
    double least = 0;
    double median = 0;
    bool known = false;
};

// The mean difference of each place of five over fields [first, end), the least and the median.
Places PlacesOf(const std::vector<VideoFieldEvidence>& fields, int first, int end)
{
    std::array<double, kPlaces> sums{};
    std::array<int, kPlaces> counts{};
    for (int f = first; f < end; ++f)
        if (At(fields, f).measured && At(fields, f).diff >= 0) {
            sums[static_cast<std::size_t>(f % kPlaces)] += At(fields, f).diff;
            ++counts[static_cast<std::size_t>(f % kPlaces)];
        }
    std::array<double, kPlaces> means{};
    for (std::size_t p = 0; p < kPlaces; ++p) {
        if (counts[p] < kMinFieldsPerPlace)
            return {};
        means[p] = sums[p] / counts[p];
    }
    std::sort(means.begin(), means.end());
    return {means[0], means[kPlaces / 2], true};
}

} // namespace

std::vector<bool> VideoCyclesOf(const std::vector<VideoFieldEvidence>& fields, const std::vector<int>& sceneBounds)
{
    const int count = CountOf(fields);
    const int cycles = (count + kCycle - 1) / kCycle;
    std::vector<bool> distinct(static_cast<std::size_t>(std::max(cycles, 0)));
    for (int c = 0; c < cycles; ++c)
        distinct[static_cast<std::size_t>(c)] = OwnFieldsDistinct(fields, c * kCycle, std::min(count, (c + 1) * kCycle));
    const auto allDistinct = [&](int from, int to) { // cycles [from, to]
        for (int c = std::max(0, from); c <= std::min(cycles - 1, to); ++c)
            if (!distinct[static_cast<std::size_t>(c)])
                return false;
        return true;
    };
    std::vector<bool> video(distinct.size(), false);
    for (int c = 0; c < cycles; ++c) {
        const int first = c * kCycle;
        const int end = std::min(count, first + kCycle);
        if (PartMovesEveryField(fields, first, end)) {
            video[static_cast<std::size_t>(c)] = true;
            continue;
        }
        if (!distinct[static_cast<std::size_t>(c)])
            continue;
        // The scene holding the cycle's middle.
        const int middle = (first + end) / 2;
        const auto next = std::upper_bound(sceneBounds.begin(), sceneBounds.end(), middle);
        const int sceneStart = std::max(0, next == sceneBounds.begin() ? 0 : *(next - 1)) + kFieldsAcrossCut;
        const int sceneEnd = std::min(count, next == sceneBounds.end() ? count : *next);
        const bool combs = WeavesComb(fields, first, end, kMovingComb) || WeavesComb(fields, first + 1, end, kMovingComb);
        const auto videoOver = [&](int from, int to) {
            const Places places = PlacesOf(fields, std::max(sceneStart, from), std::min(sceneEnd, to));
            return places.known && places.median >= kNoDiff && places.least >= kAlikeShare * places.median
                && (places.median >= kMovingDiff || combs);
        };
        // The cycles around it; where video begins or ends inside a scene, the cycles on its side alone,
        // when none of them looks like film either.
        const int around = kAroundCycles * kCycle;
        video[static_cast<std::size_t>(c)] = videoOver(first - around, end + around)
            || (allDistinct(c, c + kAroundCycles) && videoOver(first, end + around))
            || (allDistinct(c - kAroundCycles, c) && videoOver(first - around, end));
    }
    return video;
}

std::vector<bool> VideoSections(const std::vector<bool>& video, const std::vector<bool>& fillable)
{
    const std::size_t count = video.size();
    std::vector<bool> filled = video;
    for (std::size_t c = 1; c + 1 < count; ++c)
        if (!video[c] && c < fillable.size() && fillable[c] && video[c - 1] && video[c + 1])
            filled[c] = true;
    std::vector<bool> sections = filled;
    for (std::size_t c = 0; c < count; ++c)
        if (filled[c] && !(c > 0 && filled[c - 1]) && !(c + 1 < count && filled[c + 1]))
            sections[c] = false;
    return sections;
}

} // namespace Analysis

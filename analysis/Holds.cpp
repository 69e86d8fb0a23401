// Which fields a scene holds: the raw differences read against the changes of picture around them.
#include "analysis/Holds.h"

#include <algorithm>
#include <cstddef>

#include "analysis/Statistics.h"

namespace Analysis {

namespace {

// The differences around a field (kHoldWindow fields on either side, in its scene) tell whether the
// scene holds its pictures: its changes of picture (the kChangeShare percentile) stand more than
// kHoldContrast times above its typical difference (the median), which is then a held field's. Moving
// film repeats two fields in ten, so its median is a new picture's; a hold on twos changes four
// fields in ten, on threes fewer. A field is held when it differs by less than kHeldShare of a change
// of picture: a lossy encoder's noise on flat drawings stays far below that. A window of twelve
// cycles sees the changes around a still of up to five cycles from any of its fields.
constexpr int kHoldWindow = 60;
constexpr double kChangeShare = 0.9;
constexpr double kHoldContrast = 8;
constexpr double kHeldShare = 0.1;
// Below kMinChange a change of picture is none at any bit depth (a black or flat scene); a field that
// differs by no more than kExact is an exact repeat.
constexpr double kMinChange = 1e-4;
constexpr double kExact = 1e-7;
// What is left of a held field's levelled difference. A dark scene's encoder may keep some moving
// frames nearly still, so that they look held; what is left lets the scene's cadence still count
// there, far below what leaving the cadence costs.
constexpr double kHeldDiffLeft = 0.1;

bool HasDiff(const std::vector<FieldMeasure>& measures, int f)
{
    const FieldMeasure& m = measures[static_cast<std::size_t>(f)];
    return m.measured && m.diff >= 0 && m.diff <= 1;
}

} // namespace

std::vector<bool> HeldFields(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts)
{
    const int count = static_cast<int>(measures.size());
    std::vector<int> bounds{0, count};
    for (const int start : sceneStarts)
        if (start > 0 && start < count)
            bounds.push_back(start);
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<bool> held(measures.size(), false);
    std::vector<double> around;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        // A scene's first two fields differ from fields of the scene before.
        const int first = bounds[s] + 2, end = bounds[s + 1];
        for (int f = first; f < end; ++f) {
            const double diff = HasDiff(measures, f) ? measures[static_cast<std::size_t>(f)].diff : -1;
            if (diff <= kExact)
                continue;
            around.clear();
            for (int g = std::max(first, f - kHoldWindow); g < std::min(end, f + kHoldWindow + 1); ++g)
                if (HasDiff(measures, g))
                    around.push_back(measures[static_cast<std::size_t>(g)].diff);
            const double typical = PercentileInPlace(around, 0.5);
            const double change = PercentileInPlace(around, kChangeShare);
            held[static_cast<std::size_t>(f)] =
                change > kMinChange && change > kHoldContrast * typical && diff < kHeldShare * change;
        }
    }
    return held;
}

void ReadHeldFieldsAsRepeats(std::vector<FieldMeasure>& levelled, const std::vector<bool>& held)
{
    for (std::size_t f = 0; f < levelled.size() && f < held.size(); ++f)
        if (held[f] && levelled[f].diff > 0)
            levelled[f].diff *= kHeldDiffLeft;
}

} // namespace Analysis

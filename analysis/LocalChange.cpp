// The local differences' separation, and how far the scorer reads them in place of the whole field's.
#include "analysis/LocalChange.h"

#include <algorithm>
#include <cmath>

#include "analysis/Statistics.h"
#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
// A 2:3 cadence repeats two fields in ten: the lowest kRepeatShare of a window's differences are its
// repeats', and kChangeShare is well inside its changing fields'.
constexpr double kRepeatShare = 0.1;
constexpr double kChangeShare = 0.6;
// Below this a difference is no more than none at any bit depth; it keeps a window of exact repeats
// (a still, a lossless hold) from a ratio of nothing to nothing.
constexpr double kLeastDiff = 1e-5;
constexpr int kFewestValues = 5;
// Noise alone spreads an MPEG-2 scene's local differences by up to about this ratio (a dark scene's
// stand 1.1 to 2 apart); a sprite's blocks stand 3 to 30 times above its repeats. The share grows
// from nothing at kNoiseSeparation to all at twice it.
constexpr double kNoiseSeparation = 1.5;

} // namespace

std::vector<FieldMeasure> LocalDiffsAsDiffs(const std::vector<FieldMeasure>& measures)
{
    std::vector<FieldMeasure> local = measures;
    for (FieldMeasure& m : local)
        m.diff = m.localDiff;
    return local;
}

double LocalSeparation(const std::vector<FieldMeasure>& measures, int from, int to)
{
    std::vector<double> values;
    for (int f = std::max(0, from); f < std::min(static_cast<int>(measures.size()), to); ++f) {
        const FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        if (m.measured && m.localDiff >= 0)
            values.push_back(m.localDiff);
    }
    if (static_cast<int>(values.size()) < kFewestValues)
        return 1;
    return (Percentile(values, kChangeShare) + kLeastDiff) / (Percentile(values, kRepeatShare) + kLeastDiff);
}

std::vector<double> LocalSeparations(const std::vector<FieldMeasure>& measures, const std::vector<int>& bounds)
{
    std::vector<double> separations(measures.size(), 1);
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s)
        for (int cycleStart = bounds[s] / kCycle * kCycle; cycleStart < bounds[s + 1]; cycleStart += kCycle) {
            // The first two fields of a scene differ from the scene before.
            const int from = std::max(bounds[s], cycleStart - kCycle) + 2;
            const double separation = LocalSeparation(measures, from, std::min(bounds[s + 1], cycleStart + 2 * kCycle));
            for (int f = std::max(bounds[s], cycleStart); f < std::min(bounds[s + 1], cycleStart + kCycle); ++f)
                separations[static_cast<std::size_t>(f)] = separation;
        }
    return separations;
}

double LocalShare(double separation)
{
    return std::clamp(std::log2(separation / kNoiseSeparation), 0.0, 1.0);
}

void ReadLocalChange(std::vector<FieldMeasure>& levelled, const std::vector<FieldMeasure>& levelledLocal,
                     const std::vector<double>& separations)
{
    for (std::size_t f = 0; f < levelled.size(); ++f) {
        double& diff = levelled[f].diff;
        const double local = levelledLocal[f].diff;
        if (diff >= 0 && local >= 0)
            diff += LocalShare(separations[f]) * (local - diff);
    }
}

} // namespace Analysis

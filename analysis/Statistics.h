// Order statistics over plain values: the percentiles the analysis levels its measures by, and the
// benchmarks their timed samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Analysis {

// The value at share (0 to 1) of the sorted values, the nearest rank; 0 for no values. Reorders
// values, so that a caller asking several shares of one window copies it once.
inline double PercentileInPlace(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

inline double Percentile(std::vector<double> values, double share)
{
    return PercentileInPlace(values, share);
}

// The middle value (the upper one of an even count); 0 for no values.
inline double Median(std::vector<double> values)
{
    return PercentileInPlace(values, 0.5);
}

} // namespace Analysis

// What the "Go to" box understands: "c 120" a cycle, "f 1200" a field, "1234" an output frame,
// "00:12:34.5" (or "12:34.5", "1:02:03") a time taken with the output frame rate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "navigation/ClipGeometry.h"

namespace Navigation {

struct GoToTarget {
    bool ok = false;
    int64_t cycle = 0;  // the cycle that holds the place, when ok
    std::string error;  // what is wrong with the text, when not
};

GoToTarget ParseGoTo(std::string_view text, const ClipFacts& clip);

} // namespace Navigation

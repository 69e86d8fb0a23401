// How a range of numbered things is printed, the one way every message, summary, step name and
// tooltip prints one: closed at both ends, with an en dash ("fields 146–259").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Project {

// "146–259": first and last, both included.
std::string RangeNumbers(int64_t first, int64_t last);
// "fields 146–259": the plural noun and the numbers, also for a range of one ("cycles 7–7"), so that
// a sentence around it reads the same for any range.
std::string RangeText(std::string_view plural, int64_t first, int64_t last);
// The text with its first letter made a capital, for a range that starts a sentence ("Cycles 3–4 ...").
std::string SentenceStart(std::string text);

} // namespace Project

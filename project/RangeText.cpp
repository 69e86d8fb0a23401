// The printing of ranges of fields, cycles and frames.
#include "project/RangeText.h"

namespace Project {

namespace {

constexpr std::string_view kEnDash = "\xE2\x80\x93";

} // namespace

std::string RangeNumbers(int64_t first, int64_t last)
{
    return std::to_string(first) + std::string(kEnDash) + std::to_string(last);
}

std::string RangeText(std::string_view plural, int64_t first, int64_t last)
{
    return std::string(plural) + " " + RangeNumbers(first, last);
}

std::string SentenceStart(std::string text)
{
    // Only an ASCII lower-case letter changes: "cycles 3–4" becomes "Cycles 3–4". Empty text, a
    // leading digit or the first byte of a multi-byte character comes back as it was.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace Project

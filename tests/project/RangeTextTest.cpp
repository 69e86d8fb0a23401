// The one printing of ranges: closed at both ends with an en dash, the noun always plural.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "project/RangeText.h"

namespace {

TEST(RangeText, PrintsClosedRangesWithAnEnDash)
{
    struct Case {
        const char* plural;
        int64_t first;
        int64_t last;
        const char* expected;
    };
    const Case cases[] = {
        {"fields", 146, 259, "fields 146\xE2\x80\x93" "259"},
        {"cycles", 7, 7, "cycles 7\xE2\x80\x93" "7"},
        {"output frames", 0, 3, "output frames 0\xE2\x80\x93" "3"},
        // Past 32 bits, as a field of a long clip can be.
        {"fields", 4294967296, 4294967305, "fields 4294967296\xE2\x80\x93" "4294967305"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Project::RangeText(c.plural, c.first, c.last), c.expected) << c.expected;
    EXPECT_EQ(Project::RangeNumbers(12, 40), "12\xE2\x80\x93" "40");
}

TEST(RangeText, SentenceStartCapitalisesOnlyALowerCaseLetter)
{
    EXPECT_EQ(Project::SentenceStart(Project::RangeText("cycles", 3, 4)), "Cycles 3\xE2\x80\x93" "4");
    EXPECT_EQ(Project::SentenceStart("Frames"), "Frames");
    EXPECT_EQ(Project::SentenceStart("12 fields"), "12 fields");
    EXPECT_EQ(Project::SentenceStart(""), "");
}

} // namespace

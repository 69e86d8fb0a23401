// Which byte strings count as UTF-8, and the escaped form of those that do not.
#include <gtest/gtest.h>

#include <string>

#include "project/Utf8.h"

namespace {

// Runs a table of byte strings through the UTF-8 check and the escaper. A row carries no separate
// verdict: the test derives it by comparing the text with its escaped form, so one wrong row fails
// both checks.
struct Utf8Case {
    const char* name;
    std::string text;
    // The escaped form; equal to text exactly when the text is valid.
    std::string escaped;
};

// The row with a NUL gives its length, since a bare literal would end at the NUL. A rejected byte
// becomes four characters, so E2 82 z turns into nine, while valid bytes after a bad one stay as
// they are.
const Utf8Case kCases[] = {
    {"Empty", "", ""},
    {"Ascii", "clip.vpy", "clip.vpy"},
    {"NulIsValid", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"TwoThreeFourByteForms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x9E", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x9E"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"Latin1Byte", "caf\xE9.vpy", "caf\\xE9.vpy"},
    {"LoneContinuation", "\x80", "\\x80"},
    {"OverlongTwoByte", "\xC0\xAF", "\\xC0\\xAF"},
    {"OverlongThreeByte", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
    {"OverlongFourByte", "\xF0\x80\x80\xAF", "\\xF0\\x80\\x80\\xAF"},
    {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"AboveHighestCodePoint", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"LeadF5", "\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
    {"CutSequenceThenAscii", "\xE2\x82z", "\\xE2\\x82z"},
    {"CutAtTheEnd", "ok\xF0\x9F\x8E", "ok\\xF0\\x9F\\x8E"},
    {"ValidAfterInvalidKept", "\xFF\xC3\xA9", "\\xFF\xC3\xA9"},
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ChecksAndEscapes)
{
    const Utf8Case& utf8Case = GetParam();
    EXPECT_EQ(Project::IsValidUtf8(utf8Case.text), utf8Case.text == utf8Case.escaped);
    const std::string escaped = Project::EscapeInvalidUtf8(utf8Case.text);
    EXPECT_EQ(escaped, utf8Case.escaped);
    // Escaped text must itself pass the check, whatever bytes went in.
    EXPECT_TRUE(Project::IsValidUtf8(escaped));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Test, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Utf8Case>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

// The script written for a video file: the field order it states, from what a sample of the file's
// frames say; a name of any bytes becomes a Python string that keeps them and cannot end its line;
// each video file gets a script of its own name, taken for the video only when it opens that file.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "project/EncodeScript.h"
#include "project/FieldOrder.h"
#include "tests/rig/FuzzSeeds.h"
#include "video/SourceScript.h"

namespace {

const Video::SourcePlugin& BestSource()
{
    return Video::kSourcePlugins[0];
}

TEST(SourceScriptTest, StatesOneOrderWhereTheFramesStateNoneOrDisagree)
{
    const struct {
        const char* what;
        std::vector<std::optional<int64_t>> fieldBased; // of the sampled frames
        const char* statement;                          // what the script sets; none when nothing
        const char* comment;
    } cases[] = {
        {"all top first", {2, 2, 2}, nullptr, nullptr},
        {"all bottom first", {1, 1}, nullptr, nullptr},
        {"none stated", {std::nullopt, 0, 0}, "SetFieldBased(clip, 2)", "state no field order: top field first (2) is assumed"},
        {"mostly bottom first", {1, 2, 1, 1, 2}, "SetFieldBased(clip, 1)",
         "(of 5 sampled, 2 top field first, 3 bottom field first, 0 none): bottom field first (1), the most common"},
        {"a tie", {1, 2}, "SetFieldBased(clip, 2)", "top field first (2), the most common"},
        {"some state none", {1, std::nullopt, 1}, "SetFieldBased(clip, 1)", "1 none): bottom field first (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            Video::SourceScriptText(BestSource(), "/films/ep.mkv", Project::CountFieldOrders(c.fieldBased));
        EXPECT_EQ(text.find("SetFieldBased") != std::string::npos, c.statement != nullptr) << text;
        if (c.statement) {
            EXPECT_NE(text.find(c.statement), std::string::npos) << text;
            EXPECT_NE(text.find(c.comment), std::string::npos) << text;
        }
        EXPECT_NE(text.find("clip = core.bs.VideoSource(source=\"/films/ep.mkv\")\n"), std::string::npos) << text;
    }
}

TEST(SourceScriptTest, EveryControlCharacterOfANameIsEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ep.mkv", R"("ep.mkv")"},
        {"a \"quoted\" \\ name", R"("a \"quoted\" \\ name")"},
        {"line\nbreak\rreturn\ttab", R"("line\nbreak\x0dreturn\ttab")"},
        {std::string("nul\0bell\a", 9) + "\x1b\x7f", R"("nul\x00bell\x07\x1b\x7f")"},
        {"caf\xc3\xa9 \xe2\x80\xa8", "\"caf\xc3\xa9 \xe2\x80\xa8\""}, // UTF-8, a line separator included, stays
    };
    for (const auto& [name, literal] : cases) {
        SCOPED_TRACE(literal);
        FuzzSeeds::Save("ScriptName", name);
        EXPECT_EQ(Project::PythonStringLiteral(name), literal);
    }
    // No name adds a line to the script.
    const Video::SourcePlugin& plugin = Video::kSourcePlugins[0];
    const std::string plain = Video::SourceScriptText(plugin, "/v/ep.mkv", Project::FieldOrderSample{});
    const std::string hostile = Video::SourceScriptText(plugin, "/v/ep\r\n)\nimport os\n\x0b\x0c.mkv", Project::FieldOrderSample{});
    EXPECT_EQ(std::count(hostile.begin(), hostile.end(), '\n'), std::count(plain.begin(), plain.end(), '\n'));
    EXPECT_EQ(hostile.find('\r'), std::string::npos);
}

TEST(SourceScriptTest, EachVideoFileHasAScriptOfItsOwnAndOnlyItsOwnIsUsed)
{
    const char* videos[] = {"/v/ep.mkv", "/v/ep.mp4", "/v/ep.m2v", "/v/ep.ts", "/v/ep.vob", "/v/ep"};
    for (const char* a : videos) {
        EXPECT_EQ(Video::ScriptPathForVideo(a), std::string(a) + ".fieldloom.vpy");
        const std::string script = Video::SourceScriptText(Video::kSourcePlugins[1], a, Project::FieldOrderSample{});
        for (const char* b : videos) {
            SCOPED_TRACE(std::string(a) + " against " + b);
            EXPECT_EQ(Video::ScriptOpensVideo(script, b), std::string(a) == b);
        }
    }
    // A script of the user's that opens the file another way is not taken for one that opens it.
    EXPECT_FALSE(Video::ScriptOpensVideo("clip = core.ffms2.Source(\"/v/ep.mkv2\")\n", "/v/ep.mkv"));
    EXPECT_TRUE(Video::ScriptOpensVideo("clip = core.lsmas.LWLibavSource(source=\"/v/ep.mkv\")\n", "/v/ep.mkv"));
}

} // namespace

// The field order a video's script states, from what a sample of the file's frames say.
#include <gtest/gtest.h>

#include "project/FieldOrder.h"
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

} // namespace

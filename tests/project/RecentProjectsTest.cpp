// The list behind File → Open recent: most recent first, each project once, ten at most, and kept
// across sessions in its file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/RecentProjects.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using List = std::vector<std::string>;

// Checks the recent list first as a plain value, then through a round trip to disk. WithRecent and
// WithoutRecent hand back the changed list, so the test assigns each result before the next step.
TEST(RecentProjectsTest, MostRecentFirstEachOnceTenAtMost)
{
    List list;
    for (int i = 0; i < 12; ++i)
        list = Project::WithRecent(list, "/p/" + std::to_string(i) + ".ivtc");
    ASSERT_EQ(list.size(), Project::kRecentProjects);
    EXPECT_EQ(list.front(), "/p/11.ivtc");
    EXPECT_EQ(list.back(), "/p/2.ivtc");
    // Path 5 is still among 11 down to 2, so it moves to the front and the size stays ten.
    // Removing it then leaves nine, with 11 first again.
    list = Project::WithRecent(list, "/p/5.ivtc");
    EXPECT_EQ(list.front(), "/p/5.ivtc");
    EXPECT_EQ(list.size(), Project::kRecentProjects);
    list = Project::WithoutRecent(list, "/p/5.ivtc");
    EXPECT_EQ(list.front(), "/p/11.ivtc");
    EXPECT_EQ(list.size(), Project::kRecentProjects - 1);
}

TEST(RecentProjectsTest, KeptInItsFile)
{
    TestRig::ScratchFolder folder;
    const std::string file = folder.Path("state/recent-projects");
    EXPECT_EQ(Project::ReadRecentProjects(file), List{}) << "no file yet is an empty list";
    const List list = {"/films/b c.ivtc", "/films/a.ivtc"};
    Project::WriteRecentProjects(file, list);
    EXPECT_EQ(Project::ReadRecentProjects(file), list);
}

} // namespace

// The reviewed mark and the one set of cycles that need a look, through the whole program: the key,
// undo and redo, a save and an open, and the recovery of a journal; after each, the walk with . visits
// exactly the cycles the count says and the Needs a look list shows, and the store is what a rebuild
// from the document makes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/CycleStates.h"
#include "navigation/LookList.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/ScratchFolder.h"
#include "tests/rig/WorkspaceFixture.h"

namespace CommandsTest {
namespace {

class ReviewedMarkTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        setenv("XDG_STATE_HOME", folder.Path("state").c_str(), 1);
        script = WriteScript(folder, "clip.vpy", kFrames);
        project = folder.Path("p.ivtc");
    }
    // The cycles . stops at from the first cycle, and the first cycle itself when it needs a look.
    std::vector<int64_t> Walk()
    {
        std::vector<int64_t> visited;
        layer->m_ActiveCycle = 0;
        Frame();
        if (layer->m_Navigation.cycles.Flags(0) & Navigation::kNeedsALook)
            visited.push_back(0);
        for (;;) {
            const int32_t before = layer->m_ActiveCycle;
            rig.Press({Key::Period});
            Frame();
            Frame(); // the key goes up, so that the next press is one
            if (layer->m_ActiveCycle == before)
                return visited;
            visited.push_back(layer->m_ActiveCycle);
        }
    }

    // The walk is the count, and the store is what the document makes.
    void ExpectWalk(const std::vector<int64_t>& expected, const char* after)
    {
        SCOPED_TRACE(after);
        Frame(); // the frame the user sees next
        const Navigation::CycleStates& store = layer->m_Navigation.cycles;
        Navigation::CycleStates fresh;
        fresh.Rebuild(layer->m_Project, layer->m_FieldCount);
        ASSERT_EQ(store.CycleCount(), fresh.CycleCount());
        for (int64_t cycle = 0; cycle < fresh.CycleCount(); ++cycle)
            EXPECT_EQ(store.Flags(cycle), fresh.Flags(cycle)) << "cycle " << cycle;
        EXPECT_EQ(Walk(), expected);
        EXPECT_EQ(store.NeedsALookCount(), static_cast<int64_t>(expected.size()));
        // The list the window shows holds the same cycles.
        std::vector<int64_t> listed;
        for (const Navigation::LookEntry& entry : layer->m_Navigation.lookList.entries)
            listed.push_back(entry.cycle);
        EXPECT_EQ(listed, expected) << "the Needs a look list";
    }

    void PressAt(int32_t cycle, int key)
    {
        layer->m_ActiveCycle = cycle;
        Frame();
        rig.Press({key});
        Frame();
        Frame();
    }

    static constexpr int kFrames = 60; // 120 fields: cycles 0 to 11
    const TestRig::ScratchFolder folder;
    std::string script;
    std::string project;
};

TEST_F(ReviewedMarkTest, TheMarkLeavesTheWalkThroughUndoSaveOpenAndRecovery)
{
    layer->NewProject(script);
    layer->SaveProjectAs(project);
    Frame();
    // Cycle 2 puts two even fields into frame 0 (and none into frame 1); cycle 5 and cycle 9 break
    // the pattern of the clip's one scene.
    ASSERT_TRUE(layer->ApplyEdit("codes", 2, [](auto& e) { Project::SetAction(e, 22, 0); }));
    ASSERT_TRUE(layer->ApplyEdit("codes", 5, [](auto& e) {
        Project::SetAction(e, 50, 1);
        Project::SetAction(e, 51, 0);
    }));
    ASSERT_TRUE(layer->ApplyEdit("codes", 9, [](auto& e) {
        Project::SetAction(e, 90, 1);
        Project::SetAction(e, 91, 0);
    }));
    ExpectWalk({2, 5, 9}, "the edits");

    PressAt(5, Key::M);
    EXPECT_TRUE(Project::IsReviewed(layer->m_Project, 5));
    ExpectWalk({2, 9}, "M on cycle 5");
    PressAt(5, Key::M);
    ExpectWalk({2, 5, 9}, "M again");
    PressAt(5, Key::M);

    layer->Undo();
    ExpectWalk({2, 5, 9}, "undo");
    EXPECT_FALSE(Project::IsReviewed(layer->m_Project, 5));
    layer->Redo();
    ExpectWalk({2, 9}, "redo");

    ASSERT_TRUE(layer->SaveProject());
    layer->OpenProject(project);
    Frame();
    EXPECT_TRUE(Project::IsReviewed(layer->m_Project, 5));
    ExpectWalk({2, 9}, "save and open");

    // A window that ends without saving leaves the mark in its journal; the recovery brings it back.
    PressAt(9, Key::M);
    layer = std::make_shared<ExampleLayer>();
    layer->OpenProject(project);
    Frame();
    ASSERT_TRUE(layer->m_Prompt);
    rig.Press({Key::Enter});
    Frame();
    EXPECT_TRUE(Project::IsReviewed(layer->m_Project, 9));
    ExpectWalk({2}, "recovery");
}

} // namespace
} // namespace CommandsTest

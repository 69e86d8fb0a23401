// The "Needs a look" list in the headless rig: its rows are the walk's cycles, L gives it the keys and
// Up, Down and Enter work it, a click on a row goes there, the filter and the order change the rows,
// and the reviewed mark takes an entry out.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "navigation/LookList.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

namespace ViewsTest {
namespace {

class LookListPanelTest : public ViewFixture {
protected:
    // 200 fields: cycle 4 has a frame without a match, cycles 9 and 15 two fields of one parity in a
    // frame, and cycle 15 is a suspect of high doubt too.
    void SetUp() override
    {
        nlohmann::json document = DefaultDocument(200);
        document[Schema::kActionsKey][42] = Schema::kNoOutputFrame;
        document[Schema::kActionsKey][92] = 0;
        document[Schema::kActionsKey][152] = 0;
        Load(document, 200, 0);
        layer->m_Navigation.cycles.SetSuspect(15, true);
        layer->m_Navigation.cycles.SetHeat(15, 0.8f);
        Frame();
    }

    std::vector<int64_t> Rows() const
    {
        std::vector<int64_t> cycles;
        for (const Navigation::LookEntry& entry : layer->m_Navigation.lookList.entries)
            cycles.push_back(entry.cycle);
        return cycles;
    }
};

TEST_F(LookListPanelTest, RowsAreTheWalksCyclesAndTheKeysWorkThem)
{
    EXPECT_EQ(Rows(), (std::vector<int64_t>{4, 9, 15}));
    EXPECT_EQ(layer->m_Navigation.cycles.NeedsALookCount(), 3);
    const std::string text = WindowText(*rig.DrawData(), "Needs a look");
    EXPECT_NE(text.find("3cyclesneedalook"), std::string::npos) << text;
    EXPECT_NE(text.find("cycle9"), std::string::npos) << text;

    // Without the keys, Down and Enter do nothing of the list.
    PressInFrame({Key::DownArrow});
    PressInFrame({Key::Enter});
    EXPECT_EQ(layer->m_ActiveCycle, 0);

    PressInFrame({Key::L});
    ASSERT_TRUE(layer->m_Navigation.lookList.hasKeys);
    PressInFrame({Key::DownArrow}); // from outside every entry: the first
    PressInFrame({Key::DownArrow});
    EXPECT_EQ(layer->m_ActiveCycle, 0) << "choosing does not move";
    PressInFrame({Key::Enter});
    EXPECT_EQ(layer->m_ActiveCycle, 9);
    PressInFrame({Key::DownArrow});
    PressInFrame({Key::DownArrow}); // stays on the last
    PressInFrame({Key::Enter});
    EXPECT_EQ(layer->m_ActiveCycle, 15);
    PressInFrame({Key::UpArrow});
    PressInFrame({Key::Enter});
    EXPECT_EQ(layer->m_ActiveCycle, 9);

    // M marks the cycle reviewed: its entry leaves the list, the count and the walk alike.
    PressInFrame({Key::M});
    EXPECT_EQ(Rows(), (std::vector<int64_t>{4, 15}));
    EXPECT_EQ(layer->m_Navigation.cycles.NeedsALookCount(), 2);

    PressInFrame({Key::Escape});
    EXPECT_FALSE(layer->m_Navigation.lookList.hasKeys);
    PressInFrame({Key::UpArrow});
    PressInFrame({Key::Enter});
    EXPECT_EQ(layer->m_ActiveCycle, 9) << "the list gave the keys back";
}

TEST_F(LookListPanelTest, OrderAndFilterChangeTheRowsAndAClickGoesThere)
{
    LookListView& list = layer->m_Navigation.lookList;
    list.order = Navigation::LookOrder::Doubt;
    Frame();
    EXPECT_EQ(Rows(), (std::vector<int64_t>{15, 4, 9}));
    list.filter = Navigation::kSuspect;
    Frame();
    EXPECT_EQ(Rows(), (std::vector<int64_t>{15}));
    list.filter = Navigation::kEveryLookReason;
    list.order = Navigation::LookOrder::Position;
    Frame();
    Frame();

    // The second row of the table, below its header.
    const ImGuiWindow* window = ImGui::FindWindowByName("Needs a look");
    ASSERT_NE(window, nullptr);
    const std::string text = WindowText(*rig.DrawData(), "Needs a look");
    ImGuiWindow* table = nullptr;
    for (ImGuiWindow* child : window->DC.ChildWindows)
        table = child;
    ASSERT_NE(table, nullptr) << "the rows scroll in a child window";
    const float row = ImGui::GetTextLineHeightWithSpacing();
    rig.MoveMouse(ImVec2(table->Pos.x + 20.0f, table->Pos.y + row * 2.5f));
    Frame();
    rig.Click();
    Frame();
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 9) << text;
}

} // namespace
} // namespace ViewsTest

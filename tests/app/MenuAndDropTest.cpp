// The File menu, driven with the mouse in the headless rig, and files dropped on the window.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/FileDrop.h"
#include "app/Globals.h"
#include "app/MenuBar.h"
#include "filedialog/FileDialog.h"
#include "project/Schema.h"
#include "tests/rig/DrawDataReader.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/ScratchFolder.h"
#include "tests/rig/WorkspaceFixture.h"

using namespace Schema;

namespace CommandsTest {
namespace {

// The tests find the menu by its place on the screen and work it with mouse moves and clicks, one
// drawn frame after another, so the order of moves, clicks and frames matters.
class FileMenuTest : public WorkspaceFixture {
protected:
    // The close callback only counts, so that choosing Exit can be checked without ending
    // anything.
    std::function<void()> MenuBar()
    {
        return [this] { DrawFileMenu(*layer, [this] { ++closeRequests; }); };
    }
    void MenuFrame() { Frame(MenuBar()); }
    // The frame between the move and the click lets the interface see what the mouse is over. The
    // two frames after it let the click act and a menu that it opened be drawn.
    void ClickAt(ImVec2 position)
    {
        rig.MoveMouse(position);
        MenuFrame();
        rig.Click();
        MenuFrame();
        MenuFrame();
    }
    // Opens the menu with a click on "File", then clicks the item with that label.
    void ChooseItem(const char* label, int index)
    {
        // The host window can be looked up by name only after a frame has drawn it.
        MenuFrame();
        const ImGuiWindow* host = ImGui::FindWindowByName("DockSpace Demo");
        ASSERT_NE(host, nullptr);
        const ImRect bar = host->MenuBarRect();
        ClickAt(ImVec2(bar.Min.x + 20.0f, (bar.Min.y + bar.Max.y) * 0.5f));
        // ImGui gives this name to a menu popup of the first level. The window may still exist
        // after it has closed, so Active is checked as well.
        const ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
        ASSERT_TRUE(menu && menu->Active) << "the File menu did not open";

        // The index counts rows from the top, each one text line with spacing high, and half a
        // font height aims at the middle of the row: index 4 lies four and a half lines down,
        // roughly. An item added or moved in the menu changes these indices. The label isn't
        // searched for; it only names the item in failure messages.
        const ImVec2 item(menu->ContentRegionRect.Min.x + 20.0f,
                          menu->ContentRegionRect.Min.y + ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(index) +
                              ImGui::GetFontSize() * 0.5f);
        rig.MoveMouse(item);
        MenuFrame();
        rig.Click();
        MenuFrame();
        MenuFrame();
        MenuFrame();
        // Choosing an item closes its menu, so one still drawn means that the click missed.
        EXPECT_FALSE(WindowDrawn("##Menu_00")) << label << ": the menu stayed open";
    }

    // How often the menu asked for the program to be closed.
    int closeRequests = 0;
};

// One menu item and what choosing it must lead to. The name becomes part of the test's name, where
// GoogleTest takes only letters, digits and underscores.
struct MenuItemCase {
    const char* name;
    const char* label;
    int index;
    const char* dialog; // the key of the dialog it opens; empty: none
    int closeRequests;
};

class MenuItemTest : public FileMenuTest, public ::testing::WithParamInterface<MenuItemCase> {};

TEST_P(MenuItemTest, RunsItsCommand)
{
    const MenuItemCase& c = GetParam();
    ChooseItem(c.label, c.index);
    // Both results are checked for each item, so a command that opens a dialog must not also ask
    // to close, and Exit must open none.
    EXPECT_EQ(ShownDialog(), c.dialog) << c.label;
    EXPECT_EQ(closeRequests, c.closeRequests) << c.label;
}

// The last argument names each test after its row and not by number, as in
// "Items/MenuItemTest.RunsItsCommand/Exit".
INSTANTIATE_TEST_SUITE_P(
    Items, MenuItemTest,
    ::testing::Values(MenuItemCase{"NewProject", "New project...", 0, "NewProjectDialog", 0},
                      MenuItemCase{"OpenProject", "Open project...", 1, "OpenProjectDialog", 0},
                      MenuItemCase{"SaveProjectWithoutAFileAsksForOne", "Save project", 4, "SaveProjectAsDialog", 0},
                      MenuItemCase{"SaveProjectAs", "Save project as...", 5, "SaveProjectAsDialog", 0},
                      MenuItemCase{"Exit", "Exit", 7, "", 1}),
    [](const ::testing::TestParamInfo<MenuItemCase>& param) { return std::string(param.param.name); });

// With a path already set, the same item that asks for a file in the table above must write
// without a dialog. Cycle 3 is set on the layer only, so finding it in the file shows that saving
// records it.
TEST_F(FileMenuTest, SaveProjectWithAFileWritesItAsCtrlSDoes)
{
    const TestRig::ScratchFolder folder;
    layer->m_Project = Project::CreateDocument("clip.vpy");
    layer->m_ActiveCycle = 3;
    layer->m_ProjectPath = folder.Path("p.ivtc");
    ChooseItem("Save project", 4);
    EXPECT_EQ(ShownDialog(), "");
    EXPECT_EQ(SavedDocument(folder.Path("p.ivtc"))[kGarbageKey][kActiveCycleKey], 3);
}

// The Edit menu names the step it undoes or redoes and greys an item with nothing to do. Only the
// glyphs in the normal text colour are read: a greyed item, like the shortcut captions, is drawn
// in another one. The reader leaves out spaces.
class EditMenuTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        // State written under this variable's folder stays in the scratch folder and out of the
        // user's home. It is set before the project is created.
        setenv("XDG_STATE_HOME", folder.Path("state").c_str(), 1);
        layer->NewProject(WriteScript(folder, "clip.vpy", 10));
    }
    void MenuFrame() { Frame([this] { DrawEditMenu(*layer); }); }
    // Opens the menu with a click on "Edit", reads its items in the normal text colour, closes it.
    std::string EnabledItems()
    {
        MenuFrame();
        const ImGuiWindow* host = ImGui::FindWindowByName("DockSpace Demo");
        // An ASSERT macro can't be used in a function that returns a value, so the null case is
        // reported and then left by hand.
        EXPECT_NE(host, nullptr);
        if (!host)
            return "";
        const ImRect bar = host->MenuBarRect();
        const ImVec2 editTitle(bar.Min.x + 20.0f, (bar.Min.y + bar.Max.y) * 0.5f);
        rig.MoveMouse(editTitle);
        MenuFrame();
        rig.Click();
        MenuFrame();
        MenuFrame();
        EXPECT_TRUE(WindowDrawn("##Menu_00")) << "the Edit menu did not open";
        // The text in every colour is read first. Without this, an empty result could mean that no
        // item was drawn and not that both are greyed.
        const std::string all = ViewsTest::WindowText(*rig.DrawData(), "##Menu_00");
        EXPECT_NE(all.find("Undo"), std::string::npos) << all;
        EXPECT_NE(all.find("Redo"), std::string::npos) << all;
        const std::string enabled =
            ViewsTest::WindowTextOfColor(*rig.DrawData(), "##Menu_00", ImGui::GetColorU32(ImGuiCol_Text));
        // A menu left open would be closed by the first click of the next call, which would then
        // read nothing.
        rig.Click(); // on the title again: the menu closes
        MenuFrame();
        MenuFrame();
        return enabled;
    }

    TestRig::ScratchFolder folder;
};

// After one edit, undo and redo take turns: only one of the two items can be enabled at a time.
TEST_F(EditMenuTest, ItemsNameTheStepAndAreGreyedWithNothingToDo)
{
    EXPECT_EQ(EnabledItems(), "") << "a new project has nothing to undo or redo";
    // The edit's label is what the menu shows: "Undo" and "note A at field 3" read without spaces
    // give "UndonoteAatfield3".
    ASSERT_TRUE(layer->ApplyEdit("note A at field 3", 0, [](auto& e) { Project::SetNote(e, 3, "A"); }));
    EXPECT_EQ(EnabledItems(), "UndonoteAatfield3");
    layer->Undo();
    EXPECT_EQ(EnabledItems(), "RedonoteAatfield3");
    layer->Redo();
    EXPECT_EQ(EnabledItems(), "UndonoteAatfield3");
}

TEST(DropActionTest, OnlyTheExactTextFromTheLastDotCounts)
{
    // Scripts and projects must match letter for letter, so "clip.VPY" and a trailing space are
    // refused, while a video's extension may be in capitals, as in "VTS_01_1.VOB". A dot in a
    // folder's name never counts.
    const std::pair<const char*, DropAction> cases[] = {
        {"clip.vpy", DropAction::NewProject},
        {"/films/a b/clip.vpy", DropAction::NewProject},
        {"clip.VPY", DropAction::None},
        {"clip.Vpy", DropAction::None},
        {"clip.vpy.bak", DropAction::None},
        {"clip", DropAction::None},
        {"/films/take.2/clip", DropAction::None}, // the dot lies in a folder name
        {"/films/take.vpy/clip", DropAction::None},
        {"project.ivtc", DropAction::OpenProject},
        {"project.IVTC", DropAction::None},
        {"project.ivtc ", DropAction::None},
        {"/films/telecined.mkv", DropAction::NewProject},
        {"VIDEO_TS/VTS_01_1.VOB", DropAction::NewProject},
        {"capture.m2ts", DropAction::NewProject},
        {"clip.webm", DropAction::None},
        {"/films/take.mkv/clip", DropAction::None},
    };
    for (const auto& [path, action] : cases)
        EXPECT_EQ(DropActionFor(path), action) << path;
}

// OnFileDrop isn't given a layer, so the tests hand it theirs through the global workspace.
class FileDropTest : public WorkspaceFixture {
protected:
    void SetUp() override { g_Workspace = layer; }
    void TearDown() override
    {
        // The global gives up the layer before the base class cleans up.
        g_Workspace.reset();
        WorkspaceFixture::TearDown();
    }
};

TEST_F(FileDropTest, OnlyTheFirstPathIsUsed)
{
    // The first path is of no known kind, and the two after it would each be taken on their own:
    // nothing may happen rather than a search for the next usable one.
    const char* ignored[] = {"notes.txt", "project.ivtc", "clip.vpy"};
    OnFileDrop(nullptr, 3, ignored);
    EXPECT_EQ(layer->m_ProjectPath, "");
    EXPECT_TRUE(layer->m_Project.is_null());

    const TestRig::ScratchFolder folder;
    const std::string project = folder.Path("take.ivtc");
    nlohmann::json stored = Project::CreateDocument(WriteScript(folder, "clip.vpy", 10));
    stored[kGarbageKey][kActiveCycleKey] = 0;
    Project::WriteProjectFile(project, stored);
    // Now the first path is usable. Its stored script must remain after the drop, which shows that
    // the second path didn't start a new project.
    const char* opened[] = {project.c_str(), "clip.vpy", "other.ivtc"};
    OnFileDrop(nullptr, 3, opened);
    EXPECT_EQ(layer->m_ProjectPath, project);
    EXPECT_EQ(layer->m_Project[kGarbageKey][kScriptFileKey], folder.Path("clip.vpy"));
}

TEST_F(FileDropTest, ADropWhileADialogIsShownActsAndLeavesTheDialogOpen)
{
    const TestRig::ScratchFolder folder;
    layer->ShowSaveProjectAsDialog();
    // A frame has to draw the dialog before the drop, so that it is really on the screen when the
    // file arrives.
    Frame();
    const std::string script = WriteScript(folder, "clip.vpy", 10);
    const char* paths[] = {script.c_str()};
    OnFileDrop(nullptr, 1, paths);
    EXPECT_EQ(layer->m_Project[kGarbageKey][kScriptFileKey], script);
    // A dropped script starts a new project, which has no file until it is saved.
    EXPECT_EQ(layer->m_ProjectPath, "");
    // One more frame is drawn so that a dialog closed by the drop would be gone by the check.
    Frame();
    EXPECT_EQ(ShownDialog(), "SaveProjectAsDialog");
}

} // namespace
} // namespace CommandsTest

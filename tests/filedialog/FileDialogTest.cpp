// The file dialog as a user drives it: typing, keys, clicks and folders, in the headless rig.
#include <cfloat>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "filedialog/FileDialog.h"
#include "shell/Keys.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"

namespace CommandsTest {
namespace {

constexpr const char* kKey = "TestDialog";
constexpr const char* kTitle = "Choose test file";

// Draws the dialog every frame and keeps its outcome, as the project commands do.
class DialogLayer : public Walnut::Layer {
public:
    void RenderUI() override
    {
        FileDialog& dialog = FileDialog::Instance();
        if (dialog.Display(kKey, ImGuiWindowFlags_NoCollapse, ImVec2(500.0f, 400.0f), ImVec2(FLT_MAX, FLT_MAX))) {
            finished = true;
            ok = dialog.IsOk();
            chosen = dialog.FilePathName();
            dialog.Close();
        }
    }

    bool finished = false;
    bool ok = false;
    std::string chosen;
};

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.AddFile("a.ivtc", "existing");
        folder.AddFile("notes.txt");
        folder.AddFile("sub/inner.ivtc");
    }
    void TearDown() override { FileDialog::Instance().Close(); }

    void Frame() { rig.RunFrame(layer); }
    // Opens the dialog and runs the frames after which its path field takes typing.
    void Open(const std::string& directory)
    {
        FileDialog::Instance().OpenModal(kKey, kTitle, ".ivtc", directory);
        Frame();
        Settle();
    }
    // After the dialog moved to another folder, the path field asks for the keyboard again: it has
    // it one frame later and takes typing from the frame after.
    void Settle()
    {
        Frame();
        Frame();
    }
    void Type(const char* text)
    {
        rig.TypeText(text);
        Frame();
    }
    // A key goes down for a frame and is up in the next, so that the next tap is a new press.
    void Tap(int key)
    {
        rig.Press({key});
        Frame();
        Frame();
    }
    // The centre of list entry i, from the layout of the list's child window.
    ImVec2 EntryCentre(int i) const
    {
        const ImGuiWindow* dialog = ImGui::FindWindowByName(DialogWindowName(kTitle, kKey).c_str());
        const ImGuiWindow* list = dialog->DC.ChildWindows[0];
        const float pitch = ImGui::GetTextLineHeightWithSpacing();
        return ImVec2(list->ContentRegionRect.Min.x + 20.0f,
                      list->ContentRegionRect.Min.y + pitch * static_cast<float>(i) + ImGui::GetFontSize() * 0.5f);
    }
    // Lets the double-click time pass, so that the next click starts a new gesture.
    void Pause()
    {
        const ImGuiIO& io = ImGui::GetIO();
        for (float waited = 0.0f; waited <= io.MouseDoubleClickTime; waited += io.DeltaTime)
            Frame();
    }
    void ClickEntry(int i, bool twice)
    {
        rig.MoveMouse(EntryCentre(i));
        Frame();
        rig.Click();
        Frame();
        Frame();
        if (twice) {
            rig.Click();
            Frame();
            Frame();
        }
    }

    TestRig::ScratchFolder folder;
    TestRig::HeadlessRig rig;
    std::shared_ptr<DialogLayer> layer = std::make_shared<DialogLayer>();
};

struct TypedPathCase {
    const char* name;
    const char* typed; // "<dir>" stands for the dialog's folder
    const char* chosen; // relative to the dialog's folder
};

class TypedPathTest : public FileDialogTest, public ::testing::WithParamInterface<TypedPathCase> {};

TEST_P(TypedPathTest, EnterConfirmsTheTypedFileWithTheFiltersExtension)
{
    const TypedPathCase& c = GetParam();
    std::string typed = c.typed;
    if (const std::size_t at = typed.find("<dir>"); at != std::string::npos)
        typed.replace(at, 5, folder.Path());

    Open(folder.Path());
    ASSERT_TRUE(WindowDrawn(DialogWindowName(kTitle, kKey)));
    Type(typed.c_str());
    EXPECT_EQ(FileDialog::Instance().PathFieldText(), typed);
    Tap(Key::Enter);

    EXPECT_TRUE(layer->finished);
    EXPECT_TRUE(layer->ok);
    EXPECT_EQ(layer->chosen, folder.Path() + "/" + c.chosen);
    EXPECT_FALSE(FileDialog::Instance().IsOpened());
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedPathTest,
    ::testing::Values(TypedPathCase{"BareName", "b", "b.ivtc"},
                      TypedPathCase{"OtherExtension", "b.txt", "b.ivtc"},
                      TypedPathCase{"ExistingFileWithoutAQuestion", "a.ivtc", "a.ivtc"},
                      TypedPathCase{"IntoASubFolder", "sub/c", "sub/c.ivtc"},
                      TypedPathCase{"BackslashSeparator", "sub\\c", "sub/c.ivtc"},
                      TypedPathCase{"WholePathPasted", "<dir>/sub/d.vpy", "sub/d.ivtc"}),
    [](const ::testing::TestParamInfo<TypedPathCase>& param) { return std::string(param.param.name); });

TEST_F(FileDialogTest, EscapeCancelsWhateverWasTyped)
{
    Open(folder.Path());
    Type("b");
    Tap(Key::Escape);
    EXPECT_TRUE(layer->finished);
    EXPECT_FALSE(layer->ok);
    EXPECT_FALSE(FileDialog::Instance().IsOpened());
    EXPECT_FALSE(WindowDrawn(DialogWindowName(kTitle, kKey)));
}

TEST_F(FileDialogTest, EnterOnAFolderNameOpensTheFolder)
{
    Open(folder.Path());
    Type("sub");
    Tap(Key::Enter);
    const FileDialog& dialog = FileDialog::Instance();
    EXPECT_FALSE(layer->finished);
    EXPECT_EQ(dialog.Directory(), folder.Path("sub"));
    EXPECT_EQ(dialog.PathFieldText(), "");
    EXPECT_EQ(dialog.Listing().entries, (std::vector<DirectoryEntry>{{"..", true}, {"inner.ivtc", false}}));

    // The field has the keyboard again, and ".." leads back.
    Settle();
    Type("..");
    Tap(Key::Enter);
    EXPECT_EQ(dialog.Directory(), folder.Path());
}

TEST_F(FileDialogTest, UpAndDownWalkTheListAndEnterTakesTheEntry)
{
    Open(folder.Path()); // "..", "sub", "a.ivtc"
    const FileDialog& dialog = FileDialog::Instance();
    const std::pair<int, const char*> steps[] = {
        {Key::DownArrow, "../"}, {Key::DownArrow, "sub/"}, {Key::DownArrow, "a.ivtc"},
        {Key::DownArrow, "a.ivtc"}, // the end of the list holds
        {Key::UpArrow, "sub/"},    {Key::DownArrow, "a.ivtc"},
    };
    for (const auto& [key, text] : steps) {
        Tap(key);
        EXPECT_EQ(dialog.PathFieldText(), text);
    }
    Tap(Key::Enter);
    EXPECT_TRUE(layer->ok);
    EXPECT_EQ(layer->chosen, folder.Path("a.ivtc"));
}

TEST_F(FileDialogTest, DoubleClickOpensAFolderAndConfirmsAFile)
{
    Open(folder.Path());
    ClickEntry(1, true); // "sub/"
    EXPECT_EQ(FileDialog::Instance().Directory(), folder.Path("sub"));
    EXPECT_FALSE(layer->finished);

    Pause();
    ClickEntry(1, false); // "inner.ivtc": one click only takes its name
    EXPECT_EQ(FileDialog::Instance().PathFieldText(), "inner.ivtc");
    EXPECT_FALSE(layer->finished);
    Pause();
    ClickEntry(1, true);
    EXPECT_TRUE(layer->ok);
    EXPECT_EQ(layer->chosen, folder.Path("sub/inner.ivtc"));
}

TEST_F(FileDialogTest, AFolderThatCannotBeReadShowsItsErrorAndStaysOpen)
{
    Open(folder.Path("gone"));
    const FileDialog& dialog = FileDialog::Instance();
    EXPECT_NE(dialog.Listing().error.find("No such file or directory"), std::string::npos) << dialog.Listing().error;
    EXPECT_TRUE(WindowDrawn(DialogWindowName(kTitle, kKey)));

    // A name in a folder that does not exist is refused inside the dialog.
    Type("b");
    Tap(Key::Enter);
    EXPECT_FALSE(layer->finished);
    EXPECT_EQ(dialog.Message(), "No such folder: " + folder.Path("gone"));

    // ".." still leads out.
    Settle();
    Tap(Key::DownArrow);
    EXPECT_EQ(dialog.PathFieldText(), "../");
    Tap(Key::Enter);
    EXPECT_EQ(dialog.Directory(), folder.Path());
    EXPECT_EQ(dialog.Listing().error, "");
    EXPECT_EQ(dialog.Message(), "");
}

// Typing that starts as soon as the dialog was asked for, one character a frame as the shell's input
// queue hands them over, replaces the proposed name whole: none is lost while the path field takes
// the keyboard, and the proposal is not selected again over what was typed.
class TypingRightAwayTest : public FileDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(TypingRightAwayTest, EveryCharacterReplacesTheProposedName)
{
    FileDialog::Instance().OpenModal(kKey, kTitle, ".ivtc", folder.Path(), "script.ivtc");
    for (int i = 0; i < GetParam(); ++i)
        Frame();
    for (const char c : std::string("take1")) {
        const char text[2] = {c, '\0'};
        Type(text);
    }
    Settle();
    EXPECT_EQ(FileDialog::Instance().PathFieldText(), "take1");
}

// The number of frames the dialog was drawn before the first character arrived.
INSTANTIATE_TEST_SUITE_P(FramesBeforeTyping, TypingRightAwayTest, ::testing::Values(0, 1, 2, 3));

TEST_F(FileDialogTest, OnlyOneDialogAtATime)
{
    Open(folder.Path());
    FileDialog& dialog = FileDialog::Instance();
    dialog.OpenModal("OtherDialog", "Other", ".vpy", "/");
    EXPECT_FALSE(dialog.Display("OtherDialog", 0, ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX)));
    Frame();
    EXPECT_TRUE(WindowDrawn(DialogWindowName(kTitle, kKey)));
    EXPECT_EQ(dialog.Directory(), folder.Path());
}

} // namespace
} // namespace CommandsTest

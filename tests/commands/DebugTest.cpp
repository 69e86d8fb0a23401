/*
 * Prints the active item, path field and folder of the file dialog after each step of a keyboard
 * walk, with no expectations of its own; the fixture and its helpers come from the included
 * source.
 */
#include "FileDialogTest.cpp"
namespace CommandsTest { namespace {
TEST_F(FileDialogTest, Debug)
{
    auto dump = [&](const char* what) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        printf("%s: active=%08x field='%s' dir=%s sel\n", what, g.ActiveId, FileDialog::Instance().PathFieldText().c_str(), FileDialog::Instance().Directory().c_str());
    };
    Open(folder.Path()); dump("open");
    Tap(Key::DownArrow); dump("down1");
    Tap(Key::DownArrow); dump("down2");
    Frame(); dump("frame");
    Tap(Key::DownArrow); dump("down3");
    Type("sub"); dump("typed");
    Tap(Key::Enter); dump("enter");
    Frame(); dump("f1");
    Frame(); dump("f2");
    Type(".."); dump("typed");
}
}}

// The key table's queries: whether a command was triggered this frame, and the help's key names.
#include "workspace/KeyTable.h"

#include <imgui.h>

namespace KeyTable {

namespace {

bool ModifierMatches(Mod rule, bool down)
{
    // Down and Up both need an exact state: with Ctrl held, a rule of Up compares false with true
    // and the row does not match.
    return rule == Mod::Any || (rule == Mod::Down) == down;
}

// Only Ctrl and Shift are compared, so a held Alt does not stop a row from matching.
bool ModifiersMatch(const Binding& binding)
{
    const ImGuiIO& io = ImGui::GetIO();
    return ModifierMatches(binding.ctrl, io.KeyCtrl) && ModifierMatches(binding.shift, io.KeyShift);
}

// While a text field has the keyboard (the Go-to box, a slider typed into) its keys are text.
bool KeysBelongElsewhere()
{
    return ImGui::GetIO().WantTextInput;
}

// Own rows never get past the first test, which leaves them to the panel or box that handles them.
bool Fired(const Binding& binding)
{
    if (binding.trigger != Trigger::Press || binding.key == kNoKey || !ModifiersMatch(binding))
        return false;
    // Taking the base off gives back Dear ImGui's button index: kMouseButton + 2 becomes 2, the
    // middle button. The true lets a held button repeat.
    if (binding.key >= kMouseButton)
        return ImGui::IsMouseClicked(binding.key - kMouseButton, true);
    return IsKeyPressed(binding.key);
}

bool Down(const Binding& binding)
{
    if (binding.trigger != Trigger::Hold || binding.key == kNoKey || !ModifiersMatch(binding))
        return false;
    if (binding.key >= kMouseButton)
        return ImGui::IsMouseDown(binding.key - kMouseButton);
    return ImGui::IsKeyDown(binding.key);
}

std::string KeyName(int key)
{
    // GLFW numbers the letters, the digits and the function keys in unbroken runs, so the distance
    // from a run's first key gives the name: F5 is 4 after F1 and becomes "F5".
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return std::string(1, static_cast<char>('A' + (key - GLFW_KEY_A)));
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return std::string(1, static_cast<char>('0' + (key - GLFW_KEY_0)));
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return "F" + std::to_string(key - GLFW_KEY_F1 + 1);
    switch (key) {
    case GLFW_KEY_RIGHT: return "Right";
    case GLFW_KEY_LEFT: return "Left";
    case GLFW_KEY_UP: return "Up";
    case GLFW_KEY_DOWN: return "Down";
    case GLFW_KEY_HOME: return "Home";
    case GLFW_KEY_END: return "End";
    case GLFW_KEY_PAGE_UP: return "PgUp";
    case GLFW_KEY_PAGE_DOWN: return "PgDn";
    case GLFW_KEY_LEFT_BRACKET: return "[";
    case GLFW_KEY_RIGHT_BRACKET: return "]";
    case GLFW_KEY_COMMA: return ",";
    case GLFW_KEY_PERIOD: return ".";
    case GLFW_KEY_SLASH: return "/";
    case GLFW_KEY_ENTER: return "Enter";
    case GLFW_KEY_TAB: return "Tab";
    case GLFW_KEY_ESCAPE: return "Escape";
    case GLFW_KEY_SPACE: return "Space";
    case GLFW_KEY_DELETE: return "Delete";
    case GLFW_KEY_BACKSPACE: return "Backspace";
    default: return "Key " + std::to_string(key);
    }
}

} // namespace

const char* ScopeTitle(Scope scope)
{
    switch (scope) {
    case Scope::Anywhere: return "Anywhere";
    case Scope::OverField: return "Over a field, or on the field cursor (Tab) while the pointer is on no field";
    case Scope::OverOutput: return "Over an output frame";
    case Scope::OverCell: return "Over a field or an output frame";
    case Scope::Timeline: return "In the timeline";
    case Scope::GoToBox: return "In the Go to box";
    case Scope::Review: return "In the review view (V)";
    case Scope::LookList: return "In the Needs a look list, once L gave it the keys";
    }
    return "";
}

std::string KeyText(const Binding& binding)
{
    std::string text;
    if (binding.ctrl == Mod::Down)
        text += "Ctrl+";
    // Returns before Shift is added, because keyText already stands for the shifted character: the
    // Slash row shows "?" and not "Shift+?". Ctrl is still put in front.
    if (binding.keyText)
        return text + binding.keyText;
    if (binding.shift == Mod::Down)
        text += "Shift+";
    return text + KeyName(binding.key);
}

bool Pressed(Command command)
{
    // Tests for a value and not for the arg itself, since 0 is a valid arg.
    return FirstPressed(command).has_value();
}

std::optional<int> FirstPressed(Command command)
{
    // Close is let through so that Escape still works while the Go to box has the keyboard.
    if (command != Command::Close && KeysBelongElsewhere())
        return std::nullopt;
    // One call gives one arg: with 1 and 2 pressed in the same frame, AssignOutputFrame returns 0
    // and the press of 2 is dropped.
    for (const Binding& binding : kBindings) {
        if (binding.command == command && Fired(binding))
            return binding.arg;
    }
    return std::nullopt;
}

bool Held(Command command)
{
    // Close has no exception here, and mouse rows are held back too: while text is typed, neither
    // Z nor the middle button zooms.
    if (KeysBelongElsewhere())
        return false;
    for (const Binding& binding : kBindings) {
        if (binding.command == command && Down(binding))
            return true;
    }
    return false;
}

} // namespace KeyTable

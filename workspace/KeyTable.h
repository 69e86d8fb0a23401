// Every key and mouse action of the tool, in one table. The key handling asks this table whether a
// command was triggered, and the help overlay (F1) lists the same rows, so the two cannot drift apart.
// To add a key: add a Command (if it is a new one) and a row; handle the command where its scope is
// (RenderUI for anywhere, the cell for over a field or an output cell).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shell/Keys.h"

namespace KeyTable {

// Where the pointer must be for a row to apply. The handling code checks this by where it asks; the
// help overlay groups by it.
// Review: while the review view is open, which handles its own rows and, of the rows anywhere, only
// those that ActsInReview names.
enum class Scope { Anywhere, OverField, OverOutput, OverCell, Timeline, GoToBox, Review, LookList };

// How a modifier must be for a row to match: Any ignores it.
enum class Mod { Any, Down, Up };

// Press: the key went down in this frame, or repeats while held. Hold: the key (or mouse button) is
// down. Own: an action the panel or box handles itself (the timeline's mouse, Enter in a text
// field); the row is there for the help overlay.
enum class Trigger { Press, Hold, Own };

enum class Command {
    NextCycle,
    PreviousCycle,
    FirstCycle,
    LastCycle,
    TenCyclesBack,
    TenCyclesForward,
    PreviousSceneChange,
    NextSceneChange,
    PreviousNeedsALook,
    NextNeedsALook,
    ToggleReviewed,
    GoTo,
    RebuildOutput,
    ReloadScript,
    ApplyCycleToScene,
    SaveProject,
    OpenProject,
    NewProject,
    Undo,
    Redo,
    ToggleSceneChange,
    SetNote,           // arg: the note letter's index, A = 0
    AssignOutputFrame, // arg: the output frame 0 to 3
    ToggleNoMatch,
    CycleNoMatch,
    MarkVideo,
    TimelineSelect,
    Zoom,
    ToggleZoom2x,
    Help,
    Close,
    GoToConfirm,
    TimelineZoom,
    TimelinePan,
    TimelineJump,
    AnalyseClip,
    TakeSuggestion,
    TakeSceneSuggestions,
    FocusLookList,
    LookListMove, // arg: -1 the entry above, 1 the one below
    MoveFieldCursor, // arg: 1 the next field, -1 the previous
    LookListGo,
    ToggleAlternatives,
    TakeNextBestPattern,
    TakeAlternative,
    ToggleReview,
    ReviewStep,        // arg: the frames to move, -1, +1, -10 or +10
    ReviewEnd,         // arg: 0 the first output frame, 1 the last
    ReviewPlay,
    ReviewCombed,      // arg: -1 the previous combed frame, +1 the next
    ReviewLeave,
};

// The commands of rows anywhere that still act while the review view is open; the others (the cycle
// keys, the cycle edits) wait until it is left.
constexpr bool ActsInReview(Command command)
{
    switch (command) {
    case Command::ToggleReview:
    case Command::Undo:
    case Command::Redo:
    case Command::RebuildOutput:
    case Command::SaveProject:
    case Command::OpenProject:
    case Command::NewProject:
    case Command::Help:
        return true;
    default:
        return false;
    }
}

// A mouse button as a row's key: kMouseButton + the Dear ImGui button index (0 left, 1 right,
// 2 middle); codes this high are never GLFW key codes.
constexpr int kMouseButton = 0x10000;
constexpr int kNoKey = -1;
constexpr int kScopeCount = 8;

struct Binding {
    Command command;
    int arg;
    int key; // a GLFW key code, kMouseButton + button, or kNoKey for an Own row with no one key
    Mod ctrl;
    Mod shift;
    Trigger trigger;
    Scope scope;
    // The key as the help overlay shows it when it cannot be derived from the key code (a character
    // typed with Shift, a mouse gesture); null to derive it.
    const char* keyText;
    const char* help;
};

// The table, in help order within each scope. Rows for one command are tried in table order, so the
// first one wins where the order matters (the note keys A to D, the output-frame keys 1 to 4).
// clang-format off
inline constexpr Binding kBindings[] = {
    {Command::NextCycle,           0, Key::RightArrow, Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Next cycle"},
    {Command::NextCycle,           0, Key::J,          Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Next cycle"},
    {Command::PreviousCycle,       0, Key::LeftArrow,  Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Previous cycle"},
    {Command::PreviousCycle,       0, Key::K,          Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Previous cycle"},
    {Command::FirstCycle,          0, Key::Home,       Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "First cycle"},
    {Command::LastCycle,           0, Key::End,        Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Last cycle"},
    {Command::TenCyclesBack,       0, Key::PageUp,     Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "10 cycles back"},
    {Command::TenCyclesForward,    0, Key::PageDown,   Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "10 cycles forward"},
    {Command::PreviousSceneChange, 0, Key::LeftBracket,  Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Previous scene change"},
    {Command::NextSceneChange,     0, Key::RightBracket, Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Next scene change"},
    {Command::PreviousNeedsALook,  0, Key::Comma,      Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Previous cycle that needs a look"},
    {Command::NextNeedsALook,      0, Key::Period,     Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Next cycle that needs a look"},
    {Command::ToggleReviewed,      0, Key::M,          Mod::Up,  Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Mark this cycle as reviewed (again: unmark); a hand fix marks it too"},
    {Command::GoTo,                0, Key::G,          Mod::Down, Mod::Up, Trigger::Press, Scope::Anywhere, nullptr, "Go to a cycle, field, output frame or time"},
    {Command::RebuildOutput,       0, Key::R,          Mod::Up,  Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Rebuild the output with the current decisions"},
    {Command::ReloadScript,        0, Key::F5,         Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Reload the script, keeping the project and its undo history"},
    {Command::ReloadScript,        0, Key::R,          Mod::Down, Mod::Up, Trigger::Press, Scope::Anywhere, nullptr, "Reload the script, keeping the project and its undo history"},
    {Command::ApplyCycleToScene,   0, Key::T,          Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Copy this cycle's decisions over its scene"},
    {Command::SaveProject,         0, Key::S,          Mod::Down, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Save the project"},
    {Command::OpenProject,         0, Key::O,          Mod::Down, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Open a project"},
    {Command::NewProject,          0, Key::N,          Mod::Down, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "New project from a script"},
    {Command::Undo,                0, Key::Z,          Mod::Down, Mod::Up, Trigger::Press, Scope::Anywhere, nullptr, "Undo the last edit"},
    {Command::Redo,                0, Key::Z,          Mod::Down, Mod::Down, Trigger::Press, Scope::Anywhere, nullptr, "Redo the edit undone last"},
    {Command::Redo,                0, Key::Y,          Mod::Down, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Redo the edit undone last"},
    {Command::AnalyseClip,         0, Key::A,          Mod::Down, Mod::Down, Trigger::Press, Scope::Anywhere, nullptr, "Analyse the clip's cadence (Analysis menu)"},
    {Command::MoveFieldCursor,     1, Key::Tab,        Mod::Up,  Mod::Up,   Trigger::Press, Scope::Anywhere, nullptr, "Field cursor to the next / previous field: the field keys act on it while the pointer is on no field"},
    {Command::MoveFieldCursor,    -1, Key::Tab,        Mod::Up,  Mod::Down, Trigger::Press, Scope::Anywhere, nullptr, "Field cursor to the next / previous field: the field keys act on it while the pointer is on no field"},
    {Command::FocusLookList,       0, Key::L,          Mod::Up,  Mod::Up,   Trigger::Press, Scope::Anywhere, nullptr, "Give the Needs a look list the keys: Up, Down and Enter (again, or Escape: back)"},
    {Command::ToggleAlternatives,  0, Key::X,          Mod::Up,  Mod::Up,   Trigger::Press, Scope::Anywhere, nullptr, "Show or hide the alternatives: the suggestion and the next best pattern beside the output"},
    {Command::TakeNextBestPattern, 0, Key::X,          Mod::Up,  Mod::Down, Trigger::Press, Scope::Anywhere, nullptr, "Take the next best pattern for this cycle (the alternatives' second row)"},
    {Command::TakeAlternative,     0, kMouseButton + 0, Mod::Any, Mod::Any, Trigger::Own, Scope::Anywhere, "Click on an alternative", "Take that row's decisions for this cycle (the suggestion's row as G does)"},
    {Command::ToggleReview,        0, Key::V,          Mod::Up,  Mod::Up,   Trigger::Press, Scope::Anywhere, nullptr, "Review the output frame by frame (again: back to the cycles)"},
    {Command::MarkVideo,           0, Key::V,          Mod::Up,  Mod::Down, Trigger::Press, Scope::Anywhere, nullptr, "Keep the selection (or this cycle) as video (again: film)"},
    {Command::Help,                0, Key::F1,         Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Show or hide this help"},
    {Command::Help,                0, Key::Slash,      Mod::Any, Mod::Down, Trigger::Press, Scope::Anywhere, "?", "Show or hide this help"},
    {Command::Close,               0, Key::Escape,     Mod::Any, Mod::Any, Trigger::Press, Scope::Anywhere, nullptr, "Close the help or the Go to box; the Needs a look list gives the keys back"},

    {Command::ToggleSceneChange,   0, Key::S,          Mod::Up,  Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Mark or unmark a scene change at this field"},
    {Command::SetNote,             0, Key::A,          Mod::Up,  Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Note A"},
    {Command::SetNote,             1, Key::B,          Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Note B"},
    {Command::SetNote,             2, Key::C,          Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Note C"},
    {Command::SetNote,             3, Key::D,          Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Note D"},
    {Command::TakeSuggestion,      0, Key::G,          Mod::Up,  Mod::Up,   Trigger::Press, Scope::OverField, nullptr, "Take the analysis's suggestion for this cycle"},
    {Command::TakeSceneSuggestions, 0, Key::G,         Mod::Up,  Mod::Down, Trigger::Press, Scope::OverField, nullptr, "Take the analysis's suggestions for this cycle's scene"},
    {Command::AssignOutputFrame,   0, Key::Num1,       Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Put the field into output frame 1 (again: into none)"},
    {Command::AssignOutputFrame,   1, Key::Num2,       Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Put the field into output frame 2 (again: into none)"},
    {Command::AssignOutputFrame,   2, Key::Num3,       Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Put the field into output frame 3 (again: into none)"},
    {Command::AssignOutputFrame,   3, Key::Num4,       Mod::Any, Mod::Any, Trigger::Press, Scope::OverField, nullptr, "Put the field into output frame 4 (again: into none)"},

    {Command::ToggleNoMatch,       0, Key::F,          Mod::Any, Mod::Any, Trigger::Press, Scope::OverOutput, nullptr, "Without a match, show the next frame (again: the previous)"},
    {Command::CycleNoMatch,        0, Key::H,          Mod::Any, Mod::Any, Trigger::Press, Scope::OverOutput, nullptr, "Without a match: previous, next or from its one field"},

    {Command::Zoom,                0, Key::Z,          Mod::Up,  Mod::Any, Trigger::Hold, Scope::OverCell, nullptr, "Hold: the picture at 1:1 (a field line-doubled)"},
    {Command::Zoom,                0, kMouseButton + 2, Mod::Any, Mod::Any, Trigger::Hold, Scope::OverCell, "Middle button", "Hold: the picture at 1:1 (a field line-doubled)"},
    {Command::ToggleZoom2x,        0, Key::Z,          Mod::Up,  Mod::Down, Trigger::Press, Scope::OverCell, nullptr, "Switch the zoom between 1:1 and 2x"},

    {Command::TimelineZoom,        0, kNoKey,          Mod::Any, Mod::Any, Trigger::Own, Scope::Timeline, "Mouse wheel", "Zoom around the pointer"},
    {Command::TimelinePan,         0, kNoKey,          Mod::Any, Mod::Any, Trigger::Own, Scope::Timeline, "Drag", "Pan"},
    {Command::TimelineJump,        0, kNoKey,          Mod::Any, Mod::Any, Trigger::Own, Scope::Timeline, "Click", "Go to that cycle"},
    {Command::TimelineSelect,      0, kNoKey,          Mod::Any, Mod::Down, Trigger::Own, Scope::Timeline, "Shift+click, Shift+drag", "Select cycles from the active one"},

    {Command::GoToConfirm,         0, Key::Enter,      Mod::Any, Mod::Any, Trigger::Own, Scope::GoToBox, nullptr, "Go to the place typed"},

    {Command::ReviewStep,          1, Key::RightArrow, Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Next / previous output frame"},
    {Command::ReviewStep,          1, Key::J,          Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Next / previous output frame"},
    {Command::ReviewStep,         -1, Key::LeftArrow,  Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Next / previous output frame"},
    {Command::ReviewStep,         -1, Key::K,          Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Next / previous output frame"},
    {Command::ReviewEnd,           0, Key::Home,       Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "First / last output frame"},
    {Command::ReviewEnd,           1, Key::End,        Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "First / last output frame"},
    {Command::ReviewStep,        -10, Key::PageUp,     Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "10 output frames back / forward"},
    {Command::ReviewStep,         10, Key::PageDown,   Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "10 output frames back / forward"},
    {Command::ReviewPlay,          0, Key::Space,      Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Play at the output's own rate, dropping frames the core cannot keep up with (again: stop)"},
    {Command::ReviewCombed,       -1, Key::Comma,      Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Previous / next output frame that combs more than its scene's clean frames"},
    {Command::ReviewCombed,        1, Key::Period,     Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Previous / next output frame that combs more than its scene's clean frames"},
    {Command::ReviewLeave,         0, Key::Escape,     Mod::Any, Mod::Any, Trigger::Press, Scope::Review, nullptr, "Back to the cycle view, on this frame's cycle (or close the help)"},

    {Command::LookListMove,       -1, Key::UpArrow,    Mod::Any, Mod::Any, Trigger::Press, Scope::LookList, nullptr, "Choose the entry above / below"},
    {Command::LookListMove,        1, Key::DownArrow,  Mod::Any, Mod::Any, Trigger::Press, Scope::LookList, nullptr, "Choose the entry above / below"},
    {Command::LookListGo,          0, Key::Enter,      Mod::Any, Mod::Any, Trigger::Press, Scope::LookList, nullptr, "Go to the chosen entry"},
};
// clang-format on
inline constexpr size_t kBindingCount = sizeof(kBindings) / sizeof(kBindings[0]);

// The heading the help overlay shows over a scope's rows.
const char* ScopeTitle(Scope scope);

// The key as help shows it: "Ctrl+G", "Shift+Z", "PgDn", "?".
std::string KeyText(const Binding& binding);

// Whether a Press row of the command fired in this frame (any of its rows). While a text field has the
// keyboard, keys are text: only Close fires.
bool Pressed(Command command);
// The arg of the first Press row of the command, in table order, that fired in this frame.
std::optional<int> FirstPressed(Command command);
// Whether a Hold row of the command is down.
bool Held(Command command);

} // namespace KeyTable

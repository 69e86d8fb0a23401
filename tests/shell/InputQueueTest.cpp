// The window's input must reach the UI in arrival order, a frame at a time, each press seen down for
// one frame with the pointer position it was made at.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "shell/InputQueue.h"

namespace {

using Walnut::InputEvent;
using Source = InputEvent::Source;

// One step of a case: an event from the window system, or the start of a UI frame.
struct Step {
    // When this is set, the test ignores event and delivers a frame instead.
    bool endOfFrame = false;
    InputEvent event;
};

// The position stays at its default; MoveTo() fills in x afterwards.
Step Event(Source source, int code, int action)
{
    Step step;
    step.event.source = source;
    step.event.code = code;
    step.event.action = action;
    return step;
}
Step KeyDown(int key) { return Event(Source::Key, key, GLFW_PRESS); }
Step KeyUp(int key) { return Event(Source::Key, key, GLFW_RELEASE); }
Step KeyRepeat(int key) { return Event(Source::Key, key, GLFW_REPEAT); }
Step ButtonDown(int button) { return Event(Source::MouseButton, button, GLFW_PRESS); }
Step ButtonUp(int button) { return Event(Source::MouseButton, button, GLFW_RELEASE); }
// Only x is set because Describe() prints no y.
Step MoveTo(double x)
{
    Step step = Event(Source::MousePosition, 0, 0);
    step.event.x = x;
    return step;
}
// The action 0 equals GLFW_RELEASE, which does no harm: Describe() handles characters before it
// looks at the action.
Step Character(int codepoint) { return Event(Source::Character, codepoint, 0); }
const Step EndOfFrame{true, {}};

// What the UI received, frame by frame: "frame:K<code>+" for a key press, "-" release, "r" repeat;
// "B" for mouse buttons; "M<x>" a pointer position; "C<code point>" a character.
std::string Describe(int frame, const InputEvent& event)
{
    const std::string prefix = std::to_string(frame) + ":";
    // The cast drops any fraction, so cases should use whole positions to stay distinguishable.
    if (event.source == Source::MousePosition)
        return prefix + "M" + std::to_string(static_cast<int>(event.x));
    if (event.source == Source::Character)
        return prefix + "C" + std::to_string(event.code);
    const char* action = event.action == GLFW_PRESS ? "+" : event.action == GLFW_RELEASE ? "-" : "r";
    return prefix + (event.source == Source::Key ? "K" : "B") + std::to_string(event.code) + action;
}

// The steps are the input, and delivered is the full expected log in the notation of Describe().
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct QueueCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> delivered;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QueueCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputQueueTest : public ::testing::TestWithParam<QueueCase> {};

// Plays the steps into a fresh queue and logs what comes out with the number of its frame. In
// PressAndReleaseInOneFrame both events arrive before frame 0, which delivers "0:K82+"; the
// release is still waiting, so the loop after the steps runs frame 1 and logs "1:K82-".
TEST_P(InputQueueTest, DeliversInOrderWithOnePressPerFrame)
{
    int frame = 0;
    std::vector<std::string> delivered;
    Walnut::InputQueue queue;
    // The frame number is captured by reference, so each log entry carries the value at the time
    // of delivery.
    const auto deliver = [&](const InputEvent& event) { delivered.push_back(Describe(frame, event)); };
    for (const Step& step : GetParam().steps) {
        if (step.endOfFrame) {
            queue.DeliverFrame(deliver);
            ++frame;
        } else {
            queue.Receive(step.event);
        }
    }
    // Cases need not spell out the frames that empty the queue. The loop ends only if the queue
    // makes progress with each delivery, so one that held an event back forever would hang here.
    while (queue.HasWaiting()) {
        queue.DeliverFrame(deliver);
        ++frame;
    }
    // Comparing the whole log catches a wrong order, a wrong frame, a lost event and an extra one
    // alike.
    EXPECT_EQ(delivered, GetParam().delivered);
}

// These give the numbers in the expected logs. GLFW codes letters and digits as their ASCII
// capitals and digits, so R is 82, J is 74 and Three is 51; Ctrl is 341 and Left is 0.
constexpr int R = GLFW_KEY_R;
constexpr int J = GLFW_KEY_J;
constexpr int Three = GLFW_KEY_3;
constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL;
constexpr int Left = GLFW_MOUSE_BUTTON_LEFT;

// Together the cases pin down where a frame must stop: before a second press, before the release
// of a key pressed in it, and before a pointer move that follows a press. Take R down, J down, R
// up, J up: frame 0 has R's press, frame 1 has J's press and R's release, and J's release waits
// for frame 2. A modifier's release is stricter than R's was there: after Ctrl down, R down, Ctrl
// up, it waits for frame 2, so that R's press in frame 1 still counts as Ctrl+R.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputQueueTest,
    ::testing::Values(
        QueueCase{"PressAndReleaseInOneFrame", {KeyDown(R), KeyUp(R), EndOfFrame}, {"0:K82+", "1:K82-"}},
        QueueCase{"SlowTapPassesUnchanged", {KeyDown(R), EndOfFrame, KeyUp(R), EndOfFrame}, {"0:K82+", "1:K82-"}},
        QueueCase{"DoubleTapInOneFrameBecomesTwoPresses",
                  {KeyDown(R), KeyUp(R), KeyDown(R), KeyUp(R), EndOfFrame},
                  {"0:K82+", "1:K82-", "2:K82+", "3:K82-"}},
        QueueCase{"APressNeverOvertakesAnEarlierOne",
                  {KeyDown(J), KeyUp(J), KeyDown(J), KeyUp(J), KeyDown(Three), KeyUp(Three), EndOfFrame},
                  {"0:K74+", "1:K74-", "2:K74+", "3:K74-", "3:K51+", "4:K51-"}},
        QueueCase{"OnePressPerFrameEvenOfDifferentKeys",
                  {KeyDown(R), KeyDown(J), KeyUp(R), KeyUp(J), EndOfFrame},
                  {"0:K82+", "1:K74+", "1:K82-", "2:K74-"}},
        QueueCase{"ReleasesOfOtherKeysJoinThePressFrame",
                  {KeyDown(R), EndOfFrame, KeyDown(J), KeyUp(R), EndOfFrame},
                  {"0:K82+", "1:K74+", "1:K82-"}},
        QueueCase{"ModifierThenKeyInTurn",
                  {KeyDown(Ctrl), KeyDown(R), KeyUp(R), KeyUp(Ctrl), EndOfFrame},
                  {"0:K341+", "1:K82+", "2:K82-", "2:K341-"}},
        QueueCase{"AModifierLetGoBeforeItsKeyWaitsForTheNextFrame",
                  {KeyDown(Ctrl), KeyDown(R), KeyUp(Ctrl), KeyUp(R), EndOfFrame},
                  {"0:K341+", "1:K82+", "2:K341-", "2:K82-"}},
        QueueCase{"AModifierPressedAfterAKeyWaitsForTheNextFrame",
                  {KeyDown(R), KeyDown(Ctrl), KeyUp(R), KeyUp(Ctrl), EndOfFrame},
                  {"0:K82+", "1:K341+", "1:K82-", "2:K341-"}},
        QueueCase{"NewEventQueuesBehindWaitingOnes",
                  {KeyDown(R), KeyUp(R), KeyDown(R), EndOfFrame, KeyUp(R), EndOfFrame},
                  {"0:K82+", "1:K82-", "2:K82+", "3:K82-"}},
        QueueCase{"RepeatsAreLeftToTheLibrary", {KeyDown(R), KeyRepeat(R), KeyRepeat(R), EndOfFrame}, {"0:K82+"}},
        QueueCase{"ClickInOneFrame", {ButtonDown(Left), ButtonUp(Left), EndOfFrame}, {"0:B0+", "1:B0-"}},
        QueueCase{"DoubleClickInOneFrameBecomesTwoClicks",
                  {ButtonDown(Left), ButtonUp(Left), ButtonDown(Left), ButtonUp(Left), EndOfFrame},
                  {"0:B0+", "1:B0-", "2:B0+", "3:B0-"}},
        QueueCase{"PressGoesWithThePositionsBeforeIt",
                  {MoveTo(10), MoveTo(20), KeyDown(R), MoveTo(30), KeyUp(R), EndOfFrame},
                  {"0:M10", "0:M20", "0:K82+", "1:M30", "1:K82-"}},
        QueueCase{"KeyAndClickKeepTheirPositions",
                  {MoveTo(10), KeyDown(J), KeyUp(J), MoveTo(20), ButtonDown(Left), MoveTo(30), ButtonUp(Left),
                   EndOfFrame},
                  {"0:M10", "0:K74+", "1:K74-", "1:M20", "1:B0+", "2:M30", "2:B0-"}},
        QueueCase{"CharactersGoWithTheirKey",
                  {KeyDown(R), Character('r'), KeyUp(R), KeyDown(J), Character('j'), EndOfFrame},
                  {"0:K82+", "0:C114", "1:K82-", "1:K74+", "1:C106"}}),
    [](const ::testing::TestParamInfo<QueueCase>& param) { return std::string(param.param.name); });

} // namespace

// Quick taps between two frames must reach the UI as a frame with the input down, then one with it up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "shell/InputLatch.h"

namespace {

using Walnut::InputEvent;
using Source = InputEvent::Source;

// One step of a case: an event from the window system, or the end of a UI frame (the frame has
// read the input states, FrameRead follows).
struct Step {
    // When set, the test calls FrameRead and ignores the event.
    bool endOfFrame = false;
    InputEvent event;
};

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
const Step EndOfFrame{true, {}};

// What the backend received, frame by frame: "frame:K<code>+" for a key press, "-" release,
// "r" repeat; "B" for mouse buttons.
std::string Describe(int frame, const InputEvent& event)
{
    // A release of R (code 82) in frame 2 reads "2:K82-". Whatever is neither press nor release
    // shows as a repeat.
    const char* action = event.action == GLFW_PRESS ? "+" : event.action == GLFW_RELEASE ? "-" : "r";
    return std::to_string(frame) + ":" + (event.source == Source::Key ? "K" : "B") + std::to_string(event.code) +
           action;
}

struct LatchCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> delivered;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in LatchCase's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const LatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputLatchTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(InputLatchTest, DeliversAtMostOneChangePerInputAndFrame)
{
    int frame = 0;
    std::vector<std::string> delivered;
    // Captures frame by reference, so each event is stamped with the frame in which it comes out.
    // Receive may call this at once, which is how events get the number 0.
    Walnut::InputLatch latch([&](const InputEvent& event) { delivered.push_back(Describe(frame, event)); });
    for (const Step& step : GetParam().steps) {
        if (step.endOfFrame) {
            // Counted up before FrameRead: the ended frame has already read its input, so what the
            // latch lets go now is first seen by the next one.
            ++frame;
            latch.FrameRead();
        } else {
            latch.Receive(step.event);
        }
    }
    // Lets held-back events come out. A double tap in frame 0 leaves three waiting, for frames 1
    // to 3; the fourth idle frame would show a surplus delivery.
    for (int idle = 0; idle < 4; ++idle) {
        ++frame;
        latch.FrameRead();
    }
    EXPECT_EQ(delivered, GetParam().delivered);
}

constexpr int R = GLFW_KEY_R;
constexpr int J = GLFW_KEY_J;
constexpr int Left = GLFW_MOUSE_BUTTON_LEFT;

// Waiting is per input: in OtherKeysDoNotWait the release of R is held for frame 1 while J still
// goes down in frame 0. A release let go by FrameRead counts as that frame's change, so in
// ChangeAfterADeliveredReleaseWaitsAFrame the press arriving in frame 1 waits for frame 2. A
// repeat is no change of state: it may share a frame with its press, but does not overtake
// held-back events, hence "2:K82+" followed by "2:K82r".
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLatchTest,
    ::testing::Values(
        LatchCase{"PressAndReleaseInOneFrame", {KeyDown(R), KeyUp(R)}, {"0:K82+", "1:K82-"}},
        LatchCase{"SlowTapPassesUnchanged", {KeyDown(R), EndOfFrame, KeyUp(R)}, {"0:K82+", "1:K82-"}},
        LatchCase{"DoubleTapInOneFrameBecomesTwoPresses",
                  {KeyDown(R), KeyUp(R), KeyDown(R), KeyUp(R)},
                  {"0:K82+", "1:K82-", "2:K82+", "3:K82-"}},
        LatchCase{"OtherKeysDoNotWait",
                  {KeyDown(R), KeyUp(R), KeyDown(J)},
                  {"0:K82+", "0:K74+", "1:K82-"}},
        LatchCase{"NewEventQueuesBehindHeldBackOnes",
                  {KeyDown(R), KeyUp(R), KeyDown(R), EndOfFrame, KeyUp(R)},
                  {"0:K82+", "1:K82-", "2:K82+", "3:K82-"}},
        LatchCase{"ChangeAfterADeliveredReleaseWaitsAFrame",
                  {KeyDown(R), KeyUp(R), EndOfFrame, KeyDown(R)},
                  {"0:K82+", "1:K82-", "2:K82+"}},
        LatchCase{"RepeatOfAHeldKeyIsNotDelayed", {KeyDown(R), KeyRepeat(R)}, {"0:K82+", "0:K82r"}},
        LatchCase{"RepeatKeepsItsPlaceBehindHeldBackEvents",
                  {KeyDown(R), KeyUp(R), KeyDown(R), KeyRepeat(R)},
                  {"0:K82+", "1:K82-", "2:K82+", "2:K82r"}},
        LatchCase{"ClickInOneFrame", {ButtonDown(Left), ButtonUp(Left)}, {"0:B0+", "1:B0-"}},
        LatchCase{"DoubleClickInOneFrameBecomesTwoClicks",
                  {ButtonDown(Left), ButtonUp(Left), ButtonDown(Left), ButtonUp(Left)},
                  {"0:B0+", "1:B0-", "2:B0+", "3:B0-"}}),
    [](const ::testing::TestParamInfo<LatchCase>& param) { return std::string(param.param.name); });

} // namespace

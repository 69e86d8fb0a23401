// The main window's size and place as plain functions of the monitors' work areas: the first
// window's rule, a remembered window put back where it still fits, and its line in the settings file.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "shell/WindowPlacement.h"

namespace Walnut {
// A failure shows the rectangles' numbers.
void PrintTo(const ScreenRect& rect, std::ostream* out)
{
    *out << rect.width << " x " << rect.height << " at " << rect.x << ", " << rect.y;
}
} // namespace Walnut

namespace {

using Walnut::ScreenRect;

// Each side is the smaller of the fixed size and nine tenths of the work area, rounded down, and
// half of what is left over goes before it, also rounded down. For the work area 1302 x 768 at 64,
// 0 that gives 1171 x 691, with x = 64 + 131 / 2 = 129 and y = 77 / 2 = 38.
TEST(WindowPlacementTest, FirstWindowIsAtMost1600x900AndNinetyPercentOfTheWorkAreaCentred)
{
    const struct {
        const char* what;
        ScreenRect workArea;
        ScreenRect window;
    } cases[] = {
        {"a full HD screen less a panel", {0, 32, 1920, 1048}, {160, 106, 1600, 900}},
        {"a 4K screen", {0, 0, 3840, 2160}, {1120, 630, 1600, 900}},
        {"a small laptop", {0, 0, 1024, 640}, {51, 32, 921, 576}},
        {"a 1366 x 768 laptop with a dock on the left", {64, 0, 1302, 768}, {129, 38, 1171, 691}},
        {"wide but short", {0, 0, 2560, 720}, {480, 36, 1600, 648}},
        {"a second monitor left of the first", {-1280, 0, 1280, 1024}, {-1216, 62, 1152, 900}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walnut::FirstWindowRect(c.workArea), c.window) << c.what;
}

TEST(WindowPlacementTest, RememberedWindowReturnsWhereItStillLiesOnAMonitor)
{
    // The two work areas meet at x = 1366, so a window at x = 1500 lies on the external monitor
    // or, once that is gone, on none.
    const ScreenRect laptop{0, 0, 1366, 740};
    const ScreenRect external{1366, 0, 1920, 1050};
    const std::vector<ScreenRect> both{laptop, external};
    // A window that hangs over is moved before it is shrunk: 400 + 600 passes 740, so y becomes
    // 140 and the size stays. The window at -500, -40 reaches to x = 300 and so overlaps the
    // laptop, yet that is not enough to keep it. Without monitors there is nothing to check
    // against, and the remembered rectangle is used unchanged.
    const struct {
        const char* what;
        std::optional<ScreenRect> remembered;
        std::vector<ScreenRect> workAreas;
        ScreenRect window;
    } cases[] = {
        {"none remembered: the first window on the primary monitor", std::nullopt, both, {68, 37, 1229, 666}},
        {"inside the laptop", ScreenRect{100, 50, 1000, 600}, both, {100, 50, 1000, 600}},
        {"on the external monitor", ScreenRect{1500, 100, 1700, 900}, both, {1500, 100, 1700, 900}},
        {"the external monitor is gone", ScreenRect{1500, 100, 1700, 900}, {laptop}, {68, 37, 1229, 666}},
        {"hanging over the laptop's bottom edge", ScreenRect{300, 400, 1000, 600}, {laptop}, {300, 140, 1000, 600}},
        {"larger than the monitor it is on", ScreenRect{10, 10, 1600, 900}, {laptop}, {0, 0, 1366, 740}},
        {"its corner off every monitor", ScreenRect{-500, -40, 800, 600}, both, {68, 37, 1229, 666}},
        {"no monitor known", ScreenRect{10, 20, 800, 600}, {}, {10, 20, 800, 600}},
        {"nothing known", std::nullopt, {}, {0, 0, Walnut::kFirstWindowWidth, Walnut::kFirstWindowHeight}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walnut::OpeningWindowRect(c.remembered, c.workAreas), c.window) << c.what;
}

TEST(WindowPlacementTest, SettingsLineRoundTripsAndRefusesWhatIsNoUsableWindow)
{
    // A negative x is valid, as a monitor may lie left of the first one.
    const ScreenRect window{-1200, 35, 1024, 640};
    EXPECT_EQ(Walnut::WindowRectLine(window), "Rect=-1200,35,1024,640");
    EXPECT_EQ(Walnut::ParseWindowRectLine(Walnut::WindowRectLine(window).c_str()), window);
    // The size 1024 x 640 was accepted above, so the lines that use it are refused for the
    // trailing letter and the minus sign alone. The 200 x 100 line is well formed and is refused
    // for its size.
    for (const char* line : {"Rect=1,2,3", "Rect=0,0,1024,640x", "Splits=0.4,0.7,0.8", "Rect=0,0,200,100",
                             "Rect=0,0,1024,-640", ""})
        EXPECT_EQ(Walnut::ParseWindowRectLine(line), std::nullopt) << line;
}

} // namespace

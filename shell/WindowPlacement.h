// Where the main window goes and how large it is: the first window sized from the monitor's work
// area, and a window remembered from the last run put back where it still fits. Plain values; the
// shell asks the window system for the work areas and applies the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Walnut {

// A rectangle in the window system's screen coordinates: a monitor's work area (the screen less its
// panels and docks) or a window's content area.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

constexpr int kFirstWindowWidth = 1600;
constexpr int kFirstWindowHeight = 900;
// The share of the work area the first window takes at most, each way.
constexpr double kFirstWindowShare = 0.9;
// Below this the panels no longer fit; a remembered window is never made smaller.
constexpr int kSmallestWindowWidth = 640;
constexpr int kSmallestWindowHeight = 400;

// The first window: 1600 × 900 at most and at most 90 % of the work area each way, centred in it.
ScreenRect FirstWindowRect(const ScreenRect& workArea);

// The window to open: the remembered one where it lies on a monitor (its top left corner inside one
// of the work areas), shrunk to that work area when larger and moved so that it lies inside it;
// otherwise the first window on the primary work area (the first of workAreas). With no work area
// known, the remembered window as it is, else the largest first window.
ScreenRect OpeningWindowRect(const std::optional<ScreenRect>& remembered, const std::vector<ScreenRect>& workAreas);

// The remembered window as the settings file keeps it: "Rect=x,y,width,height".
std::string WindowRectLine(const ScreenRect& rect);
// The rectangle of such a line; none when it does not parse or is smaller than the smallest window.
std::optional<ScreenRect> ParseWindowRectLine(const char* line);

} // namespace Walnut

// The main window's size and place, from the work areas and the remembered window.
#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Walnut {

namespace {

// Chooses the rectangle the window opens with and turns rectangles into a settings line and back,
// keeping no state between calls. What ParseWindowRectLine accepts has the form OpeningWindowRect
// takes as remembered. The work areas are then tried in order, and the first that holds the top
// left corner gets the window through FittedInto. When none does, FirstWindowRect sizes a new one.
bool Contains(const ScreenRect& area, int x, int y)
{
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

// The window shrunk to the area where larger, then moved as little as needed to lie inside it.
ScreenRect FittedInto(ScreenRect window, const ScreenRect& area)
{
    window.width = std::min(window.width, area.width);
    window.height = std::min(window.height, area.height);
    // The size is cut down first, so the upper bound is never below the lower one, which
    // std::clamp requires.
    window.x = std::clamp(window.x, area.x, area.x + area.width - window.width);
    window.y = std::clamp(window.y, area.y, area.y + area.height - window.height);
    return window;
}

} // namespace

ScreenRect FirstWindowRect(const ScreenRect& workArea)
{
    // On a 1920 × 1040 area the share is 1728 × 936, so the fixed 1600 × 900 wins and the window
    // starts 160 right of and 70 below the area's corner.
    const int width =
        std::min(kFirstWindowWidth, static_cast<int>(std::floor(kFirstWindowShare * std::max(workArea.width, 0))));
    const int height =
        std::min(kFirstWindowHeight, static_cast<int>(std::floor(kFirstWindowShare * std::max(workArea.height, 0))));
    return ScreenRect{workArea.x + (workArea.width - width) / 2, workArea.y + (workArea.height - height) / 2, width,
                      height};
}

ScreenRect OpeningWindowRect(const std::optional<ScreenRect>& remembered, const std::vector<ScreenRect>& workAreas)
{
    if (workAreas.empty())
        return remembered.value_or(ScreenRect{0, 0, kFirstWindowWidth, kFirstWindowHeight});
    if (remembered) {
        for (const ScreenRect& area : workAreas)
            if (Contains(area, remembered->x, remembered->y))
                return FittedInto(*remembered, area);
    }
    return FirstWindowRect(workAreas.front());
}

std::string WindowRectLine(const ScreenRect& rect)
{
    return "Rect=" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
           std::to_string(rect.height);
}

std::optional<ScreenRect> ParseWindowRectLine(const char* line)
{
    ScreenRect rect;
    char rest = 0;
    // The last %c matches only when something follows the fourth number, even a line break; the
    // count is then 5 and the line is refused.
    if (std::sscanf(line, "Rect=%d,%d,%d,%d%c", &rect.x, &rect.y, &rect.width, &rect.height, &rest) != 4)
        return std::nullopt;
    if (rect.width < kSmallestWindowWidth || rect.height < kSmallestWindowHeight)
        return std::nullopt;
    return rect;
}

} // namespace Walnut

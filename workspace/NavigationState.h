// The workspace's state for finding one's way through the clip: the per-cycle states the timeline and
// the jumps read, the timeline's view, the "Go to" box, the zoom and the help overlay. One member of
// the workspace, so that the layer's other state stays as it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "filedialog/FocusedTextField.h"
#include "navigation/CycleStates.h"
#include "navigation/TimelineView.h"
#include "project/Ranges.h"
#include "workspace/FieldCursor.h"
#include "workspace/LookListView.h"
#include "workspace/PanelLayout.h"

namespace Walnut {
class Image;
}

struct NavigationState {
    // Rebuilt when a document is opened or created (or the clip's field count changes); edits update
    // it with the fields they touched.
    Navigation::CycleStates cycles;
    bool cyclesStale = true;

    PanelLayout layout;

    Navigation::TimelineView timeline;
    // The active cycle the timeline last showed; a new one is scrolled into view.
    int32_t timelineCycle = -1;
    // A press on the strip becomes a jump when it is released without dragging.
    bool timelineDragged = false;
    // The cycles selected on the timeline with Shift (first <= last), which V marks as video.
    std::optional<Project::InclusiveRange> timelineSelection;

    bool goToOpen = false;      // Ctrl+G asked for the box; it opens in this frame
    FocusedTextField goToFocus; // the text field takes the keyboard, with what is typed meanwhile
    std::array<char, 64> goToText{};
    std::string goToError;

    bool helpShown = false;

    LookListView lookList;
    FieldCursor fieldCursor;
    // The slot the field keys act on in this frame: the one under the pointer, else the cursor's.
    int fieldKeysSlot = -1;

    // The picture under the pointer in this frame, offered by the cell that drew it, for the zoom.
    struct ZoomCandidate {
        const Walnut::Image* image = nullptr;
        bool field = false; // a field is shown line-doubled, at its frame's height
        ImVec2 cellMin;
        ImVec2 cellSize;
    };
    ZoomCandidate zoomCandidate;
    bool zoom2x = false;
};

// The state of the "Needs a look" list beside Controls: the order and the reasons the user chose, the
// entries of this frame, and the entry chosen from the keyboard while the list has the keys (L).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "navigation/LookList.h"

struct LookListView {
    Navigation::LookOrder order = Navigation::LookOrder::Position;
    Navigation::CycleBits filter = Navigation::kEveryLookReason;
    // Read from the per-cycle store once a frame, after the keys that change it.
    std::vector<Navigation::LookEntry> entries;
    // While the list has the keys, Up and Down choose an entry and Enter goes there.
    bool hasKeys = false;
    // The chosen entry's cycle (kept by cycle, so that the choice survives a new order or filter).
    std::optional<int64_t> chosen;
    // The chosen entry was moved by a key: the list scrolls to it.
    bool scrollToChosen = false;

    // The index of the chosen entry, or of the entry that holds cycle when none is chosen.
    std::optional<size_t> Chosen(int64_t cycle) const;
};

// Copying the active cycle's decisions over its scene (the T command): the scene range around a
// cycle, and the copy of the cycle's ten codes and notes onto every field of that range, aligned by
// field number modulo 10.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"

namespace Project {

// Field numbers are 64-bit here because the cycle comes from a file and ten times a large 32-bit
// cycle must not wrap.
struct SceneRange {
    int64_t start = 0; // first field of the range
    // The scene change that follows the cycle's first field, or the clip's last field number when
    // none does (inside the clip); this is the number the command reports.
    int64_t end = 0;
    // One past the last field written: end when a scene change bounds the range (that field begins
    // the next scene), else the clip's field count, so that the clip's last field takes the pattern
    // with the rest of its scene instead of keeping a stale decision on its own.
    int64_t writeEnd = 0;
};

// The range around the cycle that starts at cycleStart, from the numeric elements of
// kSceneChangesKey in any order (others are ignored). A scene change at cycleStart itself begins the
// range, since that is where the user sees the scene begin.
SceneRange FindSceneRange(const nlohmann::json& document, int64_t cycleStart, int fieldCount);

// Captures the codes and notes of fields cycleStart to cycleStart + 9 before anything is written, then
// writes them onto fields start to writeEnd − 1 of the scene range: field u gets the entries of
// cycleStart + (u mod 10). Only the part of the cycle that lies inside the clip and holds valid
// entries is copied (a short last cycle, the empty cycle after it, a hand-edited file); the other
// positions are left as they are. Returns the range.
SceneRange CopyCycleOverScene(DocumentEditor& editor, int64_t cycleStart, int fieldCount);
SceneRange CopyCycleOverScene(nlohmann::json& document, int64_t cycleStart, int fieldCount);

} // namespace Project

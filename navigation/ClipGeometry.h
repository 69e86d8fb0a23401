// Where a cycle sits in the clip: how many cycles there are, which fields and output frames a cycle
// holds, and the time of an output frame, as plain numbers and the text the workspace shows.
#pragma once

#include <cstdint>
#include <string>

#include "project/Ranges.h"

namespace Navigation {

// The clip as the navigation sees it. The output frame count and rate come from the output clip and
// are 0 while there is none.
struct ClipFacts {
    int64_t fieldCount = 0;
    int64_t outputFrameCount = 0;
    int64_t fpsNum = 0;
    int64_t fpsDen = 0;
    // The cycles the output clip gives five frames for (its video ranges), so that output frame
    // numbers count them.
    Project::RangeSet videoCycles = {};

    bool HasFrameRate() const { return fpsNum > 0 && fpsDen > 0; }
};

// The cycles that hold at least one field: a partial last cycle counts, the empty one after it does not.
int64_t CycleCount(int64_t fieldCount);
// The last cycle that holds a field; 0 for an empty clip, so that cycle 0 is always a place to be.
int64_t LastCycle(int64_t fieldCount);
// A cycle moved into 0 to LastCycle.
int64_t ClampCycle(int64_t cycle, int64_t fieldCount);

// The time at which an output frame starts, as h:mm:ss.mmm with at least two digits of hours
// ("00:12:34.567"), rounded up to the millisecond so that reading the text back names the same frame.
// Empty without a frame rate.
std::string TimeText(int64_t outputFrame, int64_t fpsNum, int64_t fpsDen);

// What a cell's tooltip calls it, numbered as the user counts (from 1, as the keys 1 to 4 name the
// output frames) with its number in the clip: "Field 3 (field 1202)" for the cell of slot 2, slot 10
// holding the next cycle's first field; "Frame 2 (output frame 482)" for output frame k = 1. Short,
// so that a tooltip beside the pointer stays clear of the next cell's label.
std::string FieldCellText(int slot, int64_t field);
std::string OutputCellText(int k, int64_t outputFrame);

// "Cycle c of C · fields a–b · output frames x–y · 00:12:34.567 · scene: fields s–e": the line that
// says where the user is, the scene given by its first and last field. Output frames and time are
// left out while there is no output clip.
std::string WhereAmI(int64_t cycle, const ClipFacts& clip, int64_t sceneFirst, int64_t sceneLast);

} // namespace Navigation

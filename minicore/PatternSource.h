// The source filter behind scripts: the moving test pattern of TestPattern.h, optionally telecined,
// with the failures a script can ask for.
#pragma once

#include <set>
#include <string>

#include "minicore/CoreInternal.h"
#include "minicore/TestPattern.h"

namespace MiniCore {

struct PatternSettings {
    VSVideoFormat format{};
    int width = 720;
    int height = 480;
    int frames = 100;
    int64_t fpsNum = 30000;
    int64_t fpsDen = 1001;
    TestPattern::ClipPlan plan;
    std::set<int> failingFrames; // requests of these frames fail
    bool varySize = false;       // odd frames are half the size; the clip reports no size
    bool varyFormat = false;     // odd frames have another format; the clip reports none
    int matrix = -1;             // _Matrix of the frames; -1: none
    // Like a decoder that seeks wrong: a request that does not follow the one before (a seek) lands
    // this many frames late, and so do the requests that then follow it in order.
    int seekSlip = 0;
};

// The pattern clip as a new node; null and the reason when the settings cannot make a clip.
VSNode* CreatePatternNode(const PatternSettings& settings, VSCore* core, std::string& error);

} // namespace MiniCore

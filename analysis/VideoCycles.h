// Which cycles are video: their fields all distinct in time (shot at 60 fields or 30 pictures a
// second, a fade made at the field rate), so that no film pattern makes film of them. Plain values in
// and out; the cadence scorer gives each field's comb and differences and takes the answer.
//
// Film repeats one field in five: over a few cycles of a scene, the fields at one place of five
// differ from the field two before them clearly less than the others (even on a lossy or dark
// source, where a single repeat is lost in the noise). Video has no such place: its five places
// differ alike. A cycle is video when
// - none of its own fields looks like a repeat (each differs from the field two before by nearly as
//   much as its frame's other field does),
// - the places of five around it in its scene differ alike (or, where video begins or ends in
//   mid-scene, those on one side of it, none of whose cycles has a field that looks like a repeat),
//   and
// - its pictures move: the fields differ by more than an encoder's noise, or every weave of two of
//   its fields combs (60 fields a second) or every other one does (30 pictures a second, each of two
//   fields of one moment; a film pattern weaves four of its five pictures cleanly but drops the
//   fifth).
// Film whose cadence is hidden in one cycle (a slow pan on a DVD) still shows its place of five over
// the cycles around; a still shows nothing and is never video.
//
// A caption crawling over film is video too, though the film beneath keeps its cadence in the whole
// field's differences: its band moves every field, so that every field, the film's repeats
// included, changes a part of the picture (a block) by far more than an encoder's noise changes any
// block, and every weave combs in the band.
#pragma once

#include <vector>

namespace Analysis {

// What the classification reads of one field; a negative value is one the field does not have.
struct VideoFieldEvidence {
    bool measured = false;
    double weaveComb = -1;          // the comb of the weave of this field with the next one
    double diff = -1;               // the difference to the field two before
    double frameRelativeDiff = -1;  // that difference against its frame's (2 * own / (own + other's))
    double localDiff = -1;          // the difference to the field two before of its most changed block
};

// Per cycle of ten fields (the clip's short last cycle included): whether its measures say video.
// sceneBounds: where scenes begin, ascending, 0 first and the field count last; the places of five
// are compared only within the cycle's scene.
std::vector<bool> VideoCyclesOf(const std::vector<VideoFieldEvidence>& fields, const std::vector<int>& sceneBounds);

// Video comes in sections: a cycle that may be video (fillable) between two video ones is video too
// (its fields show film only by chance, as where a caption passes), and one video cycle alone is film
// whose measures happen to look like video.
std::vector<bool> VideoSections(const std::vector<bool>& video, const std::vector<bool>& fillable);

} // namespace Analysis

// Measures as the Metrics filter gives them for a clip described by its pulldown segments and scenes
// (as the test pattern source makes it): weaves of two film frames comb more than weaves of one,
// repeated fields differ by nothing, and a scene change differs a lot. How much a right weave combs
// depends on the picture: nothing in a clean one, nearly as much as a wrong one in fine detail, and
// in grain every weave measures 1; in a lossy dark scene nothing tells but the repeats, which the
// encoder's noise has made inexact.
#pragma once

#include <vector>

#include "analysis/Cadence.h"
#include "minicore/TestPattern.h"
#include "project/Schema.h"

namespace SyntheticMeasures {

using Analysis::FieldMeasure;

inline constexpr double kMotionComb = 0.3;  // the comb of a weave of two film frames
inline constexpr double kMotionDiff = 0.02; // the difference of two film frames of one scene
inline constexpr double kCutDiff = 0.4;     // across a scene change

struct Picture {
    double rightComb = 0;
    double wrongComb = kMotionComb;
    double motionDiff = kMotionDiff;
    // A lossy encoder's noise: a repeat differs from its twin by repeatDiff, and every difference of
    // a frame's two fields is scaled by the frame's place in a group of pictures (sharp intra
    // frames, soft bidirectional ones) when lossy.
    double repeatDiff = 0;
    bool lossy = false;
    // A lossy encoder's intra frame (the first of each group) differs from the soft frame before it
    // by this much more, in both its fields: its repeat then differs about as much as its other field,
    // and looks like a new picture.
    double intraStep = 0;
    // The most changed block's difference (the Metrics filter's local difference) of two film frames
    // and of a repeat, scaled by the same noise; none (-1) unless given.
    double localMotionDiff = -1;
    double localRepeatDiff = 0;
};
inline constexpr Picture kCleanPicture{};
inline constexpr Picture kFineDetail{0.14, 0.156, 0.012};
inline constexpr Picture kGrain{1, 1, 0.04};
// A dark, slow MPEG-2 scene: every weave combs alike (the comb says nothing), the differences are
// tiny and a repeat differs by 60 % of a moving field.
inline constexpr Picture kDarkLossy{0.002, 0.002, 0.0010, 0.0006, true};
// The same scene where each intra frame stands out from the frames before it.
inline constexpr Picture kDarkLossyIntra{0.002, 0.002, 0.0010, 0.0006, true, 0.002};

// A sprite moving over a still MPEG-2 picture: the few blocks it combs are lost in the noise of the
// right weaves (every weave combs alike), the whole field's difference is the encoder's noise
// whatever the field, and only the sprite's own blocks tell the repeats.
inline constexpr Picture kSparseLossy{0.004, 0.004, 0.0006, 0.0006, true, 0, 0.03, 0.003};

// The noise level of frame k of a group of 15 pictures: intra, then predicted and bidirectional ones.
inline double FrameNoise(int frame)
{
    static constexpr double kLevels[15] = {0.6, 1.5, 1.4, 1.0, 1.5, 1.4, 1.0, 1.5, 1.4, 1.0, 1.5, 1.4, 1.0, 1.5, 1.4};
    return kLevels[frame % 15];
}

struct SyntheticClip {
    TestPattern::ClipPlan plan;
    int frames;
    Picture picture = kCleanPicture;
};

inline int FilmOfField(const SyntheticClip& clip, int field)
{
    return TestPattern::FieldOfSeparated(clip.plan, field).film;
}

inline std::vector<FieldMeasure> Measure(const SyntheticClip& clip)
{
    const int fields = 2 * clip.frames;
    std::vector<FieldMeasure> measures(static_cast<std::size_t>(fields));
    const auto difference = [&](int a, int b) {
        const int filmA = FilmOfField(clip, a), filmB = FilmOfField(clip, b);
        const double noise = clip.picture.lossy ? FrameNoise(a / 2) : 1.0;
        const double intra = clip.picture.lossy && (a / 2) % 15 == 0 && (b / 2) % 15 != 0 ? clip.picture.intraStep : 0;
        if (filmA == filmB)
            return noise * clip.picture.repeatDiff + intra;
        return TestPattern::SceneOfFilm(clip.plan, filmA) == TestPattern::SceneOfFilm(clip.plan, filmB)
            ? noise * clip.picture.motionDiff + intra
            : kCutDiff;
    };
    for (int f = 0; f < fields; ++f) {
        FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        m.measured = true;
        const auto comb = [&](int other) {
            return FilmOfField(clip, other) == FilmOfField(clip, f) ? clip.picture.rightComb : clip.picture.wrongComb;
        };
        m.combPrevious = f > 0 ? comb(f - 1) : Schema::kNoMetric;
        m.combNext = f + 1 < fields ? comb(f + 1) : Schema::kNoMetric;
        m.diff = f >= 2 ? difference(f, f - 2) : Schema::kNoMetric;
        if (clip.picture.localMotionDiff >= 0 && f >= 2) {
            const double noise = clip.picture.lossy ? FrameNoise(f / 2) : 1.0;
            const bool repeat = FilmOfField(clip, f) == FilmOfField(clip, f - 2);
            m.localDiff = noise * (repeat ? clip.picture.localRepeatDiff : clip.picture.localMotionDiff);
        }
    }
    return measures;
}

inline std::vector<int> DefaultCodes(int fields)
{
    std::vector<int> codes;
    for (int f = 0; f < fields; ++f)
        codes.push_back(Schema::kCadenceCodes[static_cast<std::size_t>(f % Schema::kFieldsPerCycle)]);
    return codes;
}

// The codes with every suggestion written in, as applying them to a document does.
inline std::vector<int> Applied(const Analysis::ClipAnalysis& analysis, std::vector<int> codes)
{
    for (std::size_t c = 0; c < analysis.cycles.size(); ++c) {
        if (analysis.cycles[c].suggested < 0)
            continue;
        const auto patternCodes = Analysis::CodesOfCycle(Analysis::Patterns()[static_cast<std::size_t>(analysis.cycles[c].suggested)],
                                                         static_cast<int>(codes.size() - c * Schema::kFieldsPerCycle));
        for (int position = 0; position <= Schema::kFieldsPerCycle; ++position) {
            const std::size_t field = c * Schema::kFieldsPerCycle + static_cast<std::size_t>(position);
            const int code = patternCodes[static_cast<std::size_t>(position)];
            if (field >= codes.size() || code < 0)
                continue;
            // The next cycle's first field, taken by this cycle, is not this cycle's to drop.
            if (position == 0 && code == Schema::kNoOutputFrame && codes[field] == Schema::kNextCycleFrame3Code)
                continue;
            codes[field] = code;
        }
    }
    return codes;
}

} // namespace SyntheticMeasures

// The synthetic picture of the core's test clips, and how to read it back, for tests that check pixels.
//
// Every film frame F draws the same layout (values below are 8-bit "design" levels; the core scales them
// to the clip's format: YUV and Gray take them as limited-range luma/chroma, RGB as full-range values):
//   - the code strip, frame rows 0 to 7 (rows 0 to 3 of each field):
//       columns 0-3:   the parity marker, white on even rows (top field), black on odd rows (bottom field);
//       columns 4-67:  16 blocks of 4 columns, block b (0 = least significant) white when bit b of F is set;
//     white/black are luma 235/16 with neutral chroma 128 (RGB: 255/0), so a strip stays readable after
//     a conversion to RGB. Clips narrower than kMinimumWidth carry no code.
//   - below the strip: a background colour per scene and a white bar 16 columns wide at column
//     (8 F) mod width, which moves from film frame to film frame.
// A telecined frame takes its even rows (in every plane) from its top field's film frame and its odd rows
// from its bottom field's, so after SeparateFields each field reads back as (film frame, parity).
//
// Pulldown (2:3, in time order the fields of four film frames A B C D are A A B B B C C D D D): a segment
// starting at clip frame `firstFrame` with phase p begins at frame p of the pattern (AA) (BB) (BC) (CD)
// (DD); frame k of the pattern has time fields 2k and 2k + 1. With top field first (_FieldBased 2) the
// earlier field of a frame is its top field, with bottom field first (1) its bottom field. A later
// segment (a cadence break) continues with the film frame after the last one of the segment before.
// Without pulldown, clip frame n shows film frame n in both fields.
#pragma once

#include <cstdint>
#include <vector>

namespace TestPattern {

constexpr int kCodeRows = 8;      // frame rows of the code strip
constexpr int kFieldCodeRow = 1;  // a field row inside the strip
constexpr int kBlockWidth = 4;
constexpr int kBits = 16;
constexpr int kMinimumWidth = (kBits + 1) * kBlockWidth;
constexpr int kBarWidth = 16;
constexpr int kBarStep = 8;

constexpr int kLumaBlack = 16, kLumaWhite = 235, kChromaNeutral = 128;
constexpr int kRgbBlack = 0, kRgbWhite = 255;

enum class Family { Gray, Rgb, Yuv };
constexpr int kFieldBasedNone = -1; // no _FieldBased property at all

struct PulldownSegment {
    int firstFrame = 0;
    int phase = 0; // 0..4
};

// Clip frames first to last, both included, shot as video: each field a moment of its own.
struct VideoSection {
    int first = 0;
    int last = 0;
};

// The pattern time of a video section's fields: clip frame n's earlier field shows film frame
// kVideoFilmBase + 2n, its later one kVideoFilmBase + 2n + 1, above any film frame of a clip this core
// makes and within the code strip's 16 bits.
constexpr int kVideoFilmBase = 1 << 15;
constexpr int kVideoFramesLimit = ((1 << 16) - kVideoFilmBase) / 2;

struct ClipPlan {
    int fieldBased = 2;                    // _FieldBased of the frames: 0, 1, 2, or kFieldBasedNone
    std::vector<PulldownSegment> pulldown; // empty: no pulldown; otherwise sorted, the first at frame 0
    std::vector<int> sceneStarts;          // film frames where a new scene begins
    std::vector<VideoSection> video{};     // sections shot as video, over whatever film is there
};

struct FrameFields {
    int topFilm;
    int bottomFilm;
};

// Film frame of pattern time field f, counting the first film frame of the pattern as 0.
inline int PatternFilmOfField(int f)
{
    static constexpr int kFilmOfPosition[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    return 4 * (f / 10) + kFilmOfPosition[f % 10];
}

// The film frames of clip frame n's two fields.
inline FrameFields FieldsOfFrame(const ClipPlan& plan, int n)
{
    for (const VideoSection& section : plan.video)
        if (n >= section.first && n <= section.last) {
            const int earlier = kVideoFilmBase + 2 * n;
            return plan.fieldBased == 1 ? FrameFields{earlier + 1, earlier} : FrameFields{earlier, earlier + 1};
        }
    if (plan.pulldown.empty())
        return {n, n};
    int filmBase = 0;
    size_t segment = 0;
    while (segment + 1 < plan.pulldown.size() && plan.pulldown[segment + 1].firstFrame <= n) {
        const PulldownSegment& s = plan.pulldown[segment];
        const int lastLocal = plan.pulldown[segment + 1].firstFrame - 1 - s.firstFrame;
        filmBase += PatternFilmOfField(2 * (lastLocal + s.phase) + 1) - PatternFilmOfField(2 * s.phase) + 1;
        ++segment;
    }
    const PulldownSegment& s = plan.pulldown[segment];
    const int k = n - s.firstFrame + s.phase;
    const int earlier = filmBase + PatternFilmOfField(2 * k) - PatternFilmOfField(2 * s.phase);
    const int later = filmBase + PatternFilmOfField(2 * k + 1) - PatternFilmOfField(2 * s.phase);
    const bool bottomFirst = plan.fieldBased == 1;
    return bottomFirst ? FrameFields{later, earlier} : FrameFields{earlier, later};
}

struct Field {
    int film;
    bool top;
};

// Field f of the clip after SeparateFields (the earlier field of each frame first). The clip must have a
// field order (_FieldBased 1 or 2), as SeparateFields needs one.
inline Field FieldOfSeparated(const ClipPlan& plan, int f)
{
    const FrameFields fields = FieldsOfFrame(plan, f / 2);
    const bool top = (f % 2 == 0) == (plan.fieldBased != 1);
    return {top ? fields.topFilm : fields.bottomFilm, top};
}

inline int SceneOfFilm(const ClipPlan& plan, int film)
{
    int scene = 0;
    for (int start : plan.sceneStarts)
        if (start > 0 && start <= film)
            ++scene;
    return scene;
}

// The design level of plane `plane` at frame pixel (x, y) (luma coordinates) of film frame `film`.
inline int DesignLevel(Family family, int plane, int x, int y, int film, int scene, int width)
{
    const bool chroma = family == Family::Yuv && plane > 0;
    const int white = family == Family::Rgb ? kRgbWhite : kLumaWhite;
    const int black = family == Family::Rgb ? kRgbBlack : kLumaBlack;
    if (y < kCodeRows && width >= kMinimumWidth) {
        if (x < kMinimumWidth) {
            if (chroma)
                return kChromaNeutral;
            const bool on = x < kBlockWidth ? y % 2 == 0 : ((film >> (x / kBlockWidth - 1)) & 1) != 0;
            return on ? white : black;
        }
    }
    const int barX = width > 0 ? (film * kBarStep) % width : 0;
    if (x >= barX && x < barX + kBarWidth)
        return chroma ? kChromaNeutral : white;
    static constexpr int kYuvBackground[6][3] = {{60, 128, 128},  {80, 100, 170},  {100, 90, 110},
                                                 {70, 170, 120},  {120, 110, 150}, {90, 150, 90}};
    static constexpr int kRgbBackground[6][3] = {{60, 60, 60},   {160, 50, 50},  {50, 130, 60},
                                                 {50, 70, 170},  {160, 150, 40}, {130, 50, 150}};
    const int index = scene % 6;
    if (family == Family::Rgb)
        return kRgbBackground[index][plane];
    return kYuvBackground[index][family == Family::Gray ? 0 : plane];
}

struct Reading {
    bool valid = false;
    int film = 0;
    bool top = false;
};

// Reads one row of the code strip; sampleAt(x) gives plane 0 (luma, or R) of that row as an 8-bit level.
// For a field use row kFieldCodeRow; for a woven frame an even row (0-6) gives its top field, an odd
// row its bottom field.
template <class SampleAt>
Reading ReadCodeRow(SampleAt sampleAt)
{
    Reading reading;
    reading.valid = true;
    auto bit = [&](int block) {
        const double level = sampleAt(block * kBlockWidth + kBlockWidth / 2);
        if (level > 96 && level < 160)
            reading.valid = false;
        return level >= 128;
    };
    reading.top = bit(0);
    for (int b = 0; b < kBits; ++b)
        if (bit(b + 1))
            reading.film |= 1 << b;
    return reading;
}

} // namespace TestPattern

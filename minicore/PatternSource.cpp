// The test-pattern source filter: its frames, optional telecine and the failures a script asks for.
#include "minicore/PatternSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "minicore/FilterSupport.h"

namespace MiniCore {

namespace {

TestPattern::Family FamilyOf(const VSVideoFormat& format)
{
    if (format.colorFamily == cfRGB)
        return TestPattern::Family::Rgb;
    return format.colorFamily == cfGray ? TestPattern::Family::Gray : TestPattern::Family::Yuv;
}

// A design level in the sample values of format: limited range for YUV and Gray, full range for RGB.
double ScaleLevel(const VSVideoFormat& format, int plane, int level)
{
    // Planes 1 and 2 of RGB are not chroma, so the plane number alone would not do.
    const bool chroma = format.colorFamily == cfYUV && plane > 0;
    // Float luma maps 16..235 to 0..1; float chroma is centred on zero, so 128 gives 0 and 240
    // gives 0.5.
    if (format.sampleType == stFloat) {
        if (format.colorFamily == cfRGB)
            return level / 255.0;
        return chroma ? (level - 128) / 224.0 : (level - 16) / 219.0;
    }
    // Full range stretches so that 255 reaches the highest code: at 10 bits 255 gives 1023 and 128
    // gives about 513.5, still unrounded here.
    if (format.colorFamily == cfRGB)
        return static_cast<double>(level) * static_cast<double>((int64_t{1} << format.bitsPerSample) - 1) / 255.0;
    // Limited range scales by a power of two: at 10 bits 16 becomes 64 and 235 becomes 940. The
    // shift needs at least 8 bits per sample.
    return static_cast<double>(int64_t{level} << (format.bitsPerSample - 8));
}

// Plane column of the first sample at or right of luma column x.
int PlaneColumn(int x, int ssW)
{
    return (x + (1 << ssW) - 1) >> ssW;
}

// Sets columns [from, to) of a plane row to one design level. A row is a few runs of one level each, so
// filling runs (which the compiler turns into wide stores) replaces a per-sample evaluation of the
// layout.
void FillLevel(uint8_t* row, int from, int to, const VSVideoFormat& format, int plane, int level)
{
    // Rounding can leave a run empty: with ssW 1 and width 720, a bar starting at column 719
    // begins at plane column 360, past the last sample. Returning here keeps row[from] from being
    // touched.
    if (from >= to)
        return;
    StoreSample(row, from, format, ScaleLevel(format, plane, level));
    const int bytes = format.bytesPerSample;
    if (bytes == 1) {
        std::memset(row + from, row[from], static_cast<size_t>(to - from));
        return;
    }
    for (int x = from + 1; x < to; ++x)
        std::memcpy(row + static_cast<ptrdiff_t>(x) * bytes, row + static_cast<ptrdiff_t>(from) * bytes,
                    static_cast<size_t>(bytes));
}

// One plane row of the layout of TestPattern::DesignLevel: the background, the bar over it, and the code
// strip over both, the precedence DesignLevel gives them. The levels of the background and the bar are
// taken from DesignLevel below the strip, at a column outside the bar and at the bar's first column.
void DrawRow(uint8_t* row, int planeWidth, const VSVideoFormat& format, TestPattern::Family family, int plane, int ssW,
             int lumaY, int film, int scene, int width)
{
    using namespace TestPattern;
    const int belowStrip = kCodeRows;
    const int barX = width > 0 ? (film * kBarStep) % width : 0;
    // Any column outside the bar gives the background level. Column 0 serves unless the bar starts
    // there, and then the first column right of the bar does.
    const int outsideBar = barX > 0 ? 0 : kBarWidth;
    FillLevel(row, 0, planeWidth, format, plane, DesignLevel(family, plane, outsideBar, belowStrip, film, scene, width));
    // Both ends round the same way, so a subsampled sample belongs to the bar exactly when its
    // luma column x << ssW does. A bar that passes the right edge is cut off, not wrapped.
    FillLevel(row, PlaneColumn(barX, ssW), std::min(planeWidth, PlaneColumn(barX + kBarWidth, ssW)), format, plane,
              DesignLevel(family, plane, barX, belowStrip, film, scene, width));
    if (lumaY >= kCodeRows || width < kMinimumWidth)
        return;
    const int stripEnd = std::min(planeWidth, PlaneColumn(kMinimumWidth, ssW));
    for (int x = 0; x < stripEnd; ++x)
        StoreSample(row, x, format, ScaleLevel(format, plane, DesignLevel(family, plane, x << ssW, lumaY, film, scene, width)));
}

struct PatternFilter {
    PatternSettings settings;
    VSVideoFormat alternateFormat{};
    // The seeking decoder's position (settings.seekSlip): the last frame asked for and how far off
    // the frames it gives are.
    std::mutex seekMutex;
    int lastRequested = -1;
    int slip = 0;
};

// The frame the source gives for a request of frame n.
int FrameGiven(PatternFilter& filter, int n)
{
    if (filter.settings.seekSlip == 0)
        return n;
    const std::lock_guard<std::mutex> lock(filter.seekMutex);
    if (n != filter.lastRequested + 1)
        filter.slip = filter.settings.seekSlip;
    filter.lastRequested = n;
    return std::min(n + filter.slip, filter.settings.frames - 1);
}

const VSFrame* VS_CC PatternGetFrame(int n, int activationReason, void* instanceData, void**,
                                     VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi)
{
    if (activationReason != arInitial)
        return nullptr;
    PatternFilter* filter = static_cast<PatternFilter*>(instanceData);
    const PatternSettings& settings = filter->settings;
    if (settings.failingFrames.count(n)) {
        vsapi->setFilterError(("TestPattern: frame " + std::to_string(n) + " fails, as the script asks").c_str(),
                              frameCtx);
        return nullptr;
    }
    const bool odd = n % 2 == 1;
    const VSVideoFormat& format = settings.varyFormat && odd ? filter->alternateFormat : settings.format;
    int width = settings.width, height = settings.height;
    if (settings.varySize && odd) {
        width = std::max(width / 2 >> format.subSamplingW << format.subSamplingW, 1 << format.subSamplingW);
        height = std::max(height / 2 >> (format.subSamplingH + 1) << (format.subSamplingH + 1),
                          2 << format.subSamplingH);
    }
    VSFrame* frame = vsapi->newVideoFrame(&format, width, height, nullptr, core);
    const TestPattern::FrameFields fields = TestPattern::FieldsOfFrame(settings.plan, FrameGiven(*filter, n));
    const TestPattern::Family family = FamilyOf(format);
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        const int ssW = plane ? format.subSamplingW : 0, ssH = plane ? format.subSamplingH : 0;
        uint8_t* row = vsapi->getWritePtr(frame, plane);
        const ptrdiff_t stride = vsapi->getStride(frame, plane);
        const int planeWidth = vsapi->getFrameWidth(frame, plane);
        for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y, row += stride) {
            const int film = y % 2 == 0 ? fields.topFilm : fields.bottomFilm;
            DrawRow(row, planeWidth, format, family, plane, ssW, y << ssH, film,
                    TestPattern::SceneOfFilm(settings.plan, film), width);
        }
    }
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    if (settings.plan.fieldBased != TestPattern::kFieldBasedNone)
        vsapi->mapSetInt(props, "_FieldBased", settings.plan.fieldBased, maReplace);
    if (settings.fpsNum > 0) {
        int64_t num = settings.fpsDen, den = settings.fpsNum;
        ReduceRational(num, den);
        vsapi->mapSetInt(props, "_DurationNum", num, maReplace);
        vsapi->mapSetInt(props, "_DurationDen", den, maReplace);
    }
    if (settings.matrix >= 0)
        vsapi->mapSetInt(props, "_Matrix", settings.matrix, maReplace);
    return frame;
}

void VS_CC PatternFree(void* instanceData, VSCore*, const VSAPI*)
{
    delete static_cast<PatternFilter*>(instanceData);
}

} // namespace

VSNode* CreatePatternNode(const PatternSettings& settings, VSCore* core, std::string& error)
{
    const VSVideoFormat& format = settings.format;
    if (settings.width <= 0 || settings.height <= 0 || settings.width % (1 << format.subSamplingW) != 0 ||
        settings.height % (2 << format.subSamplingH) != 0) {
        error = "the size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                " does not fit " + VideoFormatName(format) + " (the height must allow two fields)";
        return nullptr;
    }
    if (settings.frames <= 0) {
        error = "a clip needs at least one frame";
        return nullptr;
    }
    if (settings.fpsNum < 0 || settings.fpsDen < 0 || (settings.fpsNum == 0) != (settings.fpsDen == 0)) {
        error = "invalid frame rate";
        return nullptr;
    }
    auto* filter = new PatternFilter{settings, {}, {}, -1, 0};
    VideoFormatFromId(filter->alternateFormat, VideoFormatId(format) == pfGray8 ? pfRGB24 : pfGray8);
    VSVideoInfo vi{};
    vi.format = settings.varyFormat ? VSVideoFormat{} : format;
    vi.width = settings.varySize ? 0 : settings.width;
    vi.height = settings.varySize ? 0 : settings.height;
    vi.numFrames = settings.frames;
    vi.fpsNum = settings.fpsNum;
    vi.fpsDen = settings.fpsDen;
    ReduceRational(vi.fpsNum, vi.fpsDen);
    return Api()->createVideoFilter2("TestPattern", &vi, PatternGetFrame, PatternFree, fmParallel, nullptr, 0,
                                     filter, core);
}

} // namespace MiniCore

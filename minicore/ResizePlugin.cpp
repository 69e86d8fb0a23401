// The built-in "resize" plugin with its Spline36 function, as a colour converter only: the output has the
// source's size and is integer RGB. YUV chroma is upsampled by repeating each sample (the real resizer
// interpolates with the spline); on pictures whose chroma is constant over each subsampled block both give
// the same values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "minicore/FilterSupport.h"

namespace MiniCore {

namespace {

// Turns YUV, Gray or RGB clips into integer RGB by passing each row through normalised floats.
// Spline36Create checks the arguments and both formats once and fixes the output format;
// Spline36GetFrame then loads each source row, widens the chroma and applies the matrix if the
// source is YUV, and stores three output rows. Whatever depends on frame properties, meaning the
// range and possibly the matrix, is decided per frame, so a clip that was accepted can still fail
// when a frame is requested. The instance is only read after creation, which suits the parallel
// mode it is registered with.
constexpr const char* kNoPathMessage =
    "Resize error: Resize error 3074: no path between colorspaces (2/2/2 => 0/2/2). May need to specify "
    "additional colorspace parameters.";
// Stands both for an explicit 2 and for a frame without _Matrix. Neither yields coefficients, so a
// YUV frame then fails unless matrix_in names a matrix.
constexpr int kMatrixUnspecified = 2;
constexpr int kColorRangeFull = 0;

// The green weight is not stored because the three weights sum to 1: for BT.709 it is 1 - 0.2126 -
// 0.0722 = 0.7152.
struct LumaCoefficients {
    double kr, kb;
};

// On false the coefficients are left as they were, so a caller must test the result before using
// them. A matrix added here is accepted by both the creation check and the per-frame check, but
// their error texts list the numbers by hand.
bool CoefficientsOfMatrix(int matrix, LumaCoefficients& coefficients)
{
    if (matrix == 1) { // BT.709
        coefficients = {0.2126, 0.0722};
        return true;
    }
    if (matrix == 5 || matrix == 6) { // BT.601 (BT.470BG and SMPTE 170M share the coefficients)
        coefficients = {0.299, 0.114};
        return true;
    }
    return false;
}

// The inherited vi describes the output once creation is done, so the input format needs its own
// copy in sourceFormat.
struct Spline36 : SingleSourceFilter {
    VSVideoFormat sourceFormat{};
    int matrixIn = -1; // -1: from each frame's _Matrix
};

// The largest integer sample of the format, 255 at 8 bits and 1023 at 10.
double Maximum(const VSVideoFormat& format)
{
    return static_cast<double>((int64_t{1} << format.bitsPerSample) - 1);
}

// A linear map of a plane's samples onto normalised values: luma, Gray and RGB to 0..1, chroma to
// -0.5..0.5.
struct Normalisation {
    // The defaults are the identity map, which is what float formats get.
    float scale = 1.0f;
    float offset = 0.0f;
};

// Gives the scale and offset for LoadRow, which computes sample * scale + offset. Integer formats
// need at least 8 bits, or the shift by bitsPerSample - 8 would be negative.
Normalisation NormalisationOf(const VSVideoFormat& format, bool chroma, bool fullRange)
{
    if (format.sampleType == stFloat)
        return {};
    const double maximum = Maximum(format);
    // Limited-range bounds are defined at 8 bits and grow with the depth: at 10 bits the factor is
    // 4, so luma runs from 64 to 940.
    const double scale8 = static_cast<double>(int64_t{1} << (format.bitsPerSample - 8));
    if (!chroma) {
        if (fullRange)
            return {static_cast<float>(1.0 / maximum), 0.0f};
        // At 8 bits, 16 maps to 0 and 235 to 219/219 = 1. The offset needs no scale8 because it
        // cancels: at 10 bits, 64 / (219 * 4) is again 16/219.
        return {static_cast<float>(1.0 / (219.0 * scale8)), static_cast<float>(-16.0 / 219.0)};
    }
    // The midpoint is the zero of chroma. In limited range at 8 bits, 128 gives 0, 240 gives
    // 112/224 = 0.5 and 16 gives -0.5.
    const double half = static_cast<double>(int64_t{1} << (format.bitsPerSample - 1));
    const double scale = fullRange ? 1.0 / maximum : 1.0 / (224.0 * scale8);
    return {static_cast<float>(scale), static_cast<float>(-half * scale)};
}

// Loads count samples of a plane row as normalised values. One loop per sample type, each a plain
// conversion the compiler vectorises (the file is built with the vectoriser at full strength).
void LoadRow(const uint8_t* row, int count, const VSVideoFormat& format, Normalisation n, float* __restrict out)
{
    // Float samples are taken over unchanged and n is ignored, so they must be 32 bits wide;
    // IsConvertibleSource admits no other float depth.
    if (format.sampleType == stFloat) {
        std::memcpy(out, row, sizeof(float) * static_cast<size_t>(count));
        return;
    }
    if (format.bytesPerSample == 1) {
        for (int x = 0; x < count; ++x)
            out[x] = static_cast<float>(row[x]) * n.scale + n.offset;
        return;
    }
    // Depths of 9 to 16 bits take two bytes per sample. Going through memcpy reads them without
    // casting the byte pointer to another type.
    for (int x = 0; x < count; ++x) {
        uint16_t sample;
        std::memcpy(&sample, row + 2 * x, 2);
        out[x] = static_cast<float>(sample) * n.scale + n.offset;
    }
}

// Repeats each subsampled chroma value over the luma columns it covers (ssW 0 or 1, the formats the
// converter takes).
void UpsampleRow(const float* __restrict chroma, int width, int ssW, float* __restrict out)
{
    if (ssW == 0) {
        std::memcpy(out, chroma, sizeof(float) * static_cast<size_t>(width));
        return;
    }
    // Writes pixels in pairs, so width must be even here. Chroma a, b becomes a, a, b, b.
    for (int x = 0; x < width / 2; ++x) {
        out[2 * x] = chroma[x];
        out[2 * x + 1] = chroma[x];
    }
}

// A normalised value as an integer sample of the given maximum, rounded and clamped to 0..maximum. The
// clamp is done on the integer, where it is a plain select, so that the loops below vectorise;
// normalised values lie within a few units of 0..1, far inside the int range.
inline int32_t ToSample(float value, float maximum, int32_t maximumSample)
{
    // The cast truncates towards zero, so adding 0.5 rounds positive values to the nearest
    // integer. At a maximum of 255, 0.5 becomes 127.5 + 0.5 = 128, while 1.002 becomes 256 and
    // needs the clamp below.
    const int32_t sample = static_cast<int32_t>(value * maximum + 0.5f); // negative values end at or below 0
    return sample < 0 ? 0 : sample > maximumSample ? maximumSample : sample;
}

// Stores normalised values as integer samples of 8 to 16 bits.
void StoreRow(const float* __restrict values, int count, const VSVideoFormat& format, uint8_t* __restrict row)
{
    const float maximum = static_cast<float>(Maximum(format));
    // Holds the same limit as maximum, as an integer for the clamp. Without the clamp, 256 would
    // wrap to 0 in the narrowing cast to uint8_t.
    const int32_t maximumSample = (int32_t{1} << format.bitsPerSample) - 1;
    if (format.bytesPerSample == 1) {
        for (int x = 0; x < count; ++x)
            row[x] = static_cast<uint8_t>(ToSample(values[x], maximum, maximumSample));
        return;
    }
    for (int x = 0; x < count; ++x) {
        const uint16_t sample = static_cast<uint16_t>(ToSample(values[x], maximum, maximumSample));
        std::memcpy(row + 2 * x, &sample, 2);
    }
}

// One row of YUV (normalised, chroma at full width) as normalised R, G, B.
void YuvToRgbRow(const float* __restrict luma, const float* __restrict cb, const float* __restrict cr, int width,
                 float kr, float kb, float* __restrict r, float* __restrict g, float* __restrict b)
{
    // Solves luma = kr * R + kg * G + kb * B for green, with kg = 1 - kr - kb.
    const float inverseKg = 1.0f / (1.0f - kr - kb);
    for (int x = 0; x < width; ++x) {
        // Red and blue must come first, since green is computed from them, and they are used
        // before any clamping. For BT.709 with 8-bit limited Y 63, Cb 102, Cr 240, luma is 47/219
        // = 0.2146 and cr is 0.5, so r is 0.2146 + 0.7874 = 1.002, which StoreRow clamps to 255.
        r[x] = luma[x] + 2.0f * (1.0f - kr) * cr[x];
        b[x] = luma[x] + 2.0f * (1.0f - kb) * cb[x];
        g[x] = (luma[x] - kr * r[x] - kb * b[x]) * inverseKg;
    }
}

const VSFrame* VS_CC Spline36GetFrame(int n, int activationReason, void* instanceData, void**,
                                      VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi)
{
    const Spline36* filter = static_cast<const Spline36*>(instanceData);
    const VSFrame* source = SourceFrameWhenReady(n, activationReason, filter->source, frameCtx, vsapi);
    if (!source)
        return nullptr;
    // The source frame is held from here on, so each way out below has to free it.
    const VSMap* sourceProps = vsapi->getFramePropertiesRO(source);
    const VSVideoFormat& in = filter->sourceFormat;
    int error = peSuccess;
    // Full range is 0, which is also what mapGetInt returns for an absent key, so the error test
    // is what tells the two apart. Without the property, YUV and Gray count as limited range. The
    // lookup has to stay left of the error test, because it sets error.
    const bool fullRange = vsapi->mapGetInt(sourceProps, "_ColorRange", 0, &error) == kColorRangeFull &&
                           error == peSuccess && in.colorFamily != cfRGB;
    LumaCoefficients coefficients{};
    if (in.colorFamily == cfYUV) {
        int matrix = filter->matrixIn;
        // A matrix given at creation overrides the frame's property; the property is read only
        // when none was given.
        if (matrix < 0) {
            matrix = static_cast<int>(vsapi->mapGetInt(sourceProps, "_Matrix", 0, &error));
            if (error != peSuccess)
                matrix = kMatrixUnspecified;
        }
        // Checked before the output frame is allocated, so only the source has to be released on
        // failure.
        if (matrix == kMatrixUnspecified || !CoefficientsOfMatrix(matrix, coefficients)) {
            vsapi->freeFrame(source);
            const std::string message = matrix == kMatrixUnspecified
                                            ? std::string(kNoPathMessage)
                                            : "Resize error: this core converts the matrices 1, 5 and 6 only, not " +
                                                  std::to_string(matrix);
            vsapi->setFilterError(message.c_str(), frameCtx);
            return nullptr;
        }
    }
    const VSVideoFormat& outFormat = filter->vi.format;
    // Passing source as the property source carries its frame properties over to the new frame;
    // those that no longer fit RGB are corrected at the end.
    VSFrame* frame = vsapi->newVideoFrame(&outFormat, filter->vi.width, filter->vi.height, source, core);
    const int width = filter->vi.width;
    const bool yuv = in.colorFamily == cfYUV;
    // RGB is always full range; _ColorRange applies to YUV and Gray only.
    const Normalisation lumaMap = NormalisationOf(in, false, fullRange || in.colorFamily == cfRGB);
    // Used for YUV only. For the other families the chroma flag is false and the result goes
    // unread.
    const Normalisation chromaMap = NormalisationOf(in, yuv, fullRange);
    const float kr = static_cast<float>(coefficients.kr), kb = static_cast<float>(coefficients.kb);
    // Rows of normalised values: the three inputs at full width, the subsampled chroma, the three outputs.
    std::vector<float> scratch(7 * static_cast<size_t>(width));
    // Each pointer marks one row of width floats inside scratch. The buffer belongs to this call
    // rather than to the instance, because several frames may be processed at once.
    float* input[3] = {scratch.data(), scratch.data() + width, scratch.data() + 2 * width};
    float* subsampled = scratch.data() + 3 * width;
    float* output[3] = {scratch.data() + 4 * width, scratch.data() + 5 * width, scratch.data() + 6 * width};
    for (int y = 0; y < filter->vi.height; ++y) {
        if (in.colorFamily == cfGray) {
            LoadRow(vsapi->getReadPtr(source, 0) + y * vsapi->getStride(source, 0), width, in, lumaMap, output[0]);
            // Gray has no chroma to mix in, so the same row serves as red, green and blue.
            std::memcpy(output[1], output[0], sizeof(float) * static_cast<size_t>(width));
            std::memcpy(output[2], output[0], sizeof(float) * static_cast<size_t>(width));
        } else if (!yuv) {
            for (int plane = 0; plane < 3; ++plane)
                LoadRow(vsapi->getReadPtr(source, plane) + y * vsapi->getStride(source, plane), width, in, lumaMap,
                        output[plane]);
        } else {
            LoadRow(vsapi->getReadPtr(source, 0) + y * vsapi->getStride(source, 0), width, in, lumaMap, input[0]);
            // With 4:2:0, luma rows 4 and 5 both use chroma row 2, which is loaded and widened
            // again for each of them.
            const int chromaY = y >> in.subSamplingH;
            const int chromaWidth = width >> in.subSamplingW;
            for (int plane = 1; plane < 3; ++plane) {
                LoadRow(vsapi->getReadPtr(source, plane) + chromaY * vsapi->getStride(source, plane), chromaWidth, in,
                        chromaMap, subsampled);
                UpsampleRow(subsampled, width, in.subSamplingW, input[plane]);
            }
            YuvToRgbRow(input[0], input[1], input[2], width, kr, kb, output[0], output[1], output[2]);
        }
        for (int plane = 0; plane < 3; ++plane)
            StoreRow(output[plane], width, outFormat,
                     vsapi->getWritePtr(frame, plane) + y * vsapi->getStride(frame, plane));
    }
    vsapi->freeFrame(source);
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    // The copied properties still describe the source. Matrix 0 marks RGB, and a chroma location
    // has no meaning without subsampled planes.
    vsapi->mapSetInt(props, "_Matrix", 0, maReplace);
    vsapi->mapSetInt(props, "_ColorRange", kColorRangeFull, maReplace);
    vsapi->mapDeleteKey(props, "_ChromaLocation");
    return frame;
}

bool IsConvertibleSource(const VSVideoFormat& format)
{
    // Admits 4:4:4, 4:2:2 and 4:2:0, the layouts UpsampleRow and the row shift can handle.
    // Vertical subsampling alone (4:4:0) fails the last comparison, and 4:1:1 fails the limit on
    // subSamplingW.
    if (format.colorFamily == cfYUV)
        return format.sampleType == stInteger && format.bitsPerSample <= 16 && format.subSamplingW <= 1 &&
               format.subSamplingH <= format.subSamplingW;
    return format.colorFamily == cfRGB || format.colorFamily == cfGray
               ? (format.sampleType == stInteger ? format.bitsPerSample <= 16 : format.bitsPerSample == 32)
               : false;
}

void VS_CC Spline36Create(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    // The registered signature lists many more arguments than these. Rejecting the rest by name
    // keeps a script from believing that, say, dither_type had an effect. This runs before the
    // clip reference is taken, so the early return has nothing to release.
    static const char* const kSupported[] = {"clip", "width", "height", "format", "matrix_in"};
    for (int key = 0; key < vsapi->mapNumKeys(in); ++key) {
        const std::string name = vsapi->mapGetKey(in, key);
        if (std::find(std::begin(kSupported), std::end(kSupported), name) == std::end(kSupported))
            return FailCreation(out, "Spline36: argument " + name + " is not supported by this core");
    }
    auto filter = std::make_unique<Spline36>();
    filter->source = vsapi->mapGetNode(in, "clip", 0, nullptr);
    filter->vi = *vsapi->getVideoInfo(filter->source);
    filter->sourceFormat = filter->vi.format;
    // Releases the clip reference, which the unique_ptr does not do when it deletes the filter.
    // Each failure after mapGetNode must go through here.
    auto fail = [&](const std::string& message) {
        vsapi->freeNode(filter->source);
        FailCreation(out, message);
    };
    if (!VideoInfo::HasConstantFormatAndSize(filter->vi))
        return fail("Spline36: this core converts clips of constant format and dimensions only");
    // Omitted dimensions default to the clip's own, so only a real change of size is refused.
    if (OptionalInt(in, "width", filter->vi.width) != filter->vi.width ||
        OptionalInt(in, "height", filter->vi.height) != filter->vi.height)
        return fail("Spline36: this core converts formats only and does not scale");
    // Without a format argument the target is the source's format, so a YUV or Gray clip then
    // fails the RGB check below.
    const int64_t formatId = OptionalInt(in, "format", VideoFormatId(filter->vi.format));
    VSVideoFormat target;
    // The range test precedes the cast, which would otherwise wrap a too large or negative id into
    // some other valid-looking one.
    if (formatId < 0 || formatId > UINT32_MAX || !VideoFormatFromId(target, static_cast<uint32_t>(formatId)))
        return fail("Spline36: invalid format");
    if (target.colorFamily != cfRGB || target.sampleType != stInteger || target.bitsPerSample > 16)
        return fail("Spline36: this core converts to integer RGB of 8 to 16 bits only, not " + VideoFormatName(target));
    if (!IsConvertibleSource(filter->sourceFormat))
        return fail("Spline36: this core does not convert from " + VideoFormatName(filter->sourceFormat));
    filter->matrixIn = static_cast<int>(OptionalInt(in, "matrix_in", -1));
    LumaCoefficients unused;
    // An unsupported matrix is reported at creation rather than on the first frame. The
    // coefficients are only a by-product here.
    if (filter->matrixIn >= 0 && filter->matrixIn != kMatrixUnspecified &&
        !CoefficientsOfMatrix(filter->matrixIn, unused))
        return fail("Spline36: this core converts the matrices 1, 5 and 6 only, not " +
                    std::to_string(filter->matrixIn));
    // An explicit 2 carries no information, so it is treated like an omitted argument and the
    // frame's _Matrix decides.
    if (filter->matrixIn == kMatrixUnspecified)
        filter->matrixIn = -1;
    // Replaced only now, since the checks above still need the clip's own format in vi.
    filter->vi.format = target;
    // Output frame n needs source frame n and no other, which is what strict spatial promises the
    // core.
    const VSFilterDependency dependency{filter->source, rpStrictSpatial};
    // From here the instance belongs to the core, which disposes of it through
    // FreeSingleSourceFilter.
    Spline36* instance = filter.release();
    vsapi->createVideoFilter(out, "Spline36", &instance->vi, Spline36GetFrame, FreeSingleSourceFilter<Spline36>,
                             fmParallel, &dependency, 1, instance, core);
}

} // namespace

void RegisterResizePlugin(VSCore* core)
{
    VSPlugin* plugin = NewPlugin(core, "");
    const VSPLUGINAPI* api = PluginApi();
    api->configPlugin("com.vapoursynth.resize", "resize", "VapourSynth Resize", VS_MAKE_VERSION(1, 0),
                      VAPOURSYNTH_API_VERSION, 0, plugin);
    api->registerFunction(
        "Spline36",
        "clip:vnode;width:int:opt;height:int:opt;format:int:opt;matrix:int:opt;matrix_s:data:opt;"
        "transfer:int:opt;transfer_s:data:opt;primaries:int:opt;primaries_s:data:opt;range:int:opt;"
        "range_s:data:opt;chromaloc:int:opt;chromaloc_s:data:opt;matrix_in:int:opt;matrix_in_s:data:opt;"
        "transfer_in:int:opt;transfer_in_s:data:opt;primaries_in:int:opt;primaries_in_s:data:opt;"
        "range_in:int:opt;range_in_s:data:opt;chromaloc_in:int:opt;chromaloc_in_s:data:opt;"
        "filter_param_a:float:opt;filter_param_b:float:opt;resample_filter_uv:data:opt;"
        "filter_param_a_uv:float:opt;filter_param_b_uv:float:opt;dither_type:data:opt;cpu_type:data:opt;"
        "prefer_props:int:opt;src_left:float:opt;src_top:float:opt;src_width:float:opt;src_height:float:opt;"
        "nominal_luminance:float:opt;",
        "clip:vnode;", Spline36Create, nullptr, plugin);
    plugin->loading = false;
}

} // namespace MiniCore

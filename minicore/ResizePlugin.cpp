// The built-in "resize" plugin with its Spline36 function, as a colour converter only: the output has the
// source's size and is integer RGB. YUV chroma is upsampled by repeating each sample (the real resizer
// interpolates with the spline); on pictures whose chroma is constant over each subsampled block both give
// the same values.
#include <algorithm>
#include <cmath>

#include "minicore/FilterSupport.h"

namespace MiniCore {

namespace {

constexpr const char* kNoPathMessage =
    "Resize error: Resize error 3074: no path between colorspaces (2/2/2 => 0/2/2). May need to specify "
    "additional colorspace parameters.";
constexpr int kMatrixUnspecified = 2;
constexpr int kColorRangeFull = 0;

struct LumaCoefficients {
    double kr, kb;
};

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

struct Spline36 : SingleSourceFilter {
    VSVideoFormat sourceFormat{};
    int matrixIn = -1; // -1: from each frame's _Matrix
};

double Maximum(const VSVideoFormat& format)
{
    return static_cast<double>((int64_t{1} << format.bitsPerSample) - 1);
}

// Luma (or Gray) sample as a 0..1 value.
double NormalizedLuma(double sample, const VSVideoFormat& format, bool fullRange)
{
    if (format.sampleType == stFloat)
        return sample;
    if (fullRange)
        return sample / Maximum(format);
    const double scale = static_cast<double>(int64_t{1} << (format.bitsPerSample - 8));
    return (sample / scale - 16.0) / 219.0;
}

// Chroma sample as a -0.5..0.5 value.
double NormalizedChroma(double sample, const VSVideoFormat& format, bool fullRange)
{
    const double half = static_cast<double>(int64_t{1} << (format.bitsPerSample - 1));
    if (fullRange)
        return (sample - half) / Maximum(format);
    const double scale = static_cast<double>(int64_t{1} << (format.bitsPerSample - 8));
    return (sample - half) / (224.0 * scale);
}

const VSFrame* VS_CC Spline36GetFrame(int n, int activationReason, void* instanceData, void**,
                                      VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi)
{
    const Spline36* filter = static_cast<const Spline36*>(instanceData);
    const VSFrame* source = SourceFrameWhenReady(n, activationReason, filter->source, frameCtx, vsapi);
    if (!source)
        return nullptr;
    const VSMap* sourceProps = vsapi->getFramePropertiesRO(source);
    const VSVideoFormat& in = filter->sourceFormat;
    int error = peSuccess;
    const bool fullRange = vsapi->mapGetInt(sourceProps, "_ColorRange", 0, &error) == kColorRangeFull &&
                           error == peSuccess && in.colorFamily != cfRGB;
    LumaCoefficients coefficients{};
    if (in.colorFamily == cfYUV) {
        int matrix = filter->matrixIn;
        if (matrix < 0) {
            matrix = static_cast<int>(vsapi->mapGetInt(sourceProps, "_Matrix", 0, &error));
            if (error != peSuccess)
                matrix = kMatrixUnspecified;
        }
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
    VSFrame* frame = vsapi->newVideoFrame(&filter->vi.format, filter->vi.width, filter->vi.height, source, core);
    const uint8_t* planes[3] = {};
    ptrdiff_t strides[3] = {};
    for (int plane = 0; plane < in.numPlanes; ++plane) {
        planes[plane] = vsapi->getReadPtr(source, plane);
        strides[plane] = vsapi->getStride(source, plane);
    }
    auto sampleAt = [&](int plane, int x, int y) { return LoadSample(planes[plane] + y * strides[plane], x, in); };
    const VSVideoFormat& outFormat = filter->vi.format;
    const double outMaximum = Maximum(outFormat);
    for (int y = 0; y < filter->vi.height; ++y) {
        uint8_t* outRows[3];
        for (int plane = 0; plane < 3; ++plane)
            outRows[plane] = vsapi->getWritePtr(frame, plane) + y * vsapi->getStride(frame, plane);
        for (int x = 0; x < filter->vi.width; ++x) {
            double rgb[3];
            if (in.colorFamily == cfYUV) {
                const int cx = x >> in.subSamplingW, cy = y >> in.subSamplingH;
                const double luma = NormalizedLuma(sampleAt(0, x, y), in, fullRange);
                const double cb = NormalizedChroma(sampleAt(1, cx, cy), in, fullRange);
                const double cr = NormalizedChroma(sampleAt(2, cx, cy), in, fullRange);
                const double kg = 1.0 - coefficients.kr - coefficients.kb;
                rgb[0] = luma + 2.0 * (1.0 - coefficients.kr) * cr;
                rgb[2] = luma + 2.0 * (1.0 - coefficients.kb) * cb;
                rgb[1] = (luma - coefficients.kr * rgb[0] - coefficients.kb * rgb[2]) / kg;
            } else if (in.colorFamily == cfGray) {
                rgb[0] = rgb[1] = rgb[2] = NormalizedLuma(sampleAt(0, x, y), in, fullRange);
            } else {
                for (int plane = 0; plane < 3; ++plane)
                    rgb[plane] = in.sampleType == stFloat ? sampleAt(plane, x, y) : sampleAt(plane, x, y) / Maximum(in);
            }
            for (int plane = 0; plane < 3; ++plane)
                StoreSample(outRows[plane], x, outFormat, std::min(1.0, std::max(0.0, rgb[plane])) * outMaximum);
        }
    }
    vsapi->freeFrame(source);
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    vsapi->mapSetInt(props, "_Matrix", 0, maReplace);
    vsapi->mapSetInt(props, "_ColorRange", kColorRangeFull, maReplace);
    vsapi->mapDeleteKey(props, "_ChromaLocation");
    return frame;
}

bool IsConvertibleSource(const VSVideoFormat& format)
{
    if (format.colorFamily == cfYUV)
        return format.sampleType == stInteger && format.bitsPerSample <= 16 && format.subSamplingW <= 1 &&
               format.subSamplingH <= format.subSamplingW;
    return format.colorFamily == cfRGB || format.colorFamily == cfGray
               ? (format.sampleType == stInteger ? format.bitsPerSample <= 16 : format.bitsPerSample == 32)
               : false;
}

void VS_CC Spline36Create(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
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
    auto fail = [&](const std::string& message) {
        vsapi->freeNode(filter->source);
        FailCreation(out, message);
    };
    if (!HasConstantFormatAndSize(filter->vi))
        return fail("Spline36: this core converts clips of constant format and dimensions only");
    if (OptionalInt(in, "width", filter->vi.width) != filter->vi.width ||
        OptionalInt(in, "height", filter->vi.height) != filter->vi.height)
        return fail("Spline36: this core converts formats only and does not scale");
    const int64_t formatId = OptionalInt(in, "format", VideoFormatId(filter->vi.format));
    VSVideoFormat target;
    if (formatId < 0 || formatId > UINT32_MAX || !VideoFormatFromId(target, static_cast<uint32_t>(formatId)))
        return fail("Spline36: invalid format");
    if (target.colorFamily != cfRGB || target.sampleType != stInteger || target.bitsPerSample > 16)
        return fail("Spline36: this core converts to integer RGB of 8 to 16 bits only, not " + VideoFormatName(target));
    if (!IsConvertibleSource(filter->sourceFormat))
        return fail("Spline36: this core does not convert from " + VideoFormatName(filter->sourceFormat));
    filter->matrixIn = static_cast<int>(OptionalInt(in, "matrix_in", -1));
    LumaCoefficients unused;
    if (filter->matrixIn >= 0 && filter->matrixIn != kMatrixUnspecified &&
        !CoefficientsOfMatrix(filter->matrixIn, unused))
        return fail("Spline36: this core converts the matrices 1, 5 and 6 only, not " +
                    std::to_string(filter->matrixIn));
    if (filter->matrixIn == kMatrixUnspecified)
        filter->matrixIn = -1;
    filter->vi.format = target;
    const VSFilterDependency dependency{filter->source, rpStrictSpatial};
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

// The built-in "ffms2" source plugin: opens a video file through Debian's FFMS2 library and gives its
// frames in the file's own format, with the identifier, namespace and function name a real core's
// FFMS2 plugin has, so that the tool finds it the same way on both.
#include <ffms.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>
#include <sys/stat.h>

#include "minicore/FilterSupport.h"

namespace MiniCore {

namespace {

// The library's values of ColorRange and "unspecified" for matrix, primaries and transfer.
constexpr int kFfmsUnspecified = 2;

// The pixel formats frames are given in: every planar layout of the core's YUV, Gray and RGB integer
// formats that FFmpeg decodes to. FFMS2 converts anything else to the closest of them.
struct PixelFormat {
    // Turned into a number by FFMS_GetPixFmt at run time, since FFmpeg's format numbers can differ
    // between its versions.
    const char* ffmpegName;
    int colorFamily;
    int bits;
    // Powers of two: 1 halves the chroma width and 2 quarters it, so yuv411p with 2, 0 has chroma
    // a quarter as wide and of full height.
    int subSamplingW;
    int subSamplingH;
};

// Used twice by ChooseOutputFormat: as the list of formats the library may convert to, and to find
// the core's format for the one it chose. A row added here takes part in both.
constexpr PixelFormat kPixelFormats[] = {
    {"yuv420p", cfYUV, 8, 1, 1},       {"yuv422p", cfYUV, 8, 1, 0},       {"yuv444p", cfYUV, 8, 0, 0},
    {"yuv410p", cfYUV, 8, 2, 2},       {"yuv411p", cfYUV, 8, 2, 0},       {"yuv440p", cfYUV, 8, 0, 1},
    {"yuv420p9le", cfYUV, 9, 1, 1},    {"yuv422p9le", cfYUV, 9, 1, 0},    {"yuv444p9le", cfYUV, 9, 0, 0},
    {"yuv420p10le", cfYUV, 10, 1, 1},  {"yuv422p10le", cfYUV, 10, 1, 0},  {"yuv444p10le", cfYUV, 10, 0, 0},
    {"yuv420p12le", cfYUV, 12, 1, 1},  {"yuv422p12le", cfYUV, 12, 1, 0},  {"yuv444p12le", cfYUV, 12, 0, 0},
    {"yuv420p14le", cfYUV, 14, 1, 1},  {"yuv422p14le", cfYUV, 14, 1, 0},  {"yuv444p14le", cfYUV, 14, 0, 0},
    {"yuv420p16le", cfYUV, 16, 1, 1},  {"yuv422p16le", cfYUV, 16, 1, 0},  {"yuv444p16le", cfYUV, 16, 0, 0},
    {"gray", cfGray, 8, 0, 0},         {"gray10le", cfGray, 10, 0, 0},    {"gray12le", cfGray, 12, 0, 0},
    {"gray16le", cfGray, 16, 0, 0},    {"gbrp", cfRGB, 8, 0, 0},          {"gbrp10le", cfRGB, 10, 0, 0},
    {"gbrp12le", cfRGB, 12, 0, 0},     {"gbrp16le", cfRGB, 16, 0, 0},
};

// Error storage for the library's calls. info points into the buffer of the same object, so it
// must be used in place: a copy would still write to the original's buffer.
struct ErrorText {
    char buffer[1024] = {};
    FFMS_ErrorInfo info{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof buffer, buffer};
    std::string Text() const { return buffer[0] ? buffer : "unknown error"; }
};

// The frames last made, kept because this core has no frame cache: a field clip asks for every frame
// twice and a metrics filter for its neighbours too, from several threads in no order, and each
// request the decoder cannot serve from its position is a seek back to a key frame.
constexpr std::size_t kRecentFrames = 32;

struct Ffms2Source {
    FFMS_VideoSource* video = nullptr;
    VSVideoInfo vi{};
    bool planarRgb = false; // FFmpeg stores planar RGB as G, B, R
    std::mutex decoding;     // one video source decodes one frame at a time; guards recent too
    std::deque<std::pair<int, const VSFrame*>> recent; // (frame number, a reference), the newest last
};

// An unknown value leaves the key out of the frame instead of storing a placeholder.
void SetIntIfKnown(VSMap* props, const char* key, int value, bool known, const VSAPI* vsapi)
{
    if (known)
        vsapi->mapSetInt(props, key, value, maReplace);
}

void CopyProperties(const FFMS_Frame& decoded, const Ffms2Source& source, VSMap* props, const VSAPI* vsapi)
{
    // 0 is progressive, 1 bottom field first and 2 top field first; the field order is looked at
    // only for an interlaced frame.
    vsapi->mapSetInt(props, "_FieldBased", decoded.InterlacedFrame ? (decoded.TopFieldFirst ? 2 : 1) : 0,
                     maReplace);
    if (source.vi.fpsNum > 0) {
        // A frame's duration is the inverse of the clip's rate, so 30000/1001 frames a second
        // gives 1001/30000 of a second. It comes from the clip and not from the frame's own
        // timestamps, so it is the same for every frame.
        int64_t num = source.vi.fpsDen, den = source.vi.fpsNum;
        ReduceRational(num, den);
        vsapi->mapSetInt(props, "_DurationNum", num, maReplace);
        vsapi->mapSetInt(props, "_DurationDen", den, maReplace);
    }
    SetIntIfKnown(props, "_Matrix", decoded.ColorSpace, decoded.ColorSpace != kFfmsUnspecified, vsapi);
    SetIntIfKnown(props, "_Primaries", decoded.ColorPrimaries, decoded.ColorPrimaries != kFfmsUnspecified, vsapi);
    SetIntIfKnown(props, "_Transfer", decoded.TransferCharateristics,
                  decoded.TransferCharateristics != kFfmsUnspecified, vsapi);
    // The two sides number this differently: for VapourSynth 0 is full range (JPEG) and 1 is
    // limited (MPEG). Any other value counts as unknown.
    SetIntIfKnown(props, "_ColorRange", decoded.ColorRange == FFMS_CR_JPEG ? 0 : 1,
                  decoded.ColorRange == FFMS_CR_JPEG || decoded.ColorRange == FFMS_CR_MPEG, vsapi);
    // FFmpeg counts chroma locations from "unspecified" = 0; VapourSynth from "left" = 0.
    SetIntIfKnown(props, "_ChromaLocation", decoded.ChromaLocation - 1, decoded.ChromaLocation > 0, vsapi);
    const char pictureType[2] = {decoded.PictType, 0};
    if (decoded.PictType)
        vsapi->mapSetData(props, "_PictType", pictureType, 1, dtUtf8, maReplace);
}

const VSFrame* VS_CC Ffms2GetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                   VSCore* core, const VSAPI* vsapi)
{
    if (activationReason != arInitial)
        return nullptr;
    Ffms2Source* source = static_cast<Ffms2Source*>(instanceData);
    std::lock_guard<std::mutex> lock(source->decoding);
    for (const auto& [number, kept] : source->recent)
        if (number == n)
            return vsapi->addFrameRef(kept);
    ErrorText error;
    const FFMS_Frame* decoded = FFMS_GetFrame(source->video, n, &error.info);
    if (!decoded) {
        vsapi->setFilterError(("Source: frame " + std::to_string(n) + " cannot be decoded: " + error.Text()).c_str(),
                              frameCtx);
        return nullptr;
    }
    const VSVideoFormat& format = source->vi.format;
    VSFrame* frame = vsapi->newVideoFrame(&format, source->vi.width, source->vi.height, nullptr, core);
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        // VapourSynth's RGB planes are R, G, B; FFmpeg's planar RGB is G, B, R.
        const int from = source->planarRgb ? (plane + 2) % 3 : plane;
        const uint8_t* in = decoded->Data[from];
        uint8_t* out = vsapi->getWritePtr(frame, plane);
        const ptrdiff_t stride = vsapi->getStride(frame, plane);
        const size_t rowBytes = static_cast<size_t>(vsapi->getFrameWidth(frame, plane)) * format.bytesPerSample;
        for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y)
            std::memcpy(out + y * stride, in + static_cast<ptrdiff_t>(y) * decoded->Linesize[from], rowBytes);
    }
    CopyProperties(*decoded, *source, vsapi->getFramePropertiesRW(frame), vsapi);
    source->recent.emplace_back(n, vsapi->addFrameRef(frame));
    if (source->recent.size() > kRecentFrames) {
        vsapi->freeFrame(source->recent.front().second);
        source->recent.pop_front();
    }
    return frame;
}

void VS_CC Ffms2Free(void* instanceData, VSCore*, const VSAPI* vsapi)
{
    Ffms2Source* source = static_cast<Ffms2Source*>(instanceData);
    for (const auto& [number, kept] : source->recent)
        vsapi->freeFrame(kept);
    FFMS_DestroyVideoSource(source->video);
    delete source;
}

// The video source of the file's first video track (or of track); null and the reason on failure.
FFMS_VideoSource* OpenVideo(const std::string& path, int track, std::string& problem)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        problem = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = path + " is not a file";
        return nullptr;
    }
    if (status.st_size == 0) {
        problem = path + " is empty (0 bytes)";
        return nullptr;
    }
    ErrorText error;
    FFMS_Indexer* indexer = FFMS_CreateIndexer(path.c_str(), &error.info);
    if (!indexer) {
        problem = "cannot read " + path + " as a video file: " + error.Text();
        return nullptr;
    }
    FFMS_Index* index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info); // frees the indexer
    if (!index) {
        problem = "indexing " + path + " failed: " + error.Text();
        return nullptr;
    }
    if (track < 0)
        track = FFMS_GetFirstTrackOfType(index, FFMS_TYPE_VIDEO, &error.info);
    FFMS_VideoSource* video = nullptr;
    if (track < 0)
        problem = path + " has no video track";
    else if (track >= FFMS_GetNumTracks(index) ||
             FFMS_GetTrackType(FFMS_GetTrackFromIndex(index, track)) != FFMS_TYPE_VIDEO)
        problem = "track " + std::to_string(track) + " of " + path + " is not a video track";
    // One decoding thread: with frame threads, a seek in MPEG-2 with B-frames gives the frame two
    // places after the one asked for (FFMS2 2.40 as Debian has it); one thread decodes SD and HD fast
    // enough, as the recent frames spare it most seeks.
    else if (!(video = FFMS_CreateVideoSource(path.c_str(), track, index, 1, FFMS_SEEK_NORMAL, &error.info)))
        problem = "cannot decode the video of " + path + ": " + error.Text();
    FFMS_DestroyIndex(index);
    return video;
}

// Fixes the output to the first frame's size and the closest of kPixelFormats, as every frame of a
// VapourSynth clip has one format; false and the reason when the file cannot give that.
bool ChooseOutputFormat(Ffms2Source& source, std::string& problem)
{
    ErrorText error;
    // Decoded in its own format, just to learn the picture size, which has to be given when the
    // output format is set.
    const FFMS_Frame* first = FFMS_GetFrame(source.video, 0, &error.info);
    if (!first) {
        problem = "the first frame cannot be decoded: " + error.Text();
        return false;
    }
    // Copied out now, because the frame is not to be relied on after the next call on the video
    // source.
    const int width = first->EncodedWidth, height = first->EncodedHeight;
    std::vector<int> targets;
    for (const PixelFormat& format : kPixelFormats)
        targets.push_back(FFMS_GetPixFmt(format.ffmpegName));
    // Marks the end of the list for the library.
    targets.push_back(-1);
    // A result other than zero is a failure.
    if (FFMS_SetOutputFormatV2(source.video, targets.data(), width, height, FFMS_RESIZER_BICUBIC, &error.info)) {
        problem = "no planar format fits the video: " + error.Text();
        return false;
    }
    // The first frame is fetched again because only a frame decoded after the output format was
    // set tells which of the targets was chosen.
    const FFMS_Frame* converted = FFMS_GetFrame(source.video, 0, &error.info);
    if (!converted) {
        problem = "the first frame cannot be decoded: " + error.Text();
        return false;
    }
    for (const PixelFormat& format : kPixelFormats) {
        if (FFMS_GetPixFmt(format.ffmpegName) != converted->ConvertedPixelFormat)
            continue;
        QueryVideoFormat(source.vi.format, format.colorFamily, stInteger, format.bits, format.subSamplingW,
                         format.subSamplingH);
        source.planarRgb = format.colorFamily == cfRGB;
        // Chroma planes need whole samples. With yuv420p both sizes must divide by 1 << 1 = 2, so
        // 720x481 is refused; yuv410p needs multiples of 4.
        if (width % (1 << format.subSamplingW) || height % (1 << format.subSamplingH)) {
            problem = "the frame size " + std::to_string(width) + "x" + std::to_string(height) + " does not fit " +
                      VideoFormatName(source.vi.format);
            return false;
        }
        source.vi.width = width;
        source.vi.height = height;
        return true;
    }
    // Reached when no row of the table has the format of the converted frame.
    problem = "the decoder gives a pixel format this core does not have";
    return false;
}

void VS_CC Ffms2SourceCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    // The library's setup is shared by the whole process, while this function runs for each clip
    // opened and possibly for several cores.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        FFMS_Init(0, 0);
        FFMS_SetLogLevel(FFMS_LOG_QUIET); // errors come back through the error texts instead
    });
    const std::string path = vsapi->mapGetData(in, "source", 0, nullptr);
    std::string problem;
    auto* source = new Ffms2Source;
    // Without a track argument -1 is passed, which OpenVideo takes as the first video track.
    source->video = OpenVideo(path, static_cast<int>(OptionalInt(in, "track", -1)), problem);
    if (source->video && ChooseOutputFormat(*source, problem)) {
        const FFMS_VideoProperties* properties = FFMS_GetVideoProperties(source->video);
        source->vi.numFrames = properties->NumFrames;
        source->vi.fpsNum = properties->FPSNumerator;
        source->vi.fpsDen = properties->FPSDenominator;
        // Gives the clip its rate in lowest terms, so 50/2 is stored as 25/1.
        ReduceRational(source->vi.fpsNum, source->vi.fpsDen);
        // From here the filter owns source and Ffms2Free will delete it, hence the return before
        // the cleanup below. fmUnordered lets one thread in at a time with frames in any order,
        // which suits a single decoder.
        vsapi->createVideoFilter(out, "Source", &source->vi, Ffms2GetFrame, Ffms2Free, fmUnordered, nullptr, 0,
                                 source, core);
        return;
    }
    // Both failures end here: OpenVideo gave no video source, or ChooseOutputFormat refused one
    // that is open and must be closed. In either case problem holds the reason.
    if (source->video)
        FFMS_DestroyVideoSource(source->video);
    delete source;
    FailCreation(out, "Source: " + problem);
}

} // namespace

void RegisterFfms2Plugin(VSCore* core)
{
    // The empty path marks the plugin as built in.
    VSPlugin* plugin = NewPlugin(core, "");
    const VSPLUGINAPI* api = PluginApi();
    api->configPlugin("com.vapoursynth.ffms2", "ffms2", "FFmpegSource 2 for VapourSynth", VS_MAKE_VERSION(2, 40),
                      VAPOURSYNTH_API_VERSION, 0, plugin);
    api->registerFunction("Source", "source:data;track:int:opt;", "clip:vnode;", Ffms2SourceCreate, nullptr, plugin);
    // Set last, since configPlugin and registerFunction are accepted only while the plugin is
    // loading.
    plugin->loading = false;
}

} // namespace MiniCore

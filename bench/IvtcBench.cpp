// The IVTC filter on the project's core: output frames per second at 1920x1080 YUV 4:2:0 8-bit (and
// 10-bit) next to a plain copy of the 8-bit bytes, the same for a hybrid project (video cycles and
// frames built from one field), and creation time for a three-hour project (650,000 fields).
// Beside it the plugin's Metrics filter, in fields per second over the same 1080p fields: the
// analysis of a clip should take no longer than encoding it; and its FrameComb filter over the IVTC
// filter's output, whose time per frame less the IVTC filter's is what measuring an output frame's
// comb costs.
// The sources hand out prepared frames, so the figures measure the filter and the copy, not a
// picture generator; but the encode script's run, whose source is a script, against the plugin alone
// over the same script.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "project/EncodeScript.h"
#include "project/FileAccess.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "vsabi/VapourSynth4.h"

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kProjectFields = 650'000;

const VSAPI* Api()
{
    static const VSAPI* vsapi = getVSScriptAPI(VSSCRIPT_API_VERSION)->getVSAPI(VAPOURSYNTH_API_VERSION);
    return vsapi;
}

// A frame of one 8-bit design level, scaled to the format's bit depth (integer samples).
VSFrame* FilledFrame(const VSVideoFormat& format, int width, int height, uint8_t level, VSCore* core)
{
    VSFrame* frame = Api()->newVideoFrame(&format, width, height, nullptr, core);
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        uint8_t* bytes = Api()->getWritePtr(frame, plane);
        const std::size_t size
            = static_cast<std::size_t>(Api()->getStride(frame, plane)) * Api()->getFrameHeight(frame, plane);
        if (format.bytesPerSample == 1) {
            std::memset(bytes, level, size);
        } else {
            const auto sample = static_cast<uint16_t>(level << (format.bitsPerSample - 8));
            for (std::size_t at = 0; at + 2 <= size; at += 2)
                std::memcpy(bytes + at, &sample, 2);
        }
    }
    return frame;
}

// A clip of prepared frames: frame n is frames[n % count].
struct PreparedSource {
    const VSFrame* frames[2];
    int count;
};

const VSFrame* VS_CC PreparedGetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext*,
                                      VSCore*, const VSAPI* vsapi) noexcept
{
    const auto& source = *static_cast<const PreparedSource*>(instanceData);
    return activationReason == arInitial ? vsapi->addFrameRef(source.frames[n % source.count]) : nullptr;
}

void VS_CC PreparedFree(void* instanceData, VSCore*, const VSAPI* vsapi) noexcept
{
    auto* source = static_cast<PreparedSource*>(instanceData);
    for (int i = 0; i < source->count; ++i)
        vsapi->freeFrame(source->frames[i]);
    delete source;
}

VSFrame* FieldFrame(const VSVideoFormat& format, uint8_t level, int fieldProperty, VSCore* core)
{
    VSFrame* field = FilledFrame(format, kWidth, kHeight / 2, level, core);
    Api()->mapSetInt(Api()->getFramePropertiesRW(field), "_Field", fieldProperty, maReplace);
    return field;
}

// Single fields of alternating parity, top first, as SeparateFields gives them.
VSNode* FieldSource(const VSVideoFormat& format, int fields, VSCore* core)
{
    auto* source = new PreparedSource{{FieldFrame(format, 60, 1, core), FieldFrame(format, 90, 0, core)}, 2};
    const VSVideoInfo info{format, 60000, 1001, kWidth, kHeight / 2, fields};
    return Api()->createVideoFilter2("Fields", &info, PreparedGetFrame, PreparedFree, fmParallel, nullptr, 0, source,
                                     core);
}

// The yardstick: every request makes a new frame of the output's size and copies one prepared
// frame's bytes into it.
struct CopySource {
    const VSFrame* frame;
};

const VSFrame* VS_CC CopyGetFrame(int, int activationReason, void* instanceData, void**, VSFrameContext*,
                                  VSCore* core, const VSAPI* vsapi) noexcept
{
    if (activationReason != arInitial)
        return nullptr;
    const VSFrame* source = static_cast<const CopySource*>(instanceData)->frame;
    const VSVideoFormat* format = vsapi->getVideoFrameFormat(source);
    VSFrame* copy = vsapi->newVideoFrame(format, kWidth, kHeight, source, core);
    for (int plane = 0; plane < format->numPlanes; ++plane) {
        const std::size_t rowBytes
            = static_cast<std::size_t>(vsapi->getFrameWidth(source, plane)) * format->bytesPerSample;
        const uint8_t* from = vsapi->getReadPtr(source, plane);
        uint8_t* to = vsapi->getWritePtr(copy, plane);
        for (int row = 0; row < vsapi->getFrameHeight(source, plane); ++row)
            std::memcpy(
                to + row * vsapi->getStride(copy, plane), from + row * vsapi->getStride(source, plane), rowBytes);
    }
    return copy;
}

void VS_CC CopyFree(void* instanceData, VSCore*, const VSAPI* vsapi) noexcept
{
    auto* source = static_cast<CopySource*>(instanceData);
    vsapi->freeFrame(source->frame);
    delete source;
}

class BenchCore {
public:
    // Frames of YUV 4:2:0 with this many bits per sample.
    explicit BenchCore(int bitsPerSample = 8) : m_Core(Api()->createCore(0))
    {
        Api()->queryVideoFormat(&m_Format, cfYUV, stInteger, bitsPerSample, 1, 1, m_Core);
        VSMap* args = Api()->createMap();
        Api()->mapSetData(args, "path", FIELDLOOM_IVTC_PLUGIN_PATH, -1, dtUtf8, maReplace);
        VSMap* result = Api()->invoke(Api()->getPluginByID("com.vapoursynth.std", m_Core), "LoadPlugin", args);
        Api()->freeMap(args);
        const std::string error = Api()->mapGetError(result) ? Api()->mapGetError(result) : "";
        Api()->freeMap(result);
        if (!error.empty())
            throw std::runtime_error(error);
    }
    ~BenchCore() { Api()->freeCore(m_Core); }
    BenchCore(const BenchCore&) = delete;
    BenchCore& operator=(const BenchCore&) = delete;

    VSCore* Core() const { return m_Core; }
    const VSVideoFormat& Format() const { return m_Format; }

    // The IVTC node over fields, or the filter's error.
    VSNode* Ivtc(VSNode* fields, const std::string& projectFile, int rawProject, std::string& error) const
    {
        VSMap* args = Api()->createMap();
        Api()->mapSetNode(args, "clip", fields, maReplace);
        Api()->mapSetData(args, Schema::kProjectFileArgument, projectFile.data(), static_cast<int>(projectFile.size()),
                          dtUtf8, maReplace);
        Api()->mapSetInt(args, Schema::kRawProjectArgument, rawProject, maReplace);
        return InvokePlugin(Schema::kIvtcFunction, args, error);
    }

    // The Metrics node over fields, or FrameComb over frames, or the filter's error.
    VSNode* Measuring(const char* function, VSNode* clip, std::string& error) const
    {
        VSMap* args = Api()->createMap();
        Api()->mapSetNode(args, "clip", clip, maReplace);
        return InvokePlugin(function, args, error);
    }

private:
    // Calls a function of the plugin with args (freed here); its clip, or null and its error.
    VSNode* InvokePlugin(const char* function, VSMap* args, std::string& error) const
    {
        VSMap* result = Api()->invoke(Api()->getPluginByID(Schema::kPluginIdentifier, m_Core), function, args);
        Api()->freeMap(args);
        int readError = peSuccess;
        VSNode* node = Api()->mapGetNode(result, "clip", 0, &readError);
        error = Api()->mapGetError(result) ? Api()->mapGetError(result) : "";
        Api()->freeMap(result);
        return node;
    }

    VSCore* m_Core;
    VSVideoFormat m_Format{};
};

void FetchFrames(benchmark::State& state, VSNode* node)
{
    const int frameCount = Api()->getVideoInfo(node)->numFrames;
    int n = 0;
    char error[1024] = "";
    for (auto _ : state) {
        const VSFrame* frame = Api()->getFrame(n, node, error, sizeof error);
        if (!frame) {
            state.SkipWithError(error);
            break;
        }
        Api()->freeFrame(frame);
        n = (n + 1) % frameCount;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const VSVideoInfo* info = Api()->getVideoInfo(node);
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3 / 2 * info->format.bytesPerSample);
}

void BM_PlainCopy1080p(benchmark::State& state)
{
    const BenchCore bench;
    auto* source = new CopySource{FilledFrame(bench.Format(), kWidth, kHeight, 60, bench.Core())};
    const VSVideoInfo info{bench.Format(), 24000, 1001, kWidth, kHeight, 1000};
    VSNode* copy = Api()->createVideoFilter2("Copy", &info, CopyGetFrame, CopyFree, fmParallel, nullptr, 0, source,
                                             bench.Core());
    FetchFrames(state, copy);
    Api()->freeNode(copy);
}
BENCHMARK(BM_PlainCopy1080p)->Unit(benchmark::kMillisecond);

// Frames per second of a filter of the plugin over 2,500 prepared 1080p fields of state.range(0) bits.
template <typename MakeNode>
void FetchFilterFrames(benchmark::State& state, MakeNode makeNode)
{
    const BenchCore bench(static_cast<int>(state.range(0)));
    VSNode* fields = FieldSource(bench.Format(), 2500, bench.Core());
    std::string error;
    VSNode* node = makeNode(bench, fields, error);
    Api()->freeNode(fields);
    if (!node) {
        state.SkipWithError(error.c_str());
        return;
    }
    FetchFrames(state, node);
    Api()->freeNode(node);
}

void BM_IvtcFrames1080p(benchmark::State& state)
{
    FetchFilterFrames(state, [](const BenchCore& bench, VSNode* fields, std::string& error) {
        return bench.Ivtc(fields, "{}", 1, error);
    });
}
BENCHMARK(BM_IvtcFrames1080p)->ArgName("bits")->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// Beside the film-only output above, in the same run: a hybrid project over the same fields, with
// cycles 50-99 and 150-199 of the 250 kept as video (five woven frames each) and frame 1 of every
// orphanEvery-th film cycle built from its one field (field 2 alone, its code 3 taken away): every
// cycle is the worst case, every tenth nearer a disc whose edits leave orphans. Goal: at least 0.95
// times the film-only frames per second.
void BM_IvtcHybridFrames1080p(benchmark::State& state)
{
    const int orphanEvery = static_cast<int>(state.range(1));
    nlohmann::json document = nlohmann::json::object();
    document[Schema::kVideoRangesKey] = {{50, 99}, {150, 199}};
    Project::AppendDefaultCadence(document, 0, 2500);
    for (int cycle = 0; cycle < 250; cycle += orphanEvery) {
        Project::SetAction(document, Schema::kFieldsPerCycle * cycle + 3, Schema::kNoOutputFrame);
        document[Schema::kNoMatchKey][Project::NoMatchKey(Schema::kOutputFramesPerCycle * cycle + 1)]
            = Schema::kNoMatchOneFieldValue;
    }
    const std::string project = Project::SerializeDocument(document);
    FetchFilterFrames(state, [&project](const BenchCore& bench, VSNode* fields, std::string& error) {
        return bench.Ivtc(fields, project, 1, error);
    });
}
BENCHMARK(BM_IvtcHybridFrames1080p)
    ->ArgNames({"bits", "orphanEvery"})
    ->Args({8, 1})
    ->Args({8, 10})
    ->Args({10, 1})
    ->Args({10, 10})
    ->Unit(benchmark::kMillisecond);

// fps here counts fields measured: each request measures two weaves and one difference.
void BM_MetricsFields1080p(benchmark::State& state)
{
    FetchFilterFrames(state, [](const BenchCore& bench, VSNode* fields, std::string& error) {
        return bench.Measuring(Schema::kMetricsFunction, fields, error);
    });
}
BENCHMARK(BM_MetricsFields1080p)->ArgName("bits")->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// The output's frames measured as the window measures those no field measure serves: FrameComb over
// the IVTC filter's output, each frame woven and then measured. Beside BM_IvtcFrames1080p in the same
// run: the difference of their times per frame is the comb's own cost per frame.
void BM_FrameCombOverIvtc1080p(benchmark::State& state)
{
    FetchFilterFrames(state, [](const BenchCore& bench, VSNode* fields, std::string& error) -> VSNode* {
        VSNode* ivtc = bench.Ivtc(fields, "{}", 1, error);
        if (!ivtc)
            return nullptr;
        VSNode* comb = bench.Measuring(Schema::kFrameCombFunction, ivtc, error);
        Api()->freeNode(ivtc);
        return comb;
    });
}
BENCHMARK(BM_FrameCombOverIvtc1080p)->ArgName("bits")->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// Creation with the project as text (the tool's way) and from a saved file (an encode script's way).
void BM_IvtcCreation650kFields(benchmark::State& state)
{
    const bool fromFile = state.range(0) == 0;
    const BenchCore bench;
    nlohmann::json document = Project::CreateDocument("film.vpy");
    Project::AppendDefaultCadence(document, 0, kProjectFields);
    const std::string path = (std::filesystem::temp_directory_path() / "ivtc_bench_project.ivtc").string();
    if (fromFile)
        Project::WriteProjectFile(path, document);
    const std::string projectFile = fromFile ? path : Project::SerializeDocument(document);
    VSNode* fields = FieldSource(bench.Format(), kProjectFields, bench.Core());
    for (auto _ : state) {
        std::string error;
        VSNode* ivtc = bench.Ivtc(fields, projectFile, fromFile ? 0 : 1, error);
        if (!ivtc) {
            state.SkipWithError(error.c_str());
            break;
        }
        Api()->freeNode(ivtc);
    }
    Api()->freeNode(fields);
    if (fromFile)
        std::remove(path.c_str());
}
BENCHMARK(BM_IvtcCreation650kFields)
    ->ArgName(Schema::kRawProjectArgument)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The encode of a hybrid project as fieldloom-export writes it (the source script run through runpy,
// split into fields, the IVTC filter with the project file), evaluated on the project's core, against
// the same source script's fields through the plugin alone: output frames per second, 1080p 8-bit.
// The source is a test-pattern script, whose pictures both sides draw alike; the export adds only
// Python-level steps at creation, so the goal is the plugin's rate.
void BM_EncodeScript1080p(benchmark::State& state)
{
    const bool exported = state.range(0) != 0;
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "ivtc_bench_encode";
    fs::create_directories(folder);
    const std::string source = (folder / "source.vpy").string();
    const std::string projectPath = (folder / "hybrid.ivtc").string();
    const std::string encodePath = (folder / "hybrid.encode.vpy").string();
    Project::WriteFileAtomically(source, "clip format=YUV420P8 width=1920 height=1080 frames=500 field_order=tff\n"
                                         "pulldown phase=0\noutput\n");
    nlohmann::json document = Project::CreateDocument(source);
    Project::AppendDefaultCadence(document, 0, 1000);
    document[Schema::kVideoRangesKey] = {{20, 39}};
    Project::WriteProjectFile(projectPath, document);
    Project::WriteFileAtomically(encodePath, Project::EncodeScriptText(document, {source, projectPath, true}));
    // Both cores load the plugin from its folder, as a real core autoloads it (for this benchmark only).
    setenv("MINICORE_PLUGIN_DIR", fs::path(FIELDLOOM_IVTC_PLUGIN_PATH).parent_path().c_str(), 1);

    const VSSCRIPTAPI* vssapi = getVSScriptAPI(VSSCRIPT_API_VERSION);
    VSScript* script = vssapi->createScript(nullptr);
    VSNode* output = nullptr;
    if (vssapi->evaluateFile(script, (exported ? encodePath : source).c_str()) == 0)
        output = vssapi->getOutputNode(script, 0);
    if (output && !exported) {
        VSCore* core = vssapi->getCore(script);
        VSMap* args = Api()->createMap();
        Api()->mapConsumeNode(args, "clip", output, maReplace);
        Api()->mapSetInt(args, "tff", 1, maReplace);
        VSMap* fields = Api()->invoke(Api()->getPluginByID("com.vapoursynth.std", core), "SeparateFields", args);
        Api()->freeMap(args);
        args = Api()->createMap();
        Api()->mapConsumeNode(args, "clip", Api()->mapGetNode(fields, "clip", 0, nullptr), maReplace);
        Api()->freeMap(fields);
        Api()->mapSetData(args, Schema::kProjectFileArgument, projectPath.c_str(), -1, dtUtf8, maReplace);
        VSMap* ivtc = Api()->invoke(Api()->getPluginByID(Schema::kPluginIdentifier, core), Schema::kIvtcFunction, args);
        Api()->freeMap(args);
        int error = 0;
        output = Api()->mapGetNode(ivtc, "clip", 0, &error);
        if (!output)
            state.SkipWithError(Api()->mapGetError(ivtc) ? Api()->mapGetError(ivtc) : "IVTC gave no clip");
        Api()->freeMap(ivtc);
    } else if (!output) {
        state.SkipWithError(vssapi->getError(script) ? vssapi->getError(script) : "the script set no output");
    }
    if (output) {
        FetchFrames(state, output);
        Api()->freeNode(output);
    }
    vssapi->freeScript(script);
    fs::remove_all(folder);
    // The other benchmarks' cores load the plugin themselves, which a loaded one refuses.
    unsetenv("MINICORE_PLUGIN_DIR");
}
BENCHMARK(BM_EncodeScript1080p)->ArgName("exported")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

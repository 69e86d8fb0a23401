// The IVTC filter on the built-in core: the plugin loaded and clips made for its tests.
#include "tests/plugin/IvtcCoreFixture.h"

#include <algorithm>
#include <cstring>

#include "minicore/MiniCoreTesting.h"
#include "project/Schema.h"

using namespace Schema;

// Turns small script texts into clips, runs plugin functions on them and reads the resulting
// frames back. EvaluateClip makes the core of its script the current one, and SeparateFields,
// OverrideFieldProperty and Ivtc call into that core, so a script has to be evaluated before them.
// Scripts and nodes are collected as they are made and released together in TearDown, which then
// reads the counters of live objects.
extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

// Instance data of the small filter made by OverrideFieldProperty. It owns one reference to
// source; an empty fieldValue means that _Field is removed.
struct FieldOverride {
    VSNode* source;
    std::optional<int> fieldValue;
};

// Called twice for a frame: at arInitial it only asks for source frame n, and at arAllFramesReady
// it fetches that frame and returns a changed copy.
const VSFrame* VS_CC FieldOverrideGetFrame(int n, int activationReason, void* instanceData, void**,
                                           VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi) noexcept
{
    const auto& filter = *static_cast<const FieldOverride*>(instanceData);
    if (activationReason == arInitial) {
        vsapi->requestFrameFilter(n, filter.source, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    const VSFrame* source = vsapi->getFrameFilter(n, filter.source, frameCtx);
    // A fetched frame is shared and read-only, so the property is changed on a copy. The fetched
    // reference is given back here; the copy goes to the caller.
    VSFrame* frame = vsapi->copyFrame(source, core);
    vsapi->freeFrame(source);
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    if (filter.fieldValue)
        vsapi->mapSetInt(props, "_Field", *filter.fieldValue, maReplace);
    else
        vsapi->mapDeleteKey(props, "_Field");
    return frame;
}

// Runs when the filter goes away and releases what OverrideFieldProperty allocated: the extra node
// reference, then the struct.
void VS_CC FieldOverrideFree(void* instanceData, VSCore*, const VSAPI* vsapi) noexcept
{
    auto* filter = static_cast<FieldOverride*>(instanceData);
    vsapi->freeNode(filter->source);
    delete filter;
}

} // namespace

void IvtcCoreTest::SetUp()
{
    // Both lookups are fatal on null, because the helpers below use the two pointers unchecked.
    m_ScriptApi = getVSScriptAPI(VSSCRIPT_API_VERSION);
    ASSERT_NE(m_ScriptApi, nullptr);
    m_VSAPI = m_ScriptApi->getVSAPI(VAPOURSYNTH_API_VERSION);
    ASSERT_NE(m_VSAPI, nullptr);
}

void IvtcCoreTest::TearDown()
{
    // Nodes go before the scripts whose cores they live in. The counters are read last, so a
    // reference that a test or helper forgot to release shows up as a failure here.
    for (VSNode* node : m_Nodes)
        m_VSAPI->freeNode(node);
    for (VSScript* script : m_Scripts)
        m_ScriptApi->freeScript(script);
    const MiniCoreTesting::LiveObjects live = MiniCoreTesting::Live();
    EXPECT_TRUE(live.AllZero()) << "live maps " << live.maps << ", nodes " << live.nodes << ", frames "
                                << live.frames << ", cores " << live.cores << ", functions " << live.functions
                                << ", planes " << live.planes;
    EXPECT_EQ(MiniCoreTesting::DoubleReleases(), 0);
}

// Hands the node's reference to the fixture, which frees it once in TearDown. Null passes through
// unrecorded, so a failed call can be wrapped directly.
VSNode* IvtcCoreTest::Keep(VSNode* node)
{
    if (node)
        m_Nodes.push_back(node);
    return node;
}

VSNode* IvtcCoreTest::EvaluateClip(const std::string& scriptText)
{
    VSScript* script = m_ScriptApi->createScript(nullptr);
    // Recorded before it is evaluated, so that a script that fails is freed as well. On failure
    // m_Core keeps its earlier value.
    m_Scripts.push_back(script);
    if (m_ScriptApi->evaluateBuffer(script, scriptText.c_str(), "pattern.vpy") != 0) {
        ADD_FAILURE() << m_ScriptApi->getError(script);
        return nullptr;
    }
    m_Core = m_ScriptApi->getCore(script);
    return Keep(m_ScriptApi->getOutputNode(script, 0));
}

// With telecined set the script has three lines: the clip statement, "pulldown phase=0" and
// "output"; without it the middle line is left out.
VSNode* IvtcCoreTest::PatternClip(const std::string& clipSettings, bool telecined)
{
    return EvaluateClip("clip " + clipSettings + "\n" + (telecined ? "pulldown phase=0\n" : "") + "output\n");
}

// Takes ownership of args and frees it on both paths. The returned map is the caller's to free and
// may hold the function's own error; null means the plugin was not found, which has already failed
// the test.
VSMap* IvtcCoreTest::InvokeOnCurrentCore(const char* pluginId, const char* function, VSMap* args)
{
    VSPlugin* plugin = m_VSAPI->getPluginByID(pluginId, m_Core);
    if (!plugin) {
        m_VSAPI->freeMap(args);
        ADD_FAILURE() << "no plugin " << pluginId;
        return nullptr;
    }
    VSMap* result = m_VSAPI->invoke(plugin, function, args);
    m_VSAPI->freeMap(args);
    return result;
}

VSNode* IvtcCoreTest::SeparateFields(VSNode* clip)
{
    VSMap* args = m_VSAPI->createMap();
    m_VSAPI->mapSetNode(args, "clip", clip, maReplace);
    VSMap* result = InvokeOnCurrentCore("com.vapoursynth.std", "SeparateFields", args);
    if (!result)
        return nullptr;
    int error = peSuccess;
    // mapGetNode returns a new reference, so the clip outlives the result map freed below.
    VSNode* fields = m_VSAPI->mapGetNode(result, "clip", 0, &error);
    EXPECT_EQ(error, peSuccess) << (m_VSAPI->mapGetError(result) ? m_VSAPI->mapGetError(result) : "");
    m_VSAPI->freeMap(result);
    return Keep(fields);
}

VSNode* IvtcCoreTest::OverrideFieldProperty(VSNode* fields, std::optional<int> fieldValue)
{
    // The filter gets its own reference, apart from the one the fixture holds on fields.
    auto* filter = new FieldOverride{m_VSAPI->addNodeRef(fields), fieldValue};
    // Output frame n asks for source frame n and no other, which is what rpStrictSpatial declares.
    const VSFilterDependency dependency{fields, rpStrictSpatial};
    return Keep(m_VSAPI->createVideoFilter2("FieldOverride", m_VSAPI->getVideoInfo(fields), FieldOverrideGetFrame,
                                            FieldOverrideFree, fmParallel, &dependency, 1, filter, m_Core));
}

IvtcResult IvtcCoreTest::Ivtc(VSNode* clip, const std::string& projectFile, std::optional<int64_t> rawProject)
{
    // A core takes the plugin once, so cores already served are remembered by address. Scripts
    // live until TearDown, so an address is not reused within a test.
    if (std::find(m_CoresWithPlugin.begin(), m_CoresWithPlugin.end(), m_Core) == m_CoresWithPlugin.end()) {
        VSMap* args = m_VSAPI->createMap();
        m_VSAPI->mapSetData(args, "path", FIELDLOOM_IVTC_PLUGIN_PATH, -1, dtUtf8, maReplace);
        VSMap* loaded = InvokeOnCurrentCore("com.vapoursynth.std", "LoadPlugin", args);
        if (!loaded)
            return {};
        const char* error = m_VSAPI->mapGetError(loaded);
        EXPECT_EQ(error, nullptr) << error;
        m_VSAPI->freeMap(loaded);
        m_CoresWithPlugin.push_back(m_Core);
    }
    VSMap* args = m_VSAPI->createMap();
    m_VSAPI->mapSetNode(args, "clip", clip, maReplace);
    m_VSAPI->mapSetData(args, kProjectFileArgument, projectFile.data(), static_cast<int>(projectFile.size()), dtUtf8,
                        maReplace);
    // Without a value the argument is left out altogether, which lets a test reach the filter's
    // default.
    if (rawProject)
        m_VSAPI->mapSetInt(args, kRawProjectArgument, *rawProject, maReplace);
    VSMap* result = InvokeOnCurrentCore(kPluginIdentifier, kIvtcFunction, args);
    if (!result)
        return {};
    IvtcResult ivtc;
    // The message belongs to the result map, so it is copied into the string before the map is
    // freed.
    if (const char* message = m_VSAPI->mapGetError(result)) {
        ivtc.error = message;
    } else {
        int error = peSuccess;
        ivtc.clip = Keep(m_VSAPI->mapGetNode(result, "clip", 0, &error));
    }
    m_VSAPI->freeMap(result);
    return ivtc;
}

// Relies on Ivtc's default rawProject of 1: the string is the project itself, not a path.
VSNode* IvtcCoreTest::IvtcClip(VSNode* clip, const std::string& projectText)
{
    const IvtcResult result = Ivtc(clip, projectText);
    EXPECT_EQ(result.error, "");
    return result.clip;
}

FramePtr IvtcCoreTest::GetFrame(VSNode* node, int n)
{
    char error[1024] = "";
    // A failed request gives a null pointer and a non-fatal failure, so callers assert on the
    // frame before using it.
    FramePtr frame(m_VSAPI->getFrame(n, node, error, sizeof error), FrameDeleter{m_VSAPI});
    EXPECT_NE(frame, nullptr) << "frame " << n << ": " << error;
    return frame;
}

std::string IvtcCoreTest::GetFrameError(VSNode* node, int n)
{
    char error[1024] = "";
    // A frame that was made after all is still released by the pointer, and the returned text is
    // then empty.
    FramePtr frame(m_VSAPI->getFrame(n, node, error, sizeof error), FrameDeleter{m_VSAPI});
    EXPECT_EQ(frame, nullptr) << "frame " << n << " was made";
    return error;
}

std::optional<int64_t> IvtcCoreTest::IntProperty(const VSFrame* frame, const char* key, int index) const
{
    int error = peSuccess;
    const int64_t value = m_VSAPI->mapGetInt(m_VSAPI->getFramePropertiesRO(frame), key, index, &error);
    return error == peSuccess ? std::optional<int64_t>(value) : std::nullopt;
}

std::optional<std::string> IvtcCoreTest::DataProperty(const VSFrame* frame, const char* key) const
{
    const VSMap* props = m_VSAPI->getFramePropertiesRO(frame);
    int error = peSuccess;
    const char* data = m_VSAPI->mapGetData(props, key, 0, &error);
    if (error != peSuccess)
        return std::nullopt;
    // The stored size is used instead of a terminating zero, so embedded zero bytes survive.
    return std::string(data, static_cast<std::size_t>(m_VSAPI->mapGetDataSize(props, key, 0, &error)));
}

std::vector<int64_t> IvtcCoreTest::IntArrayProperty(const VSFrame* frame, const char* key) const
{
    const VSMap* props = m_VSAPI->getFramePropertiesRO(frame);
    int error = peSuccess;
    const int64_t* values = m_VSAPI->mapGetIntArray(props, key, &error);
    if (error != peSuccess)
        return {};
    return std::vector<int64_t>(values, values + m_VSAPI->mapNumElements(props, key));
}

TestPattern::Reading IvtcCoreTest::ReadCodeRow(const VSFrame* frame, int row) const
{
    // Rows lie stride bytes apart. In a woven frame row 0 comes from the top field and row 1 from
    // the bottom one.
    const uint8_t* samples = m_VSAPI->getReadPtr(frame, 0) + row * m_VSAPI->getStride(frame, 0);
    return TestPattern::ReadCodeRow([&](int x) { return static_cast<double>(samples[x]); });
}

// The expected frame sets the number of planes, their size and the sample width.
testing::AssertionResult IvtcCoreTest::SamePixels(const VSFrame* actual, const VSFrame* expected) const
{
    const VSVideoFormat& format = *m_VSAPI->getVideoFrameFormat(expected);
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        const int width = m_VSAPI->getFrameWidth(expected, plane);
        const int height = m_VSAPI->getFrameHeight(expected, plane);
        if (m_VSAPI->getFrameWidth(actual, plane) != width || m_VSAPI->getFrameHeight(actual, plane) != height)
            return testing::AssertionFailure() << "plane " << plane << " differs in size";
        // Just the samples are compared, not the padding up to the stride: a 96-pixel row of
        // 16-bit samples is 192 bytes. Float samples are compared bit by bit too.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * format.bytesPerSample;
        for (int row = 0; row < height; ++row) {
            const uint8_t* a = m_VSAPI->getReadPtr(actual, plane) + row * m_VSAPI->getStride(actual, plane);
            const uint8_t* e = m_VSAPI->getReadPtr(expected, plane) + row * m_VSAPI->getStride(expected, plane);
            if (std::memcmp(a, e, rowBytes) != 0)
                return testing::AssertionFailure() << "plane " << plane << " row " << row << " differs";
        }
    }
    return testing::AssertionSuccess();
}

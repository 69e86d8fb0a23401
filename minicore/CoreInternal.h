// The core's own definitions of the interface's opaque types, shared by the core's sources only.
// Filters are created and maps are used by one thread at a time; frame requests made with
// getFrameAsync run on a small pool of worker threads, so reference counts are atomic, the live-object
// books are locked, and a filter that is not fmParallel is entered by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "minicore/Liveness.h"
#include "vsabi/VapourSynth4.h"

namespace MiniCore {

const VSAPI* Api();
const VSPLUGINAPI* PluginApi();

// Misuse that makes a real core abort (or crash) ends the process here too, with a message that says
// what was misused, so that a fault shows in the test that caused it.
[[noreturn]] void Fatal(const std::string& message);

struct DataValue {
    std::string bytes;
    int typeHint = dtUnknown;
};

// One key of a map: elements of one type. Nodes, frames and functions hold one reference each.
struct Property {
    int type = ptUnset;
    std::vector<int64_t> ints;
    std::vector<double> floats;
    std::vector<DataValue> data;
    std::vector<VSNode*> nodes;
    std::vector<const VSFrame*> frames;
    std::vector<VSFunction*> functions;

    int Size() const;
};

void ReleaseProperty(Property& property);
Property CopyProperty(const Property& property);

} // namespace MiniCore

// Keys in byte order, as the real core keeps them.
struct VSMap {
    std::map<std::string, MiniCore::Property> properties;
    std::string error; // non-empty: the map holds only this error
    bool hasError = false;
    ~VSMap();
    void Clear();
};

struct VSFunction {
    std::atomic<int> refCount{1};
    VSPublicFunction func = nullptr;
    void* userData = nullptr;
    VSFreeFunctionData freeData = nullptr;
    VSCore* core = nullptr;
};

namespace MiniCore {

// The memory of one plane. Frames made from one another (copyFrame, the planes given to
// newVideoFrame2) share it, as on a real core, until one of them asks to write it (getWritePtr), which
// then gets a copy of its own.
struct PlaneData {
    std::atomic<int> refCount{1};
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

} // namespace MiniCore

struct VSFrame {
    std::atomic<int> refCount{1};
    VSVideoFormat format{};
    int width = 0;
    int height = 0;
    struct Plane {
        MiniCore::PlaneData* data = nullptr; // one reference
        ptrdiff_t stride = 0;
        int width = 0;
        int height = 0;
    };
    Plane planes[3];
    VSMap properties;
};

struct VSPluginFunction {
    std::string name;
    std::string arguments;
    std::string returnType;
    VSPublicFunction func = nullptr;
    void* functionData = nullptr;
    VSPlugin* plugin = nullptr;

    struct Argument {
        std::string name;
        int type = ptUnset; // ptInt .. ptVideoFrame
        bool array = false;
        bool optional = false;
        bool empty = false; // an array that may be empty
    };
    std::vector<Argument> parsed;
    bool acceptsAny = false; // "any": further arguments of any name and type
};

struct VSPlugin {
    std::string identifier;
    std::string pluginNamespace;
    std::string name;
    std::string path; // empty for the built-in plugins
    int version = 0;
    int apiVersion = 0;
    int flags = 0;
    bool configured = false;
    bool loading = true; // configPlugin and registerFunction are allowed only while it loads
    void* library = nullptr;
    VSCore* core = nullptr;
    std::vector<std::unique_ptr<VSPluginFunction>> functions; // in order of registration
};

struct VSLogHandle {
    VSLogHandler handler = nullptr;
    VSLogHandlerFree freeData = nullptr;
    void* userData = nullptr;
};

struct VSCore {
    std::atomic<int> refCount{1}; // the owner's reference plus one per node
    bool ownerReleased = false;
    std::vector<std::unique_ptr<VSPlugin>> plugins; // built-in ones first, then in order of loading
    std::recursive_mutex logMutex; // a handler may log again
    std::vector<std::unique_ptr<VSLogHandle>> logHandlers; // guarded by logMutex
    int64_t maxCacheSize = int64_t{1} << 30;
};

struct VSNode {
    std::atomic<int> refCount{1};
    std::string name;
    VSVideoInfo vi{};
    VSFilterGetFrame getFrame = nullptr;
    VSFilterFree free = nullptr;
    int filterMode = fmParallel;
    std::vector<VSFilterDependency> dependencies;
    void* instanceData = nullptr;
    VSCore* core = nullptr;
    std::atomic<int64_t> frameRequests{0}; // requests for one of its frames, by getFrame or by a filter
    // Held around each call of a filter whose mode lets only one thread in at a time.
    std::mutex serial;
};

// The state of one frame request while the filter that makes it runs.
struct VSFrameContext {
    VSNode* node = nullptr;
    int n = 0;
    struct Request {
        VSNode* node;
        int n;
        const VSFrame* frame; // filled in before arAllFramesReady
    };
    std::vector<Request> requests;
    bool requestsAllowed = true;
    std::string error;
    bool hasError = false;
};

namespace MiniCore {

// Core lifetime: a core lives while its owner (a script or createCore's caller) or any node holds it.
VSCore* CreateCore(int flags);
void AddCoreRef(VSCore* core);
void ReleaseCore(VSCore* core);

// Frames.
int PlaneCount(const VSVideoFormat& format);
VSFrame* AllocateFrame(const VSVideoFormat& format, int width, int height);
void ReleaseFrame(const VSFrame* frame);
const VSFrame* AddFrameRef(const VSFrame* frame);

// Nodes and frame requests.
VSNode* AddNodeRef(VSNode* node);
void ReleaseNode(VSNode* node);
// Produces frame n of node synchronously, on the calling thread; null and the error text on failure.
const VSFrame* ProduceFrame(VSNode* node, int n, std::string& error);
// The same without counting the request (getFrameAsync counts when it is called).
const VSFrame* MakeFrame(VSNode* node, int n, std::string& error);
// Blocks until every getFrameAsync request made so far has delivered its frame and let go of its node.
void WaitForAsyncRequests();
int RequestThreadCount();

// Formats.
bool QueryVideoFormat(VSVideoFormat& format, int colorFamily, int sampleType, int bitsPerSample, int subSamplingW,
                      int subSamplingH);
uint32_t VideoFormatId(const VSVideoFormat& format);
bool VideoFormatFromId(VSVideoFormat& format, uint32_t id);
std::string VideoFormatName(const VSVideoFormat& format);
bool VideoFormatFromName(VSVideoFormat& format, const std::string& name);

// Plugins.
VSPlugin* NewPlugin(VSCore* core, const std::string& path);
// Loads a plugin library into core; false and the reason on failure (the core stays unchanged).
bool LoadPluginLibrary(VSCore* core, const std::string& path, std::string& error);
void LoadAutoloadPlugins(VSCore* core);
void RegisterStdPlugin(VSCore* core);
void RegisterResizePlugin(VSCore* core);
void RegisterFfms2Plugin(VSCore* core);
VSPlugin* FindPluginById(VSCore* core, const std::string& identifier);
VSPlugin* FindPluginByNamespace(VSCore* core, const std::string& pluginNamespace);

// Map helpers used by the core itself.
VSMap* NewMap(); // a map counted among the live maps (the caller frees it with freeMap)
void CopyMapContents(const VSMap& source, VSMap& destination);

void LogMessage(VSCore* core, int messageType, const std::string& message);

// "a / b" reduced; 0/0 stays 0/0.
void ReduceRational(int64_t& numerator, int64_t& denominator);

} // namespace MiniCore

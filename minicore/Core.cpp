// The core object, its log, script-level functions, and the VSAPI table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <numeric>

#include "minicore/CoreInternal.h"

namespace MiniCore {

void FillMapFunctions(VSAPI& api);
void FillFrameFunctions(VSAPI& api);
void FillNodeFunctions(VSAPI& api);
void FillPluginFunctions(VSAPI& api);

void Fatal(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// std::gcd is never negative, so signs stay where they were: 50/2 becomes 25/1 and 0/5 becomes
// 0/1.
void ReduceRational(int64_t& numerator, int64_t& denominator)
{
    // The divisor for 25/0 would be 25 and would turn it into 1/0, so a zero denominator leaves
    // both numbers alone.
    if (denominator == 0)
        return;
    const int64_t divisor = std::gcd(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
}

// The new core starts with one reference, the caller's. Built-in plugins register before any
// library is loaded, which keeps them first in the plugin list; the flag skips only the autoloaded
// ones.
VSCore* CreateCore(int flags)
{
    VSCore* core = new VSCore;
    NoteCreated(ObjectKind::Core, core);
    RegisterStdPlugin(core);
    RegisterResizePlugin(core);
    RegisterFfms2Plugin(core);
    if (!(flags & ccfDisableAutoLoading))
        LoadAutoloadPlugins(core);
    return core;
}

void AddCoreRef(VSCore* core)
{
    ++core->refCount;
}

// Nodes hold references too, so the last release may come from a node long after freeCore. Only
// then are the plugin libraries closed, when no node is left that could still call into them.
void ReleaseCore(VSCore* core)
{
    if (--core->refCount > 0)
        return;
    NoteReleased(ObjectKind::Core, core);
    for (const auto& plugin : core->plugins)
        if (plugin->library)
            dlclose(plugin->library);
    // Cleared after the loop above, which reads the library handles from these objects.
    core->plugins.clear();
    for (const auto& handle : core->logHandlers)
        if (handle->freeData)
            handle->freeData(handle->userData);
    core->logHandlers.clear();
    Retire(core);
}

// Registered handlers replace stderr altogether. Without a handler, or without a core, messages
// below mtWarning are dropped. A fatal message reaches the handlers first and then ends the
// process.
void LogMessage(VSCore* core, int messageType, const std::string& message)
{
    // Starts out holding no mutex, so that a null core can log without one.
    std::unique_lock<std::recursive_mutex> lock;
    if (core)
        lock = std::unique_lock<std::recursive_mutex>(core->logMutex);
    if (core && !core->logHandlers.empty()) {
        for (const auto& handle : core->logHandlers)
            handle->handler(messageType, message.c_str(), handle->userData);
    } else if (messageType >= mtWarning) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    if (messageType == mtFatal)
        Fatal(message);
}

namespace {

VSCore* VS_CC createCore(int flags) noexcept { return CreateCore(flags); }

void VS_CC freeCore(VSCore* core) noexcept
{
    if (!core || !ConfirmAlive(ObjectKind::Core, core, "freeCore"))
        return;
    // A core kept by its nodes is still alive after its owner let go, so the liveness check alone
    // would let a second freeCore take a reference that belongs to a node.
    if (core->ownerReleased) {
        ReportDoubleRelease(ObjectKind::Core, core, "freeCore");
        return;
    }
    core->ownerReleased = true;
    ReleaseCore(core);
}

int64_t VS_CC setMaxCacheSize(int64_t bytes, VSCore* core) noexcept
{
    // Zero or a negative size changes nothing and just asks for the current value.
    if (bytes > 0)
        core->maxCacheSize = bytes;
    return core->maxCacheSize;
}

// The worker threads are shared by all cores and their number is fixed.
int VS_CC setThreadCount(int, VSCore*) noexcept { return RequestThreadCount(); }

void VS_CC getCoreInfo(VSCore* core, VSCoreInfo* info) noexcept
{
    info->versionString = "Fieldloom minicore: a single-threaded subset of the VapourSynth API 4.0";
    info->core = 1;
    info->api = VAPOURSYNTH_API_VERSION;
    info->numThreads = RequestThreadCount();
    info->maxFramebufferSize = core->maxCacheSize;
    info->usedFramebufferSize = 0;
}

int VS_CC getAPIVersion() noexcept { return VAPOURSYNTH_API_VERSION; }

void VS_CC logMessage(int msgType, const char* msg, VSCore* core) noexcept { LogMessage(core, msgType, msg ? msg : ""); }

VSLogHandle* VS_CC addLogHandler(VSLogHandler handler, VSLogHandlerFree free, void* userData, VSCore* core) noexcept
{
    if (!handler)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(core->logMutex);
    // The list owns the handle. Each one is allocated separately, so the pointer returned below
    // stays valid while the vector grows, until removeLogHandler or the core's end.
    core->logHandlers.push_back(std::make_unique<VSLogHandle>(VSLogHandle{handler, free, userData}));
    return core->logHandlers.back().get();
}

int VS_CC removeLogHandler(VSLogHandle* handle, VSCore* core) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(core->logMutex);
    // Handles are compared by address and not read until one matches, so a handle that is not in
    // the list gives 0.
    for (auto it = core->logHandlers.begin(); it != core->logHandlers.end(); ++it) {
        if (it->get() != handle)
            continue;
        // Runs before erase, which destroys the handle that freeData and userData are read from.
        if (handle->freeData)
            handle->freeData(handle->userData);
        core->logHandlers.erase(it);
        return 1;
    }
    return 0;
}

VSFunction* VS_CC createFunction(VSPublicFunction func, void* userData, VSFreeFunctionData free, VSCore* core) noexcept
{
    // The count of 1 is the caller's reference. The core pointer is stored without adding a
    // reference to the core.
    VSFunction* function = new VSFunction{1, func, userData, free, core};
    NoteCreated(ObjectKind::Function, function);
    return function;
}

void VS_CC freeFunction(VSFunction* function) noexcept
{
    if (!function || !ConfirmAlive(ObjectKind::Function, function, "freeFunction"))
        return;
    if (--function->refCount > 0)
        return;
    NoteReleased(ObjectKind::Function, function);
    // The user data goes with the last reference, not with the first freeFunction call.
    if (function->freeData)
        function->freeData(function->userData);
    Retire(function);
}

VSFunction* VS_CC addFunctionRef(VSFunction* function) noexcept
{
    if (!ConfirmAlive(ObjectKind::Function, function, "addFunctionRef"))
        Fatal("addFunctionRef on a function that is not alive");
    ++function->refCount;
    return function;
}

void VS_CC callFunction(VSFunction* function, const VSMap* in, VSMap* out) noexcept
{
    function->func(in, out, function->userData, function->core, Api());
}

VSAPI MakeApi()
{
    VSAPI api{};
    FillMapFunctions(api);
    FillFrameFunctions(api);
    FillNodeFunctions(api);
    FillPluginFunctions(api);
    api.createFunction = createFunction;
    api.freeFunction = freeFunction;
    api.addFunctionRef = addFunctionRef;
    api.callFunction = callFunction;
    api.createCore = createCore;
    api.freeCore = freeCore;
    api.setMaxCacheSize = setMaxCacheSize;
    api.setThreadCount = setThreadCount;
    api.getCoreInfo = getCoreInfo;
    api.getAPIVersion = getAPIVersion;
    api.logMessage = logMessage;
    api.addLogHandler = addLogHandler;
    api.removeLogHandler = removeLogHandler;

    // The table consists of function pointers only and started zeroed, so a slot nobody filled is
    // still null here. Viewing it as an array finds such a slot at startup, by its position
    // counted from 0, rather than at a plugin's first call through it.
    void* slots[sizeof(VSAPI) / sizeof(void*)];
    std::memcpy(slots, &api, sizeof api);
    for (size_t slot = 0; slot < sizeof slots / sizeof slots[0]; ++slot)
        if (!slots[slot])
            Fatal("minicore: VSAPI slot " + std::to_string(slot) + " has no function");
    return api;
}

} // namespace

const VSAPI* Api()
{
    // Built on the first call, once even when threads race for it; later calls return the same
    // address.
    static const VSAPI api = MakeApi();
    return &api;
}

} // namespace MiniCore

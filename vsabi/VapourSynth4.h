// Fieldloom's own declarations of the VapourSynth 4 binary interface: core API 4.0 and
// VSScript API 4.1. Only the layout matters for binary compatibility, so every function-pointer
// slot is declared in its place, also the ones Fieldloom never calls; later members of newer API
// minor versions are left out because a program that asks for 4.0 / 4.1 never reads them.
// Type and member names are the interface's own so that code reads like any VapourSynth code.
#pragma once

#include <cstddef>
#include <cstdint>

#define VS_CC
// Since C++17 this is part of a function pointer's type, so a function stored in one of these
// slots must be noexcept too. An exception that tried to leave such a function would end the
// program instead of reaching the caller.
#define VS_NOEXCEPT noexcept
// The C linkage keeps the name unmangled and the visibility keeps it exported from a library built
// with hidden symbols; a lookup by plain name needs both.
#define VS_EXTERNAL_API(ret) extern "C" __attribute__((visibility("default"))) ret VS_CC

// The major version sits above bit 16 and the minor below it: 4.0 gives 262144 and 4.1 gives
// 262145. A minor of 65536 or more would run into the major.
constexpr int VS_MAKE_VERSION(int major, int minor) { return (major << 16) | minor; }
constexpr int VAPOURSYNTH_API_MAJOR = 4;
constexpr int VAPOURSYNTH_API_MINOR = 0;
constexpr int VAPOURSYNTH_API_VERSION = VS_MAKE_VERSION(VAPOURSYNTH_API_MAJOR, VAPOURSYNTH_API_MINOR);
constexpr int VSSCRIPT_API_MAJOR = 4;
// LoadScript calls evalSetWorkingDir, which the script interface has from minor version 1 on, so
// asking for 4.0 here would not guarantee that slot.
constexpr int VSSCRIPT_API_MINOR = 1;
// The two version numbers are not interchangeable: this one goes to VSGetVSScriptAPI, while
// getVSAPI inside the table it returns takes the core's VAPOURSYNTH_API_VERSION.
constexpr int VSSCRIPT_API_VERSION = VS_MAKE_VERSION(VSSCRIPT_API_MAJOR, VSSCRIPT_API_MINOR);
constexpr int VS_AUDIO_FRAME_SAMPLES = 3072;

// These types stay incomplete: the program holds pointers to them but cannot copy, measure or
// delete what they point at. References go back through the tables, for example with freeNode,
// freeFrame, freeMap or freeScript.
struct VSFrame;
struct VSNode;
struct VSCore;
struct VSPlugin;
struct VSPluginFunction;
struct VSFunction;
struct VSMap;
struct VSLogHandle;
struct VSFrameContext;
struct VSScript;
struct VSAudioFormat;
struct VSAudioInfo;

// The values do double duty: they are compared with VSVideoFormat::colorFamily and form the top
// four bits of the preset ids below, so changing one changes those ids as well.
enum VSColorFamily { cfUndefined = 0, cfGray = 1, cfRGB = 2, cfYUV = 3 };
enum VSSampleType { stInteger = 0, stFloat = 1 };

// Layout from the top: family in bits 28 to 31, sample type in 24 to 27, bit depth in 16 to 23,
// then one byte for each subsampling. Nothing is masked, so a value too large for its place would
// corrupt the neighbour above it.
constexpr uint32_t VS_MAKE_VIDEO_ID(uint32_t colorFamily, uint32_t sampleType, uint32_t bitsPerSample,
                                    uint32_t subSamplingW, uint32_t subSamplingH) {
    return (colorFamily << 28) | (sampleType << 24) | (bitsPerSample << 16) | (subSamplingW << 8) | subSamplingH;
}

enum VSPresetVideoFormat : uint32_t {
    pfNone = 0,
    pfGray8 = VS_MAKE_VIDEO_ID(cfGray, stInteger, 8, 0, 0),
    pfGray16 = VS_MAKE_VIDEO_ID(cfGray, stInteger, 16, 0, 0),
    pfGrayS = VS_MAKE_VIDEO_ID(cfGray, stFloat, 32, 0, 0),
    // Works out as 0x30080101: family 3, integer samples, 8 bits, and a subsampling of 1 both
    // ways, which halves the chroma planes in width and height.
    pfYUV420P8 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 8, 1, 1),
    pfYUV422P8 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 8, 1, 0),
    pfYUV444P8 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 8, 0, 0),
    pfYUV420P10 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 10, 1, 1),
    pfYUV420P16 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 16, 1, 1),
    pfYUV422P16 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 16, 1, 0),
    pfYUV444P16 = VS_MAKE_VIDEO_ID(cfYUV, stInteger, 16, 0, 0),
    // The float sample type shows as the 1 in the second hex digit and the 32 bits as 0x20, giving
    // 0x31200000.
    pfYUV444PS = VS_MAKE_VIDEO_ID(cfYUV, stFloat, 32, 0, 0),
    // The name counts the bits of a whole pixel, three planes of 8, while the id holds the depth
    // of one sample: 0x20080000. ConvertToRGB24 passes this as the resizer's "format", and a clip
    // of this format satisfies IsDisplayRgb.
    pfRGB24 = VS_MAKE_VIDEO_ID(cfRGB, stInteger, 8, 0, 0),
    pfRGB30 = VS_MAKE_VIDEO_ID(cfRGB, stInteger, 10, 0, 0),
    pfRGB48 = VS_MAKE_VIDEO_ID(cfRGB, stInteger, 16, 0, 0),
    pfRGBS = VS_MAKE_VIDEO_ID(cfRGB, stFloat, 32, 0, 0),
};

// The function tables pass enums such as this one as plain int, so the numeric values are the
// contract with the library, and the compiler does not object to a constant taken from the wrong
// enum.
enum VSFilterMode { fmParallel = 0, fmParallelRequests = 1, fmUnordered = 2, fmFrameState = 3 };
enum VSMediaType { mtVideo = 1, mtAudio = 2 };
enum VSPropertyType {
    ptUnset = 0, ptInt = 1, ptFloat = 2, ptData = 3, ptFunction = 4,
    ptVideoNode = 5, ptAudioNode = 6, ptVideoFrame = 7, ptAudioFrame = 8
};
// peIndex is declared before peError in the interface; only the values matter.
enum VSMapPropertyError { peSuccess = 0, peUnset = 1, peType = 2, peIndex = 4, peError = 3 };
// Replacing drops what the key held; appending turns the key into an array. A filter argument that
// takes one value needs maReplace, so that setting it twice still leaves one.
enum VSMapAppendMode { maReplace = 0, maAppend = 1 };
enum VSActivationReason { arError = -1, arInitial = 0, arAllFramesReady = 1 };
enum VSMessageType { mtDebug = 0, mtInformation = 1, mtWarning = 2, mtCritical = 3, mtFatal = 4 };
// Powers of two, to be joined with |: 1 and 2 together pass 3 to createCore.
enum VSCoreCreationFlags { ccfEnableGraphInspection = 1, ccfDisableAutoLoading = 2, ccfDisableLibraryUnloading = 4 };
enum VSPluginConfigFlags { pcModifiable = 1 };
// Describes the bytes to whoever reads the map and does not convert them. ApplyIVTC marks the
// project document as dtUtf8.
enum VSDataTypeHint { dtUnknown = -1, dtBinary = 0, dtUtf8 = 1 };
enum VSRequestPattern { rpGeneral = 0, rpNoFrameReuse = 1, rpStrictSpatial = 2 };
enum VSCacheMode { cmAuto = -1, cmForceDisable = 0, cmForceEnable = 1 };

// The enum-valued members are int so that their width is fixed: seven ints of four bytes, with no
// padding.
struct VSVideoFormat {
    int colorFamily;   // VSColorFamily
    int sampleType;    // VSSampleType
    int bitsPerSample;
    // Storage size, not depth: a 10-bit sample occupies 2 bytes.
    int bytesPerSample;
    // A shift count for the chroma planes: with 1, a clip 1920 wide has chroma 1920 >> 1 = 960
    // wide. It is 0 for Gray and RGB.
    int subSamplingW;  // log2
    int subSamplingH;  // log2
    int numPlanes;
};

struct VSVideoInfo {
    VSVideoFormat format;
    // The format ends at byte 28, but a 64-bit integer is aligned to 8, so four bytes of padding
    // put this member at 32.
    int64_t fpsNum;
    int64_t fpsDen;
    // Width and height are 0 when the frame size varies within the clip, so a size taken from here
    // is meaningful after a check such as HasConstantFormatAndSize.
    int width;
    int height;
    // Valid frame numbers run from 0 to numFrames - 1, which is why WantedKey refuses a frame
    // equal to the count.
    int numFrames;
};

struct VSFilterDependency {
    VSNode* source;
    int requestPattern; // VSRequestPattern
};

struct VSCoreInfo {
    const char* versionString;
    int core;
    int api;
    int numThreads;
    // The pointer and three ints end at byte 20; alignment moves this member to 24, and the one
    // after it ends the struct at 40.
    int64_t maxFramebufferSize;
    int64_t usedFramebufferSize;
};

// Declared ahead because the callback types below take a pointer to the table, while the table's
// own slots take those callback types.
struct VSAPI;
struct VSPLUGINAPI;

// May be called several times for one frame: activationReason tells whether to request input
// frames or to produce the result, and frameData carries state between those calls.
typedef const VSFrame* (VS_CC* VSFilterGetFrame)(int n, int activationReason, void* instanceData, void** frameData,
                                                 VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi);
typedef void (VS_CC* VSFilterFree)(void* instanceData, VSCore* core, const VSAPI* vsapi);
typedef void (VS_CC* VSPublicFunction)(const VSMap* in, VSMap* out, void* userData, VSCore* core, const VSAPI* vsapi);
typedef void (VS_CC* VSFreeFunctionData)(void* userData);
// On failure f is null and errorMsg holds the reason. On success the callback owns the reference
// to f and must see that it reaches freeFrame.
typedef void (VS_CC* VSFrameDoneCallback)(void* userData, const VSFrame* f, int n, VSNode* node, const char* errorMsg);
typedef void (VS_CC* VSLogHandler)(int msgType, const char* msg, void* userData);
typedef void (VS_CC* VSLogHandlerFree)(void* userData);
typedef void (VS_CC* VSInitPlugin)(VSPlugin* plugin, const VSPLUGINAPI* vspapi);
typedef const VSAPI* (VS_CC* VSGetVapourSynthAPI)(int version);

struct VSPLUGINAPI {
    int (VS_CC* getAPIVersion)(void) VS_NOEXCEPT; // slot 0
    int (VS_CC* configPlugin)(const char *identifier, const char *pluginNamespace, const char *name, int pluginVersion, int apiVersion, int flags, VSPlugin *plugin) VS_NOEXCEPT; // slot 1
    int (VS_CC* registerFunction)(const char *name, const char *args, const char *returnType, VSPublicFunction argsFunc, void *functionData, VSPlugin *plugin) VS_NOEXCEPT; // slot 2
};

// A slot is identified by its position alone. Inserting, removing or moving one makes the later
// calls land in other functions with the wrong arguments, without a compile error at the call.
// With 8-byte pointers slot n lies at byte 8n, so invoke is at 768.
struct VSAPI {
    void (VS_CC* createVideoFilter)(VSMap *out, const char *name, const VSVideoInfo *vi, VSFilterGetFrame getFrame, VSFilterFree free, int filterMode, const VSFilterDependency *dependencies, int numDeps, void *instanceData, VSCore *core) VS_NOEXCEPT; // slot 0
    VSNode *(VS_CC* createVideoFilter2)(const char *name, const VSVideoInfo *vi, VSFilterGetFrame getFrame, VSFilterFree free, int filterMode, const VSFilterDependency *dependencies, int numDeps, void *instanceData, VSCore *core) VS_NOEXCEPT; // slot 1
    void (VS_CC* createAudioFilter)(VSMap *out, const char *name, const VSAudioInfo *ai, VSFilterGetFrame getFrame, VSFilterFree free, int filterMode, const VSFilterDependency *dependencies, int numDeps, void *instanceData, VSCore *core) VS_NOEXCEPT; // slot 2
    VSNode *(VS_CC* createAudioFilter2)(const char *name, const VSAudioInfo *ai, VSFilterGetFrame getFrame, VSFilterFree free, int filterMode, const VSFilterDependency *dependencies, int numDeps, void *instanceData, VSCore *core) VS_NOEXCEPT; // slot 3
    int (VS_CC* setLinearFilter)(VSNode *node) VS_NOEXCEPT; // slot 4
    void (VS_CC* setCacheMode)(VSNode *node, int mode) VS_NOEXCEPT; // slot 5
    void (VS_CC* setCacheOptions)(VSNode *node, int fixedSize, int maxSize, int maxHistorySize) VS_NOEXCEPT; // slot 6
    // Gives up one reference; the node lives on while others hold it. LoadScript can therefore
    // free the output it fetched merely to see that it exists, and BuildFieldClip can still fetch
    // it again.
    void (VS_CC* freeNode)(VSNode *node) VS_NOEXCEPT; // slot 7
    VSNode *(VS_CC* addNodeRef)(VSNode *node) VS_NOEXCEPT; // slot 8
    int (VS_CC* getNodeType)(VSNode *node) VS_NOEXCEPT; // slot 9
    // The struct belongs to the node and must not be read after the node may be gone.
    // RebuildOutput copies the source's size, and ConvertToRGB24 reads the colour family, before
    // the clip is handed to a filter step.
    const VSVideoInfo *(VS_CC* getVideoInfo)(VSNode *node) VS_NOEXCEPT; // slot 10
    const VSAudioInfo *(VS_CC* getAudioInfo)(VSNode *node) VS_NOEXCEPT; // slot 11
    VSFrame *(VS_CC* newVideoFrame)(const VSVideoFormat *format, int width, int height, const VSFrame *propSrc, VSCore *core) VS_NOEXCEPT; // slot 12
    VSFrame *(VS_CC* newVideoFrame2)(const VSVideoFormat *format, int width, int height, const VSFrame **planeSrc, const int *planes, const VSFrame *propSrc, VSCore *core) VS_NOEXCEPT; // slot 13
    VSFrame *(VS_CC* newAudioFrame)(const VSAudioFormat *format, int numSamples, const VSFrame *propSrc, VSCore *core) VS_NOEXCEPT; // slot 14
    VSFrame *(VS_CC* newAudioFrame2)(const VSAudioFormat *format, int numSamples, const VSFrame **channelSrc, const int *channels, const VSFrame *propSrc, VSCore *core) VS_NOEXCEPT; // slot 15
    void (VS_CC* freeFrame)(const VSFrame *f) VS_NOEXCEPT; // slot 16
    const VSFrame *(VS_CC* addFrameRef)(const VSFrame *f) VS_NOEXCEPT; // slot 17
    VSFrame *(VS_CC* copyFrame)(const VSFrame *f, VSCore *core) VS_NOEXCEPT; // slot 18
    // The map is part of the frame and is not released with freeMap. StatesFieldOrder therefore
    // reads its property first and frees the frame afterwards.
    const VSMap *(VS_CC* getFramePropertiesRO)(const VSFrame *f) VS_NOEXCEPT; // slot 19
    VSMap *(VS_CC* getFramePropertiesRW)(VSFrame *f) VS_NOEXCEPT; // slot 20
    // In bytes, and possibly more than the samples of a row take up because rows are aligned, so a
    // plane has to be walked row by row with this step.
    ptrdiff_t (VS_CC* getStride)(const VSFrame *f, int plane) VS_NOEXCEPT; // slot 21
    const uint8_t *(VS_CC* getReadPtr)(const VSFrame *f, int plane) VS_NOEXCEPT; // slot 22
    uint8_t *(VS_CC* getWritePtr)(VSFrame *f, int plane) VS_NOEXCEPT; // slot 23
    const VSVideoFormat *(VS_CC* getVideoFrameFormat)(const VSFrame *f) VS_NOEXCEPT; // slot 24
    const VSAudioFormat *(VS_CC* getAudioFrameFormat)(const VSFrame *f) VS_NOEXCEPT; // slot 25
    int (VS_CC* getFrameType)(const VSFrame *f) VS_NOEXCEPT; // slot 26
    int (VS_CC* getFrameWidth)(const VSFrame *f, int plane) VS_NOEXCEPT; // slot 27
    int (VS_CC* getFrameHeight)(const VSFrame *f, int plane) VS_NOEXCEPT; // slot 28
    int (VS_CC* getFrameLength)(const VSFrame *f) VS_NOEXCEPT; // slot 29
    int (VS_CC* getVideoFormatName)(const VSVideoFormat *format, char *buffer) VS_NOEXCEPT; // slot 30
    int (VS_CC* getAudioFormatName)(const VSAudioFormat *format, char *buffer) VS_NOEXCEPT; // slot 31
    int (VS_CC* queryVideoFormat)(VSVideoFormat *format, int colorFamily, int sampleType, int bitsPerSample, int subSamplingW, int subSamplingH, VSCore *core) VS_NOEXCEPT; // slot 32
    int (VS_CC* queryAudioFormat)(VSAudioFormat *format, int sampleType, int bitsPerSample, uint64_t channelLayout, VSCore *core) VS_NOEXCEPT; // slot 33
    uint32_t (VS_CC* queryVideoFormatID)(int colorFamily, int sampleType, int bitsPerSample, int subSamplingW, int subSamplingH, VSCore *core) VS_NOEXCEPT; // slot 34
    int (VS_CC* getVideoFormatByID)(VSVideoFormat *format, uint32_t id, VSCore *core) VS_NOEXCEPT; // slot 35
    // Blocks until the frame is made and returns a reference the caller must free, or null on
    // failure. StatesFieldOrder passes no message buffer and a size of 0 because it needs to know
    // just whether there is a frame.
    const VSFrame *(VS_CC* getFrame)(int n, VSNode *node, char *errorMsg, int bufSize) VS_NOEXCEPT; // slot 36
    // Returns without the frame, which reaches the callback later, possibly on a core thread and
    // in another order than requested. What the callback shares with the requesting thread needs
    // synchronising.
    void (VS_CC* getFrameAsync)(int n, VSNode *node, VSFrameDoneCallback callback, void *userData) VS_NOEXCEPT; // slot 37
    const VSFrame *(VS_CC* getFrameFilter)(int n, VSNode *node, VSFrameContext *frameCtx) VS_NOEXCEPT; // slot 38
    void (VS_CC* requestFrameFilter)(int n, VSNode *node, VSFrameContext *frameCtx) VS_NOEXCEPT; // slot 39
    void (VS_CC* releaseFrameEarly)(VSNode *node, int n, VSFrameContext *frameCtx) VS_NOEXCEPT; // slot 40
    void (VS_CC* cacheFrame)(const VSFrame *frame, int n, VSFrameContext *frameCtx) VS_NOEXCEPT; // slot 41
    void (VS_CC* setFilterError)(const char *errorMessage, VSFrameContext *frameCtx) VS_NOEXCEPT; // slot 42
    VSFunction *(VS_CC* createFunction)(VSPublicFunction func, void *userData, VSFreeFunctionData free, VSCore *core) VS_NOEXCEPT; // slot 43
    void (VS_CC* freeFunction)(VSFunction *f) VS_NOEXCEPT; // slot 44
    VSFunction *(VS_CC* addFunctionRef)(VSFunction *f) VS_NOEXCEPT; // slot 45
    void (VS_CC* callFunction)(VSFunction *func, const VSMap *in, VSMap *out) VS_NOEXCEPT; // slot 46
    VSMap *(VS_CC* createMap)(void) VS_NOEXCEPT; // slot 47
    // Also releases the references the map holds. ApplyFilterStep can still return its node after
    // freeing the result map because mapGetNode gave it a reference of its own.
    void (VS_CC* freeMap)(VSMap *map) VS_NOEXCEPT; // slot 48
    void (VS_CC* clearMap)(VSMap *map) VS_NOEXCEPT; // slot 49
    void (VS_CC* copyMap)(const VSMap *src, VSMap *dst) VS_NOEXCEPT; // slot 50
    void (VS_CC* mapSetError)(VSMap *map, const char *errorMessage) VS_NOEXCEPT; // slot 51
    // Null means no error. The text lives in the map, so ApplyFilterStep prints it before freeing
    // the result.
    const char *(VS_CC* mapGetError)(const VSMap *map) VS_NOEXCEPT; // slot 52
    int (VS_CC* mapNumKeys)(const VSMap *map) VS_NOEXCEPT; // slot 53
    const char *(VS_CC* mapGetKey)(const VSMap *map, int index) VS_NOEXCEPT; // slot 54
    int (VS_CC* mapDeleteKey)(VSMap *map, const char *key) VS_NOEXCEPT; // slot 55
    int (VS_CC* mapNumElements)(const VSMap *map, const char *key) VS_NOEXCEPT; // slot 56
    int (VS_CC* mapGetType)(const VSMap *map, const char *key) VS_NOEXCEPT; // slot 57
    int (VS_CC* mapSetEmpty)(VSMap *map, const char *key, int type) VS_NOEXCEPT; // slot 58
    // Returns 0 on failure, which looks like a stored 0; error tells them apart, as
    // StatesFieldOrder needs. With a null error pointer a failed read is fatal to the process.
    int64_t (VS_CC* mapGetInt)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 59
    // Clamps to the range of int instead of cutting off bits: 3000000000 reads as 2147483647.
    int (VS_CC* mapGetIntSaturated)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 60
    const int64_t *(VS_CC* mapGetIntArray)(const VSMap *map, const char *key, int *error) VS_NOEXCEPT; // slot 61
    int (VS_CC* mapSetInt)(VSMap *map, const char *key, int64_t i, int append) VS_NOEXCEPT; // slot 62
    int (VS_CC* mapSetIntArray)(VSMap *map, const char *key, const int64_t *i, int size) VS_NOEXCEPT; // slot 63
    double (VS_CC* mapGetFloat)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 64
    float (VS_CC* mapGetFloatSaturated)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 65
    const double *(VS_CC* mapGetFloatArray)(const VSMap *map, const char *key, int *error) VS_NOEXCEPT; // slot 66
    int (VS_CC* mapSetFloat)(VSMap *map, const char *key, double d, int append) VS_NOEXCEPT; // slot 67
    int (VS_CC* mapSetFloatArray)(VSMap *map, const char *key, const double *d, int size) VS_NOEXCEPT; // slot 68
    const char *(VS_CC* mapGetData)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 69
    int (VS_CC* mapGetDataSize)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 70
    int (VS_CC* mapGetDataTypeHint)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 71
    // The size is an int, and a negative one means "up to the first null byte". A length of
    // 2147483648 cast to int would turn negative, so ApplyIVTC checks against INT_MAX first.
    int (VS_CC* mapSetData)(VSMap *map, const char *key, const char *data, int size, int type, int append) VS_NOEXCEPT; // slot 72
    VSNode *(VS_CC* mapGetNode)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 73
    int (VS_CC* mapSetNode)(VSMap *map, const char *key, VSNode *node, int append) VS_NOEXCEPT; // slot 74
    // Takes over the caller's reference, where mapSetNode adds one and leaves the caller's to be
    // freed. After this call ApplyFilterStep must not free or use clip itself.
    int (VS_CC* mapConsumeNode)(VSMap *map, const char *key, VSNode *node, int append) VS_NOEXCEPT; // slot 75
    const VSFrame *(VS_CC* mapGetFrame)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 76
    int (VS_CC* mapSetFrame)(VSMap *map, const char *key, const VSFrame *f, int append) VS_NOEXCEPT; // slot 77
    int (VS_CC* mapConsumeFrame)(VSMap *map, const char *key, const VSFrame *f, int append) VS_NOEXCEPT; // slot 78
    VSFunction *(VS_CC* mapGetFunction)(const VSMap *map, const char *key, int index, int *error) VS_NOEXCEPT; // slot 79
    int (VS_CC* mapSetFunction)(VSMap *map, const char *key, VSFunction *func, int append) VS_NOEXCEPT; // slot 80
    int (VS_CC* mapConsumeFunction)(VSMap *map, const char *key, VSFunction *func, int append) VS_NOEXCEPT; // slot 81
    int (VS_CC* registerFunction)(const char *name, const char *args, const char *returnType, VSPublicFunction argsFunc, void *functionData, VSPlugin *plugin) VS_NOEXCEPT; // slot 82
    // Null when no such plugin is loaded. It wants the full identifier, such as
    // "com.vapoursynth.std"; the short name scripts use, "std", is for getPluginByNamespace.
    VSPlugin *(VS_CC* getPluginByID)(const char *identifier, VSCore *core) VS_NOEXCEPT; // slot 83
    VSPlugin *(VS_CC* getPluginByNamespace)(const char *ns, VSCore *core) VS_NOEXCEPT; // slot 84
    VSPlugin *(VS_CC* getNextPlugin)(VSPlugin *plugin, VSCore *core) VS_NOEXCEPT; // slot 85
    const char *(VS_CC* getPluginName)(VSPlugin *plugin) VS_NOEXCEPT; // slot 86
    const char *(VS_CC* getPluginID)(VSPlugin *plugin) VS_NOEXCEPT; // slot 87
    const char *(VS_CC* getPluginNamespace)(VSPlugin *plugin) VS_NOEXCEPT; // slot 88
    VSPluginFunction *(VS_CC* getNextPluginFunction)(VSPluginFunction *func, VSPlugin *plugin) VS_NOEXCEPT; // slot 89
    VSPluginFunction *(VS_CC* getPluginFunctionByName)(const char *name, VSPlugin *plugin) VS_NOEXCEPT; // slot 90
    const char *(VS_CC* getPluginFunctionName)(VSPluginFunction *func) VS_NOEXCEPT; // slot 91
    const char *(VS_CC* getPluginFunctionArguments)(VSPluginFunction *func) VS_NOEXCEPT; // slot 92
    const char *(VS_CC* getPluginFunctionReturnType)(VSPluginFunction *func) VS_NOEXCEPT; // slot 93
    const char *(VS_CC* getPluginPath)(const VSPlugin *plugin) VS_NOEXCEPT; // slot 94
    int (VS_CC* getPluginVersion)(const VSPlugin *plugin) VS_NOEXCEPT; // slot 95
    // A filter's error comes back inside the returned map, not as a null pointer. The arguments
    // stay with the caller, so two maps have to be freed after a call.
    VSMap *(VS_CC* invoke)(VSPlugin *plugin, const char *name, const VSMap *args) VS_NOEXCEPT; // slot 96
    VSCore *(VS_CC* createCore)(int flags) VS_NOEXCEPT; // slot 97
    void (VS_CC* freeCore)(VSCore *core) VS_NOEXCEPT; // slot 98
    int64_t (VS_CC* setMaxCacheSize)(int64_t bytes, VSCore *core) VS_NOEXCEPT; // slot 99
    int (VS_CC* setThreadCount)(int threads, VSCore *core) VS_NOEXCEPT; // slot 100
    void (VS_CC* getCoreInfo)(VSCore *core, VSCoreInfo *info) VS_NOEXCEPT; // slot 101
    int (VS_CC* getAPIVersion)(void) VS_NOEXCEPT; // slot 102
    void (VS_CC* logMessage)(int msgType, const char *msg, VSCore *core) VS_NOEXCEPT; // slot 103
    VSLogHandle *(VS_CC* addLogHandler)(VSLogHandler handler, VSLogHandlerFree free, void *userData, VSCore *core) VS_NOEXCEPT; // slot 104
    int (VS_CC* removeLogHandler)(VSLogHandle *handle, VSCore *core) VS_NOEXCEPT; // slot 105
};

struct VSSCRIPTAPI {
    int (VS_CC* getAPIVersion)(void) VS_NOEXCEPT; // slot 0
    const VSAPI *(VS_CC* getVSAPI)(int version) VS_NOEXCEPT; // slot 1
    VSScript *(VS_CC* createScript)(VSCore *core) VS_NOEXCEPT; // slot 2
    // Borrowed from the script and not to be passed to freeCore. RebuildOutput and BuildFieldClip
    // ask for it anew, as a newly loaded script has another core.
    VSCore *(VS_CC* getCore)(VSScript *handle) VS_NOEXCEPT; // slot 3
    int (VS_CC* evaluateBuffer)(VSScript *handle, const char *buffer, const char *scriptFilename) VS_NOEXCEPT; // slot 4
    // Nonzero means failure, with the text then available from getError.
    int (VS_CC* evaluateFile)(VSScript *handle, const char *scriptFilename) VS_NOEXCEPT; // slot 5
    const char *(VS_CC* getError)(VSScript *handle) VS_NOEXCEPT; // slot 6
    int (VS_CC* getExitCode)(VSScript *handle) VS_NOEXCEPT; // slot 7
    int (VS_CC* getVariable)(VSScript *handle, const char *name, VSMap *dst) VS_NOEXCEPT; // slot 8
    int (VS_CC* setVariables)(VSScript *handle, const VSMap *vars) VS_NOEXCEPT; // slot 9
    // Gives a new reference on success, to be freed or handed on, and null when the script set
    // nothing at that index.
    VSNode *(VS_CC* getOutputNode)(VSScript *handle, int index) VS_NOEXCEPT; // slot 10
    VSNode *(VS_CC* getOutputAlphaNode)(VSScript *handle, int index) VS_NOEXCEPT; // slot 11
    int (VS_CC* getAltOutputMode)(VSScript *handle, int index) VS_NOEXCEPT; // slot 12
    void (VS_CC* freeScript)(VSScript *handle) VS_NOEXCEPT; // slot 13
    // API 4.1: whether evaluateFile makes the script's folder the working directory while it runs
    // (off by default).
    void (VS_CC* evalSetWorkingDir)(VSScript *handle, int setCWD) VS_NOEXCEPT; // slot 14
};

// Null when the library does not support the requested version, so the result needs a check before
// its first use.
typedef const VSSCRIPTAPI* (VS_CC* VSGetVSScriptAPI)(int version);

static_assert(sizeof(VSVideoFormat) == 28, "VSVideoFormat layout");
static_assert(sizeof(VSVideoInfo) == 64, "VSVideoInfo layout");
// Pins both ends of the padding: 32 rather than 28 for the first 64-bit member, and 56 for the
// last int, after which four bytes fill the struct up to 64.
static_assert(offsetof(VSVideoInfo, fpsNum) == 32 && offsetof(VSVideoInfo, numFrames) == 56, "VSVideoInfo layout");
static_assert(sizeof(VSFilterDependency) == 16, "VSFilterDependency layout");
static_assert(sizeof(VSCoreInfo) == 40, "VSCoreInfo layout");
// The last slot is 105, so the count is 106. This catches a slot lost or added, but not two that
// changed places, since all have the same size.
static_assert(sizeof(VSAPI) == 106 * sizeof(void*), "VSAPI 4.0 has 106 slots");
static_assert(sizeof(VSSCRIPTAPI) == 15 * sizeof(void*), "VSSCRIPTAPI 4.1 has 15 slots");
static_assert(sizeof(VSPLUGINAPI) == 3 * sizeof(void*), "VSPLUGINAPI has 3 slots");
// Complements the count: a slot missing before invoke and an extra one after it would leave the
// total right but move invoke to 95.
static_assert(offsetof(VSAPI, invoke) == 96 * sizeof(void*), "VSAPI slot order");
static_assert(offsetof(VSSCRIPTAPI, freeScript) == 13 * sizeof(void*), "VSSCRIPTAPI slot order");

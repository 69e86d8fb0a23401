// A plugin of the tests' own: "Invert" turns every 8-bit sample s of a clip into 255 - s.
#include <cstring>

#include "vsabi/VapourSynth4.h"

namespace {

// Holds the filter's own reference to its input, taken in InvertCreate and released in InvertFree.
struct Invert {
    VSNode* source;
};

const VSFrame* VS_CC InvertGetFrame(int n, int reason, void* data, void**, VSFrameContext* ctx, VSCore* core,
                                    const VSAPI* vsapi)
{
    Invert* invert = static_cast<Invert*>(data);
    // The core calls this more than once for a frame: first to have the input requested, then
    // again when it is ready. Null here means "not yet", not an error.
    if (reason == arInitial) {
        vsapi->requestFrameFilter(n, invert->source, ctx);
        return nullptr;
    }
    if (reason != arAllFramesReady)
        return nullptr;
    const VSFrame* source = vsapi->getFrameFilter(n, invert->source, ctx);
    // The copy is writable and keeps the frame properties, so the source frame can be released at
    // once.
    VSFrame* frame = vsapi->copyFrame(source, core);
    vsapi->freeFrame(source);
    const VSVideoFormat* format = vsapi->getVideoFrameFormat(frame);
    for (int plane = 0; plane < format->numPlanes; ++plane) {
        uint8_t* row = vsapi->getWritePtr(frame, plane);
        // Rows advance by the stride, which may be larger than the width. A sample of 16 becomes
        // 239, and inverting twice restores it.
        for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y, row += vsapi->getStride(frame, plane))
            for (int x = 0; x < vsapi->getFrameWidth(frame, plane); ++x)
                row[x] = static_cast<uint8_t>(255 - row[x]);
    }
    return frame;
}

void VS_CC InvertFree(void* data, VSCore*, const VSAPI* vsapi)
{
    Invert* invert = static_cast<Invert*>(data);
    vsapi->freeNode(invert->source);
    delete invert;
}

void VS_CC InvertCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    int error = 0;
    auto* invert = new Invert{vsapi->mapGetNode(in, "clip", 0, &error)};
    const VSVideoInfo* vi = vsapi->getVideoInfo(invert->source);
    // InvertGetFrame treats a sample as one byte. InvertFree is not registered yet at this point,
    // so this path releases the node and the struct itself.
    if (vi->format.bytesPerSample != 1) {
        vsapi->freeNode(invert->source);
        delete invert;
        vsapi->mapSetError(out, "Invert: only 8-bit clips");
        return;
    }
    // Output frame n asks for input frame n and no other; a filter that reads neighbouring frames
    // needs another request pattern.
    const VSFilterDependency dependency{invert->source, rpStrictSpatial};
    // From here the filter owns the struct. fmParallel lets frames be made at the same time, which
    // works because InvertGetFrame does not change it.
    vsapi->createVideoFilter(out, "Invert", vi, InvertGetFrame, InvertFree, fmParallel, &dependency, 1, invert, core);
}

} // namespace

VS_EXTERNAL_API(void) VapourSynthPluginInit2(VSPlugin* plugin, const VSPLUGINAPI* vspapi)
{
    vspapi->configPlugin("org.fieldloom.minicoretest", "minicoretest", "Minicore test plugin", VS_MAKE_VERSION(1, 0),
                         VAPOURSYNTH_API_VERSION, 0, plugin);
    // The argument name "clip" must match the key that InvertCreate reads.
    vspapi->registerFunction("Invert", "clip:vnode;", "clip:vnode;", InvertCreate, nullptr, plugin);
}

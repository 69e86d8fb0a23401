// Applying one filter step to a clip, and the check that a clip keeps one format and frame size.
#include "video/FilterStep.h"

#include "diagnostics/Diagnostics.h"
#include "vsabi/VideoInfo.h"

namespace Video {

// Wraps the clip in an argument map, lets the caller add the filter's other arguments, invokes the
// plugin function and takes the resulting clip out of the returned map. Steps chain by passing
// each returned node into the next call. The format and size check stands apart: it only reads the
// clip's video info and leaves the reference with its caller.
VSNode* ApplyFilterStep(const VSAPI& vsapi, VSCore* core, const FilterFunction& function, VSNode* clip,
                        const FilterArguments& setArguments)
{
    if (!clip)
        return nullptr;
    VSMap* arguments = vsapi.createMap();
    VSPlugin* plugin = vsapi.getPluginByID(function.pluginId, core);
    // Handed over before anything can fail, so that freeing the arguments releases the clip on every
    // path.
    vsapi.mapConsumeNode(arguments, "clip", clip, maReplace);
    if (!plugin) {
        Diagnostics::Printf("%s filter \"%s\" is not available in this VapourSynth installation\n", function.name,
                            function.pluginId);
        vsapi.freeMap(arguments);
        return nullptr;
    }
    if (setArguments && !setArguments(arguments)) {
        vsapi.freeMap(arguments);
        return nullptr;
    }

    // A filter's failure comes back inside the returned map. The message belongs to that map, so
    // it has to be printed before the map is freed.
    VSMap* result = vsapi.invoke(plugin, function.name, arguments);
    int error = peSuccess;
    VSNode* node = nullptr;
    if (const char* message = vsapi.mapGetError(result)) {
        Diagnostics::Printf("%s\n", message);
    } else {
        // This takes a reference of its own, so the node outlives the freeing of the result map
        // below.
        node = vsapi.mapGetNode(result, "clip", 0, &error);
        if (error != peSuccess)
            Diagnostics::Printf("%s gave no clip\n", function.name);
    }
    vsapi.freeMap(arguments);
    vsapi.freeMap(result);
    return node;
}

bool HasConstantFormatAndSize(const VSAPI& vsapi, VSNode* clip, const char* whose)
{
    // The info is dereferenced at once, so a null clip from a failed step must be caught before
    // this call.
    const VSVideoInfo& info = *vsapi.getVideoInfo(clip);
    if (!VideoInfo::HasConstantFormat(info)) {
        Diagnostics::Printf("%s varies in format from frame to frame; only a clip of one, constant format can be "
                            "shown and measured\n",
                            whose);
        return false;
    }
    if (!VideoInfo::HasConstantSize(info)) {
        Diagnostics::Printf("%s varies in frame size; only a clip of one frame size can be shown and measured\n",
                            whose);
        return false;
    }
    return true;
}

} // namespace Video

// A script evaluated and given its first reads in one step, for a load in place and a reload on a
// worker.
#include "video/ScriptReload.h"

#include "video/SeekCheck.h"

namespace Video {

CheckedScript EvaluateAndCheck(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, const std::string& path,
                               int64_t coreCacheBytes)
{
    CheckedScript checked(vssapi, EvaluateScript(vssapi, path));
    VSScript* script = checked.Evaluation().script;
    if (!script || !checked.Evaluation().ran)
        return checked;
    VSCore* core = vssapi.getCore(script);
    VSCoreInfo coreInfo{};
    vsapi.getCoreInfo(core, &coreInfo);
    if (coreInfo.maxFramebufferSize > coreCacheBytes)
        vsapi.setMaxCacheSize(coreCacheBytes, core);
    // Before anything else asks the clip for frames: the check reads its first frames in order.
    if (VSNode* output = ScriptOutputClip(vssapi, script)) {
        checked.setsOutput = true;
        checked.sourceWarning = CheckSeeking(vsapi, vssapi, output, path);
        vsapi.freeNode(output);
    }
    return checked;
}

} // namespace Video

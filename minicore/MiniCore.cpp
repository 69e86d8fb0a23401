// Placeholder core: gives the API tables with no working function, so that the workspace can be
// constructed in tests until the real core lands.
#include "vsabi/VapourSynth4.h"

namespace {
VSAPI g_Api{};
const VSAPI* GetApi(int) noexcept { return &g_Api; }
VSSCRIPTAPI MakeScriptApi()
{
    VSSCRIPTAPI api{};
    api.getVSAPI = &GetApi;
    return api;
}
const VSSCRIPTAPI g_ScriptApi = MakeScriptApi();
} // namespace

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int) { return &g_ScriptApi; }

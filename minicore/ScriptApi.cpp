// The VSScript API 4.1 over the core's own script format, and the library's entry point.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "minicore/Script.h"

namespace MiniCore {

namespace {

// With evalSetWorkingDir on, a file is evaluated with its folder as the working directory, so relative
// paths in the script (plugins to load) resolve there; the previous directory comes back afterwards.
class WorkingDirectoryOfScript {
public:
    // Leaves the directory alone when the switch is off, when the path has no slash and so the
    // script already lies in the current folder, or when the current directory cannot be read.
    // m_Changed then stays false and the destructor has nothing to undo.
    WorkingDirectoryOfScript(const std::string& scriptPath, bool enabled)
    {
        if (!enabled)
            return;
        const size_t slash = scriptPath.rfind('/');
        if (slash == std::string::npos)
            return;
        // Called with null and 0, getcwd allocates the buffer itself; the text is copied into
        // m_Previous before the buffer goes back to free.
        char* previous = getcwd(nullptr, 0);
        if (!previous)
            return;
        m_Previous = previous;
        std::free(previous);
        // For "/a.vpy" the slash is at 0 and the substring would be empty, so the root is named
        // outright; "/x/a.vpy" gives "/x".
        const std::string folder = slash == 0 ? "/" : scriptPath.substr(0, slash);
        m_Changed = chdir(folder.c_str()) == 0;
    }
    ~WorkingDirectoryOfScript()
    {
        if (m_Changed && chdir(m_Previous.c_str()) != 0)
            std::fprintf(stderr, "minicore: cannot return to the working directory %s\n", m_Previous.c_str());
    }
    WorkingDirectoryOfScript(const WorkingDirectoryOfScript&) = delete;
    WorkingDirectoryOfScript& operator=(const WorkingDirectoryOfScript&) = delete;

private:
    std::string m_Previous;
    bool m_Changed = false;
};

bool IsAliveScript(VSScript* handle, const char* operation)
{
    return handle && ConfirmAlive(ObjectKind::Script, handle, operation);
}

void ReleaseOutputs(VSScript& script)
{
    for (auto& output : script.outputs)
        ReleaseNode(output.second);
    script.outputs.clear();
}

int VS_CC getAPIVersion() noexcept { return VSSCRIPT_API_VERSION; }

const VSAPI* VS_CC getVSAPI(int version) noexcept { return version == VAPOURSYNTH_API_VERSION ? Api() : nullptr; }

// Takes over the core passed in, or makes one when it is null; either way freeScript frees it.
VSScript* VS_CC createScript(VSCore* core) noexcept
{
    VSScript* script = new VSScript;
    script->core = core ? core : CreateCore(0);
    NoteCreated(ObjectKind::Script, script);
    return script;
}

VSCore* VS_CC getCore(VSScript* handle) noexcept
{
    return IsAliveScript(handle, "getCore") ? handle->core : nullptr;
}

int VS_CC evaluateBuffer(VSScript* handle, const char* buffer, const char* scriptFilename) noexcept
{
    if (!IsAliveScript(handle, "evaluateBuffer") || !buffer)
        return 1;
    return EvaluateScriptText(*handle, buffer, scriptFilename ? scriptFilename : "<string>") ? 0 : 1;
}

int VS_CC evaluateFile(VSScript* handle, const char* scriptFilename) noexcept
{
    if (!IsAliveScript(handle, "evaluateFile") || !scriptFilename)
        return 1;
    // Opened before the directory changes, because a relative name counts from the caller's
    // folder: after a change to "sub", "sub/a.vpy" would be sought as "sub/sub/a.vpy".
    std::ifstream file(scriptFilename, std::ios::binary);
    if (!file) {
        handle->error = std::string(scriptFilename) + ": cannot open the script: " + std::strerror(errno);
        handle->hasError = true;
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Lives until the return value is computed, so the whole evaluation runs in the script's
    // folder. The working directory belongs to the process, so other threads see the change too.
    WorkingDirectoryOfScript workingDirectory(scriptFilename, handle->evaluateInScriptFolder);
    return EvaluateScriptText(*handle, text.str(), scriptFilename) ? 0 : 1;
}

const char* VS_CC getError(VSScript* handle) noexcept
{
    if (!IsAliveScript(handle, "getError"))
        return "getError: the script handle is not alive";
    // Points into the handle's own string, so it holds until the error text changes or the script
    // is freed.
    return handle->hasError ? handle->error.c_str() : nullptr;
}

int VS_CC getExitCode(VSScript*) noexcept { return 0; }

// Variables are the clips a Python-shaped script's names hold: getVariable copies one into dst under
// its name, setVariables binds every clip of vars (any other kind of value is refused, 1).
int VS_CC getVariable(VSScript* handle, const char* name, VSMap* dst) noexcept
{
    if (!IsAliveScript(handle, "getVariable") || !name || !dst || !handle->python)
        return 1;
    const auto found = handle->python->clips.find(name);
    if (found == handle->python->clips.end())
        return 1;
    Api()->mapSetNode(dst, name, found->second, maReplace);
    return 0;
}

int VS_CC setVariables(VSScript* handle, const VSMap* vars) noexcept
{
    if (!IsAliveScript(handle, "setVariables") || !vars)
        return 1;
    const VSAPI* vsapi = Api();
    for (int i = 0; i < vsapi->mapNumKeys(vars); ++i)
        if (vsapi->mapGetType(vars, vsapi->mapGetKey(vars, i)) != ptVideoNode || vsapi->mapNumElements(vars, vsapi->mapGetKey(vars, i)) != 1)
            return 1;
    if (!handle->python)
        handle->python = std::make_unique<PythonGlobals>();
    for (int i = 0; i < vsapi->mapNumKeys(vars); ++i) {
        const char* key = vsapi->mapGetKey(vars, i);
        ReplaceNode(handle->python->clips, std::string(key), vsapi->mapGetNode(vars, key, 0, nullptr));
    }
    return 0;
}

VSNode* VS_CC getOutputNode(VSScript* handle, int index) noexcept
{
    if (!IsAliveScript(handle, "getOutputNode"))
        return nullptr;
    auto found = handle->outputs.find(index);
    // The caller gets a reference of its own; the map keeps the one it holds.
    return found == handle->outputs.end() ? nullptr : AddNodeRef(found->second);
}

VSNode* VS_CC getOutputAlphaNode(VSScript*, int) noexcept { return nullptr; }
int VS_CC getAltOutputMode(VSScript*, int) noexcept { return 0; }

void VS_CC freeScript(VSScript* handle) noexcept
{
    if (!IsAliveScript(handle, "freeScript"))
        return;
    NoteReleased(ObjectKind::Script, handle);
    ReleaseOutputs(*handle);
    handle->python.reset();
    Api()->freeCore(handle->core);
    handle->core = nullptr;
    Retire(handle);
}

void VS_CC evalSetWorkingDir(VSScript* handle, int setCWD) noexcept
{
    if (IsAliveScript(handle, "evalSetWorkingDir"))
        handle->evaluateInScriptFolder = setCWD != 0;
}

// Filled by position, so the order must follow the struct; getOutputNode and getOutputAlphaNode
// share a signature, and swapping them would still compile.
const VSSCRIPTAPI kScriptApi = {getAPIVersion, getVSAPI,   createScript,       getCore,         evaluateBuffer,
                                evaluateFile,  getError,   getExitCode,        getVariable,     setVariables,
                                getOutputNode, getOutputAlphaNode, getAltOutputMode, freeScript, evalSetWorkingDir};

} // namespace

} // namespace MiniCore

extern "C" __attribute__((visibility("default"))) const VSSCRIPTAPI* getVSScriptAPI(int version)
{
    if (version != VS_MAKE_VERSION(4, 0) && version != VSSCRIPT_API_VERSION)
        return nullptr;
    return &MiniCore::kScriptApi;
}

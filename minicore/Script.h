// Evaluation of the core's own script format (see README.md): a few line statements that describe a
// test-pattern clip, load plugins, apply filters and set outputs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "minicore/CoreInternal.h"

namespace MiniCore {
// The names a Python-shaped script binds, which its environment keeps from one evaluation to the
// next as a real environment keeps its module's globals; setVariables and getVariable reach the clips.
struct PythonGlobals {
    PythonGlobals() = default;
    PythonGlobals(const PythonGlobals&) = delete;
    PythonGlobals& operator=(const PythonGlobals&) = delete;
    ~PythonGlobals();
    std::string module = "vapoursynth";
    std::set<std::string> coreNames;
    std::set<std::string> helpers;             // the modules os and runpy, once imported
    std::map<std::string, VSNode*> clips;      // one reference each
    std::map<std::string, std::string> strings;
};
} // namespace MiniCore

struct VSScript {
    VSCore* core = nullptr;
    // Set once the environment ran Python-shaped text or was given variables: later texts are read
    // as Python too, with these names.
    std::unique_ptr<MiniCore::PythonGlobals> python;
    std::map<int, VSNode*> outputs; // one reference each
    std::string error;
    bool hasError = false;
    bool evaluateInScriptFolder = false; // evalSetWorkingDir; off by default, as in a real VSScript
};

namespace MiniCore {

// Runs the statements of text in order; on failure the error names scriptName and the line. Outputs set
// before a failing statement stay set. A Python-shaped text, or any text in an environment that holds
// Python names, is run by EvaluatePythonShapedText.
bool EvaluateScriptText(VSScript& script, const std::string& text, const std::string& scriptName);

// Whether the text's first statement imports the vapoursynth module.
bool IsPythonShaped(const std::string& text);
// The Python statements of a simple script (README.md), with the same error shape.
bool EvaluatePythonShapedText(VSScript& script, const std::string& text, const std::string& scriptName);

// A failing statement of a script: its message, to which the line is added.
struct ScriptError {
    std::string message;
};

// Runs each line of text through run, in order, until one throws ScriptError (or a standard exception,
// such as a number out of range); then the script's error is "<scriptName>:<line>: <message>" and the
// result false.
bool RunScriptLines(VSScript& script, const std::string& text, const std::string& scriptName,
                    const std::function<void(const std::string& line)>& run);

// Puts node (a reference the map takes over) at key, releasing the node that was there.
template <class Key>
void ReplaceNode(std::map<Key, VSNode*>& nodes, const Key& key, VSNode* node)
{
    auto [found, added] = nodes.emplace(key, node);
    if (!added) {
        ReleaseNode(found->second);
        found->second = node;
    }
}

// Invokes function of plugin with args (which it frees); the clip, or null and the reason (or that the
// function, named as the script names it, gave none).
VSNode* InvokeForClip(VSPlugin* plugin, const std::string& function, VSMap* args, const std::string& name,
                      std::string& error);

} // namespace MiniCore

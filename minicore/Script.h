// Evaluation of the core's own script format (see README.md): a few line statements that describe a
// test-pattern clip, load plugins, apply filters and set outputs.
#pragma once

#include <map>
#include <string>

#include "minicore/CoreInternal.h"

struct VSScript {
    VSCore* core = nullptr;
    std::map<int, VSNode*> outputs; // one reference each
    std::string error;
    bool hasError = false;
    bool evaluateInScriptFolder = false; // evalSetWorkingDir; off by default, as in a real VSScript
};

namespace MiniCore {

// Runs the statements of text in order; on failure the error names scriptName and the line. Outputs set
// before a failing statement stay set.
bool EvaluateScriptText(VSScript& script, const std::string& text, const std::string& scriptName);

} // namespace MiniCore

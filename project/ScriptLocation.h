// Where a project's script is, so that a project moved together with its script (a folder copied to
// another disk or machine) still opens: the document keeps the script's path relative to the project
// file's folder beside the absolute one, and opening falls back to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Project {

// The script's path relative to the folder of the project file ("clip.vpy", "../clips/a.vpy"), both
// made absolute from the working directory first.
std::string RelativeScriptPath(const std::string& scriptPath, const std::string& projectPath);

// Stores RelativeScriptPath of the document's script beside its absolute path, as a save does; does
// nothing when the document holds no script path text.
void RecordRelativeScriptPath(nlohmann::json& document, const std::string& projectPath);

// Puts a script path found elsewhere or chosen by the user in place of the stored one.
void SetScriptFile(nlohmann::json& document, const std::string& scriptPath);

struct ScriptSearch {
    std::string found;              // empty when no candidate exists
    std::vector<std::string> tried; // every candidate, in the order tried
};

// The stored path when exists says so; else the stored relative path against the project file's
// folder as it is now (not tried again when that is the stored path: the project has not moved).
ScriptSearch FindProjectScript(const nlohmann::json& document, const std::string& storedPath,
                               const std::string& projectPath, const std::function<bool(const std::string&)>& exists);

} // namespace Project

// Finding a project's script at its stored path or at the one relative to the project file.
#include "project/ScriptLocation.h"

#include <filesystem>

#include "project/Schema.h"

namespace Project {

namespace {

// Makes the path absolute from the working directory and folds "." and ".." by text alone, so
// links are not resolved and the project file need not exist yet.
std::filesystem::path ProjectFolder(const std::string& projectPath)
{
    return std::filesystem::absolute(projectPath).lexically_normal().parent_path();
}

} // namespace

std::string RelativeScriptPath(const std::string& scriptPath, const std::string& projectPath)
{
    // lexically_relative gives an empty path when no relative one exists, as between two Windows
    // drives; FindProjectScript passes over such an empty text.
    return std::filesystem::absolute(scriptPath).lexically_normal().lexically_relative(ProjectFolder(projectPath)).string();
}

void RecordRelativeScriptPath(nlohmann::json& document, const std::string& projectPath)
{
    if (!document.is_object())
        return;
    const auto garbage = document.find(Schema::kGarbageKey);
    if (garbage == document.end() || !garbage->is_object())
        return;
    const auto script = garbage->find(Schema::kScriptFileKey);
    if (script == garbage->end() || !script->is_string())
        return;
    (*garbage)[Schema::kScriptFileRelativeKey] = RelativeScriptPath(script->get<std::string>(), projectPath);
}

// Missing members are created on the way. The relative path beside it stays as it was until
// RecordRelativeScriptPath runs again.
void SetScriptFile(nlohmann::json& document, const std::string& scriptPath)
{
    document[Schema::kGarbageKey][Schema::kScriptFileKey] = scriptPath;
}

ScriptSearch FindProjectScript(const nlohmann::json& document, const std::string& storedPath,
                               const std::string& projectPath, const std::function<bool(const std::string&)>& exists)
{
    ScriptSearch search;
    // Listed before the check, so that a failed search can still name every path it looked at.
    search.tried.push_back(storedPath);
    if (exists(storedPath)) {
        search.found = storedPath;
        return search;
    }
    const nlohmann::json* relative = nullptr;
    // operator[] on a const document must not be given a missing key, so each contains comes
    // before the lookup that relies on it.
    if (document.is_object() && document.contains(Schema::kGarbageKey) && document[Schema::kGarbageKey].is_object() &&
        document[Schema::kGarbageKey].contains(Schema::kScriptFileRelativeKey))
        relative = &document[Schema::kGarbageKey][Schema::kScriptFileRelativeKey];
    if (!relative || !relative->is_string() || relative->get<std::string>().empty())
        return search;
    // With the project now at /new/p/a.ivtc, a stored "../clips/a.vpy" gives /new/clips/a.vpy.
    const std::string candidate =
        (ProjectFolder(projectPath) / relative->get<std::string>()).lexically_normal().string();
    if (candidate == storedPath)
        return search; // the project has not moved
    search.tried.push_back(candidate);
    if (exists(candidate))
        search.found = candidate;
    return search;
}

} // namespace Project

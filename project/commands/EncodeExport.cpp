// File → "Export encode script...": the encode files of the saved project beside it
// (NAME.encode.vpy, NAME.encode.timecodes.txt with video ranges, NAME.encode.ranges.txt), written
// by Project::WriteEncodeFiles from the clip at hand; files there already are replaced only when the
// user says so.
#include <filesystem>
#include <string>
#include <system_error>

#include "diagnostics/Diagnostics.h"
#include "project/EncodeScript.h"
#include "project/FieldOrder.h"
#include "workspace/ExampleLayer.h"

namespace {

namespace fs = std::filesystem;

// The files beside the project: its name without .ivtc and the export's suffixes.
Project::ExportTargets TargetsBeside(const std::string& projectPath)
{
    // Only the last extension is removed: "clip.ivtc" gives "clip", and "a.b.ivtc" gives "a.b".
    // The suffixes are then added as text, which leaves a dot inside the name alone.
    const fs::path base = fs::path(projectPath).replace_extension();
    return {base.string() + ".encode.vpy", {}, base.string() + ".encode.ranges.txt", false};
}

} // namespace

void ExampleLayer::ExportEncodeScript()
{
    if (!m_Project.is_object() || !m_FieldNode) {
        Diagnostics::Write("Export encode script: open a project whose script loads first\n");
        return;
    }
    // The export names its files after the project's path, so there has to be one, and edits not
    // yet saved would be missing from what the encode script reads.
    if (m_ProjectPath.empty() || IsModified()) {
        Diagnostics::Write("Export encode script: save the project first (Ctrl+S); the encode script reads the "
                           "project file\n");
        return;
    }
    const VSVideoInfo& fields = *m_VSAPI->getVideoInfo(m_FieldNode);
    const Project::FieldClip clip{m_FieldCount, fields.fpsNum, fields.fpsDen};
    // Both paths are made absolute here, so they do not depend on the working directory at the
    // time of use.
    const Project::EncodeScriptSource source{fs::absolute(m_ScriptPath).lexically_normal().string(),
                                             fs::absolute(m_ProjectPath).lexically_normal().string(),
                                             Project::AssumedTopFieldFirst(m_Project), m_IvtcPluginCandidates};
    const Project::ExportTargets targets = TargetsBeside(source.projectPath);
    // clip and source are captured by value because the prompt's answer may run this after the
    // function has returned. m_Project is reached through this, so it is read when the files are
    // written.
    const auto write = [this, clip, source](Project::ExportTargets chosen) {
        try {
            for (const std::string& path : Project::WriteEncodeFiles(m_Project, source, clip, chosen))
                Diagnostics::Printf("Wrote %s\n", path.c_str());
        } catch (const std::exception& error) {
            Diagnostics::Printf("Export encode script: %s; nothing was written\n", error.what());
        }
    };
    std::error_code error;
    // With an error code these checks do not throw; a path that cannot be examined counts as
    // absent. The timecodes name comes from the script's, "clip.encode.vpy" giving
    // "clip.encode.timecodes.txt", and is looked for even when the project has no video ranges
    // now.
    const bool exists = fs::exists(targets.script, error) || fs::exists(targets.ranges, error)
        || fs::exists(fs::path(targets.script).replace_extension(".timecodes.txt"), error);
    if (!exists) {
        write(targets);
        return;
    }
    // force is set on a copy that only the Replace answer uses, so the direct write above goes
    // without it.
    Project::ExportTargets replacing = targets;
    replacing.force = true;
    m_Prompt = Prompt{"Replace the encode files?",
                      "The encode files of this project exist beside it (" + fs::path(targets.script).filename().string()
                          + " and its companions). Replace them?",
                      {{"Replace", [write, replacing] { write(replacing); }}, {"Cancel", [] {}}},
                      1,
                      1};
}

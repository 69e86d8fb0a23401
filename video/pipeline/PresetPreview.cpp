// The preview with presets: the toggle, the consent asked first for presets this user has not run,
// the build of the presets' clip on a worker thread over the output, and taking it when it is done.
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Diagnostics.h"
#include "project/PresetConsent.h"
#include "project/Presets.h"
#include "project/PlanInput.h"
#include "video/ClipSteps.h"
#include "video/PresetClip.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace {

// The presets the preview runs, and whether the user has agreed to run every one of them.
std::vector<Project::Preset> AppliedPresets(const nlohmann::json& document)
{
    std::vector<Project::Preset> applied;
    for (Project::Preset& preset : Project::ReadPresets(document))
        if (!preset.outputFrames.empty())
            applied.push_back(std::move(preset));
    return applied;
}

void Trust(const std::vector<Project::Preset>& presets)
{
    std::vector<std::string> texts;
    for (const Project::Preset& preset : presets)
        texts.push_back(preset.python);
    if (const std::string problem = Project::TrustPresetTexts(Project::TrustedPresetsPath(), texts); !problem.empty())
        Diagnostics::Printf("The consent to these presets is not kept (%s); the preview asks again next time\n",
                            problem.c_str());
}

} // namespace

void ExampleLayer::TogglePresetPreview()
{
    if (m_PresetPreview.on) {
        m_PresetPreview.Stop(*m_VSAPI);
        m_PresetPreview.on = false;
        ForgetFrames(Video::Clip::Output);
        Diagnostics::Printf("The output is shown without its presets\n");
        return;
    }
    if (!m_Script || !m_Project.is_object())
        return;
    const std::vector<Project::Preset> applied = AppliedPresets(m_Project);
    if (applied.empty()) {
        Diagnostics::Printf("No preset applies to any frame: apply one to a selection in Presets first\n");
        return;
    }
    const std::vector<Project::Preset> unknown =
        Project::PresetsToConfirm(applied, Project::ReadTrustedPresets(Project::TrustedPresetsPath()));
    if (unknown.empty()) {
        m_PresetPreview.on = true;
        return;
    }
    // Presets are code, and the project may come from someone else: the user reads them first.
    std::string message = "The preview runs these presets, which are Python code in the project, with your rights:\n";
    for (const Project::Preset& preset : unknown)
        message += "\n--- " + preset.name + " ---\n" + preset.python + (preset.python.empty() || preset.python.back() != '\n' ? "\n" : "");
    message += "\nRun them only if you trust where the project comes from.";
    m_Prompt = Prompt{"Run the project's presets?",
                      message,
                      {{"Run them", [this, unknown] {
                            Trust(unknown);
                            m_PresetPreview.on = true;
                        }},
                       {"Cancel", [] { Diagnostics::Printf("The presets were not run\n"); }}},
                      1,
                      1};
}

void ExampleLayer::UpdatePresetPreview()
{
    PresetPreview& preview = m_PresetPreview;
    if (!preview.on)
        return;
    if (preview.build) {
        if (preview.build->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        Video::PresetClip made = preview.build->get();
        preview.build.reset();
        VSCore* core = m_VSSAPI->getCore(m_Script);
        preview.clip = made.clip ? Video::ToDisplayRgb(*m_VSAPI, core, made.clip, "The presets' clip") : nullptr;
        if (!preview.clip) {
            preview.on = false;
            if (!made.error.empty())
                Diagnostics::Printf("%s; the plain output stays shown\n", made.error.c_str());
            return;
        }
        ForgetFrames(Video::Clip::Output);
        Diagnostics::Printf("The output is shown with its presets\n");
        return;
    }
    if (preview.clip || !m_OutputNode || !m_Script)
        return;
    // A preset changed since the user agreed (by an undo, say): it is shown to them again first.
    const std::vector<Project::Preset> applied = AppliedPresets(m_Project);
    if (!Project::PresetsToConfirm(applied, Project::ReadTrustedPresets(Project::TrustedPresetsPath())).empty()) {
        preview.on = false;
        TogglePresetPreview();
        return;
    }
    // The presets run over the IVTC filter's own clip of the output (no filter is made here); the
    // worker holds a reference of its own.
    if (!m_OutputFilteredNode) {
        preview.on = false;
        return;
    }
    VSNode* output = m_VSAPI->addNodeRef(m_OutputFilteredNode);
    preview.build = std::async(std::launch::async, [vsapi = m_VSAPI, vssapi = m_VSSAPI, script = m_Script, output, applied] {
        return Video::ApplyPresets(*vsapi, *vssapi, script, output, applied);
    });
    Diagnostics::Printf("Running the presets for the preview...\n");
}

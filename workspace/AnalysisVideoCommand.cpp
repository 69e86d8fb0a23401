// The analysis' video ranges taken into the document as video ranges: all of them, or one range, each
// one undoable edit; the cycles a video range may not hold stay film, and the status line says why.
#include <string>
#include <vector>

#include <imgui.h>

#include "analysis/Report.h"
#include "diagnostics/Diagnostics.h"
#include "project/RangeText.h"
#include "project/Ranges.h"
#include "project/VideoRanges.h"
#include "workspace/ExampleLayer.h"

namespace {

// The analysis' video cycles that the document does not keep as video yet.
Project::RangeSet NotYetVideo(const Analysis::ClipAnalysis& analysis, const nlohmann::json& document)
{
    Project::RangeSet found;
    for (const Analysis::CycleRange& range : Analysis::VideoRanges(analysis))
        found = Project::WithRange(found, {range.first, range.last});
    for (const Project::InclusiveRange& kept : Project::VideoCycles(document))
        found = Project::WithoutRange(found, kept);
    return found;
}

} // namespace

bool ExampleLayer::KeepAnalysisVideo(const Project::RangeSet& cycles)
{
    std::vector<std::string> refused;
    const Project::RangeSet kept = Project::VideoCyclesToKeep(m_Project, cycles, m_FieldCount, refused);
    const bool changed = !kept.empty() && ApplyEdit("video from the analysis", m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        for (const Project::InclusiveRange& range : kept)
            Project::SetVideoCycles(editor, range, true);
    });
    int keptCycles = 0;
    for (const Project::InclusiveRange& range : kept)
        keptCycles += range.Size();
    if (!refused.empty())
        Diagnostics::Printf("%d cycles kept as video; film stay: %s%s\n", keptCycles, refused.front().c_str(),
                            refused.size() > 1 ? (" and " + std::to_string(refused.size() - 1) + " more").c_str() : "");
    else if (changed)
        Diagnostics::Printf("%d cycles kept as video, five frames a cycle: press R to see the output\n", keptCycles);
    return changed;
}

void ExampleLayer::DrawAnalysisVideoRanges()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || !m_Project.is_object())
        return;
    const Project::RangeSet open = NotYetVideo(*analysis, m_Project);
    if (open.empty())
        return;
    if (!ImGui::CollapsingHeader("Video found by the analysis"))
        return;
    ImGui::PushID("analysis video");
    if (ImGui::Button("Keep all as video"))
        KeepAnalysisVideo(open);
    for (const Project::InclusiveRange& range : open) {
        const std::string label = "Keep " + Project::RangeText("cycles", range.first, range.last);
        if (ImGui::SmallButton(label.c_str()))
            KeepAnalysisVideo({range});
        ImGui::SameLine();
        if (ImGui::SmallButton(("Go##" + label).c_str()))
            JumpTo(range.first);
    }
    ImGui::PopID();
}

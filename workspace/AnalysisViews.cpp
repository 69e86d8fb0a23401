// What the cadence analysis draws in the window: the suggested codes and scene changes over the
// fields, and the pass's progress or the suspects in Controls. Suggested scene changes are only drawn
// until S or the Analysis menu accepts them.
#include <algorithm>
#include <string>

#include <imgui.h>

#include "analysis/Report.h"
#include "analysis/Suggestions.h"
#include "project/FieldKeys.h"
#include "project/ProjectDocument.h"
#include "navigation/CycleStates.h"
#include "project/Schema.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/CellLabel.h"
#include "workspace/CellLabel.h"
#include "workspace/ExampleLayer.h"

namespace {

constexpr ImU32 kSuggestedSceneColor = 0x800080FF; // the scene bar's orange, half transparent
constexpr float kSceneMarkWidth = 5.0f;
constexpr float kSceneMarkHeight = 60.0f;

} // namespace

void ExampleLayer::DrawSuggestionMarks(ImDrawList& drawList, ImVec2 pos, ImVec2 size, int field)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis)
        return;
    const int cycle = field / Schema::kFieldsPerCycle;
    // The user accepted a reviewed cycle as it is: nothing there asks for a change.
    if (m_Navigation.cycles.Flags(cycle) & Navigation::kReviewed)
        return;
    const bool suggestedScene = std::find(analysis->suggestedSceneChanges.begin(), analysis->suggestedSceneChanges.end(),
                                          field) != analysis->suggestedSceneChanges.end();
    if (suggestedScene && !Project::IsSceneChange(m_Project, field))
        drawList.AddRectFilled(ImVec2(pos.x - kSceneMarkWidth, pos.y), ImVec2(pos.x, pos.y + kSceneMarkHeight),
                               kSuggestedSceneColor);
    if (cycle >= static_cast<int>(analysis->cycles.size()))
        return;
    const Analysis::CycleAnalysis& suggestion = analysis->cycles[static_cast<std::size_t>(cycle)];
    if (suggestion.suggested < 0)
        return;
    const auto codes = Analysis::CodesOf(Analysis::Patterns()[static_cast<std::size_t>(suggestion.suggested)]);
    const int code = codes[static_cast<std::size_t>(field % Schema::kFieldsPerCycle)];
    if (code < 0 || Project::ActionCode(m_Project, field) == code)
        return;
    // A small mark under the label, in the user's terms: the output frame the suggestion puts the field
    // into, as its key names it ("> 2"), or "> –" for none, white on that frame's colour as the labels are.
    const int frame = Project::OutputFrameOfKeyCode(code);
    const std::string text = frame < 0 ? std::string("> \u2013") : "> " + std::to_string(frame + 1);
    const ImU32 box = ActionColor(frame < 0 ? Schema::kNoOutputFrame : Schema::CodeOf(frame, 0));
    const ImVec2 at(pos.x + size.x - ImGui::CalcTextSize(text.c_str()).x - 6.0f, pos.y + size.y * 0.42f);
    const ImVec2 boxMin(at.x - 2, at.y - 1);
    const ImVec2 boxMax(pos.x + size.x - 4, at.y + ImGui::GetTextLineHeight() + 1);
    drawList.AddRectFilled(boxMin, boxMax, box);
    drawList.AddRect(boxMin, boxMax, CellLabel::kOutlineColor);
    drawList.AddText(at, CellLabel::kTextColor, text.c_str());
}

void ExampleLayer::DrawAnalysisControls()
{
    if (!m_Analysis)
        return;
    AnalysisSession& session = *m_Analysis;
    if (session.pass) {
        const Analysis::PassProgress progress = session.pass->Progress();
        const float share = progress.total > 0 ? static_cast<float>(progress.measured) / progress.total : 0.0f;
        const std::string line = Analysis::ProgressLine(progress.measured, progress.total, progress.fieldsPerSecond,
                                                        progress.secondsLeft);
        ImGui::ProgressBar(share, ImVec2(-90.0f, 0.0f), line.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            session.pass->Cancel();
        return;
    }
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || analysis->cycles.empty())
        return;
    // The same set the walk visits, reviewed cycles left out.
    ImGui::Text("%lld cycles need a look (, and . go to them; M marks one reviewed); G takes the suggestion, "
                "Shift+G for the scene",
                static_cast<long long>(m_Navigation.cycles.NeedsALookCount()));
    if (const int combed = CombedOutputFrameCount())
        ImGui::Text("%d output frames comb more than their scene's clean frames (magenta on the timeline)", combed);
    const int cycles = static_cast<int>(analysis->cycles.size());
    const Analysis::CycleAnalysis* active =
        m_ActiveCycle >= 0 && m_ActiveCycle < cycles ? &analysis->cycles[static_cast<std::size_t>(m_ActiveCycle)] : nullptr;
    if (active && active->IsSuspect())
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", Analysis::SuspectLine(m_ActiveCycle, *active, m_OutputVideoCycles).c_str());
}

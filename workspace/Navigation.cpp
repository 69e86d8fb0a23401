// Moving through the clip: the cycle and jump keys, the "Go to" box, and the line that says where the
// user is. The arithmetic lives in the navigation library; this is the glue to the workspace.
#include <algorithm>

#include <imgui.h>

#include "navigation/GoTo.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

constexpr int64_t kPageCycles = 10;
constexpr const char* kGoToTitle = "Go to";
constexpr ImU32 kErrorTextColor = 0xFF6060FF;

} // namespace

Navigation::ClipFacts ExampleLayer::ClipFacts() const
{
    Navigation::ClipFacts clip;
    clip.fieldCount = m_FieldCount;
    clip.outputFrameCount = m_OutputFrameCount;
    clip.videoCycles = m_OutputVideoCycles;
    if (m_OutputNode) {
        const VSVideoInfo* info = m_VSAPI->getVideoInfo(m_OutputNode);
        clip.fpsNum = info->fpsNum;
        clip.fpsDen = info->fpsDen;
    }
    return clip;
}

void ExampleLayer::DocumentReplaced()
{
    m_Navigation.cyclesStale = true;
    // A project from someone else may hold presets: the preview with them is off until asked for.
    if (m_PresetPreview.clip)
        ForgetFrames(Video::Clip::Output);
    m_PresetPreview.Stop(*m_VSAPI);
    m_PresetPreview.on = false;
    m_PlanInput.Forget();
}

void ExampleLayer::FieldsEdited(const Project::TouchedFields& fields)
{
    // A store that is about to be rebuilt needs no update.
    if (m_Navigation.cyclesStale || m_Navigation.cycles.FieldCount() != m_FieldCount)
        return;
    // At once, so that the panels of this very frame (the count, the timeline) show the document as
    // it is now.
    if (fields.all)
        m_Navigation.cycles.Rebuild(m_Project, m_FieldCount);
    else
        m_Navigation.cycles.Update(m_Project, fields.ranges);
}

void ExampleLayer::JumpTo(int64_t cycle)
{
    m_ActiveCycle = static_cast<int32_t>(Navigation::ClampCycle(cycle, m_FieldCount));
}

void ExampleLayer::HandleCycleKeys()
{
    using KeyTable::Command;
    NavigationState& nav = m_Navigation;
    // The cells of this frame offer their picture anew; last frame's may have been replaced since.
    nav.zoomCandidate = {};
    if (nav.cyclesStale || nav.cycles.FieldCount() != m_FieldCount) {
        nav.cycles.Rebuild(m_Project, m_FieldCount);
        nav.cyclesStale = false;
    }

    // The Go to box takes the keys while it is open (its text field may not have the keyboard yet in
    // its first frame); the cells behind it get no hover then, so their keys do nothing either.
    if (ImGui::IsPopupOpen(kGoToTitle))
        return;

    // Left and Right move from wherever the cycle is (a file may hold one outside the clip), the
    // jumps land inside the clip.
    const int64_t last = Navigation::LastCycle(m_FieldCount);
    if (m_ActiveCycle < last && KeyTable::Pressed(Command::NextCycle))
        ++m_ActiveCycle;
    if (m_ActiveCycle > 0 && KeyTable::Pressed(Command::PreviousCycle))
        --m_ActiveCycle;
    const int64_t cycle = m_ActiveCycle;
    if (KeyTable::Pressed(Command::FirstCycle))
        JumpTo(0);
    if (KeyTable::Pressed(Command::LastCycle))
        JumpTo(last);
    if (KeyTable::Pressed(Command::TenCyclesBack))
        JumpTo(cycle - kPageCycles);
    if (KeyTable::Pressed(Command::TenCyclesForward))
        JumpTo(cycle + kPageCycles);
    const auto jumpToFound = [this](std::optional<int64_t> found) {
        if (found)
            JumpTo(*found);
    };
    if (KeyTable::Pressed(Command::PreviousSceneChange))
        jumpToFound(nav.cycles.PreviousWith(cycle, Navigation::kSceneChange));
    if (KeyTable::Pressed(Command::NextSceneChange))
        jumpToFound(nav.cycles.NextWith(cycle, Navigation::kSceneChange));
    if (KeyTable::Pressed(Command::PreviousNeedsALook))
        jumpToFound(nav.cycles.PreviousWith(cycle, Navigation::kNeedsALook));
    if (KeyTable::Pressed(Command::NextNeedsALook))
        jumpToFound(nav.cycles.NextWith(cycle, Navigation::kNeedsALook));

    if (const std::optional<int> step = KeyTable::FirstPressed(Command::MoveFieldCursor); step && !m_Project.is_null())
        nav.fieldCursor.Move(*step);

    if (KeyTable::Pressed(Command::GoTo) && !m_Project.is_null())
        nav.goToOpen = true;
    if (KeyTable::Pressed(Command::Help))
        nav.helpShown = !nav.helpShown;
    else if (nav.helpShown && KeyTable::Pressed(Command::Close))
        nav.helpShown = false;
}

void ExampleLayer::DrawWhereAmI()
{
    if (m_Project.is_null())
        return;
    const int64_t cycleStart = int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle;
    const Project::SceneRange scene = Project::FindSceneRange(m_Project, cycleStart, m_FieldCount);
    ImGui::TextUnformatted(Navigation::WhereAmI(m_ActiveCycle, ClipFacts(), scene.start, scene.writeEnd - 1).c_str());
}

void ExampleLayer::DrawGoToBox()
{
    NavigationState& nav = m_Navigation;
    if (nav.goToOpen) {
        ImGui::OpenPopup(kGoToTitle);
        nav.goToOpen = false;
        nav.goToFocus.RequestFocus();
        nav.goToText.fill('\0');
        nav.goToError.clear();
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.3f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kGoToTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;

    ImGui::TextUnformatted("c 120: a cycle   f 1200: a field   1234: an output frame   00:12:34.5: a time");
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 16.0f);
    nav.goToFocus.BeforeField();
    bool go = ImGui::InputText("##place", nav.goToText.data(), nav.goToText.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    nav.goToFocus.AfterField();
    ImGui::SameLine();
    go |= ImGui::Button("Go");
    ImGui::SameLine();
    bool close = ImGui::Button("Cancel") || KeyTable::Pressed(KeyTable::Command::Close);
    if (go) {
        const Navigation::GoToTarget target = Navigation::ParseGoTo(nav.goToText.data(), ClipFacts());
        if (target.ok) {
            JumpTo(target.cycle);
            close = true;
        } else {
            // The box stays open with the text, so the user can mend it.
            nav.goToError = target.error;
            nav.goToFocus.RequestFocus();
        }
    }
    if (!nav.goToError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorTextColor);
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        ImGui::TextUnformatted(nav.goToError.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    if (close)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The workspace's life and frame loop: the APIs acquired, RenderUI's order of work, and the panels.
#include "workspace/ExampleLayer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include <imgui_internal.h>

#include "diagnostics/Diagnostics.h"
#include "shell/Walnut/Application.h"
#include "project/VideoRanges.h"
#include "video/FrameFetcher.h"
#include "video/FrameRequests.h"
#include "video/OutputBuild.h"
#include "video/ScriptReload.h"
#include "navigation/ClipGeometry.h"
#include "workspace/PanelLayout.h"
#include "workspace/UiSettingsFile.h"
#include "video/VSScriptLibrary.h"
#include "workspace/AlternativesState.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/OutputCombing.h"
#include "workspace/KeyTable.h"

ImFont* g_LabelFont = nullptr;

namespace {

using Schema::kFieldsPerCycle;

// Even slots form the first row of the field strip and odd slots the second.
constexpr std::array<int, ExampleLayer::kFieldSlots> FieldSlotOrder()
{
    std::array<int, ExampleLayer::kFieldSlots> order{};
    std::size_t next = 0;
    for (int firstSlot : {0, 1})
        for (int slot = firstSlot; slot < ExampleLayer::kFieldSlots; slot += 2)
            order[next++] = slot;
    return order;
}
constexpr std::array<int, ExampleLayer::kFieldSlots> kFieldSlotOrder = FieldSlotOrder();

// The cells of the field strip: six fields in the first row (slot 10 included), five in the second.
constexpr int kFieldColumns = (ExampleLayer::kFieldSlots + 1) / 2;
constexpr int kFieldRows = 2;

constexpr const char* kStartHint =
    "Drop a .vpy script here or press Ctrl+N to start a project; drop a .ivtc file or press Ctrl+O to open one";

// The empty workspace's hint, and where the demo's sample scripts are while that folder exists (a
// build from the source tree; they are written for the built-in core).
std::string StartHint()
{
    std::error_code error;
    if (!std::filesystem::is_directory(FIELDLOOM_SAMPLES_DIR, error))
        return kStartHint;
    return std::string(kStartHint) + ". Sample scripts for the built-in core are in " FIELDLOOM_SAMPLES_DIR
                                      " (cadence-break.vpy shows a cadence that breaks).";
}

// Width over height of the clip's frames: a field is shown at its frame's height.
float FrameAspect(const ExampleLayer& layer)
{
    if (layer.m_FieldWidth > 0 && layer.m_FieldHeight > 0)
        return static_cast<float>(layer.m_FieldWidth) / (2.0f * static_cast<float>(layer.m_FieldHeight));
    if (layer.m_OutputWidth > 0 && layer.m_OutputHeight > 0)
        return static_cast<float>(layer.m_OutputWidth) / static_cast<float>(layer.m_OutputHeight);
    return 0.0f;
}

void HelpMarker(const char* text)
{
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// The last diagnostics with their time, as read-only text: it scrolls, and any part of it can be
// selected and copied, so a long Python traceback can be read whole. When a message arrives the box
// scrolls to its end, so the newest lines are in view even when the log is longer than the box; between
// messages the user's own scrolling stays.
void DrawMessageLog()
{
    if (!ImGui::CollapsingHeader("Messages"))
        return;
    std::string text;
    for (const Diagnostics::LogLine& line : Diagnostics::Log())
        text += line.time + "  " + line.text + "\n";
    static std::string lastText;
    const bool scrollToEnd = text != lastText || ImGui::IsItemToggledOpen();
    lastText = text;
    ImGuiWindow* const panel = ImGui::GetCurrentWindow();
    const int childrenBefore = panel->DC.ChildWindows.Size;
    // Twelve lines, or what is left of the panel if less (so its newest line is not cut off below), but
    // never under four.
    const float lineHeight = ImGui::GetTextLineHeightWithSpacing();
    const float height = std::clamp(ImGui::GetContentRegionAvail().y, 4.0f * lineHeight, 12.0f * lineHeight);
    ImGui::InputTextMultiline("##Messages", text.data(), text.size() + 1, ImVec2(-FLT_MIN, height),
                              ImGuiInputTextFlags_ReadOnly);
    // The box is a child window of its own (none when it is clipped away); its scroll is set after it
    // has laid the text out, and takes effect from the next frame, clamped to the text's end (FLT_MAX
    // itself would mean no scroll asked).
    constexpr float kPastTheEnd = 1e9f;
    if (scrollToEnd && panel->DC.ChildWindows.Size > childrenBefore)
        ImGui::SetScrollY(panel->DC.ChildWindows.back(), kPastTheEnd);
}

} // namespace

ExampleLayer::ExampleLayer()
{
    const Video::VapourSynthApis apis = Video::AcquireVapourSynth();
    if (!apis.vssapi || !apis.vsapi)
        Video::EndWithStartupFailure(apis.error);
    m_VSSAPI = apis.vssapi;
    m_VSAPI = apis.vsapi;
    // Results arrive on the core's threads; while the shell runs, a picture of a cycle the view shows
    // or waits for asks its frame loop for a frame (the loop draws only when asked), so the picture is
    // shown without waiting for the next input event. A prefetched picture draws nothing; the last
    // result in flight asks for the frame that requests the next cycle of the window.
    m_Fetcher = std::make_unique<Video::FrameFetcher>(*m_VSAPI, [this](const Video::FrameKey& key, bool lastInFlight) {
        if (m_Fetch.wakeShell.load() && (lastInFlight || m_Fetch.visibleCycles.Contains(key)))
            Walnut::Application::RequestRedraw();
    });
    // A rebuilt output clip asks for the frame that swaps it in.
    m_OutputBuilder = std::make_unique<Video::OutputBuilder>([this] {
        if (m_Fetch.wakeShell.load())
            Walnut::Application::RequestRedraw();
    });
    // So does a reloaded script.
    m_Reloader = std::make_unique<Video::ScriptReloader>([this] {
        if (m_Fetch.wakeShell.load())
            Walnut::Application::RequestRedraw();
    });
}

ExampleLayer::~ExampleLayer()
{
    // The requests in flight first: they hold nodes of their own and run callbacks into the fetcher
    // and the analysis pass.
    m_Fetcher.reset();
    m_Alternatives.reset();
    m_Analysis.reset();
    m_OutputComb.reset();
    m_PresetPreview.Stop(*m_VSAPI);
    // A rebuild on its way makes filters on the script's core; a reload's script is freed with it.
    m_OutputBuilder.reset();
    m_Reloader.reset();
    // Nodes next: each keeps its core alive, and the script owns the core.
    for (VSNode* node : {m_OutputNode, m_OutputFilteredNode})
        if (node)
            m_VSAPI->freeNode(node);
    if (m_FieldNode)
        m_VSAPI->freeNode(m_FieldNode);
    if (m_Script)
        m_VSSAPI->freeScript(m_Script);
}

void ExampleLayer::Attach()
{
    m_Fetch.wakeShell = true;
    // The shell's UI context exists now, with the shell's own section; the file is read once every
    // section is known.
    PanelLayout::RegisterSettings();
    Workspace::LoadUiSettingsFile();
}

void ExampleLayer::Detach()
{
    m_Fetch.wakeShell = false;
    // No frame follows, so nothing new is requested, and no rebuilt output would be shown; what is in
    // flight finishes before the shell takes the window down.
    m_OutputBuilder->Cancel();
    m_Reloader->Cancel();
    for (Video::FrameFetcher* fetcher : {m_Fetcher.get(), m_Alternatives ? m_Alternatives->fetcher.get() : nullptr})
        while (fetcher && !fetcher->InFlight().empty()) {
            fetcher->WaitForArrival();
            fetcher->TakeArrived();
        }
}

void ExampleLayer::RenderUI()
{
    if (DrawPrompt(m_Prompt) || HandleProjectDialogs())
        return;

    m_UserActivity.Notice(ImGui::GetIO(), UserActivity::Clock::now());
    // A reloaded script replaces the clips before anything of this frame reads them.
    TakeReloadedScript();
    if (KeyTable::Pressed(KeyTable::Command::ToggleReview)) {
        if (m_Review.open)
            LeaveReview();
        else
            OpenReview();
    }
    if (m_Review.open) {
        RenderReview();
        // Left in this frame: the cycle view follows at once.
        if (m_Review.open)
            return;
    }
    HandleCycleKeys();
    // Before the panels, so that the frame of the key shows the step's cycle and labels.
    if (KeyTable::Pressed(KeyTable::Command::Undo))
        Undo();
    if (KeyTable::Pressed(KeyTable::Command::Redo))
        Redo();
    HandleLookListKeys();

    // After the cycle keys, so the frame of the key press already shows the new cycle's pictures.
    if (m_ActiveCycle != m_LastCycle) {
        m_NeedsRefresh = true;
        // The prefetch follows the way the user is going; the first frame (from -1) counts as forward.
        m_Fetch.travelDirection = m_ActiveCycle < m_LastCycle ? -1 : 1;
    }
    m_LastCycle = m_ActiveCycle;

    if (KeyTable::Pressed(KeyTable::Command::RebuildOutput) && m_Script)
        RequestOutputRebuild();
    TakeRebuiltOutput();
    if (KeyTable::Pressed(KeyTable::Command::ReloadScript))
        ReloadScript();
    if (KeyTable::Pressed(KeyTable::Command::ApplyCycleToScene))
        ApplyCycleToScene();
    if (KeyTable::Pressed(KeyTable::Command::ToggleReviewed))
        ToggleReviewed(m_ActiveCycle);
    if (KeyTable::Pressed(KeyTable::Command::MarkVideo))
        MarkVideoCycles();
    if (KeyTable::Pressed(KeyTable::Command::AnalyseClip))
        StartAnalysis();
    HandleAlternativeKeys();
    UpdateAnalysis();
    UpdateOutputComb();

    UpdatePresetPreview();
    // After the keys and the rebuild, before any cell is drawn: a cached cycle shows in this frame.
    UpdateFrames();

    PanelLayout& layout = m_Navigation.layout;
    layout.DrawSplitters();
    const float aspect = FrameAspect(*this);

    layout.Begin(Panel::Fields);
    if (m_Project.is_null()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(StartHint().c_str());
        ImGui::PopTextWrapPos();
    }
    {
        const ImVec2 cell = FitCellsInWindow(kFieldColumns, kFieldRows, aspect);
        FieldCursor& cursor = m_Navigation.fieldCursor;
        const int underPointer = ImGui::IsWindowHovered() ? cursor.SlotUnder(ImGui::GetIO().MousePos) : -1;
        m_Navigation.fieldKeysSlot = underPointer >= 0 ? underPointer : cursor.slot;
        cursor.cellMin.fill(ImVec2(0.0f, 0.0f));
        cursor.cellMax.fill(ImVec2(0.0f, 0.0f));
        for (const int slot : kFieldSlotOrder) {
            if (m_FieldImages[slot])
                DrawFieldCell(slot, cell.x, cell.y);
        }
    }
    ImGui::End();

    layout.Begin(Panel::Output);
    {
        const int count = Project::OutputFramesOfCycle(m_OutputVideoCycles, m_ActiveCycle).count;
        // The alternatives' rows share the panel with the strip, their lines of text below it too.
        const bool alternatives = m_Alternatives && m_Alternatives->shown;
        const ImVec2 cell = FitCellsInWindow(
            count, alternatives ? 1 + AlternativesState::kRows : 1, aspect,
            alternatives ? AlternativesState::kTextLines * ImGui::GetTextLineHeightWithSpacing() : 0.0f);
        for (int k = 0; k < count; ++k) {
            if (!m_OutputImages[k])
                continue;
            if (Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k) >= m_OutputFrameCount)
                break;
            DrawOutputCell(k, cell.x, cell.y);
        }
        DrawAlternatives(cell);
    }
    ImGui::End();

    DrawTimelinePanel();

    layout.Begin(Panel::Controls);
    const int32_t lastCycle = static_cast<int32_t>(Navigation::LastCycle(m_FieldCount));
    ImGui::SliderInt("Active Cycle", &m_ActiveCycle, 0, lastCycle, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine(0.0f, -1.0f);
    HelpMarker("CTRL+click to input value.");
    DrawWhereAmI();
    // The last diagnostic, since a desktop user never sees the standard error stream. It comes right
    // under the position, before the optional rows, so that it stays in view when the panel is short
    // (PanelLayout keeps these rows in view).
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Diagnostics::LastMessage().c_str());
    ImGui::PopTextWrapPos();
    DrawSourceWarning();
    // The analysis' reason for the active cycle next, so that it is in view too; the choice of field
    // order, needed once per project, after it.
    DrawAnalysisControls();
    DrawFieldOrderChoice();
    DrawAnalysisVideoRanges();
    m_PresetsPanel.Draw(*this);
    DrawMessageLog();
    ImGui::End();
    DrawLookList();

    DrawGoToBox();
    DrawHelp();
    DrawZoom();
    HandleProjectShortcuts();
    m_NeedsRefresh = false;
}

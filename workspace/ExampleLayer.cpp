#include "workspace/ExampleLayer.h"

#include <array>
#include <cstddef>

#include <GLFW/glfw3.h>

#include "diagnostics/Diagnostics.h"
#include "video/FrameFetcher.h"
#include "video/VSScriptLibrary.h"
#include "workspace/KeyTable.h"

ImFont* g_LabelFont = nullptr;

namespace {

using Schema::kFieldsPerCycle;
using Schema::kOutputFramesPerCycle;

// A panel's content width in cell widths: a row's cells (six field slots, the even ones 0 to 10; four
// output frames) plus a little for the item spacing between them, so that a whole row fits without
// a scroll bar.
constexpr float kFieldRowWidthInCells = 6.15f;
constexpr float kOutputRowWidthInCells = 4.1f;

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

// Without docking the three panels are ordinary windows; their first-run places (Fields across the
// top, Output under it, Controls at the bottom) are set only while "imgui.ini" does not know them, so
// whatever the user moves or resizes is kept.
void PlacePanelOnFirstUse(float topFraction, float heightFraction)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y * topFraction),
                            ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y * heightFraction),
                             ImGuiCond_FirstUseEver);
}

float CellHeight(float cellWidth, int32_t outputWidth, int32_t outputHeight)
{
    if (outputWidth == 0)
        return 0.0f;
    return static_cast<float>(outputHeight) / static_cast<float>(outputWidth) * cellWidth;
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
// selected and copied, so a long Python traceback can be read whole.
void DrawMessageLog()
{
    if (!ImGui::CollapsingHeader("Messages"))
        return;
    std::string text;
    for (const Diagnostics::LogLine& line : Diagnostics::Log())
        text += line.time + "  " + line.text + "\n";
    ImGui::InputTextMultiline("##Messages", text.data(), text.size() + 1,
                              ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 12.0f), ImGuiInputTextFlags_ReadOnly);
}

} // namespace

ExampleLayer::ExampleLayer()
{
    const Video::VapourSynthApis apis = Video::AcquireVapourSynth();
    if (!apis.vssapi || !apis.vsapi)
        Video::EndWithStartupFailure(apis.error);
    m_VSSAPI = apis.vssapi;
    m_VSAPI = apis.vsapi;
    // Results arrive on the core's threads; while the shell runs, each one wakes its frame loop so the
    // picture is shown without waiting for the next input event. glfwPostEmptyEvent may be called
    // from any thread.
    m_Fetcher = std::make_unique<Video::FrameFetcher>(*m_VSAPI, [this] {
        if (m_WakeShell.load())
            glfwPostEmptyEvent();
    });
}

ExampleLayer::~ExampleLayer()
{
    // The requests in flight first: they hold nodes of their own and run callbacks into the fetcher.
    m_Fetcher.reset();
    // Nodes next: each keeps its core alive, and the script owns the core.
    if (m_OutputNode)
        m_VSAPI->freeNode(m_OutputNode);
    if (m_FieldNode)
        m_VSAPI->freeNode(m_FieldNode);
    if (m_Script)
        m_VSSAPI->freeScript(m_Script);
}

void ExampleLayer::Attach()
{
    m_WakeShell = true;
}

void ExampleLayer::Detach()
{
    m_WakeShell = false;
    // No frame follows, so nothing new is requested; what is in flight finishes before the shell
    // takes the window down.
    while (!m_Fetcher->InFlight().empty()) {
        m_Fetcher->WaitForArrival();
        m_Fetcher->TakeArrived();
    }
}

void ExampleLayer::RenderUI()
{
    if (DrawPrompt(m_Prompt) || HandleProjectDialogs())
        return;

    const int32_t maxCycle = m_FieldCount / kFieldsPerCycle;
    if (m_ActiveCycle < maxCycle && KeyTable::Pressed(KeyTable::Command::NextCycle))
        ++m_ActiveCycle;
    if (m_ActiveCycle > 0 && KeyTable::Pressed(KeyTable::Command::PreviousCycle))
        --m_ActiveCycle;

    // After the cycle keys, so the frame of the key press already shows the new cycle's pictures.
    if (m_ActiveCycle != m_LastCycle) {
        m_NeedsRefresh = true;
        // The prefetch follows the way the user is going; the first frame (from -1) counts as forward.
        m_TravelDirection = m_ActiveCycle < m_LastCycle ? -1 : 1;
    }
    m_LastCycle = m_ActiveCycle;

    if (KeyTable::Pressed(KeyTable::Command::RebuildOutput) && m_Script)
        RebuildOutput();
    if (KeyTable::Pressed(KeyTable::Command::ApplyCycleToScene))
        ApplyCycleToScene();

    // After the keys and the rebuild, before any cell is drawn: a cached cycle shows in this frame.
    UpdateFrames();

    PlacePanelOnFirstUse(0.0f, 0.46f);
    ImGui::Begin("Fields");
    {
        const float width = ImGui::GetContentRegionAvail().x / kFieldRowWidthInCells;
        const float height = CellHeight(width, m_OutputWidth, m_OutputHeight);
        for (const int slot : kFieldSlotOrder) {
            if (m_FieldImages[slot])
                DrawFieldCell(slot, width, height);
        }
    }
    ImGui::End();

    PlacePanelOnFirstUse(0.46f, 0.36f);
    ImGui::Begin("Output");
    {
        const float width = ImGui::GetContentRegionAvail().x / kOutputRowWidthInCells;
        const float height = CellHeight(width, m_OutputWidth, m_OutputHeight);
        for (int k = 0; k < kOutputSlots; ++k) {
            if (!m_OutputImages[k])
                continue;
            if (int64_t{kOutputFramesPerCycle} * m_ActiveCycle + k >= m_OutputFrameCount)
                break;
            DrawOutputCell(k, width, height);
        }
    }
    ImGui::End();

    PlacePanelOnFirstUse(0.82f, 0.18f);
    ImGui::Begin("Controls");
    ImGui::SliderInt("Active Cycle", &m_ActiveCycle, 0, maxCycle, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine(0.0f, -1.0f);
    HelpMarker("CTRL+click to input value.");
    DrawFieldOrderChoice();
    // The last diagnostic, since a desktop user never sees the standard error stream.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(Diagnostics::LastMessage().c_str());
    ImGui::PopTextWrapPos();
    DrawMessageLog();
    ImGui::End();

    HandleProjectShortcuts();
    m_NeedsRefresh = false;
}

// The alternatives row under the output strip: X shows or hides it; for the active cycle it shows
// the suggestion's and the next best pattern's output frames, scores, fields and changes against the
// current decisions; a click on a row, or Shift+X for the next best, takes it as one undo step (the
// suggestion's row through G's own command).
#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/Alternatives.h"
#include "diagnostics/Diagnostics.h"
#include "project/ReviewedCycles.h"
#include "project/VideoRanges.h"
#include "shell/Walnut/Application.h"
#include "workspace/AlternativesState.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/CellHover.h"
#include "workspace/CellPicture.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

// Works out the active cycle's alternatives again from the document and the analysis at every
// draw, then lays out a line of cells for each. A cell holds a placeholder until its picture
// arrives, when the fetcher's callback has the shell draw again. Clicks and keys end in the same
// edit functions, so both change the document alike. The key handler creates the state all this
// shares, and drawing does nothing before that. The state owns the clips' nodes and keeps its
// clips in order of last use.
constexpr ImU32 kChangedFrameColor = IM_COL32(255, 160, 40, 255);
constexpr ImU32 kSameFrameColor = IM_COL32(110, 110, 110, 255);
constexpr ImU32 kRowHoverColor = IM_COL32(255, 255, 255, 40);
constexpr float kFrameBorder = 3.0f;

const char* RowName(Analysis::AlternativeKind kind)
{
    return kind == Analysis::AlternativeKind::Suggestion ? "Suggestion (G, or click)" : "Next best (Shift+X, or click)";
}

// The frame's fields as the user numbers the cycle's, 1 to 11: "3+4", "11 alone", "no match".
std::string FieldsCaption(const Analysis::AlternativeFrame& frame)
{
    // Positions count from 0 and a negative one means no field, so {3, 2} reads "3+4" and {10, -1}
    // reads "11 alone".
    const int a = frame.positions[0], b = frame.positions[1];
    if (a < 0 && b < 0)
        return "no match";
    if (a < 0 || b < 0)
        return std::to_string((a < 0 ? b : a) + 1) + " alone";
    return std::to_string(std::min(a, b) + 1) + "+" + std::to_string(std::max(a, b) + 1);
}

std::string ChangesText(const Analysis::AlternativeRow& row, int32_t cycle)
{
    std::string frames;
    for (std::size_t k = 0; k < row.frames.size(); ++k)
        if (row.frames[k].changed)
            frames += (frames.empty() ? "" : ", ") + std::to_string(k + 1);
    // The list has a comma only when it names two frames or more, so its absence picks the
    // singular: "2" gives "output frame 2 changes", "2, 4" gives "output frames 2, 4 change".
    std::string text = frames.empty()        ? "no output frame changes"
        : frames.find(',') == std::string::npos ? "output frame " + frames + " changes"
                                                 : "output frames " + frames + " change";
    if (row.changesCycleBefore)
        text += "; cycle " + std::to_string(cycle - 1) + " loses the field its frame 4 took";
    if (row.changesNextCycle)
        text += "; takes cycle " + std::to_string(cycle + 1) + "'s first field";
    return text;
}

} // namespace

// The callback keeps a reference to wakeShell, not its value, so the flag must outlive the
// fetcher. It is read at each arrival, so turning it off later stops the redraws.
AlternativesState::AlternativesState(const VSAPI& vsapi, const std::atomic<bool>& wakeShell)
    : api(vsapi),
      fetcher(std::make_unique<Video::FrameFetcher>(vsapi, [&wakeShell](const Video::FrameKey&, bool) {
          if (wakeShell.load())
              Walnut::Application::RequestRedraw();
      }))
{
}

AlternativesState::~AlternativesState()
{
    // Members are destroyed only after this body, so without the explicit reset the nodes would be
    // freed while requests on them were still in flight.
    fetcher.reset();
    for (AlternativeClip& clip : clips)
        if (clip.node)
            api.freeNode(clip.node);
}

AlternativeClip* AlternativesState::Find(const std::string& madeFrom)
{
    for (auto it = clips.begin(); it != clips.end(); ++it)
        if (it->madeFrom == madeFrom) {
            // The splice relinks the entry without copying or moving it, so pointers to the clip
            // stay valid. The new order is what Keep drops by.
            clips.splice(clips.begin(), clips, it);
            return &clips.front();
        }
    return nullptr;
}

// Takes over the clip's node and frees it when the clip is dropped, so a pointer from Find or Keep
// must not be held across a later call. With room for four, a fifth clip pushes out the one at the
// back; the new one is at the front and stays.
AlternativeClip& AlternativesState::Keep(AlternativeClip clip)
{
    clips.push_front(std::move(clip));
    while (clips.size() > kKeptClips) {
        if (clips.back().node)
            api.freeNode(clips.back().node);
        clips.pop_back();
    }
    return clips.front();
}

Analysis::Alternatives ExampleLayer::ActiveAlternatives() const
{
    return Analysis::AlternativesOf(CurrentAnalysis(), m_Project, Project::VideoCycles(m_Project), m_FieldCount,
                                    m_ActiveCycle);
}

void ExampleLayer::TakeNextBestPattern(int32_t cycle)
{
    const Analysis::Alternatives alternatives = Analysis::AlternativesOf(
        CurrentAnalysis(), m_Project, Project::VideoCycles(m_Project), m_FieldCount, cycle);
    // The suggestion is row 0 and the next best row 1, so with fewer than two rows there is
    // nothing to take and the document is left alone.
    if (alternatives.rows.size() < 2) {
        Diagnostics::Write("No next best pattern for this cycle: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    const std::vector<Analysis::FieldWrite> writes = alternatives.rows[1].writes;
    // The pattern and the reviewed mark go into one edit, so a single undo takes back both. The
    // lambda holds writes and cycle by reference and has to run before ApplyEdit returns.
    ApplyEdit("next best pattern for cycle " + std::to_string(cycle), cycle, [&](Project::DocumentEditor& editor) {
        Analysis::ApplyWrites(editor, writes);
        Project::SetReviewed(editor, cycle, true); // the user chose it for this cycle
    });
}

void ExampleLayer::TakeAlternative(Analysis::AlternativeKind kind)
{
    if (kind == Analysis::AlternativeKind::Suggestion)
        TakeSuggestion(m_ActiveCycle);
    else
        TakeNextBestPattern(m_ActiveCycle);
}

void ExampleLayer::HandleAlternativeKeys()
{
    // Created on the first call whether or not a key is down, so the code below can use it without
    // a check.
    if (!m_Alternatives)
        m_Alternatives = std::make_unique<AlternativesState>(*m_VSAPI, m_Fetch.wakeShell);
    if (KeyTable::Pressed(KeyTable::Command::ToggleAlternatives))
        m_Alternatives->shown = !m_Alternatives->shown;
    // Tested after the toggle, so it goes by what this frame's X has just set. The pattern is
    // taken only while the rows are on screen to be judged.
    if (KeyTable::Pressed(KeyTable::Command::TakeNextBestPattern)) {
        if (m_Alternatives->shown)
            TakeNextBestPattern(m_ActiveCycle);
        else
            Diagnostics::Write("Press X to see the alternatives first, then Shift+X takes the next best pattern\n");
    }
}

std::string ExampleLayer::AlternativesUnavailableText(Analysis::AlternativesStatus status) const
{
    switch (status) {
    case Analysis::AlternativesStatus::Ready:
        return {};
    case Analysis::AlternativesStatus::NotMeasured:
        return "Alternatives: this cycle's fields have no measures (a part cycle at the clip's end, or a pass "
               "that was stopped): analyse the clip (Ctrl+Shift+A) to measure them.";
    case Analysis::AlternativesStatus::NoCadence:
        return "Alternatives: the clip's pictures measure all alike, so no pattern can be told from another.";
    // Having no analysis has several causes, so this one goes on to the stage below, where a
    // session not yet made counts as Idle.
    case Analysis::AlternativesStatus::NoAnalysis:
        break;
    }
    const AnalysisState state = m_Analysis ? m_Analysis->state.State() : AnalysisState::Idle;
    if (state == AnalysisState::Measuring)
        return "Alternatives: the analysis is measuring the clip's fields; they show when it is done.";
    if (state == AnalysisState::Analysing)
        return "Alternatives: the analysis is catching up with the current decisions.";
    return "Alternatives: the clip has not been analysed yet. Analyse it (Ctrl+Shift+A) to compare the "
           "suggestion with the next best pattern.";
}

void ExampleLayer::DrawAlternatives(ImVec2 stripCell)
{
    if (!m_Alternatives || !m_Alternatives->shown || !m_Project.is_object())
        return;
    // Cleared before the status is looked at, so a cycle without alternatives leaves no bounds of
    // another cycle's rows behind.
    m_Alternatives->rowBounds.clear();
    ImGui::NewLine();
    const Analysis::Alternatives alternatives = ActiveAlternatives();
    if (alternatives.status != Analysis::AlternativesStatus::Ready) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(AlternativesUnavailableText(alternatives.status).c_str());
        ImGui::PopTextWrapPos();
        return;
    }
    // Comes before the loop, which asks for each row's pictures by its index.
    UpdateAlternativePictures(alternatives);
    ImGui::Text("Alternatives for cycle %d (the current decisions score %.2f; lower is better)%s", m_ActiveCycle,
                alternatives.currentScore,
                alternatives.video ? ": kept as video, its five frames do not follow the decisions until it is film again"
                                   : "");
    const Project::CycleOutputFrames outputFrames =
        Project::OutputFramesOfCycle(Project::VideoCycles(m_Project), m_ActiveCycle);
    // Each row is a line of the strip's cells with its words beside them, where the panel is wide,
    // so that the rows take no more height than their pictures.
    for (std::size_t r = 0; r < alternatives.rows.size(); ++r) {
        const Analysis::AlternativeRow& row = alternatives.rows[r];
        ImGui::PushID(static_cast<int>(r));
        const ImVec2 rowMin = ImGui::GetCursorScreenPos();
        const AlternativeClip* pictures = AlternativePicturesOf(r);
        bool hovered = false;
        std::string fields = "fields ";
        for (std::size_t k = 0; k < row.frames.size(); ++k) {
            const Analysis::AlternativeFrame& frame = row.frames[k];
            fields += (k == 0 ? "" : ", ") + FieldsCaption(frame);
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            // The conditional makes a temporary shared_ptr, which the reference keeps alive for
            // this pass of the loop, so the picture is held while it is drawn.
            const std::shared_ptr<Walnut::Image>& picture = pictures ? pictures->pictures[k] : nullptr;
            if (picture)
                CellPicture::Draw(*picture, SlotPicture::Current, stripCell);
            else {
                ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + stripCell.x, pos.y + stripCell.y),
                                                          CellPicture::kPlaceholderColor);
                // Takes the room of a picture, so the cells keep their places and can be pointed
                // at before any picture is there.
                ImGui::Dummy(stripCell);
            }
            // The border goes straight into the draw list and is no item, so the hover test below
            // still refers to the cell.
            ImGui::GetWindowDrawList()->AddRect(pos, ImVec2(pos.x + stripCell.x, pos.y + stripCell.y),
                                                frame.changed ? kChangedFrameColor : kSameFrameColor, 0.0f, 0,
                                                kFrameBorder);
            if (IsPointerOverLastItem()) {
                hovered = true;
                // Fields of the cycle are told from 1 and fields of the clip from 0. With ten
                // fields to a cycle, positions {3, 2} in cycle 3 are fields 3 and 4 of the cycle,
                // and 32 and 33 of the clip.
                const int first = m_ActiveCycle * Schema::kFieldsPerCycle;
                const int a = frame.positions[0], b = frame.positions[1];
                ImGui::BeginTooltip();
                ImGui::Text("Output frame %d of the cycle (output frame %d of the clip)%s", static_cast<int>(k) + 1,
                            outputFrames.first + static_cast<int>(k),
                            frame.changed ? ": not what the current decisions show" : "");
                if (a >= 0 && b >= 0)
                    ImGui::Text("Fields %d and %d of the cycle (fields %d and %d of the clip)", std::min(a, b) + 1,
                                std::max(a, b) + 1, first + std::min(a, b), first + std::max(a, b));
                else if (a >= 0 || b >= 0)
                    ImGui::Text("Field %d of the cycle (field %d of the clip) has no match", (a < 0 ? b : a) + 1,
                                first + (a < 0 ? b : a));
                else
                    ImGui::TextUnformatted("No pair of fields: the frame repeats another, as its no-match choice says");
                if (pictures && !pictures->freezeLabels[k].empty())
                    ImGui::Text("Shows %s", pictures->freezeLabels[k].c_str());
                if (!picture)
                    ImGui::TextUnformatted(pictures && !pictures->error.empty() ? pictures->error.c_str()
                                                                                : "The picture is being made");
                ImGui::EndTooltip();
            }
            // Also follows the last cell, which puts the group of words beside the pictures.
            ImGui::SameLine();
        }
        // Grouped, the two lines count as one item, whose lower edge is read for the row's bounds.
        ImGui::BeginGroup();
        ImGui::Text("%s: score %.2f", RowName(row.kind), row.score);
        ImGui::Text("%s; %s", fields.c_str(), ChangesText(row, m_ActiveCycle).c_str());
        ImGui::EndGroup();
        // The row reaches down to the lower of its words and its cells: words 34 high beside cells
        // 80 high give a row of 80.
        const ImVec2 rowMax(rowMin.x + ImGui::GetContentRegionAvail().x,
                            std::max(ImGui::GetItemRectMax().y, rowMin.y + stripCell.y));
        m_Alternatives->rowBounds.push_back({rowMin, rowMax});
        if (hovered || ImGui::IsMouseHoveringRect(rowMin, rowMax)) {
            // Painted over the finished row, so the colour has to stay translucent.
            ImGui::GetWindowDrawList()->AddRectFilled(rowMin, rowMax, kRowHoverColor);
            // The rectangle test knows nothing of windows lying on top, so a click must also find
            // this window hovered. The edit happens in mid-loop; the rows still to come are drawn
            // from the local alternatives, and the next frame works them out anew.
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsWindowHovered())
                TakeAlternative(row.kind);
        }
        ImGui::PopID();
    }
}

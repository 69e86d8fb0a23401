// The review view: the output one frame at a time, as large as the window allows, with its caption;
// its keys step, jump and play over output frames, and leaving goes to the cycle of the frame shown.
// Its frame requests are in video/pipeline/ReviewFetch.cpp, the arithmetic in navigation/OutputReview.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include <imgui.h>

#include "diagnostics/Diagnostics.h"
#include "analysis/OutputComb.h"
#include "navigation/OutputReview.h"
#include "project/VideoRanges.h"
#include "shell/Walnut/Application.h"
#include "workspace/CellPicture.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"
#include "workspace/OutOfDateMark.h"

namespace {

constexpr const char* kNoClipText = "No output clip to review: open a script or a project (the status line says why a clip failed)";

// The field rate where the clips state none (a source of variable rate): NTSC's, that of most
// telecined film.
constexpr int64_t kAssumedFieldRateNum = 60000;
constexpr int64_t kAssumedFieldRateDen = 1001;

} // namespace

ReviewedClip ExampleLayer::ReviewClip() const
{
    ReviewedClip clip;
    // The presets' preview while it is on, as the cycle view shows it.
    clip.node = OutputClipShown();
    if (!clip.node)
        return clip;
    clip.clip = Video::Clip::Output;
    clip.generation = m_Fetch.generations.Current(Video::Clip::Output);
    clip.width = m_OutputWidth;
    clip.height = m_OutputHeight;
    clip.timeline.videoCycles = m_OutputVideoCycles;
    clip.timeline.frameCount = m_OutputFrameCount;
    clip.outOfDate = m_OutputOutOfDate;
    const VSVideoInfo* fields = m_FieldNode ? m_VSAPI->getVideoInfo(m_FieldNode) : nullptr;
    const bool stated = fields && fields->fpsNum > 0 && fields->fpsDen > 0;
    clip.timeline.fieldRateNum = stated ? fields->fpsNum : kAssumedFieldRateNum;
    clip.timeline.fieldRateDen = stated ? fields->fpsDen : kAssumedFieldRateDen;
    return clip;
}

void ExampleLayer::OpenReview()
{
    if (m_Project.is_null())
        return;
    // The output shown is always the current decisions: one that is out of date is rebuilt in the
    // background, shown dimmed meanwhile.
    KeepOutputCurrent();
    const ReviewedClip clip = ReviewClip();
    m_Review.open = true;
    m_Review.playing.reset();
    m_Review.direction = 1;
    m_Review.frame = Navigation::StepOutputFrame(
        Project::OutputFramesOfCycle(clip.timeline.videoCycles, m_ActiveCycle).first, 0, clip.timeline.frameCount);
}

void ExampleLayer::LeaveReview()
{
    const ReviewedClip clip = ReviewClip();
    if (clip.IsThere())
        JumpTo(Project::PlaceOfOutputFrame(clip.timeline.videoCycles, m_Review.frame).cycle);
    m_Review.open = false;
    m_Review.playing.reset();
    m_Review.picture.reset();
    m_Review.pictureKey = {};
    // The cycle view's slots are shown anew, also on the cycle it left.
    m_NeedsRefresh = true;
}

void ExampleLayer::RenderReview()
{
    using KeyTable::Command;
    NavigationState& nav = m_Navigation;
    if (KeyTable::Pressed(Command::Help))
        nav.helpShown = !nav.helpShown;
    else if (KeyTable::Pressed(Command::ReviewLeave)) {
        if (!nav.helpShown)
            return LeaveReview();
        nav.helpShown = false;
    }
    if (KeyTable::Pressed(Command::Undo))
        Undo();
    if (KeyTable::Pressed(Command::Redo))
        Redo();
    // After any edit (a menu's, an undo's) the view shows the decisions as they are now, once the
    // background rebuild is swapped in; until then the old frame stays, dimmed as out of date.
    if (KeyTable::Pressed(Command::RebuildOutput) && m_Script)
        RequestOutputRebuild();
    KeepOutputCurrent();
    const ReviewedClip before = ReviewClip();
    TakeRebuiltOutput();
    // A rebuild that kept or dropped video cycles moved the frames: the view stays at its place.
    if (const ReviewedClip after = ReviewClip(); after.generation != before.generation)
        m_Review.frame = Navigation::FrameAtSamePlace(before.timeline.videoCycles, after.timeline.videoCycles,
                                                      m_Review.frame, after.timeline.frameCount);

    UpdateAnalysis();
    UpdateOutputComb();
    // Before the clip is read: a preview made now replaces the clip shown.
    UpdatePresetPreview();

    const ReviewedClip clip = ReviewClip();
    const int frameCount = clip.timeline.frameCount;
    ReviewState& review = m_Review;
    const auto step = [&](int to) {
        review.playing.reset();
        review.direction = to < review.frame ? -1 : 1;
        review.frame = Navigation::StepOutputFrame(to, 0, frameCount);
    };
    if (const std::optional<int> delta = KeyTable::FirstPressed(Command::ReviewStep))
        step(review.frame + *delta);
    if (const std::optional<int> end = KeyTable::FirstPressed(Command::ReviewEnd))
        step(*end == 0 ? 0 : frameCount - 1);
    // The combed frames' walk says when it has nowhere to go, so that a key that does nothing is not
    // taken for one that failed.
    if (const std::optional<int> way = KeyTable::FirstPressed(Command::ReviewCombed)) {
        const std::optional<int64_t> found = *way < 0 ? PreviousCombedOutputFrame(review.frame) : NextCombedOutputFrame(review.frame);
        if (found)
            step(static_cast<int>(*found));
        else
            Diagnostics::Printf("No output frame %s frame %d combs more than its scene's clean frames\n",
                                *way < 0 ? "before" : "after", review.frame);
    }
    if (KeyTable::Pressed(Command::ReviewPlay)) {
        if (review.playing) {
            review.playing.reset();
        } else if (clip.IsThere()) {
            review.direction = 1;
            review.playing = Navigation::PlayStart{review.frame, review.now()};
            review.framesShown = 0;
            review.framesDropped = 0;
        }
    }

    UpdateReviewFrames(clip);
    DrawReview(clip);
    DrawHelp();
    HandleProjectShortcuts();
    // The clock moves on whether or not a frame arrives: every frame of the loop looks at it.
    if (review.playing)
        Walnut::Application::RequestRedraw();
}

void ExampleLayer::DrawReview(const ReviewedClip& clip)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("Review", nullptr, kFlags);
    // Over the host window, whichever window had the focus before: the view covers the panels.
    if (ImGui::IsWindowAppearing())
        ImGui::SetWindowFocus();
    const ReviewState& review = m_Review;
    const Video::FrameKey wanted = clip.KeyOf(review.frame);
    const bool current = review.picture && review.pictureKey == wanted;
    if (!clip.IsThere()) {
        ImGui::TextUnformatted(kNoClipText);
    } else {
        std::string caption = Navigation::ReviewCaption(clip.timeline, review.frame,
                                                        current ? review.picture->fields : std::vector<int64_t>{},
                                                        current ? review.picture->freezeLabel : std::string());
        if (const Analysis::OutputComb* comb = OutputCombOf(review.frame)) {
            char text[32];
            std::snprintf(text, sizeof text, comb->combed ? "combs %.2f" : "comb %.2f", comb->level);
            caption += std::string(" \xC2\xB7 ") + text;
        }
        if (review.playing)
            caption += " \xC2\xB7 playing (Space stops), " + std::to_string(review.framesDropped) + " dropped";
        ImGui::TextUnformatted(caption.c_str());
    }
    // The picture takes what the caption and the status line leave, centred.
    const float statusHeight = ImGui::GetFrameHeightWithSpacing();
    const ImVec2 area(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y - statusHeight);
    const Navigation::PictureSize size = Navigation::FitPicture(area.x, area.y, clip.width, clip.height);
    const ImVec2 top = ImGui::GetCursorPos();
    if (review.picture && size.width > 0.0f) {
        ImGui::SetCursorPos(ImVec2(top.x + std::floor((area.x - size.width) / 2.0f),
                                   top.y + std::floor((area.y - size.height) / 2.0f)));
        // A picture of another frame, or of the clip before a rebuild, stays dimmed until its own comes;
        // a frame of a clip the document has moved past is marked as the output cells mark it.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        CellPicture::Draw(*review.picture->image, current ? SlotPicture::Current : SlotPicture::Previous,
                          ImVec2(size.width, size.height));
        if (clip.outOfDate) {
            ImDrawList& drawList = *ImGui::GetWindowDrawList();
            OutOfDateMark::DrawDim(drawList, pos, ImVec2(size.width, size.height));
            OutOfDateMark::DrawText(drawList, pos, ImVec2(size.width, size.height), OutputRebuildPending());
        }
    }
    ImGui::SetCursorPos(ImVec2(top.x, top.y + std::max(area.y, 0.0f)));
    ImGui::TextUnformatted(Diagnostics::LastMessage().c_str());
    ImGui::End();
}

// The workspace: the one layer of the shell and the single owner of all editing state. Its methods
// live where their subject does: the frame loop and the views in workspace/, the script, clips and
// frame fetches in video/pipeline/, the project file and commands in project/commands/.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"
#include "project/EditHistory.h"
#include "project/Journal.h"
#include "project/PlanInput.h"
#include "project/ProjectFile.h"
#include "project/Ranges.h"
#include "project/Schema.h"
#include "shell/Walnut/Image.h"
#include "shell/Walnut/Layer.h"
#include "video/FrameRequests.h"
#include "video/IvtcPluginLocation.h"
#include "navigation/ClipGeometry.h"
#include "project/ChangeList.h"
#include "workspace/FetchState.h"
#include "workspace/NavigationState.h"
#include "vsabi/VapourSynth4.h"
#include "workspace/PresetPreview.h"
#include "workspace/PresetsPanel.h"
#include "workspace/Prompt.h"
#include "workspace/ReviewState.h"
#include "workspace/UserActivity.h"

namespace Video {
class FrameFetcher;
class OutputBuilder;
class CheckedScript;
class ScriptReloader;
}
namespace Analysis {
struct ClipAnalysis;
struct OutputComb;
struct Alternatives;
enum class AlternativesStatus;
enum class AlternativeKind;
}
struct AnalysisSession;
struct OutputCombSession;
struct AlternativesState;
struct AlternativeClip;

namespace Diagnostics {
class Command;
}

class ExampleLayer : public Walnut::Layer {
public:
    static constexpr int kFieldSlots = Schema::kFieldSlots;
    // Enough output slots for the most frames a cycle gives (a video cycle's five).
    static constexpr int kOutputSlots = Schema::kVideoFramesPerCycle;

    // Acquires the VapourSynth APIs; ends the process with a failure status when VSScript is missing.
    ExampleLayer();
    // Waits for the frame requests in flight, then releases the nodes and the script while the
    // VSScript library is still loaded.
    ~ExampleLayer() override;

    // From Attach to Detach a result that arrives wakes the shell's frame loop; Detach returns once no
    // request is in flight, so nothing wakes a shell that is being taken down.
    void Attach() override;
    void Detach() override;
    void RenderUI() override;

    // Script loading and the field clip.
    void LoadScript(const std::string& path, bool buildOutput);
    // The clips of a script evaluated already, in place of the current ones.
    void TakeEvaluatedScript(Video::CheckedScript checked, const std::string& path, bool buildOutput);
    // File → "Reload script" (F5, Ctrl+R): the project's script evaluated again on a worker, keeping
    // the project, its undo history and the active cycle (within the clip); false when there is no
    // script to reload. TakeReloadedScript (each frame) takes it once it is done: true when it
    // replaced the clips (a changed field count is said), false when it failed (the last good clip
    // stays on screen, with the error in the log), nothing while none is done.
    bool ReloadScript();
    std::optional<bool> TakeReloadedScript();
    bool ReloadPending() const;
    // The field clip (and with buildOutput the output clip) anew from the evaluated script's clip.
    void BuildFieldClip(bool buildOutput);
    // The field clip anew in the order the document now assumes (its change, its undo, its redo), the
    // output rebuilt in the background.
    void SplitFieldsAgain();
    VSNode* SeparateFields(VSCore* core, VSNode* clip);
    VSNode* ConvertToRGB24(VSCore* core, VSNode* clip);

    // The output clip through the IVTC filter, built on this thread (a load, an open).
    void RebuildOutput();
    // The preview with presets (video/pipeline/PresetPreview.cpp): the toggle, which asks first for
    // presets this user has not run, and the build of its clip off the UI thread, taken once a frame.
    void TogglePresetPreview();
    void UpdatePresetPreview();
    // The output clip the views show: the presets' preview while it is on and made, else the output.
    VSNode* OutputClipShown() const { return m_PresetPreview.clip ? m_PresetPreview.clip : m_OutputNode; }
    // The same away from the UI thread (R, undo, redo, a change of field order): the old clip stays,
    // dimmed as out of date, until TakeRebuiltOutput (each frame, before the fetches) swaps in the
    // newest request's clip; its old pictures stay, dimmed, until the new clip's have arrived.
    void RequestOutputRebuild();
    // Asks for a rebuild when the output is out of date and none of the document as it is now is on
    // its way (the review view, which shows only the current decisions, each frame).
    void KeepOutputCurrent();
    void TakeRebuiltOutput();
    bool OutputRebuildPending() const;
    // The output clip as every reader of output frames sees it (the strip, a review of the output,
    // measures on it); read it each frame, since a background rebuild may swap it in any frame. Keys
    // of its frames carry its generation, which is new with every clip.
    struct OutputClipView {
        VSNode* node = nullptr; // null while there is none
        VSNode* filtered = nullptr; // the IVTC filter's own clip under it, before display conversion
        uint64_t generation = 0;
        int32_t frameCount = 0;
        const Project::RangeSet* videoCycles = nullptr; // where each cycle's frames are in it
        bool outOfDate = false; // the document changed since it was asked for
    };
    OutputClipView CurrentOutput() const;

    // Frame requests, once per frame after the keys: takes the results that have arrived, requests
    // what the active cycle and the prefetch window still lack, and uploads the pictures of the active
    // cycle that are at hand.
    void UpdateFrames();
    // A load or a rebuild replaced the clip: its pictures and its requests in flight no longer count.
    void ForgetFrames(Video::Clip clip);
    // How a slot's image relates to the frame the slot should show.
    enum class SlotPicture { Current, Previous, None };
    SlotPicture FieldSlotPicture(int slot) const;
    SlotPicture OutputSlotPicture(int k) const;
    // True while requests are in flight or still to be made for the active cycle or its prefetch
    // window, or the output is being rebuilt.
    bool FramesPending() const { return m_Fetch.framesPending; }
    // Blocks until a result is waiting or nothing is in flight, a rebuilt output included (tests and
    // benchmarks).
    void WaitForFrames();

    // The field order for a clip that states none: the Controls panel's choice, which goes into the
    // document and rebuilds both clips.
    void DrawFieldOrderChoice();
    void ChooseAssumedFieldOrder(bool topFieldFirst);
    // A warning about the script's source (one that does not seek exactly), shown in the Controls
    // panel from each load until the user acknowledges it.
    void DrawSourceWarning();

    // The views: the field and output cells, and the scene command.
    void DrawFieldCell(int slot, float width, float height);
    void DrawOutputCell(int k, float width, float height);
    void ApplyCycleToScene();
    // Shift+V: the timeline's selection (else the active cycle) kept as video, or as film again when all of
    // it is video already.
    void MarkVideoCycles();

    // Cadence analysis: the Metrics pass over the script's fields, pumped a slice per frame by
    // UpdateAnalysis, and the suggestions it gives. Each Take/Apply/Accept is one undo step.
    bool OpenAnalysisSession();
    void StartAnalysis();
    void CancelAnalysis();
    void UpdateAnalysis();
    // The analysis of the current decisions; null while there is none, a pass runs or an edit has
    // not been analysed yet.
    const Analysis::ClipAnalysis* CurrentAnalysis() const;
    void TakeSuggestion(int32_t cycle);
    void TakeSceneSuggestions(int32_t cycle);
    void ApplySuggestionsToUneditedCycles();
    void AcceptSuggestedSceneChanges();
    // G and Shift+G, over the fields.
    void HandleSuggestionKeys();
    // Under a field's label: its suggested code where it differs; left of it: a suggested scene change.
    void DrawSuggestionMarks(ImDrawList& drawList, ImVec2 pos, ImVec2 size, int field);
    // The suspects and heat of the current analysis into the timeline's store (again after the store
    // was rebuilt), and the announcement of a finished pass, counted from the store.
    void PublishSuspects();
    // The alternatives row under the output strip (workspace/AlternativesRow.cpp; its pictures,
    // video/pipeline/AlternativeClips.cpp): X shows or hides it, a click on a row or Shift+X (the next
    // best) takes one, as one undo step; the suggestion's row is G's TakeSuggestion.
    void HandleAlternativeKeys();
    void DrawAlternatives(ImVec2 stripCell);
    Analysis::Alternatives ActiveAlternatives() const;
    std::string AlternativesUnavailableText(Analysis::AlternativesStatus status) const;
    void TakeAlternative(Analysis::AlternativeKind kind);
    void TakeNextBestPattern(int32_t cycle);
    // Makes the rows' clips that are missing and asks for their frames; takes the pictures that arrived.
    void UpdateAlternativePictures(const Analysis::Alternatives& alternatives);
    // The pictures made from the row's decisions as they are now; null while there are none.
    const AlternativeClip* AlternativePicturesOf(std::size_t row);
    // M: marks the cycle as reviewed, or takes the mark off (workspace/ReviewedMark.cpp); one undo step.
    void ToggleReviewed(int32_t cycle);
    // The pass's progress, or the suspect count and the active cycle's reasons, in Controls.
    void DrawAnalysisControls();
    // Combing measured on the output (workspace/OutputCombing.cpp), kept up to date once a frame after
    // the analysis: the comb of an output frame of the last rebuild (null while unknown), the nearest
    // combed output frame after or before one, and how many there are.
    void UpdateOutputComb();
    const Analysis::OutputComb* OutputCombOf(int64_t outputFrame) const;
    std::optional<int64_t> NextCombedOutputFrame(int64_t from) const;
    std::optional<int64_t> PreviousCombedOutputFrame(int64_t from) const;
    int CombedOutputFrameCount() const;
    // The analysis' video ranges the document does not keep as video yet, each with a command that
    // keeps it (and one for all); KeepAnalysisVideo is that command, one undo step, saying which
    // cycles stay film (workspace/AnalysisVideoCommand.cpp).
    void DrawAnalysisVideoRanges();
    bool KeepAnalysisVideo(const Project::RangeSet& cycles);

    // Editing. Every change of the document goes through ApplyEdit: edit makes
    // it through the editor, and when it changed anything the change becomes one undo step named name
    // (the Edit menu shows "Undo " and the name), made in cycle, which undo and redo return the view
    // to; the project is then modified and its output out of date. Returns whether anything changed.
    // Does nothing before a project exists.
    bool ApplyEdit(const std::string& name, int32_t cycle, const std::function<void(Project::DocumentEditor&)>& edit);
    // Undo and redo move the view to the step's cycle and rebuild the output as R does.
    void Undo();
    void Redo();
    bool IsModified() const { return m_History.IsModified(); }

    // The project file. Open and Save say on the status line what they did. SaveProject returns
    // whether the file was written; it clears the modified flag and removes the journal.
    // A project whose script is neither at its stored path nor at the stored relative one (moved on
    // its own) is kept aside while the user locates the script in the file dialog; confirming it goes
    // on opening with that script, cancelling leaves the workspace as it was.
    void OpenProject(const std::string& path);
    bool SaveProject();
    void ShowLocateScriptDialog();
    void OpenProjectWithScript(const std::string& scriptPath);
    // The part of an open after the script was found: the workspace takes the project over.
    void FinishOpening(const std::string& path, Project::StoredProject stored, Diagnostics::Command& command);
    // The Save-as dialog's choice: asks "Replace <name>?" first when the file exists.
    void SaveProjectAs(const std::string& path);

    // Nothing unsaved is lost. RunWhenSaved runs action at once when there are no unsaved edits, else
    // first asks "Save changes to <name>?": Save saves (through Save-as when there is no file yet) and
    // goes on only when that worked, Don't save goes on, Cancel drops the action.
    void RunWhenSaved(std::function<void()> action);
    // Leaving the program (File → Exit, the window's close button): RunWhenSaved, and the journal goes.
    void CloseWhenSaved(const std::function<void()>& close);
    // "Fieldloom — clip.ivtc", with a leading "*" while there are unsaved edits; "Fieldloom" with no
    // project.
    std::string WindowTitle() const;
    // "clip.ivtc", or the script's file name while the project has no file; empty with no project.
    std::string DocumentName() const;

    // The crash journal. JournalPath is the journal of the project at hand (beside its file, or in
    // the state folder while it has none).
    std::string JournalPath() const;
    // Closes and deletes the journal: its edits are saved, or the user chose not to keep them.
    void RemoveJournal();
    // After an open or a new project: a journal of unsaved edits left by a crash is offered for
    // recovery; one that does not belong to the project, or cannot be read, is kept aside.
    void OfferRecovery();

    // File → "Export encode script...": the encode files of the saved project beside it, asking
    // before it replaces any.
    void ExportEncodeScript();

    // Project commands and dialogs.
    // A script, or a video file (video/SourceScript.h), which gets a script of its own first.
    void NewProject(const std::string& path);
    // The script written beside a video file for it, or the one written before; none, after saying
    // why, when the file cannot be opened.
    std::optional<std::string> ScriptForVideoFile(const std::string& videoPath);
    void ShowNewProjectDialog();
    void ShowOpenProjectDialog();
    void ShowSaveProjectAsDialog();
    // Draws the project dialogs and runs the action of one the user just confirmed; returns true while
    // a dialog is still shown, so the rest of the frame is skipped.
    bool HandleProjectDialogs();
    // Ctrl+S, Ctrl+O, Ctrl+N, at the end of the frame.
    void HandleProjectShortcuts();

    // Finding one's way: the cycle keys, the timeline, the panels, the zoom and the help overlay.
    // The cycle, jump, go-to and help keys, before the panels.
    void HandleCycleKeys();
    // Makes the cycle that holds a place active, inside the clip.
    void JumpTo(int64_t cycle);
    Navigation::ClipFacts ClipFacts() const;
    // A new document replaced the old one: the per-cycle states are rebuilt before the next panels.
    void DocumentReplaced();
    // An edit, an undo or a redo changed these fields' entries or scene-change marks: the per-cycle
    // states of the cycles that depend on them are recomputed (all of them, for a change of a whole
    // member).
    void FieldsEdited(const Project::TouchedFields& fields);
    void DrawTimelinePanel();
    // The "Needs a look" list beside Controls (workspace/LookListPanel.cpp): its entries and keys
    // after the cycle keys, its window after Controls.
    void HandleLookListKeys();
    void DrawLookList();
    void DrawWhereAmI();
    void DrawGoToBox();
    // A cell that drew a picture under the pointer offers it for the zoom.
    void OfferZoom(const Walnut::Image& image, bool field, ImVec2 cellMin, ImVec2 cellSize);
    void DrawZoom();
    void DrawHelp();

    // The review view (workspace/ReviewView.cpp): the reviewed clip one frame at a time, stepped or
    // played. Opening rebuilds an output that is out of date and goes to the active cycle's first
    // frame; leaving goes to the cycle of the frame shown.
    void OpenReview();
    void LeaveReview();
    // While it is open, the whole frame's work in place of the cycle view's; its window fills the
    // work area.
    void RenderReview();
    void DrawReview(const ReviewedClip& clip);
    // The clip it shows: the output clip (the presets' preview while that is on), read anew each frame
    // (a rebuild may replace it any time).
    ReviewedClip ReviewClip() const;
    // Its frame requests (video/pipeline/ReviewFetch.cpp): the frame on screen and the frames ahead.
    void UpdateReviewFrames(const ReviewedClip& clip);

    // The state is public: the layer's methods are spread over several files, and the shell's
    // callbacks and the tests reach it directly.
    const VSAPI* m_VSAPI = nullptr;
    const VSSCRIPTAPI* m_VSSAPI = nullptr;
    std::string m_ProjectPath;
    // The script of the project at hand, as its document names it; empty with no project.
    std::string m_ScriptPath;
    // The project being opened while its script is located (OpenProject).
    struct PendingOpen {
        std::string projectPath;
        Project::StoredProject stored;
    };
    std::optional<PendingOpen> m_PendingOpen;
    nlohmann::json m_Project;
    int32_t m_ActiveCycle = 0;
    NavigationState m_Navigation;
    bool m_NeedsRefresh = false;
    VSScript* m_Script = nullptr;
    VSNode* m_FieldNode = nullptr;
    // Where Fieldloom's own copy of the IVTC filter plugin may be, for a core that does not load it.
    std::vector<std::string> m_IvtcPluginCandidates = Video::IvtcPluginCandidates(Video::BuildTimeIvtcPluginPlaces());
    // The field order SeparateFields is given: the project's choice while the script's clip states
    // none; no value while it does (the clip's own is used).
    std::optional<bool> m_AssumedTopFieldFirst;
    std::optional<std::string> m_SourceWarning;
    int32_t m_FieldWidth = 0;
    int32_t m_FieldHeight = 0;
    int32_t m_FieldCount = 0;
    std::array<std::shared_ptr<Walnut::Image>, kFieldSlots> m_FieldImages;
    VSNode* m_OutputNode = nullptr;
    // The IVTC filter's clip that m_OutputNode converts for display: what measures of the output read.
    VSNode* m_OutputFilteredNode = nullptr;
    int32_t m_OutputWidth = 0;
    int32_t m_OutputHeight = 0;
    int32_t m_OutputFrameCount = 0;
    // The cycles the output clip keeps as video, as it was built: where each cycle's frames are in it.
    Project::RangeSet m_OutputVideoCycles;
    std::array<std::shared_ptr<Walnut::Image>, kOutputSlots> m_OutputImages;
    std::array<std::string, kOutputSlots> m_FreezeLabels;
    Project::EditHistory m_History;
    // An edit changed the document after the output clip was last built from it.
    bool m_OutputOutOfDate = false;
    // What the IVTC filter is given of the document, kept up to date by every change of it.
    Project::PlanInputTracker m_PlanInput;
    Project::JournalWriter m_Journal;
    // The journal could not be written; said once, then editing goes on without it.
    bool m_JournalFailed = false;
    std::optional<Prompt> m_Prompt;
    PresetsPanel m_PresetsPanel;
    PresetPreview m_PresetPreview;
    // What runs once the Save-as dialog the save prompt opened has saved the project.
    std::function<void()> m_AfterSaveAs;

    // Frame-loop state that belongs to this workspace rather than to the process, so that a second
    // workspace (every test makes its own) starts fresh.
    // The active cycle seen by the previous complete frame; -1 makes the first frame refresh.
    int32_t m_LastCycle = -1;
    // Set by the first failed frame request of a script, which stops further requests (one message,
    // not one per slot and frame); cleared when a new script is loaded.
    bool m_FrameError = false;

    // Asynchronous frame requests: their state, and the key of the frame each slot image holds (a slot
    // whose key differs from its wanted frame is drawn dimmed).
    FetchState m_Fetch;
    std::array<Video::FrameKey, kFieldSlots> m_FieldShown{};
    std::array<Video::FrameKey, kOutputSlots> m_OutputShown{};
    ReviewState m_Review;
    // Cadence analysis: the session of the field clip at hand, and the field clip's generation a
    // cache was last looked for.
    std::unique_ptr<AnalysisSession> m_Analysis;
    std::unique_ptr<OutputCombSession> m_OutputComb;
    uint64_t m_AnalysisTriedClip = 0;
    // The alternatives row: shown or not, and its rows' pictures.
    std::unique_ptr<AlternativesState> m_Alternatives;
    // The last key or pointer input, which the pass yields to.
    UserActivity m_UserActivity;
    // The output clip's rebuilds away from the UI thread.
    std::unique_ptr<Video::OutputBuilder> m_OutputBuilder;
    // The script's reloads, evaluated away from the UI thread.
    std::unique_ptr<Video::ScriptReloader> m_Reloader;
    // Declared last so that it goes first: its destructor waits for the callbacks in flight.
    std::unique_ptr<Video::FrameFetcher> m_Fetcher;
};

// The 64-pixel label font the cells draw with; set from the shell right after it is built.
extern ImFont* g_LabelFont;

// The undo history of an open project: a list of named steps, each the change list of one edit with
// the cycle it was made in, and the position between the steps that were undone and those that were
// not. It also knows whether the document differs from the one last saved: the modified flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/ChangeList.h"

namespace Project {

struct EditStep {
    std::string name; // "T over scene [245, 499]": the Edit menu shows "Undo " and the name
    int32_t cycle = 0; // the cycle the view goes back to when the step is undone or redone
    ChangeList changes;
};

class EditHistory {
public:
    EditHistory();

    // A new step after the undone ones: the redo branch is dropped (and with it a saved state that
    // lay on it, so the document then stays modified until the next save).
    void Push(EditStep step);

    // The step the next undo or redo would take, or null.
    const EditStep* NextUndo() const;
    const EditStep* NextRedo() const;

    // Reverts or reapplies the next step on the document and returns it; null (and nothing done)
    // when there is none. With ChangeList::Verify::Yes (a replayed journal) a step that does not find
    // the values it recorded raises std::runtime_error and the position stays.
    const EditStep* Undo(nlohmann::json& document, ChangeList::Verify verify = ChangeList::Verify::No);
    const EditStep* Redo(nlohmann::json& document, ChangeList::Verify verify = ChangeList::Verify::No);

    // The document as it is now is the saved one.
    void MarkSaved();
    // No state the history reaches is the saved one (edits recovered on top of the file, whose own
    // history is gone): modified until the next save, whatever is undone or redone.
    void ForgetSaved();
    bool IsModified() const;

    // A new or opened project: no steps, not modified.
    void Clear();

    std::size_t StepCount() const { return m_Steps.size(); }

    // Names the document state the history has led to: a new number after every push, undo, redo and
    // clear, never one that any history of the process gave before, so that what was made for one
    // state (an analysis) is never taken for another, however the steps were reached.
    uint64_t Revision() const { return m_Revision; }

private:
    void Revise();

    std::vector<EditStep> m_Steps;
    std::size_t m_Position = 0; // steps below it are applied
    std::optional<std::size_t> m_SavedPosition = 0;
    uint64_t m_Revision = 0;
};

} // namespace Project

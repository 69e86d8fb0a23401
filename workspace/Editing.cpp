// ApplyEdit, undo and redo: every change of the document as one recorded step, written to the
// journal.
#include "workspace/ExampleLayer.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "diagnostics/Diagnostics.h"
#include "project/DocumentEditor.h"
#include "project/Schema.h"

namespace {

// Every change goes to the journal as it happens. A record that cannot be written is kept by the
// writer and written with the next one: a failure is said once, and so is the first write that works
// again, after which the journal holds every edit.
void Journal(ExampleLayer& workspace, const std::function<void(Project::JournalWriter&)>& write)
{
    // A document that came from no script (one a test made) has no project to recover into.
    if (workspace.m_ScriptPath.empty())
        return;
    const std::string path = workspace.JournalPath();
    try {
        if (path.empty())
            throw std::runtime_error("there is no state folder (neither XDG_STATE_HOME nor HOME is set)");
        if (workspace.m_Journal.Path() != path)
            workspace.m_Journal.Open(path, {workspace.m_ScriptPath, workspace.m_FieldCount});
        write(workspace.m_Journal);
        if (std::exchange(workspace.m_JournalFailed, false))
            Diagnostics::Printf("The crash journal %s is written again; it holds every unsaved edit\n", path.c_str());
    } catch (const std::exception& error) {
        if (!std::exchange(workspace.m_JournalFailed, true))
            Diagnostics::Printf("Could not write the crash journal (%s); editing goes on, and the journal is tried "
                                "again with every edit, but until then unsaved edits are not kept if the program "
                                "ends unexpectedly\n",
                                error.what());
    }
    if (const std::optional<std::string> kept = workspace.m_Journal.TakeSetAside())
        Diagnostics::Printf("Unsaved edits of an earlier session were in %s; they are kept as %s\n", path.c_str(),
                            kept->c_str());
}

// What every change of the document, by an edit, an undo or a redo, means for the rest of the
// workspace.
void DocumentChanged(ExampleLayer& workspace, const Project::ChangeList& changes)
{
    workspace.m_OutputOutOfDate = true;
    workspace.m_PlanInput.Changed(workspace.m_Project, changes);
    workspace.FieldsEdited(changes.Touched());
    // The field order assumed for the script's clip splits it into fields: a new one (also by an undo
    // or a redo) makes the fields anew at once and the output in the background, without running the
    // script again.
    if (workspace.m_AssumedTopFieldFirst && changes.TouchesMember(Schema::kAssumedFieldOrderKey))
        workspace.SplitFieldsAgain();
}

// After an undo or a redo the user sees what came back: the view goes to the step's cycle in this
// frame, and the output is rebuilt in the background as R does (unless the step asked for it already).
void ShowHistoryStep(ExampleLayer& workspace, const Project::EditStep* step, const char* verb)
{
    if (!step)
        return;
    Diagnostics::Command command;
    DocumentChanged(workspace, step->changes);
    workspace.m_ActiveCycle = step->cycle;
    workspace.KeepOutputCurrent();
    command.Succeeded("%s %s\n", verb, step->name.c_str());
}

} // namespace

bool ExampleLayer::ApplyEdit(const std::string& name, int32_t cycle,
                             const std::function<void(Project::DocumentEditor&)>& edit)
{
    if (!m_Project.is_object())
        return false;
    Project::DocumentEditor editor(m_Project);
    edit(editor);
    if (editor.Changes().Empty())
        return false;
    m_History.Push({name, cycle, editor.TakeChanges()});
    const Project::EditStep& step = *m_History.NextUndo();
    Journal(*this, [&](Project::JournalWriter& journal) { journal.AppendStep(step); });
    DocumentChanged(*this, step.changes);
    return true;
}

void ExampleLayer::Undo()
{
    const Project::EditStep* step = m_History.Undo(m_Project);
    if (step)
        Journal(*this, [&](Project::JournalWriter& journal) { journal.AppendUndo(*step); });
    ShowHistoryStep(*this, step, "Undid");
}

void ExampleLayer::Redo()
{
    const Project::EditStep* step = m_History.Redo(m_Project);
    if (step)
        Journal(*this, [&](Project::JournalWriter& journal) { journal.AppendRedo(*step); });
    ShowHistoryStep(*this, step, "Redid");
}

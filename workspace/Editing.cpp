#include "workspace/ExampleLayer.h"

#include <exception>

#include "diagnostics/Diagnostics.h"
#include "project/DocumentEditor.h"
#include "project/Schema.h"

namespace {

// Every change goes to the journal as it happens. A journal that cannot be written is said once per
// project; editing goes on without it.
void Journal(ExampleLayer& workspace, const std::function<void(Project::JournalWriter&)>& write)
{
    // A document that came from no script (one a test made) has no project to recover into.
    if (workspace.m_JournalFailed || workspace.m_ScriptPath.empty())
        return;
    const std::string path = workspace.JournalPath();
    try {
        if (path.empty())
            throw std::runtime_error("there is no state folder (neither XDG_STATE_HOME nor HOME is set)");
        if (workspace.m_Journal.Path() != path)
            workspace.m_Journal.Open(path, {workspace.m_ScriptPath, workspace.m_FieldCount});
        write(workspace.m_Journal);
    } catch (const std::exception& error) {
        workspace.m_JournalFailed = true;
        workspace.m_Journal.Close();
        Diagnostics::Printf("Could not write the crash journal (%s); editing goes on, but unsaved edits are not "
                            "kept if the program ends unexpectedly\n",
                            error.what());
    }
}

// What every change of the document, by an edit, an undo or a redo, means for the rest of the
// workspace.
void DocumentChanged(ExampleLayer& workspace, const Project::ChangeList& changes)
{
    workspace.m_OutputOutOfDate = true;
    workspace.FieldsEdited(changes.Touched());
    // The field order assumed for the script's clip splits it into fields: a new one (also by an undo
    // or a redo) makes the fields and the output anew, without running the script again.
    if (workspace.m_AssumedTopFieldFirst && changes.TouchesMember(Schema::kAssumedFieldOrderKey))
        workspace.BuildFieldClip(true);
}

// After an undo or a redo the user sees what came back: the view goes to the step's cycle and the
// output is rebuilt as R does.
void ShowHistoryStep(ExampleLayer& workspace, const Project::EditStep* step, const char* verb)
{
    if (!step)
        return;
    Diagnostics::Command command;
    DocumentChanged(workspace, step->changes);
    workspace.m_ActiveCycle = step->cycle;
    workspace.RebuildOutput();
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

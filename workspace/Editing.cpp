#include "workspace/ExampleLayer.h"

#include "diagnostics/Diagnostics.h"
#include "project/DocumentEditor.h"

namespace {

// What every change of the document, by an edit, an undo or a redo, means for the rest of the
// workspace.
void DocumentChanged(ExampleLayer& workspace, const Project::ChangeList&)
{
    workspace.m_OutputOutOfDate = true;
}

// After an undo or a redo the user sees what came back: the view goes to the step's cycle and the
// output is rebuilt as R does.
void ShowHistoryStep(ExampleLayer& workspace, const Project::EditStep* step, const char* verb)
{
    if (!step)
        return;
    DocumentChanged(workspace, step->changes);
    workspace.m_ActiveCycle = step->cycle;
    workspace.RebuildOutput();
    Diagnostics::Printf("%s %s\n", verb, step->name.c_str());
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
    DocumentChanged(*this, m_History.NextUndo()->changes);
    return true;
}

void ExampleLayer::Undo()
{
    ShowHistoryStep(*this, m_History.Undo(m_Project), "Undid");
}

void ExampleLayer::Redo()
{
    ShowHistoryStep(*this, m_History.Redo(m_Project), "Redid");
}

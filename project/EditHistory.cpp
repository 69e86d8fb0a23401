// The undo history: its steps, the position between them, the saved state and the revisions.
#include "project/EditHistory.h"

#include <atomic>

namespace Project {

namespace {

// One counter for every history, so that a history that replaces another (a recovery) cannot give a
// number the other one gave.
std::atomic<uint64_t> g_LastRevision{0};

} // namespace

EditHistory::EditHistory() { Revise(); }

void EditHistory::Revise()
{
    m_Revision = ++g_LastRevision;
}

void EditHistory::Push(EditStep step)
{
    m_Steps.resize(m_Position);
    if (m_SavedPosition && *m_SavedPosition > m_Position)
        m_SavedPosition.reset();
    m_Steps.push_back(std::move(step));
    ++m_Position;
    Revise();
}

const EditStep* EditHistory::NextUndo() const
{
    return m_Position > 0 ? &m_Steps[m_Position - 1] : nullptr;
}

const EditStep* EditHistory::NextRedo() const
{
    return m_Position < m_Steps.size() ? &m_Steps[m_Position] : nullptr;
}

const EditStep* EditHistory::Undo(nlohmann::json& document, ChangeList::Verify verify)
{
    const EditStep* step = NextUndo();
    if (!step)
        return nullptr;
    step->changes.Revert(document, verify);
    --m_Position;
    Revise();
    return step;
}

const EditStep* EditHistory::Redo(nlohmann::json& document, ChangeList::Verify verify)
{
    const EditStep* step = NextRedo();
    if (!step)
        return nullptr;
    step->changes.Apply(document, verify);
    ++m_Position;
    Revise();
    return step;
}

void EditHistory::MarkSaved()
{
    m_SavedPosition = m_Position;
}

void EditHistory::ForgetSaved()
{
    m_SavedPosition.reset();
}

bool EditHistory::IsModified() const
{
    // An empty m_SavedPosition equals no position, so the result is then true.
    return m_SavedPosition != m_Position;
}

void EditHistory::Clear()
{
    m_Steps.clear();
    m_Position = 0;
    m_SavedPosition = 0;
    Revise();
}

} // namespace Project

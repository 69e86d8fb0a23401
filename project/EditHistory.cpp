/*
 * Keeps applied steps below m_Position and undone ones from it upwards, so undo and redo move the
 * position and alter the document without removing steps.
 */
#include "project/EditHistory.h"

namespace Project {

void EditHistory::Push(EditStep step)
{
    m_Steps.resize(m_Position);
    // With 5 steps, position 3 and the save at 4, the new step also ends at 4; without the reset
    // it would pass for the saved state.
    if (m_SavedPosition && *m_SavedPosition > m_Position)
        m_SavedPosition.reset();
    m_Steps.push_back(std::move(step));
    ++m_Position;
}

const EditStep* EditHistory::NextUndo() const
{
    return m_Position > 0 ? &m_Steps[m_Position - 1] : nullptr;
}

const EditStep* EditHistory::NextRedo() const
{
    return m_Position < m_Steps.size() ? &m_Steps[m_Position] : nullptr;
}

const EditStep* EditHistory::Undo(nlohmann::json& document)
{
    const EditStep* step = NextUndo();
    if (!step)
        return nullptr;
    step->changes.Revert(document);
    --m_Position;
    return step;
}

const EditStep* EditHistory::Redo(nlohmann::json& document)
{
    const EditStep* step = NextRedo();
    if (!step)
        return nullptr;
    step->changes.Apply(document);
    ++m_Position;
    return step;
}

void EditHistory::MarkSaved()
{
    m_SavedPosition = m_Position;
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
}

} // namespace Project

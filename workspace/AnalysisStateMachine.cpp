// The analysis stages' transitions.
#include "workspace/AnalysisStateMachine.h"

#include <utility>

// Keeps at most one analysis job under way and accepts its result only if neither the measures nor
// the document moved on meanwhile. Measures already at hand matter only while Idle; later stages
// ignore them.
void AnalysisStateMachine::Opened(bool anyMeasured)
{
    if (m_State == AnalysisState::Idle && anyMeasured)
        m_State = AnalysisState::Analysing;
}

void AnalysisStateMachine::PassStarted()
{
    m_State = AnalysisState::Measuring;
    m_Announce = false;
}

void AnalysisStateMachine::PassEnded(bool complete)
{
    if (m_State != AnalysisState::Measuring)
        return;
    m_State = AnalysisState::Analysing;
    m_ResultRevision.reset();
    // The job under way is not forgotten, so NextJob starts no second one until JobDone has thrown
    // its result away.
    m_JobOutdated = m_JobRevision.has_value();
    m_CacheDue = true;
    m_Announce = complete;
}

std::optional<AnalysisStateMachine::Job> AnalysisStateMachine::NextJob(uint64_t revision)
{
    if (m_State == AnalysisState::Ready && m_ResultRevision != revision)
        m_State = AnalysisState::Analysing;
    if (m_State != AnalysisState::Analysing || m_JobRevision)
        return std::nullopt;
    m_JobRevision = revision;
    return Job{revision, std::exchange(m_CacheDue, false)};
}

bool AnalysisStateMachine::JobDone(uint64_t revision)
{
    m_ResultRevision = m_JobOutdated ? std::nullopt : m_JobRevision;
    m_JobRevision.reset();
    m_JobOutdated = false;
    // A job made for revision 5 that ends at revision 6 leaves the stage Analysing, and NextJob
    // then gives one for 6.
    if (m_State != AnalysisState::Analysing || m_ResultRevision != revision)
        return false;
    m_State = AnalysisState::Ready;
    return true;
}

bool AnalysisStateMachine::TakeAnnouncement()
{
    return m_State == AnalysisState::Ready && std::exchange(m_Announce, false);
}

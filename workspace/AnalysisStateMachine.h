// The stages of the window's cadence analysis, and the one place that says how each leads to the
// next. Idle: nothing is measured yet, so there is nothing to analyse. Measuring: a Metrics pass
// runs. Analysing: the analysis of the measures for the document as it is now is being made (within
// the frame, or on a worker thread for a long clip). Ready: the result at hand is for these measures
// and this document. The session tells the machine what happened and asks it what to do; the
// machine holds no measure, node or thread, so it is tested with plain values.
#pragma once

#include <cstdint>
#include <optional>

enum class AnalysisState { Idle, Measuring, Analysing, Ready };

class AnalysisStateMachine {
public:
    // An analysis to make now: of the measures as they are, for the document at revision (the edit
    // history's), with the measures written into the cache first when a pass ended since the last
    // one was made.
    struct Job {
        uint64_t revision = 0;
        bool writeCache = false;
    };

    AnalysisState State() const { return m_State; }

    // A session opened with the measures the cache had: Idle → Analysing when it had any.
    void Opened(bool anyMeasured);
    // A pass starts: any state → Measuring; the result at hand is not shown while it runs.
    void PassStarted();
    // The pass ended: Measuring → Analysing. Its measures go into the cache before the next analysis,
    // and an analysis under way is of the measures before it, so its result is not shown. A pass
    // that measured every field has its findings announced once they are ready.
    void PassEnded(bool complete);
    // The frame's turn, with the document at revision. A ready result of another revision is out of
    // date: Ready → Analysing. While Analysing with no job under way, gives the job to start now.
    std::optional<Job> NextJob(uint64_t revision);
    // The job NextJob gave is done, with the document at revision now. Its result is the one to show
    // when it was made from the current measures for this revision: Analysing → Ready, and true.
    bool JobDone(uint64_t revision);
    // Once, after a complete pass's result became ready: whether to say what it found.
    bool TakeAnnouncement();

private:
    AnalysisState m_State = AnalysisState::Idle;
    std::optional<uint64_t> m_JobRevision; // the job under way
    bool m_JobOutdated = false;            // a pass ended while it ran: made from the old measures
    std::optional<uint64_t> m_ResultRevision; // none while the result at hand is of older measures
    bool m_CacheDue = false;
    bool m_Announce = false;
};

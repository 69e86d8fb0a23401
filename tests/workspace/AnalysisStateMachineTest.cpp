// The analysis stages, from what happens to a session: each case is a sequence of events, each with
// what the machine answers and the stage it is in afterwards. The faults these catch are a result
// shown for a document or measures it was not made for, a cache not written after a pass, and an
// announcement said twice or for a pass that stopped.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace/AnalysisStateMachine.h"

namespace {

using State = AnalysisState;

// Apply turns an event into one call on the machine. Open and OpenEmpty differ only in the flag
// given to Opened, and so do EndPass and StopPass in the flag given to PassEnded. A new enumerator
// needs its own case in Apply, or it ends at the empty answer there without touching the machine.
enum class Event { Open, OpenEmpty, StartPass, EndPass, StopPass, Next, Done, Announce };

// The answer is compared on every step, so events whose calls return nothing carry an empty
// string. Their revision is 0, which Apply does not read.
struct Step {
    Event event;
    uint64_t revision; // the document's, for Next and Done
    std::string answer; // Next: "none", "job 3", "job 3 + cache"; Done: "ready", "not ready"; Announce: "say", "quiet"
    State after;
};

// The steps run in order on one machine, so a step is checked against what the earlier ones left
// behind; inserting one in the middle can change what the later ones should expect.
struct MachineCase {
    const char* name;
    std::vector<Step> steps;
};

// Puts the results of different calls (nothing, an optional job, a bool) into one text form, so
// the test needs a single comparison for all events.
std::string Apply(AnalysisStateMachine& machine, const Step& step)
{
    switch (step.event) {
    case Event::Open:
        machine.Opened(true);
        return "";
    case Event::OpenEmpty:
        machine.Opened(false);
        return "";
    case Event::StartPass:
        machine.PassStarted();
        return "";
    case Event::EndPass:
        machine.PassEnded(true);
        return "";
    case Event::StopPass:
        machine.PassEnded(false);
        return "";
    case Event::Next: {
        // The text is built from the job's own revision, not the step's, so a job handed out for
        // the wrong document state shows up as a different answer.
        const std::optional<AnalysisStateMachine::Job> job = machine.NextJob(step.revision);
        if (!job)
            return "none";
        return "job " + std::to_string(job->revision) + (job->writeCache ? " + cache" : "");
    }
    case Event::Done:
        // The revision is the document's at the moment the job ends, not the one the job was made
        // for. With job 1 running and the document now at 2, Done with 2 expects "not ready", and
        // the following Next expects "job 2".
        return machine.JobDone(step.revision) ? "ready" : "not ready";
    case Event::Announce:
        // Asking uses the announcement up: after one "say", a second Announce in the same case
        // expects "quiet".
        return machine.TakeAnnouncement() ? "say" : "quiet";
    }
    return "";
}

// Names make a failed comparison print "measuring" against "analysing" instead of raw enum values.
const char* Name(State state)
{
    switch (state) {
    case State::Idle:
        return "idle";
    case State::Measuring:
        return "measuring";
    case State::Analysing:
        return "analysing";
    case State::Ready:
        return "ready";
    }
    return "?";
}

class AnalysisStateMachineTest : public ::testing::TestWithParam<MachineCase> {};

TEST_P(AnalysisStateMachineTest, FollowsTheEventsOneStageAtATime)
{
    AnalysisStateMachine machine;
    // Checked before any event, since the steps only test the stage after a call.
    EXPECT_EQ(machine.State(), State::Idle);
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Applied once per step and before the stage is read, because the call itself may change
        // the stage.
        const std::string answer = Apply(machine, steps[i]);
        EXPECT_EQ(answer, steps[i].answer) << "step " << i;
        // Name returns C strings, so the comparison must be by characters; EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ(Name(machine.State()), Name(steps[i].after)) << "step " << i;
    }
}

// Revision alone does not make a result current. Where a pass starts and ends while job 1 runs,
// Done with 1 still expects "not ready", because the measures changed; the next job is again for
// revision 1, now with "+ cache". The cache is asked for once per pass: in the case where an edit
// follows "job 1 + cache", the repeat is plain "job 2".
const MachineCase kCases[] = {
    {"CachedMeasuresAreAnalysedAtOnce",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::Next, 1, "none", State::Analysing}, // one job at a time
      {Event::Done, 1, "ready", State::Ready},
      {Event::Next, 1, "none", State::Ready},
      {Event::Announce, 0, "quiet", State::Ready}}},
    {"NothingMeasuredWaitsForAPassWhichIsCachedAndAnnounced",
     {{Event::OpenEmpty, 0, "", State::Idle},
      {Event::Next, 1, "none", State::Idle},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::Next, 1, "none", State::Measuring},
      {Event::EndPass, 0, "", State::Analysing},
      {Event::Next, 1, "job 1 + cache", State::Analysing},
      {Event::Done, 1, "ready", State::Ready},
      {Event::Announce, 0, "say", State::Ready},
      {Event::Announce, 0, "quiet", State::Ready}}},
    {"AnEditMakesTheResultOutOfDate",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::Done, 1, "ready", State::Ready},
      {Event::Next, 2, "job 2", State::Analysing},
      {Event::Done, 2, "ready", State::Ready}}},
    {"AnEditWhileTheJobRunsHasItsResultMadeAgain",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::Next, 2, "none", State::Analysing},
      {Event::Done, 2, "not ready", State::Analysing},
      {Event::Next, 2, "job 2", State::Analysing},
      {Event::Done, 2, "ready", State::Ready}}},
    {"APassThatEndsWhileAJobRunsOutdatesThatJob",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::EndPass, 0, "", State::Analysing},
      {Event::Done, 1, "not ready", State::Analysing},
      {Event::Next, 1, "job 1 + cache", State::Analysing},
      {Event::Done, 1, "ready", State::Ready},
      {Event::Announce, 0, "say", State::Ready}}},
    {"AJobThatEndsDuringAPassShowsNothing",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::Done, 1, "not ready", State::Measuring},
      {Event::EndPass, 0, "", State::Analysing},
      {Event::Next, 1, "job 1 + cache", State::Analysing}}},
    {"APassHidesTheResultUntilItEnds",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::Done, 1, "ready", State::Ready},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::Next, 1, "none", State::Measuring},
      {Event::Announce, 0, "quiet", State::Measuring}}},
    {"AStoppedPassIsAnalysedButNotAnnounced",
     {{Event::OpenEmpty, 0, "", State::Idle},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::StopPass, 0, "", State::Analysing},
      {Event::Next, 3, "job 3 + cache", State::Analysing},
      {Event::Done, 3, "ready", State::Ready},
      {Event::Announce, 0, "quiet", State::Ready}}},
    {"TheAnnouncementWaitsForTheResultOfTheDocumentAsItIs",
     {{Event::OpenEmpty, 0, "", State::Idle},
      {Event::StartPass, 0, "", State::Measuring},
      {Event::EndPass, 0, "", State::Analysing},
      {Event::Next, 1, "job 1 + cache", State::Analysing},
      {Event::Announce, 0, "quiet", State::Analysing},
      {Event::Done, 2, "not ready", State::Analysing},
      {Event::Next, 2, "job 2", State::Analysing},
      {Event::Done, 2, "ready", State::Ready},
      {Event::Announce, 0, "say", State::Ready}}},
    {"EndingAPassThatDidNotRunChangesNothing",
     {{Event::Open, 0, "", State::Analysing},
      {Event::Next, 1, "job 1", State::Analysing},
      {Event::Done, 1, "ready", State::Ready},
      {Event::EndPass, 0, "", State::Ready},
      {Event::Next, 1, "none", State::Ready}}},
};

// The case's name becomes part of the test's name, so GoogleTest needs it to be unique in the
// table and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Sequences, AnalysisStateMachineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MachineCase>& param) { return std::string(param.param.name); });

} // namespace

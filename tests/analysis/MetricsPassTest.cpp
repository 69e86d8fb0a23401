// The analysis pass on the project's own core (which calls back from its worker threads): it gives
// the filter's measures for every field, stops within its time slice, resumes without measuring a
// field twice, and stops at a failing request with the core's message, keeping what it has.
#include <chrono>

#include "analysis/MetricsPass.h"
#include "minicore/MiniCoreTesting.h"
#include "tests/plugin/IvtcCoreFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class MetricsPassTest : public IvtcCoreTest {
protected:
    VSNode* Metrics(const std::string& extraLines = "")
    {
        return EvaluateClip(std::string("clip format=YUV420P8 width=160 height=64 frames=40 field_order=tff\n")
                            + "pulldown phase=0\n" + extraLines + "load_plugin " + FIELDLOOM_IVTC_PLUGIN_PATH
                            + "\napply std.SeparateFields\napply fieldloom.Metrics\noutput\n");
    }

    static void RunToEnd(Analysis::MetricsPass& pass)
    {
        pass.Start();
        while (pass.Pump(Clock::now() + std::chrono::seconds(1)))
            pass.WaitForResult(std::chrono::milliseconds(10));
    }
};

TEST_F(MetricsPassTest, MeasuresEveryFieldAsTheFilterDoes)
{
    VSNode* metrics = Metrics();
    ASSERT_NE(metrics, nullptr);
    Analysis::MetricsPass pass(*m_VSAPI, metrics, {}, 4);
    RunToEnd(pass);
    const auto measures = pass.Measures();
    ASSERT_EQ(measures.size(), 80u);
    for (int f = 0; f < 80; ++f) {
        const FramePtr frame = GetFrame(metrics, f);
        const Analysis::FieldMeasure expected = Analysis::ReadMeasure(*m_VSAPI, frame.get());
        ASSERT_TRUE(measures[static_cast<std::size_t>(f)].measured) << f;
        EXPECT_EQ(measures[static_cast<std::size_t>(f)].combPrevious, expected.combPrevious) << f;
        EXPECT_EQ(measures[static_cast<std::size_t>(f)].combNext, expected.combNext) << f;
        EXPECT_EQ(measures[static_cast<std::size_t>(f)].diff, expected.diff) << f;
    }
    const Analysis::PassProgress progress = pass.Progress();
    EXPECT_EQ(progress.measured, 80);
    EXPECT_FALSE(progress.running);
    EXPECT_EQ(progress.error, "");
}

TEST_F(MetricsPassTest, ResumesWhereItStoppedWithoutMeasuringAFieldTwice)
{
    VSNode* metrics = Metrics();
    ASSERT_NE(metrics, nullptr);
    // Cancelled from its own progress report after ten fields, as a user's click would.
    Analysis::MetricsPass* running = nullptr;
    int reports = 0;
    Analysis::MetricsPass pass(*m_VSAPI, metrics, {}, 2, [&] {
        if (++reports == 10)
            running->Cancel();
    });
    running = &pass;
    pass.Start();
    EXPECT_TRUE(pass.Pump(Clock::now())); // no time: nothing requested, still to do
    EXPECT_EQ(MiniCoreTesting::FrameRequests(metrics), 0);
    // The core calls back from its worker threads: the requests in flight at the cancel (at most the
    // pass's limit of two) still arrive and count.
    while (pass.Pump(Clock::now() + std::chrono::seconds(10)))
        pass.WaitForResult(std::chrono::milliseconds(10));
    const int measuredBefore = pass.Progress().measured;
    EXPECT_GE(measuredBefore, 10);
    EXPECT_LE(measuredBefore, 12);

    // A new pass from the measures so far requests only the others.
    const int64_t requestsBefore = MiniCoreTesting::FrameRequests(metrics);
    Analysis::MetricsPass resumed(*m_VSAPI, metrics, pass.Measures(), 2);
    RunToEnd(resumed);
    EXPECT_EQ(resumed.Progress().measured, 80);
    EXPECT_EQ(MiniCoreTesting::FrameRequests(metrics) - requestsBefore, 80 - measuredBefore);
}

TEST_F(MetricsPassTest, AFailingRequestStopsThePassWithTheCoresMessage)
{
    VSNode* metrics = Metrics("fail_frames 20\n");
    ASSERT_NE(metrics, nullptr);
    Analysis::MetricsPass pass(*m_VSAPI, metrics, {}, 1);
    RunToEnd(pass);
    const Analysis::PassProgress progress = pass.Progress();
    EXPECT_FALSE(progress.running);
    EXPECT_NE(progress.error.find("TestPattern: frame 20 fails, as the script asks"), std::string::npos)
        << progress.error;
    // From field 39 on a field's measures need field 40, of frame 20: those before are kept.
    EXPECT_EQ(progress.measured, 39);
    const auto measures = pass.Measures();
    EXPECT_TRUE(measures[38].measured);
    EXPECT_FALSE(measures[39].measured);
}

} // namespace

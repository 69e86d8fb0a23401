// The analysis pass on the project's own core (which calls back from its worker threads): it gives
// the filter's measures for every field, stops within its time slice, resumes without measuring a
// field twice, and stops at a failing request with the core's message, keeping what it has.
#include <chrono>
#include <cmath>
#include <optional>

#include "analysis/MetricsPass.h"
#include "minicore/MiniCoreTesting.h"
#include "project/Schema.h"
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
        EXPECT_EQ(measures[static_cast<std::size_t>(f)].localDiff, expected.localDiff) << f;
        // A field with one before it of its parity has a local difference, at least its field's.
        if (f >= 2) {
            EXPECT_GE(expected.localDiff, expected.diff) << f;
        } else {
            EXPECT_EQ(expected.localDiff, -1) << f;
        }
    }
    const Analysis::PassProgress progress = pass.Progress();
    EXPECT_EQ(progress.measured, 80);
    EXPECT_FALSE(progress.running);
    EXPECT_EQ(progress.error, "");
    // The ended pass hands its measures over whole.
    const auto taken = pass.TakeMeasures();
    ASSERT_EQ(taken.size(), measures.size());
    for (std::size_t f = 0; f < taken.size(); ++f)
        EXPECT_TRUE(taken[f].measured && taken[f].combNext == measures[f].combNext && taken[f].diff == measures[f].diff) << f;
}

// The local difference is read like the others where it is set, and is none from a filter that does
// not set it (an older plugin) without costing the field its other measures.
TEST_F(MetricsPassTest, ALocalDifferenceIsReadOrNone)
{
    VSNode* metrics = Metrics();
    ASSERT_NE(metrics, nullptr);
    const FramePtr field = GetFrame(metrics, 9);
    ASSERT_TRUE(field);
    const struct {
        const char* name;
        std::optional<double> localDiff; // none: the property is removed
        bool measured;
        double read; // when measured
    } cases[] = {
        {"set", 0.25, true, 0.25},
        {"not set", std::nullopt, true, -1},
        {"none", -1.0, true, -1},
        {"damaged", 1.5, false, 0},
        {"not a number", std::nan(""), false, 0},
    };
    for (const auto& test : cases) {
        VSFrame* copy = m_VSAPI->copyFrame(field.get(), CurrentCore());
        VSMap* props = m_VSAPI->getFramePropertiesRW(copy);
        if (test.localDiff)
            m_VSAPI->mapSetFloat(props, Schema::kLocalDiffProperty, *test.localDiff, maReplace);
        else
            m_VSAPI->mapDeleteKey(props, Schema::kLocalDiffProperty);
        const Analysis::FieldMeasure measure = Analysis::ReadMeasure(*m_VSAPI, copy);
        m_VSAPI->freeFrame(copy);
        EXPECT_EQ(measure.measured, test.measured) << test.name;
        if (test.measured) {
            EXPECT_EQ(measure.localDiff, test.read) << test.name;
        }
        EXPECT_GE(measure.diff, 0) << test.name;
    }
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

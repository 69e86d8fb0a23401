// Combing measured on the output on the project's own core: a telecined test-pattern clip whose
// decisions weave one frame from two film frames next to each other and one from two film frames
// three fields apart, and leave one frame without a match. The FrameComb filter measures a woven
// frame as the Metrics filter measures the same weave, and exactly the two wrong frames are found
// combed and walked.
#include <memory>
#include <string>
#include <vector>

#include "analysis/MetricsPass.h"
#include "analysis/OutputComb.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/plugin/ActionDocument.h"
#include "tests/plugin/IvtcCoreFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCycle = Schema::kFieldsPerCycle;

class OutputCombPassTest : public IvtcCoreTest {
protected:
    struct NodeDeleter {
        const VSAPI* vsapi;
        void operator()(VSNode* node) const { vsapi->freeNode(node); }
    };
    using NodePtr = std::unique_ptr<VSNode, NodeDeleter>;

    NodePtr Own(VSNode* node) { return NodePtr(node, NodeDeleter{m_VSAPI}); }

    std::vector<Analysis::FieldMeasure> RunPass(VSNode* node, std::vector<Analysis::FieldMeasure> known,
                                                Analysis::MeasureReader read)
    {
        Analysis::MetricsPass pass(*m_VSAPI, node, std::move(known), 4, {}, read);
        pass.Start();
        while (pass.Pump(Clock::now() + std::chrono::seconds(1)))
            pass.WaitForResult(std::chrono::milliseconds(10));
        EXPECT_EQ(pass.Progress().error, "");
        return pass.Measures();
    }
};

TEST_F(OutputCombPassTest, TheWrongFramesOfTheOutputAreFoundCombed)
{
    VSNode* fields = EvaluateClip(std::string("clip format=YUV420P8 width=160 height=64 frames=40 field_order=tff\n")
                                  + "pulldown phase=0\napply std.SeparateFields\noutput\n");
    ASSERT_NE(fields, nullptr);
    const int fieldCount = m_VSAPI->getVideoInfo(fields)->numFrames;
    ASSERT_EQ(fieldCount, 80);
    // Phase 0 shows film frames A A B B B C C D D D in every cycle. Cycle 3 weaves B with C (positions 4
    // and 5), cycle 5 leaves frame 2 without a match (it repeats frame 1), cycle 6 weaves B with D
    // (positions 4 and 7).
    std::vector<int> codes = SyntheticMeasures::DefaultCodes(fieldCount);
    const auto set = [&](int cycle, std::array<int, kCycle> cycleCodes) {
        for (int position = 0; position < kCycle; ++position)
            codes[static_cast<std::size_t>(cycle * kCycle + position)] = cycleCodes[static_cast<std::size_t>(position)];
    };
    set(3, {0, 1, 2, 3, 4, 5, 8, 8, 6, 7});
    set(5, {0, 1, 2, 3, 8, 8, 8, 8, 6, 7});
    set(6, {0, 1, 2, 3, 4, 8, 8, 5, 6, 7});
    VSNode* output = IvtcClip(fields, PluginTest::Actions(codes).dump());
    ASSERT_NE(output, nullptr);
    // The IVTC filter has loaded the plugin into the core.
    std::string error;
    const NodePtr metrics = Own(Analysis::CreateMetricsNode(*m_VSAPI, CurrentCore(), fields, error));
    ASSERT_TRUE(metrics) << error;
    const std::vector<Analysis::FieldMeasure> measures = RunPass(metrics.get(), {}, Analysis::ReadMeasure);

    const NodePtr frameComb = Own(Analysis::CreateFrameCombNode(*m_VSAPI, CurrentCore(), output, error));
    ASSERT_TRUE(frameComb) << error;

    const std::vector<Analysis::OutputFrame> frames = Analysis::OutputFramesOf({}, codes);
    ASSERT_EQ(static_cast<int>(frames.size()), m_VSAPI->getVideoInfo(output)->numFrames);
    EXPECT_EQ(Analysis::FramesToMeasure(frames, {}), (std::vector<int>{22, 26}));

    // Every output frame measured, to hold the pairs' measures against the woven frames.
    const std::vector<Analysis::FieldMeasure> woven = RunPass(frameComb.get(), {}, Analysis::ReadFrameComb);
    ASSERT_EQ(woven.size(), frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        if (frames[n].pair) {
            EXPECT_EQ(woven[n].combNext, measures[static_cast<std::size_t>(frames[n].levelField)].combNext) << "frame " << n;
        }
    }

    // The pass over the output asks for just the frames that are no pair of the field measures.
    std::vector<Analysis::FieldMeasure> known(frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n)
        known[n].measured = frames[n].pair;
    const std::vector<Analysis::FieldMeasure> measuredFrames = RunPass(frameComb.get(), known, Analysis::ReadFrameComb);
    std::vector<double> measured(frames.size(), -1);
    for (const int n : Analysis::FramesToMeasure(frames, {}))
        measured[static_cast<std::size_t>(n)] = measuredFrames[static_cast<std::size_t>(n)].combNext;
    EXPECT_EQ(measured[22], woven[22].combNext);

    const std::vector<Analysis::OutputComb> combs = Analysis::OutputCombs(measures, {}, frames, measured);
    std::vector<int> combed;
    for (std::size_t n = 0; n < combs.size(); ++n)
        if (combs[n].combed)
            combed.push_back(static_cast<int>(n));
    EXPECT_EQ(combed, (std::vector<int>{14, 26}));
    EXPECT_EQ(Analysis::NextCombedFrame(combs, -1), 14);
    EXPECT_EQ(Analysis::NextCombedFrame(combs, 14), 26);
    EXPECT_EQ(Analysis::NextCombedFrame(combs, 26), std::nullopt);
    EXPECT_EQ(Analysis::PreviousCombedFrame(combs, static_cast<int>(combs.size())), 26);
    EXPECT_EQ(Analysis::PreviousCombedFrame(combs, 14), std::nullopt);
}

} // namespace

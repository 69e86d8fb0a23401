// The Metrics filter on the project's core: the fields pass through unchanged and carry the measures
// of their weaves and of their difference to the field two before, at the right positions of a 2:3
// pulldown; clips it cannot measure are refused with a message.
#include <string>
#include <vector>

#include "project/Schema.h"
#include "tests/plugin/IvtcCoreFixture.h"

extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

namespace {

class MetricsFilterTest : public IvtcCoreTest {
protected:
    // The separated fields of a test-pattern clip with 2:3 pulldown, and the Metrics filter over them.
    VSNode* MeasuredFields(const std::string& clipSettings, const std::string& extraLines = "")
    {
        return EvaluateClip("clip " + clipSettings + "\npulldown phase=0\n" + extraLines + "load_plugin "
                            + FIELDLOOM_IVTC_PLUGIN_PATH + "\napply std.SeparateFields\napply fieldloom.Metrics\noutput\n");
    }

    std::vector<double> FloatArray(const VSFrame* frame, const char* key) const
    {
        const VSMap* props = m_VSAPI->getFramePropertiesRO(frame);
        int error = peSuccess;
        const int count = m_VSAPI->mapNumElements(props, key);
        const double* values = m_VSAPI->mapGetFloatArray(props, key, &error);
        if (error != peSuccess || count <= 0)
            return {};
        return {values, values + count};
    }
};

constexpr const char* kClip = "format=YUV420P8 width=320 height=96 frames=20 field_order=tff";

TEST_F(MetricsFilterTest, FieldsPassThroughWithTheirMeasures)
{
    VSNode* measured = MeasuredFields(kClip);
    VSNode* fields = SeparateFields(PatternClip(kClip, true));
    ASSERT_TRUE(measured && fields);
    const int count = m_VSAPI->getVideoInfo(measured)->numFrames;
    ASSERT_EQ(count, 40);
    for (int f = 0; f < count; ++f) {
        const FramePtr field = GetFrame(measured, f);
        const FramePtr original = GetFrame(fields, f);
        ASSERT_TRUE(field && original);
        EXPECT_TRUE(SamePixels(field.get(), original.get())) << "field " << f;
        EXPECT_EQ(IntProperty(field.get(), "_Field"), IntProperty(original.get(), "_Field"));
        const std::vector<double> comb = FloatArray(field.get(), Schema::kCombProperty);
        const std::vector<double> diff = FloatArray(field.get(), Schema::kDiffProperty);
        const std::vector<double> localDiff = FloatArray(field.get(), Schema::kLocalDiffProperty);
        ASSERT_EQ(comb.size(), 2u) << "field " << f;
        ASSERT_EQ(diff.size(), 1u) << "field " << f;
        ASSERT_EQ(localDiff.size(), 1u) << "field " << f;

        // Pulldown from phase 0 shows film frames A A B B B C C D D D: two fields of one film frame
        // weave cleanly (but for the pattern's parity marker, one block of the 100); the bar moves
        // between film frames, so the others comb.
        static constexpr int kFilmOfPosition[Schema::kFieldsPerCycle] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
        const auto film = [](int position) {
            return Schema::kOutputFramesPerCycle * (position / Schema::kFieldsPerCycle)
                + kFilmOfPosition[position % Schema::kFieldsPerCycle];
        };
        if (f == 0)
            EXPECT_EQ(comb[0], Schema::kNoMetric);
        else if (film(f - 1) == film(f))
            EXPECT_LT(comb[0], 0.02) << "field " << f;
        else
            EXPECT_GT(comb[0], 0.05) << "field " << f;
        if (f == count - 1)
            EXPECT_EQ(comb[1], Schema::kNoMetric);
        else
            EXPECT_EQ(comb[1] < 0.02, film(f) == film(f + 1)) << "field " << f << ": " << comb[1];
        // The repeated fields (positions 4 and 9) equal the field two before exactly.
        // The moving bar changes its own blocks more than the field as a whole.
        if (f < 2) {
            EXPECT_EQ(diff[0], Schema::kNoMetric);
            EXPECT_EQ(localDiff[0], Schema::kNoMetric);
        } else if (film(f) == film(f - 2)) {
            EXPECT_EQ(diff[0], 0) << "field " << f;
            EXPECT_EQ(localDiff[0], 0) << "field " << f;
        } else {
            EXPECT_GT(diff[0], 0) << "field " << f;
            EXPECT_GT(localDiff[0], 2 * diff[0]) << "field " << f;
        }
    }
}

TEST_F(MetricsFilterTest, MeasuresAlikeAtEveryBitDepthAndFamily)
{
    std::vector<std::vector<double>> combs;
    for (const char* format : {"YUV420P8", "YUV422P16", "Gray8", "RGB48", "GrayS"}) {
        VSNode* measured = MeasuredFields(std::string("format=") + format + " width=320 height=96 frames=10");
        ASSERT_NE(measured, nullptr) << format;
        std::vector<double> values;
        for (int f = 0; f < 20; ++f) {
            const FramePtr field = GetFrame(measured, f);
            ASSERT_TRUE(field) << format;
            values.push_back(FloatArray(field.get(), Schema::kCombProperty)[1]);
        }
        combs.push_back(values);
    }
    for (std::size_t i = 1; i < combs.size(); ++i)
        for (std::size_t f = 0; f < combs[0].size(); ++f)
            EXPECT_NEAR(combs[i][f], combs[0][f], 0.02) << "format " << i << ", field " << f;
}

TEST_F(MetricsFilterTest, RefusesAClipItCannotMeasure)
{
    struct Case {
        const char* lines;
        const char* message;
    };
    for (const Case& test : {Case{"vary format\n", "Metrics: the clip must have a constant format and frame size"},
                             Case{"vary size\n", "Metrics: the clip must have a constant format and frame size"}}) {
        const VSSCRIPTAPI* scriptApi = getVSScriptAPI(VSSCRIPT_API_VERSION);
        VSScript* script = scriptApi->createScript(nullptr);
        const std::string text = std::string("clip ") + kClip + "\n" + test.lines + "load_plugin "
            + FIELDLOOM_IVTC_PLUGIN_PATH + "\napply fieldloom.Metrics\noutput\n";
        EXPECT_NE(scriptApi->evaluateBuffer(script, text.c_str(), "bad.vpy"), 0);
        EXPECT_NE(std::string(scriptApi->getError(script)).find(test.message), std::string::npos)
            << scriptApi->getError(script);
        scriptApi->freeScript(script);
    }
}

} // namespace

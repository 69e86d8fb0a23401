// The core's script format: evaluation, outputs and the errors scripts report.
#include "CoreFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "minicore/TestPattern.h"

namespace {

// Evaluates script texts and checks what comes out: clips, their frames and properties, or the
// error message. A text is written to a file and evaluated into the shared script handle, from
// which a test takes its output node, often passing it through SeparateFields and an RGB
// conversion before reading the film number and parity coded in the picture. The results are
// compared with TestPattern's own predictions. Evaluating replaces the handle without freeing it,
// so a test that evaluates again must free the old one first. The last tests cover Python-shaped
// scripts and a request still running at program exit.
class ScriptTest : public CoreTest {
protected:
    // The base class provides the API tables and a core. That core is given up at once, so the
    // helpers below must ask the script for its core instead of using the member.
    void SetUp() override
    {
        CoreTest::SetUp();
        vsapi->freeCore(core); // scripts make their own cores
        core = nullptr;
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share the folder, so mkdir may find it already there, which does no harm.
        m_Folder = ::testing::TempDir() + "minicore_script_" + std::to_string(getpid());
        mkdir(m_Folder.c_str(), 0755);
    }

    // Frees the handle of the last evaluation. A test that has freed it itself must leave script
    // null, or it would be released twice here.
    void TearDown() override
    {
        if (script)
            vssapi->freeScript(script);
        CoreTest::TearDown();
    }

    // Writes the script into a file of its own and evaluates it; the result of evaluateFile.
    int Evaluate(const std::string& text, const std::string& name = "clip.vpy")
    {
        scriptPath = m_Folder + "/" + name;
        // The temporary stream is closed at the end of this statement, so the whole text is in the
        // file before evaluateFile opens it.
        std::ofstream(scriptPath) << text;
        script = vssapi->createScript(nullptr);
        vssapi->evalSetWorkingDir(script, 1); // as the tool evaluates scripts
        return vssapi->evaluateFile(script, scriptPath.c_str());
    }

    // The caller owns the returned reference and has to free it or pass it to a helper that
    // consumes it. Null means that the script set no output 0.
    VSNode* Output() { return vssapi->getOutputNode(script, 0); }

    struct ErrorCase {
        const char* text;
        const char* error; // what follows the script's path
    };

    // Each text fails to evaluate with an error that starts with the script's path and the case's error.
    void ExpectErrors(std::initializer_list<ErrorCase> cases)
    {
        for (const ErrorCase& c : cases) {
            EXPECT_NE(Evaluate(c.text), 0) << c.text;
            // Compares the beginning only, so a case may leave out a tail that varies, such as the
            // loader's reason for a missing library. With path P and error ":1: unknown", a
            // message "P:1: unknown statement" passes.
            EXPECT_EQ(std::string(vssapi->getError(script)).rfind(scriptPath + c.error, 0), 0u)
                << vssapi->getError(script);
            // Freed after the message has been printed, because the error text belongs to the
            // script.
            vssapi->freeScript(script);
        }
        // The handle was freed in the loop; clearing it keeps TearDown from freeing it again.
        script = nullptr;
    }

    // (film, top) of every frame of a clip of fields, read from the code strip of plane 0 (8-bit).
    std::vector<TestPattern::Reading> ReadFields(VSNode* fields, int count)
    {
        std::vector<TestPattern::Reading> readings;
        for (int n = 0; n < count; ++n) {
            const VSFrame* frame = vsapi->getFrame(n, fields, errorText, sizeof errorText);
            EXPECT_NE(frame, nullptr) << errorText;
            // EXPECT_NE records the failure but goes on, so the null frame has to be caught here.
            // The result is then shorter than count, which callers must allow for.
            if (!frame)
                break;
            // The stride is the distance in bytes between rows, padding included, so the code row
            // is found by stride and not by width.
            const uint8_t* row = vsapi->getReadPtr(frame, 0) + TestPattern::kFieldCodeRow * vsapi->getStride(frame, 0);
            // ReadCodeRow asks for the samples it needs through the lambda. It has to finish
            // before the frame is freed, since row points into the frame.
            readings.push_back(TestPattern::ReadCodeRow([&](int x) { return row[x]; }));
            vsapi->freeFrame(frame);
        }
        return readings;
    }

    // Takes over the caller's reference to clip and returns a new node. Calls can therefore be
    // nested, as in ToRgb24(SeparateFieldsOf(Output())), and just the outermost result needs
    // freeing.
    VSNode* ToRgb24(VSNode* clip)
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", clip, maReplace);
        vsapi->mapSetInt(args, "format", pfRGB24, maReplace);
        vsapi->mapSetInt(args, "matrix_in", 1, maReplace);
        // The clip belongs to the script's core, so the conversion has to run on that core too.
        VSMap* result = vsapi->invoke(vsapi->getPluginByID("com.vapoursynth.resize", vssapi->getCore(script)),
                                      "Spline36", args);
        vsapi->freeMap(args);
        VSNode* rgb = vsapi->mapGetNode(result, "clip", 0, nullptr);
        vsapi->freeMap(result);
        return rgb;
    }

    // Consumes clip like ToRgb24 does. No tff argument is passed, so the field order has to come
    // from the clip itself, which the tests with bottom field first rely on.
    VSNode* SeparateFieldsOf(VSNode* clip)
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", clip, maReplace);
        VSMap* result = vsapi->invoke(vsapi->getPluginByID("com.vapoursynth.std", vssapi->getCore(script)),
                                      "SeparateFields", args);
        vsapi->freeMap(args);
        VSNode* fields = vsapi->mapGetNode(result, "clip", 0, nullptr);
        vsapi->freeMap(result);
        return fields;
    }

    VSScript* script = nullptr;
    std::string scriptPath;
    // Receives the message of a failed getFrame; it is meaningful only after a request that
    // returned null.
    char errorText[1024] = {};

private:
    std::string m_Folder;
};

TEST(ScriptApiTest, VersionsAreNegotiatedAsOnARealRelease)
{
    // The upper 16 bits hold the major version and the lower 16 the minor one. 4.0 and 4.1 are
    // granted, while a newer minor version (4.2) and other major versions (3.2, 5.0) are refused.
    EXPECT_NE(getVSScriptAPI(0x40000), nullptr);
    const VSSCRIPTAPI* api = getVSScriptAPI(0x40001);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->getAPIVersion(), 0x40001);
    for (int version : {0x40002, 0x30002, 0x50000})
        EXPECT_EQ(getVSScriptAPI(version), nullptr) << std::hex << version;
    EXPECT_NE(api->getVSAPI(0x40000), nullptr);
    // The core's API is negotiated separately from the script API: 4.1 is granted above for
    // scripts but refused here.
    EXPECT_EQ(api->getVSAPI(0x40001), nullptr);
    EXPECT_EQ(api->getVSAPI(0x30006), nullptr);
    // These calls get a null handle and must answer with a failure value instead of using it.
    EXPECT_EQ(api->getOutputAlphaNode(nullptr, 0), nullptr);
    EXPECT_NE(api->getVariable(nullptr, "x", nullptr), 0);
}

// In time order 2:3 pulldown gives A A B B B C C D D D; with top field first and phase 0 the fields after
// SeparateFields are A_top A_bot B_top B_bot B_top C_bot C_top D_bot D_top D_bot.
TEST_F(ScriptTest, TelecinedPatternGivesTheFieldsOf23Pulldown)
{
    ASSERT_EQ(Evaluate("clip format=YUV420P8 width=720 height=480 frames=10 field_order=tff\n"
                       "pulldown phase=0\n"
                       "output\n"),
              0)
        << vssapi->getError(script);
    VSNode* fields = SeparateFieldsOf(Output());
    const std::vector<TestPattern::Reading> readings = ReadFields(fields, 20);
    vsapi->freeNode(fields);
    // Film frames A to D are numbered 0 to 3. Ten fields use up four film frames, so the next ten
    // repeat the pattern 4 higher: field 13 is expected[3] + 4 = 5.
    const int expectedFilm[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
    // ReadFields can stop early, and the loop below indexes 20 readings, so a short result must
    // end the test here.
    ASSERT_EQ(readings.size(), 20u);
    for (int f = 0; f < 20; ++f) {
        EXPECT_TRUE(readings[f].valid) << "field " << f;
        EXPECT_EQ(readings[f].film, expectedFilm[f % 10] + 4 * (f / 10)) << "field " << f;
        EXPECT_EQ(readings[f].top, f % 2 == 0) << "field " << f;
    }

    // The default cadence 0,1,2,3,8,5,4,8,6,7 puts each film frame's own two fields into output frame k.
    const int cadence[10] = {0, 1, 2, 3, 8, 5, 4, 8, 6, 7};
    for (int f = 0; f < 10; ++f) {
        // 8 marks a field that is left out because it repeats one. Other values are twice the film
        // number, plus 1 for the bottom field: 5 at field 5 means film 2, bottom.
        if (cadence[f] == 8)
            continue;
        EXPECT_EQ(readings[f].film, cadence[f] / 2) << "field " << f;
        EXPECT_EQ(readings[f].top, cadence[f] % 2 == 0) << "field " << f;
    }
}

struct PlanCase {
    const char* what;
    const char* script;
    // States the script's settings in the helper's terms: field order (2 top first, 1 bottom
    // first), pulldown runs as {first frame, phase}, scene starts and video sections. {2, {{0, 0},
    // {7, 3}}, {}} is top first with phase 0 from frame 0 and phase 3 from frame 7.
    TestPattern::ClipPlan plan;
};

// The fields read through the tool's own chain (SeparateFields, then Spline36 to RGB24) match the helper's
// prediction, for phases, field orders, cadence breaks and scenes.
TEST_F(ScriptTest, FieldsReadBackThroughTheDisplayChainAsTheHelperPredicts)
{
    const PlanCase cases[] = {
        {"phase 2", "clip frames=12 field_order=tff\npulldown phase=2\n", {2, {{0, 2}}, {}}},
        {"bottom first", "clip frames=12 field_order=bff\npulldown phase=0\n", {1, {{0, 0}}, {}}},
        {"cadence break", "clip frames=20 field_order=tff\npulldown phase=0\npulldown phase=3 from=7\n",
         {2, {{0, 0}, {7, 3}}, {}}},
        {"no pulldown, scenes", "clip frames=12 field_order=tff\nscenes 4 9\n", {2, {}, {4, 9}}},
        {"a video section", "clip frames=16 field_order=tff\npulldown phase=0\nvideo from=5 to=9\n",
         {2, {{0, 0}}, {}, {{5, 9}}}},
        {"a video section, bottom first", "clip frames=12 field_order=bff\nvideo from=0 to=3\n", {1, {}, {}, {{0, 3}}}},
    };
    for (const PlanCase& c : cases) {
        ASSERT_EQ(Evaluate(std::string(c.script) + "output\n"), 0) << c.what << ": " << vssapi->getError(script);
        // The helpers consume the nodes they are given, so fields is the one reference left to
        // free.
        VSNode* fields = ToRgb24(SeparateFieldsOf(Output()));
        const int count = vsapi->getVideoInfo(fields)->numFrames;
        const std::vector<TestPattern::Reading> readings = ReadFields(fields, count);
        vsapi->freeNode(fields);
        // Runs over what was actually read, not over count; a failed frame was already reported by
        // ReadFields and must not lead to reads past the end.
        for (int f = 0; f < static_cast<int>(readings.size()); ++f) {
            const TestPattern::Field expected = TestPattern::FieldOfSeparated(c.plan, f);
            EXPECT_TRUE(readings[f].valid) << c.what << ", field " << f;
            EXPECT_EQ(readings[f].film, expected.film) << c.what << ", field " << f;
            EXPECT_EQ(readings[f].top, expected.top) << c.what << ", field " << f;
        }
        // Frees the script before the next round overwrites the handle, and clears it so that
        // TearDown does not free the last one again.
        vssapi->freeScript(script);
        script = nullptr;
    }
}

TEST_F(ScriptTest, HandPickedFramesOfThePulldownHelper)
{
    // Phase 0 spreads four film frames over five frames as AA BB BC CD DD. Frame 2 thus has film 1
    // on top and 2 at the bottom, and frame 5 starts the next cycle with film 4 in both fields.
    const TestPattern::ClipPlan phase0{2, {{0, 0}}, {}};
    const TestPattern::ClipPlan withBreak{2, {{0, 0}, {3, 1}}, {}};
    struct Case {
        // A reference, so the plans must be declared before the table and outlive it.
        const TestPattern::ClipPlan& plan;
        int frame, top, bottom;
    } cases[] = {
        {phase0, 0, 0, 0}, {phase0, 2, 1, 2}, {phase0, 3, 2, 3}, {phase0, 4, 3, 3}, {phase0, 5, 4, 4},
        // frames 0-2 are AA BB BC (film 0-2); the break restarts at pattern frame 1 (BB) with film 3, then
        // BC and CD of the new run
        {withBreak, 3, 3, 3}, {withBreak, 4, 3, 4}, {withBreak, 5, 4, 5},
    };
    for (const Case& c : cases) {
        const TestPattern::FrameFields fields = TestPattern::FieldsOfFrame(c.plan, c.frame);
        EXPECT_EQ(fields.topFilm, c.top) << "frame " << c.frame;
        EXPECT_EQ(fields.bottomFilm, c.bottom) << "frame " << c.frame;
    }
}

TEST_F(ScriptTest, ClipSettingsReachTheVideoInfoAndTheFrames)
{
    ASSERT_EQ(Evaluate("clip format=RGB48 width=96 height=32 frames=7 fps=24000/1001 field_order=bff matrix=1\n"
                       "output 0\noutput 3\n"),
              0);
    VSNode* clip = Output();
    const VSVideoInfo* vi = vsapi->getVideoInfo(clip);
    EXPECT_EQ(vi->format.colorFamily, cfRGB);
    EXPECT_EQ(vi->format.bitsPerSample, 16);
    EXPECT_EQ(vi->width, 96);
    EXPECT_EQ(vi->height, 32);
    EXPECT_EQ(vi->numFrames, 7);
    EXPECT_EQ(vi->fpsNum, 24000);
    EXPECT_EQ(vi->fpsDen, 1001);
    const VSFrame* frame = vsapi->getFrame(0, clip, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr);
    int error = 0;
    const VSMap* props = vsapi->getFramePropertiesRO(frame);
    EXPECT_EQ(vsapi->mapGetInt(props, "_FieldBased", 0, &error), 1);
    EXPECT_EQ(vsapi->mapGetInt(props, "_Matrix", 0, &error), 1);
    // The duration of a frame is the inverse of the rate: 24000/1001 frames per second give
    // 1001/24000 seconds.
    EXPECT_EQ(vsapi->mapGetInt(props, "_DurationNum", 0, &error), 1001);
    EXPECT_EQ(vsapi->mapGetInt(props, "_DurationDen", 0, &error), 24000);
    // RGB48 has two bytes per sample, so the byte pointer is read as 16-bit values, where full
    // white is 65535.
    const uint16_t* row = reinterpret_cast<const uint16_t*>(vsapi->getReadPtr(frame, 1));
    EXPECT_EQ(row[0], 65535) << "parity marker, even row: white";
    vsapi->freeFrame(frame);
    vsapi->freeNode(clip);
    VSNode* third = vssapi->getOutputNode(script, 3);
    EXPECT_NE(third, nullptr);
    vsapi->freeNode(third);
    // Outputs are looked up by their own index: setting 0 and 3 does not fill the gap between
    // them.
    EXPECT_EQ(vssapi->getOutputNode(script, 1), nullptr);
}

struct LayoutCase {
    const char* clip;          // settings of the clip statement
    TestPattern::Family family;
    int shift;                 // integer samples: the design level shifted left by this
};

// Every sample of a few frames is the design level of the helper at that place: the code strip, the bar
// (also where it runs into the right edge and in subsampled chroma) and the scene's background.
TEST_F(ScriptTest, EverySampleFollowsTheHelpersLayout)
{
    // The formats cover both kinds of chroma subsampling, unsubsampled RGB and a single plane.
    // With a shift of 8 a design level of 100 is stored as 25600 in the 16-bit clip.
    const LayoutCase cases[] = {
        {"format=YUV420P8 width=100 height=24", TestPattern::Family::Yuv, 0},
        {"format=YUV422P16 width=90 height=16", TestPattern::Family::Yuv, 8},
        {"format=RGB24 width=70 height=12", TestPattern::Family::Rgb, 0},
        {"format=Gray8 width=40 height=8", TestPattern::Family::Gray, 0},
    };
    for (const LayoutCase& c : cases) {
        // Freed at the start of the next round rather than at the end of this one, so the last
        // script stays for TearDown.
        if (script)
            vssapi->freeScript(script);
        ASSERT_EQ(Evaluate(std::string("clip ") + c.clip + " frames=40 field_order=tff\nscenes 5\noutput\n"), 0);
        VSNode* clip = Output();
        const int width = vsapi->getVideoInfo(clip)->width;
        // Mirrors the script: top field first, no pulldown, a scene change at 5. Without pulldown
        // film and frame numbers agree, which is why n can be passed as the film number below.
        const TestPattern::ClipPlan plan{2, {}, {5}};
        // Frame 0 lies before the scene change and the others after it; 39 is the last frame of
        // the clip.
        for (const int n : {0, 7, 11, 12, 39}) {
            const VSFrame* frame = vsapi->getFrame(n, clip, errorText, sizeof errorText);
            ASSERT_NE(frame, nullptr) << errorText;
            const VSVideoFormat& format = *vsapi->getVideoFrameFormat(frame);
            int mismatches = 0;
            for (int plane = 0; plane < format.numPlanes; ++plane) {
                // Plane 0 is never subsampled. For the other planes the shifts turn a sample's
                // position into full-size coordinates: in 4:2:0, chroma sample (10, 3) is checked
                // against the design at (20, 6).
                const int ssW = plane ? format.subSamplingW : 0, ssH = plane ? format.subSamplingH : 0;
                for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y)
                    for (int x = 0; x < vsapi->getFrameWidth(frame, plane); ++x) {
                        // The row address is worked out in bytes, as the stride counts bytes; the
                        // cast to 16 bits comes afterwards.
                        const uint8_t* row = vsapi->getReadPtr(frame, plane) + y * vsapi->getStride(frame, plane);
                        const int sample = format.bytesPerSample == 1 ? row[x] : reinterpret_cast<const uint16_t*>(row)[x];
                        const int expected = TestPattern::DesignLevel(c.family, plane, x << ssW, y << ssH, n,
                                                                      TestPattern::SceneOfFilm(plan, n), width)
                                             << c.shift;
                        // The counter rises on a mismatch alone, and messages stop after three per
                        // frame so that a wrong layout does not flood the log.
                        if (sample != expected && ++mismatches <= 3)
                            ADD_FAILURE() << c.clip << ", frame " << n << ", plane " << plane << " (" << x << ", "
                                          << y << "): " << sample << " instead of " << expected;
                    }
            }
            vsapi->freeFrame(frame);
        }
        vsapi->freeNode(clip);
    }
}

// The samples of every plane, rows without their padding, or the error text of a failed request.
std::vector<uint8_t> Contents(const VSAPI& vsapi, const VSFrame* frame, const char* error)
{
    // A failed request is turned into bytes too, so that failures and pictures can be compared in
    // the same way.
    if (!frame)
        return std::vector<uint8_t>(error, error + std::strlen(error));
    std::vector<uint8_t> contents;
    const VSVideoFormat& format = *vsapi.getVideoFrameFormat(frame);
    for (int plane = 0; plane < format.numPlanes; ++plane)
        for (int y = 0; y < vsapi.getFrameHeight(frame, plane); ++y) {
            const uint8_t* row = vsapi.getReadPtr(frame, plane) + y * vsapi.getStride(frame, plane);
            // Copies the visible width and skips the padding, whose bytes say nothing about the
            // picture and could make equal frames look different.
            contents.insert(contents.end(), row, row + vsapi.getFrameWidth(frame, plane) * format.bytesPerSample);
        }
    return contents;
}

// The tool's display chain with a failing source frame: every field requested at once with
// getFrameAsync (and the node let go of at once) gives what getFrame gives one after another, on the
// core's worker threads.
TEST_F(ScriptTest, ParallelRequestsGiveTheSameFramesAsSerialOnes)
{
    ASSERT_EQ(Evaluate("clip format=YUV420P8 width=100 height=48 frames=40 field_order=tff\npulldown phase=1\n"
                       "scenes 7\nfail_frames 13\noutput\n"),
              0);
    VSNode* fields = ToRgb24(SeparateFieldsOf(Output()));
    const int count = vsapi->getVideoInfo(fields)->numFrames;
    std::vector<std::vector<uint8_t>> serial;
    // The serial pass comes first and gives the reference, with the error text standing in for a
    // failed field.
    for (int n = 0; n < count; ++n) {
        const VSFrame* frame = vsapi->getFrame(n, fields, errorText, sizeof errorText);
        serial.push_back(Contents(*vsapi, frame, errorText));
        vsapi->freeFrame(frame);
    }

    // Shared between the callbacks and the waiting test. The mutex guards contents, left and
    // onTheCallersThread. The object lives on the test's stack, so the test must not return before
    // left has reached 0.
    struct Collected {
        const VSAPI* vsapi;
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::vector<uint8_t>> contents;
        int left;
        bool onTheCallersThread = false;
        // Set when the object is created, so it names the thread that runs the test.
        std::thread::id caller = std::this_thread::get_id();
    } collected{vsapi, {}, {}, std::vector<std::vector<uint8_t>>(static_cast<size_t>(count)), count};
    // Captures nothing, because the API takes a plain function pointer; the shared state arrives
    // through userData.
    const auto onFrame = [](void* userData, const VSFrame* frame, int n, VSNode*, const char* error) noexcept {
        auto* c = static_cast<Collected*>(userData);
        // Copied before the lock is taken, so that callbacks on several threads hold each other up
        // only for the short update below. The frame can be freed once its bytes are copied.
        std::vector<uint8_t> contents = Contents(*c->vsapi, frame, error);
        c->vsapi->freeFrame(frame);
        std::lock_guard<std::mutex> lock(c->mutex);
        // Stored by field number, so the order in which the requests finish does not matter.
        c->contents[static_cast<size_t>(n)] = std::move(contents);
        c->onTheCallersThread |= std::this_thread::get_id() == c->caller;
        // Notifying under the lock keeps the waiting test from going on and destroying the
        // condition variable while it is still in use here.
        if (--c->left == 0)
            c->done.notify_all();
    };
    for (int n = 0; n < count; ++n)
        vsapi->getFrameAsync(n, fields, onFrame, &collected);
    vsapi->freeNode(fields); // each request holds the node it works on
    {
        std::unique_lock<std::mutex> lock(collected.mutex);
        // The condition is also tested before sleeping, so nothing is missed if the callbacks were
        // done already, and a wake-up without cause is harmless.
        collected.done.wait(lock, [&] { return collected.left == 0; });
    }
    EXPECT_FALSE(collected.onTheCallersThread);
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(collected.contents[static_cast<size_t>(n)], serial[static_cast<size_t>(n)]) << "field " << n;
    // Source frame 13 becomes fields 26 and 27, so the error text must stand at index 26.
    EXPECT_NE(std::string(serial[26].begin(), serial[26].end()).find("fails"), std::string::npos)
        << "the failing frame's fields are among them";
}

TEST_F(ScriptTest, FloatGrayCarriesTheCodeInNormalisedValues)
{
    ASSERT_EQ(Evaluate("clip format=GrayS width=72 height=16 frames=6 field_order=tff\noutput\n"), 0);
    VSNode* clip = Output();
    const VSFrame* frame = vsapi->getFrame(5, clip, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr);
    const float* row = reinterpret_cast<const float*>(vsapi->getReadPtr(frame, 0));
    // Scales the normalised values to the 8-bit levels the reader works with: 0.0 becomes 16 and
    // 1.0 becomes 235.
    const TestPattern::Reading reading = TestPattern::ReadCodeRow([&](int x) { return row[x] * 219 + 16; });
    EXPECT_TRUE(reading.valid);
    EXPECT_EQ(reading.film, 5);
    // The pointer is at row 0, an even row, which belongs to the top field.
    EXPECT_TRUE(reading.top);
    vsapi->freeFrame(frame);
    vsapi->freeNode(clip);
}

TEST_F(ScriptTest, ErrorsNameTheFileAndLineAndKeepEarlierOutputs)
{
    EXPECT_NE(Evaluate("clip frames=5\noutput\n\nraise the script gives up here\n"), 0);
    EXPECT_EQ(vssapi->getError(script), scriptPath + ":4: the script gives up here");
    VSNode* clip = Output();
    EXPECT_NE(clip, nullptr) << "the output set before the failure stays";
    vsapi->freeNode(clip);
    // Needed before ExpectErrors, whose evaluations overwrite the handle. The freed pointer is not
    // used again, as that function ends by setting it to null.
    vssapi->freeScript(script);

    ExpectErrors({
        {"frobnicate\n", ":1: unknown statement 'frobnicate'"},
        {"clip format=YUV999\n", ":1: unknown format 'YUV999'"},
        {"clip frames=ten\n", ":1: frames must be an integer, not 'ten'"},
        {"output\nclip frames=3\n", ":2: clip settings must come before the first apply or output"},
        {"clip\napply std.SetFieldBased value=7\n", ":2: SetFieldBased: invalid value specified"},
        {"# comment\nload_plugin missing.so\n", ":2: Failed to load missing.so. Error given: "},
        {"video from=5\n", ":1: video needs from=N to=M, 0 <= N <= M < 16384"},
        {"video from=5 to=4\n", ":1: video needs from=N to=M"},
        {"video from=0 to=3 speed=2\n", ":1: video has no setting 'speed'"},
    });
}

TEST_F(ScriptTest, AScriptWithoutOutputGivesNoNode)
{
    ASSERT_EQ(Evaluate("clip frames=5\n"), 0);
    // Setting no output is not an error of evaluation; it shows only when the node is asked for.
    EXPECT_EQ(vssapi->getError(script), nullptr);
    EXPECT_EQ(Output(), nullptr);
}

TEST_F(ScriptTest, RequestedFailuresAndVariations)
{
    ASSERT_EQ(Evaluate("clip format=YUV420P8 width=128 height=64 frames=6\nfail_frames 3\nvary size format\noutput\n"), 0);
    VSNode* clip = Output();
    const VSVideoInfo* vi = vsapi->getVideoInfo(clip);
    // A width of 0 and an undefined format are how a clip announces that these vary, so the real
    // values have to be taken from each frame.
    EXPECT_EQ(vi->width, 0);
    EXPECT_EQ(vi->format.colorFamily, cfUndefined);
    const VSFrame* even = vsapi->getFrame(0, clip, errorText, sizeof errorText);
    const VSFrame* odd = vsapi->getFrame(1, clip, errorText, sizeof errorText);
    ASSERT_TRUE(even && odd);
    EXPECT_EQ(vsapi->getFrameWidth(even, 0), 128);
    // Odd frames come at half the width, 64 instead of 128, and in gray.
    EXPECT_EQ(vsapi->getFrameWidth(odd, 0), 64);
    EXPECT_EQ(vsapi->getVideoFrameFormat(even)->colorFamily, cfYUV);
    EXPECT_EQ(vsapi->getVideoFrameFormat(odd)->colorFamily, cfGray);
    vsapi->freeFrame(even);
    vsapi->freeFrame(odd);
    EXPECT_EQ(vsapi->getFrame(3, clip, errorText, sizeof errorText), nullptr);
    EXPECT_STREQ(errorText, "TestPattern: frame 3 fails, as the script asks");
    // Frames 0, 1 and 3 were requested; the failed request counts as well.
    EXPECT_EQ(MiniCoreTesting::OutputFrameRequests(script, 0), 3);
    vsapi->freeNode(clip);
}

TEST_F(ScriptTest, PluginsLoadRelativeToTheScriptsFolder)
{
    // With a null buffer getcwd allocates the string itself, hence the calls to free below.
    char* before = getcwd(nullptr, 0);
    // Has to be put together exactly as in SetUp, because the folder's name is private to the
    // fixture and the script is written there.
    const std::string folder = ::testing::TempDir() + "minicore_script_" + std::to_string(getpid());
    mkdir((folder + "/plugins").c_str(), 0755);
    // A link left by an earlier run would make symlink fail, so it is removed first; it does not
    // matter if there is none.
    unlink((folder + "/plugins/test.so").c_str());
    ASSERT_EQ(symlink(MINICORE_TEST_PLUGIN, (folder + "/plugins/test.so").c_str()), 0);
    ASSERT_EQ(Evaluate("clip format=Gray8 width=72 height=8 frames=1\nload_plugin plugins/test.so\n"
                       "apply minicoretest.Invert\noutput\n"),
              0)
        << vssapi->getError(script);
    char* after = getcwd(nullptr, 0);
    EXPECT_STREQ(before, after) << "the working directory comes back";
    std::free(before);
    std::free(after);
    VSNode* clip = Output();
    const VSFrame* frame = vsapi->getFrame(0, clip, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr) << errorText;
    EXPECT_EQ(vsapi->getReadPtr(frame, 0)[0], 255 - TestPattern::kLumaWhite) << "inverted parity marker";
    vsapi->freeFrame(frame);
    vsapi->freeNode(clip);
}

TEST_F(ScriptTest, ANodeOutlivesItsScript)
{
    ASSERT_EQ(Evaluate("clip frames=5\noutput\n"), 0);
    VSNode* clip = Output();
    // The node reference alone must keep alive what is needed to produce a frame, which is
    // requested after the script has gone.
    vssapi->freeScript(script);
    script = nullptr;
    const VSFrame* frame = vsapi->getFrame(4, clip, errorText, sizeof errorText);
    EXPECT_NE(frame, nullptr) << errorText;
    vsapi->freeFrame(frame);
    vsapi->freeNode(clip);
}

TEST_F(ScriptTest, TheSamplesEvaluate)
{
    DIR* samples = opendir(MINICORE_SAMPLES_DIR);
    ASSERT_NE(samples, nullptr);
    int count = 0;
    while (const dirent* entry = readdir(samples)) {
        const std::string name = entry->d_name;
        // The length is tested first: for a shorter name, size() - 4 would wrap around and compare
        // would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".vpy") != 0)
            continue;
        ++count;
        VSScript* sample = vssapi->createScript(nullptr);
        EXPECT_EQ(vssapi->evaluateFile(sample, (std::string(MINICORE_SAMPLES_DIR) + "/" + name).c_str()), 0)
            << name << ": " << vssapi->getError(sample);
        VSNode* clip = vssapi->getOutputNode(sample, 0);
        EXPECT_NE(clip, nullptr) << name;
        vsapi->freeNode(clip);
        vssapi->freeScript(sample);
    }
    closedir(samples);
    // Without a lower limit, a folder with no scripts would pass without having tested one.
    EXPECT_GE(count, 3);
}

// A script in Python's own syntax, as a user (or the tool, for a video file) writes it for a real
// VapourSynth, runs here too: imports, the core, calls by keyword and by position, the method form
// that passes the clip first, strings with escapes, and outputs by index.
TEST_F(ScriptTest, PythonShapedScriptRunsItsCallsAndOutputs)
{
    ASSERT_EQ(Evaluate("# a comment first\n"
                       "import vapoursynth as vs\n"
                       "core = vs.core\n"
                       "\n"
                       "clip = core.std.BlankClip(width=64, height=32, format=" + std::to_string(pfGray8) +
                       ", length=6, fpsnum=24000, fpsden=1001)  # trailing comment\n"
                       "clip = core.std.SetFieldBased(clip, 1)\n"
                       "fields = clip.std.SeparateFields(tff=True)\n"
                       "fields.set_output(1)\n"
                       "clip.set_output()\n"),
              0)
        << vssapi->getError(script);
    // Output 0 is the clip of whole frames, from set_output() without an index, and output 1 holds
    // the fields. Splitting turns 6 frames of height 32 into 12 of height 16.
    VSNode* frames = Output();
    VSNode* fields = vssapi->getOutputNode(script, 1);
    ASSERT_NE(frames, nullptr);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(vsapi->getVideoInfo(frames)->numFrames, 6);
    EXPECT_EQ(vsapi->getVideoInfo(frames)->fpsNum, 24000);
    EXPECT_EQ(vsapi->getVideoInfo(fields)->numFrames, 12);
    EXPECT_EQ(vsapi->getVideoInfo(fields)->height, 16);
    const VSFrame* frame = vsapi->getFrame(0, frames, errorText, sizeof errorText);
    ASSERT_NE(frame, nullptr) << errorText;
    EXPECT_EQ(vsapi->mapGetInt(vsapi->getFramePropertiesRO(frame), "_FieldBased", 0, nullptr), 1);
    vsapi->freeFrame(frame);
    vsapi->freeNode(frames);
    vsapi->freeNode(fields);
    vssapi->freeScript(script);

    // A string's escapes reach the function as the text they stand for: here a path that is not there.
    EXPECT_NE(Evaluate("from vapoursynth import core\n"
                       "clip = core.ffms2.Source(source=\"/no/such \\\"dir\\\"\\\\x.mkv\")\n"),
              0);
    EXPECT_NE(std::string(vssapi->getError(script)).find("/no/such \"dir\"\\x.mkv"), std::string::npos)
        << vssapi->getError(script);
    vssapi->freeScript(script);

    // The block that would load a plugin the core lacks is skipped when the core has it, as Python skips it.
    EXPECT_EQ(Evaluate("import vapoursynth as vs\ncore = vs.core\n"
                       "if not hasattr(core, \"std\"):\n"
                       "    for plugin in [\"/nowhere/libstd.so\"]:\n"
                       "\n"
                       "        core.std.LoadPlugin(plugin)\n"
                       "clip = core.std.BlankClip(width=64, height=32, length=3)\n"
                       "clip.set_output()\n"),
              0)
        << vssapi->getError(script);
    // Three frames show that reading went on at the first line that is not indented. The skipped
    // block contains an empty line, which must not end it.
    VSNode* blank = Output();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(vsapi->getVideoInfo(blank)->numFrames, 3);
    vsapi->freeNode(blank);
    vssapi->freeScript(script);

    ExpectErrors({
        {"import vapoursynth as vs\ncore = vs.core\nif not hasattr(core, \"nope\"):\n    pass\n",
         ":3: no plugin has the namespace 'nope', and this core runs no block of Python to load one"},
        {"import vapoursynth as vs\ncore = vs.core\nif True:\n", ":3: this core understands only 'if not hasattr(core, NAMESPACE):'"},
        {"import vapoursynth as vs\ncore = vs.core\nclip = sauce\n", ":3: expected '.' at the end of the line"},
        {"import vapoursynth as vs\ncore = vs.core\nclip.set_output()\n", ":3: name 'clip' is not defined"},
        {"import vapoursynth as vs\ncore = vs.core\nc = core.nope.Source('a')\n", ":3: no plugin has the namespace 'nope'"},
        {"import vapoursynth as vs\ncore = vs.core\nc = core.std.BlankClip(length='x\n", ":3: a string is not closed"},
        {"import vapoursynth as vs\nprint(core)\n", ":2: expected '.', found '('"},
        {"import vapoursynth as vs\ncore = vs.core\nc = core.std.SetFieldBased(1, 2, 3)\n",
         ":3: SetFieldBased takes at most 2 positional arguments"},
        {"import vapoursynth as vs\ncore = vs.core\nc = core.std.BlankClip(width=-5)\n", ":3: BlankClip: invalid width"},
    });
}

} // namespace

namespace {

// Held by the request's callback until the program's exit handlers are under way.
std::atomic<bool> g_CallbackMayReturn{false};

// Runs as an exit handler and decides the exit code: 0 if no object is alive and nothing was
// released twice, otherwise 1.
void ReportAfterTheCoresStaticsAreGone()
{
    // Must come before the call to Live, which waits for the request; the request's callback in
    // turn waits for this flag, so the other order would hang.
    g_CallbackMayReturn = true;
    const MiniCoreTesting::LiveObjects live = MiniCoreTesting::Live(); // waits for the request to let go
    // Ends the process at once with this code, without running further exit handlers.
    std::_Exit(live.AllZero() && MiniCoreTesting::DoubleReleases() == 0 ? 0 : 1);
}

} // namespace

// A request still finishing when the program ends: its worker lets go of the node while the exit
// handlers run. Registered before the core makes any of its books, the report runs after their static
// destructors would have; the node must still be released once, as on any other thread.
TEST(AsyncRequestAtExitTest, ReleasesItsNodeWhileTheProgramEnds)
{
    // The child starts as a fresh process that runs just this test. A forked copy could already
    // hold the core's statics from earlier tests, and the handler would then be registered too
    // late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(ReportAfterTheCoresStaticsAreGone);
            const VSSCRIPTAPI* scriptApi = getVSScriptAPI(VSSCRIPT_API_VERSION);
            const VSAPI* api = scriptApi->getVSAPI(VAPOURSYNTH_API_VERSION);
            VSScript* held = scriptApi->createScript(nullptr);
            scriptApi->evaluateBuffer(held, "clip frames=5\noutput\n", "exit.vpy");
            VSNode* clip = scriptApi->getOutputNode(held, 0);
            static const VSAPI* callbackApi = api;
            api->getFrameAsync(
                0, clip,
                [](void*, const VSFrame* frame, int, VSNode*, const char*) noexcept {
                    // Reached through a static variable because the lambda must not capture
                    // anything.
                    callbackApi->freeFrame(frame);
                    // Keeps the request unfinished until the exit handler sets the flag. By then
                    // the main thread has given up its node and script, so the request's own
                    // reference is let go during the exit.
                    while (!g_CallbackMayReturn)
                        std::this_thread::yield();
                },
                nullptr);
            api->freeNode(clip);
            scriptApi->freeScript(held);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

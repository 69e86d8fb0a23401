// The test-pattern source through scripts: its frames, telecine and the failures asked for.
#include "CoreFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>

#include "tests/minicore/PatternVideoFile.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

class SourceTest : public CoreTest {
protected:
    void TearDown() override
    {
        // Scripts live until here because the nodes a test compares come from them; a test frees
        // its own nodes and frames before it ends.
        for (VSScript* script : m_Scripts)
            vssapi->freeScript(script);
        CoreTest::TearDown();
    }

    // Output 0 of a script of the core's format, or null with the error in lastError.
    VSNode* Evaluate(const std::string& text)
    {
        // Stored before it is evaluated, so that a script that fails is freed in TearDown as well.
        m_Scripts.push_back(vssapi->createScript(nullptr));
        // The name given here is the one error messages begin with; WhatIsNoVideoFileIsNamed looks
        // for it.
        if (vssapi->evaluateBuffer(m_Scripts.back(), text.c_str(), "clip.vpy") != 0) {
            lastError = vssapi->getError(m_Scripts.back());
            return nullptr;
        }
        // The caller owns the returned node and must free it.
        return vssapi->getOutputNode(m_Scripts.back(), 0);
    }

    TestRig::ScratchFolder folder;
    // Set when an evaluation fails and not cleared by a later success, so read it only after
    // Evaluate returned null.
    std::string lastError;

private:
    std::vector<VSScript*> m_Scripts;
};

struct FileCase {
    const char* what;
    const char* pattern;
    int64_t fieldBased;
};

// A lossless file must decode to the very frames it was made of, in their own format, with the field
// order the file states (0, progressive, where it states none).
TEST_F(SourceTest, AVideoFileGivesItsFramesFormatAndFieldOrder)
{
    const FileCase cases[] = {
        {"8-bit 4:2:0, top field first",
         "clip format=YUV420P8 width=160 height=120 frames=12 field_order=tff\npulldown phase=1\noutput\n", 2},
        {"10-bit 4:2:2, bottom field first",
         "clip format=YUV422P10 width=160 height=120 frames=12 field_order=bff\npulldown phase=0\noutput\n", 1},
        {"8-bit progressive", "clip format=YUV444P8 width=96 height=64 frames=12 field_order=progressive\noutput\n", 0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name serves every case, so each Write has to replace the file of the case
        // before.
        const std::string path = folder.Path("clip.mkv");
        // Write reports by text: an empty string is success, anything else is shown by the
        // assertion.
        ASSERT_EQ(PatternVideoFile::Write(vssapi, c.pattern, path), "");
        VSNode* expected = Evaluate(c.pattern);
        VSNode* decoded = Evaluate("source " + path + "\noutput\n");
        ASSERT_NE(decoded, nullptr) << lastError;
        // Both references point to data held by the nodes, so the nodes are freed only after the
        // last use of want and got.
        const VSVideoInfo& want = *vsapi->getVideoInfo(expected);
        const VSVideoInfo& got = *vsapi->getVideoInfo(decoded);
        EXPECT_EQ(got.format.colorFamily, want.format.colorFamily);
        EXPECT_EQ(got.format.bitsPerSample, want.format.bitsPerSample);
        EXPECT_EQ(got.format.subSamplingW, want.format.subSamplingW);
        EXPECT_EQ(got.format.subSamplingH, want.format.subSamplingH);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.numFrames, want.numFrames);
        EXPECT_EQ(got.fpsNum, want.fpsNum);
        EXPECT_EQ(got.fpsDen, want.fpsDen);
        // Any failure so far, including a wrong format or size above, stops the loop: the rows
        // below are measured by the expected clip and could run past a smaller decoded plane.
        for (int n = 0; n < want.numFrames && !HasFailure(); ++n) {
            char error[512] = {};
            const VSFrame* a = vsapi->getFrame(n, expected, error, sizeof error);
            const VSFrame* b = vsapi->getFrame(n, decoded, error, sizeof error);
            ASSERT_NE(b, nullptr) << error;
            for (int plane = 0; plane < want.format.numPlanes; ++plane) {
                // Compares the samples and not the padding up to the stride, which may differ
                // between the frames. A chroma row of the 4:2:2 case is 160 / 2 = 80 samples of 2
                // bytes, so 160 bytes.
                const size_t bytes = static_cast<size_t>(vsapi->getFrameWidth(a, plane)) * want.format.bytesPerSample;
                for (int y = 0; y < vsapi->getFrameHeight(a, plane); ++y)
                    ASSERT_EQ(std::memcmp(vsapi->getReadPtr(a, plane) + y * vsapi->getStride(a, plane),
                                          vsapi->getReadPtr(b, plane) + y * vsapi->getStride(b, plane), bytes),
                              0)
                        << "frame " << n << " plane " << plane << " row " << y;
            }
            // With an error variable given, a missing property reads as 0 instead of being a fatal
            // error.
            int error2 = 0;
            EXPECT_EQ(vsapi->mapGetInt(vsapi->getFramePropertiesRO(b), "_FieldBased", 0, &error2), c.fieldBased);
            vsapi->freeFrame(a);
            vsapi->freeFrame(b);
        }
        vsapi->freeNode(expected);
        vsapi->freeNode(decoded);
    }
}

// Requests in any order must give the frames a decode from the start gives: the analysis asks for
// fields from many threads at once. Interlaced MPEG-2 with B-frames, as on a DVD, is where a decoder
// that seeks while it runs frame threads hands out the frame two places after the one asked for.
TEST_F(SourceTest, FramesInAnyOrderAreTheFramesInOrder)
{
    const std::string path = folder.Path("mpeg2.mkv");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001 "
                                "-frames:v 60 -c:v mpeg2video -flags +ilme+ildct -top 1 -g 15 -bf 2 -b:v 2M '" +
                                path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    VSNode* inOrder = Evaluate("source " + path + "\noutput\n");
    VSNode* scattered = Evaluate("source " + path + "\noutput\n");
    ASSERT_NE(inOrder, nullptr) << lastError;
    const int frames = vsapi->getVideoInfo(inOrder)->numFrames;
    ASSERT_EQ(frames, 60);
    const auto pixels = [&](VSNode* node, int n) {
        char error[512] = {};
        const VSFrame* frame = vsapi->getFrame(n, node, error, sizeof error);
        std::string bytes;
        if (!frame)
            return "no frame: " + std::string(error);
        for (int y = 0; y < vsapi->getFrameHeight(frame, 0); ++y)
            bytes.append(reinterpret_cast<const char*>(vsapi->getReadPtr(frame, 0) + y * vsapi->getStride(frame, 0)),
                         static_cast<size_t>(vsapi->getFrameWidth(frame, 0)));
        vsapi->freeFrame(frame);
        return bytes;
    };
    std::vector<std::string> expected;
    for (int n = 0; n < frames; ++n)
        expected.push_back(pixels(inOrder, n));
    std::vector<int> order(static_cast<size_t>(frames));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (const int n : order)
        if (pixels(scattered, n) != expected[static_cast<size_t>(n)]) {
            ADD_FAILURE() << "frame " << n << " differs from the same frame decoded in order";
            break;
        }
    vsapi->freeNode(inOrder);
    vsapi->freeNode(scattered);
}

// What a user may hand the source instead of a video file: each gets its own message, and the source is
// found the way a tool finds a real core's, by its identifier.
TEST_F(SourceTest, WhatIsNoVideoFileIsNamed)
{
    VSPlugin* plugin = vsapi->getPluginByID("com.vapoursynth.ffms2", core);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(vsapi->getPluginNamespace(plugin), "ffms2");

    // The names all end in .mkv, so the ending cannot be what tells these cases apart.
    TestFiles::WriteBytes(folder.Path("empty.mkv"), "");
    TestFiles::WriteBytes(folder.Path("notes.mkv"), "these are notes, not a video\n");
    mkdir(folder.Path("folder.mkv").c_str(), 0755);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.mkv", "No such file or directory"},
        {"folder.mkv", "is not a file"},
        {"empty.mkv", "is empty (0 bytes)"},
        {"notes.mkv", "as a video file"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path(c.name);
        // The refusal has to come while the script is evaluated, before a frame is requested.
        EXPECT_EQ(Evaluate("source " + path + "\noutput\n"), nullptr) << c.name;
        // rfind with position 0 can match only at the start, so this tests a prefix; the 1 is the
        // script line that holds the source command.
        EXPECT_EQ(lastError.rfind("clip.vpy:1: Source: ", 0), 0u) << lastError;
        // Paths differ between cases, so text left over from an earlier case fails here too.
        EXPECT_NE(lastError.find(path), std::string::npos) << lastError;
        EXPECT_NE(lastError.find(c.message), std::string::npos) << lastError;
    }
    // The three are empty.mkv, notes.mkv and the directory folder.mkv; missing.mkv is never made.
    EXPECT_EQ(folder.Names().size(), 3u) << "the source writes nothing (no index files)";
}

} // namespace

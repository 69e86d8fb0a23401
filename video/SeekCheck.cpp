// Comparing frames reached by a seek with the same frames read in order; see SeekCheck.h.
#include "video/SeekCheck.h"

#include <algorithm>

#include "video/ClipSteps.h"

namespace Video {

namespace {

// Judges a source by comparing digests instead of keeping pictures. CheckSeeking takes a plan,
// digests the opening frames of the given clip in order, then digests a few of the same frames by
// jumping about in a clip from a second evaluation. The two digest lists are indexed differently,
// one by frame number and one by position in the plan, and FirstFrameSeekedWrong matches them up.
// A step that fails shortens a list and so leaves less to compare; it does not count as a
// mismatch.
constexpr int kFramesReadInOrder = 40;

// FNV-1a over 64-bit words: enough to tell two pictures apart, and fast over a 1080p frame.
uint64_t Mix(uint64_t digest, uint64_t word)
{
    return (digest ^ word) * 0x100000001b3ull;
}

} // namespace

SeekCheckPlan PlanSeekCheck(int frameCount)
{
    SeekCheckPlan plan;
    plan.inOrder = std::clamp(frameCount, 0, kFramesReadInOrder);
    // 40 or more frames give seeks to 39 and then 21, and 10 frames give 9 and then 6. With 2
    // frames the second target would be 2 / 2 + 1 = 2, past the last frame, so shorter clips get
    // an empty seekTo, which means no check.
    if (plan.inOrder < 3)
        return plan;
    plan.seekTo = {plan.inOrder - 1, plan.inOrder / 2 + 1};
    return plan;
}

uint64_t FrameDigest(const VSAPI& vsapi, const VSFrame* frame)
{
    uint64_t digest = 0xcbf29ce484222325ull;
    const VSVideoFormat* format = vsapi.getVideoFrameFormat(frame);
    for (int plane = 0; plane < format->numPlanes; ++plane) {
        const uint8_t* row = vsapi.getReadPtr(frame, plane);
        const ptrdiff_t stride = vsapi.getStride(frame, plane);
        const size_t rowBytes = static_cast<size_t>(vsapi.getFrameWidth(frame, plane)) *
                                static_cast<size_t>(format->bytesPerSample);
        for (int y = 0; y < vsapi.getFrameHeight(frame, plane); ++y, row += stride) {
            size_t x = 0;
            // Whole words first, then the remaining bytes singly: a row of 45 bytes makes 5 words
            // and 5 bytes. Copying into word avoids reading a uint64_t through a pointer that may
            // not be aligned for it.
            for (; x + 8 <= rowBytes; x += 8) {
                uint64_t word;
                std::copy(row + x, row + x + 8, reinterpret_cast<uint8_t*>(&word));
                digest = Mix(digest, word);
            }
            for (; x < rowBytes; ++x)
                digest = Mix(digest, row[x]);
        }
    }
    return digest;
}

std::optional<int> FirstFrameSeekedWrong(const SeekCheckPlan& plan, const std::vector<uint64_t>& inOrder,
                                         const std::vector<uint64_t>& afterSeek)
{
    for (size_t i = 0; i < plan.seekTo.size() && i < afterSeek.size(); ++i) {
        const int frame = plan.seekTo[i];
        // For seekTo {39, 21}, afterSeek[1] is compared with inOrder[21].
        if (frame >= 0 && static_cast<size_t>(frame) < inOrder.size() && inOrder[static_cast<size_t>(frame)] != afterSeek[i])
            return frame;
    }
    return std::nullopt;
}

std::optional<std::string> CheckSeeking(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, VSNode* clip,
                                        const std::string& scriptPath)
{
    const SeekCheckPlan plan = PlanSeekCheck(vsapi.getVideoInfo(clip)->numFrames);
    if (plan.seekTo.empty())
        return std::nullopt;
    const auto digests = [&vsapi](VSNode* node, const std::vector<int>& frames) {
        std::vector<uint64_t> result;
        char error[1024] = {};
        for (const int n : frames) {
            const VSFrame* frame = vsapi.getFrame(n, node, error, sizeof error);
            // Stopping here, not skipping, keeps result[i] the digest of frames[i] for all that
            // was read.
            if (!frame)
                break;
            result.push_back(FrameDigest(vsapi, frame));
            vsapi.freeFrame(frame);
        }
        return result;
    };
    std::vector<int> firstFrames(static_cast<size_t>(plan.inOrder));
    for (int n = 0; n < plan.inOrder; ++n)
        firstFrames[static_cast<size_t>(n)] = n;
    const std::vector<uint64_t> inOrder = digests(clip, firstFrames);
    if (inOrder.size() != firstFrames.size())
        return std::nullopt;

    // A new evaluation gives a clip that has not yet served these frames; the first clip has just
    // been read through them in order.
    const ScriptEvaluation second = EvaluateScript(vssapi, scriptPath);
    std::vector<uint64_t> afterSeek;
    if (second.script && second.ran) {
        if (VSNode* fresh = ScriptOutputClip(vssapi, second.script)) {
            afterSeek = digests(fresh, plan.seekTo);
            vsapi.freeNode(fresh);
        }
    }
    // Freed even when the script did not run, and only after the node taken from it.
    if (second.script)
        vssapi.freeScript(second.script);
    // If the second evaluation gave no clip, afterSeek is empty, nothing is compared and no
    // warning results.
    const std::optional<int> wrong = FirstFrameSeekedWrong(plan, inOrder, afterSeek);
    if (!wrong)
        return std::nullopt;
    return "This source does not seek exactly: frame " + std::to_string(*wrong) +
           " reached by a seek is not frame " + std::to_string(*wrong) +
           " read in order, so after a jump the window may show other fields than it names and the encode may "
           "differ. Use BestSource (core.bs.VideoSource) or another frame-accurate source in the script.";
}

} // namespace Video

// The review view's frame requests: the frame it is on and the frames ahead of it in the direction of
// travel (while playing, ahead of the play clock), through the same asynchronous requests and picture
// cache as the cycle view; and the picture it shows, which while playing is the latest at hand up to
// the frame due.
#include <algorithm>
#include <set>
#include <vector>

#include "project/VideoRanges.h"
#include "video/FrameFetcher.h"
#include "video/pipeline/Pipeline.h"
#include "video/pipeline/PictureStaging.h"
#include "workspace/ExampleLayer.h"

namespace {

// The frames asked for ahead of the one on screen: two thirds of a second of film, enough for the
// core's threads to work on together, and few enough that a clock that outruns the core wastes little.
constexpr int kFramesAhead = 16;

} // namespace

void ExampleLayer::UpdateReviewFrames(const ReviewedClip& clip)
{
    ReviewState& review = m_Review;
    if (!clip.IsThere()) {
        m_Fetch.framesPending = OutputRebuildPending();
        return;
    }
    const int frameCount = clip.timeline.frameCount;
    review.frame = Navigation::StepOutputFrame(review.frame, 0, frameCount);
    const int due = review.playing ? std::max(Navigation::DueFrame(clip.timeline, *review.playing, review.now()), review.frame)
                                   : review.frame;
    // The cache keeps the frames ahead whatever else it holds.
    const size_t frameBytes = 4 * static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height);
    const int ahead = static_cast<int>(std::clamp<size_t>(m_Fetch.pictures.Budget() / std::max<size_t>(frameBytes, 1) / 2, 1,
                                                          kFramesAhead));
    const std::vector<int> order = Navigation::PrefetchOrder(due, review.direction, ahead, frameCount);
    // A frame between the one on screen and the one due can still be shown when it comes late.
    std::set<Video::FrameKey> wanted;
    for (int frame = review.frame; frame <= due; ++frame)
        wanted.insert(clip.KeyOf(frame));
    for (const int frame : order)
        wanted.insert(clip.KeyOf(frame));
    const Project::FramePlace place = Project::PlaceOfOutputFrame(clip.timeline.videoCycles, review.frame);
    m_Fetch.visibleCycles.Set(place.cycle, place.cycle, clip.timeline.videoCycles);

    const auto takeResults = [&] {
        for (Video::FrameResult& result : m_Fetcher->TakeArrived())
            Video::CacheResult(*this, result, [&](const Video::FrameKey& key) { return wanted.count(key) == 1; });
    };
    takeResults();
    // Least wanted first, so that the frame on screen and the next ones are the last the cache lets go of.
    for (auto frame = order.rbegin(); frame != order.rend(); ++frame)
        m_Fetch.pictures.Touch(clip.KeyOf(*frame));

    std::vector<Video::FrameKey> requests;
    if (!m_FrameError) {
        size_t inFlight = m_Fetcher->InFlight().size();
        for (const int frame : order) {
            const Video::FrameKey key = clip.KeyOf(frame);
            if (inFlight >= static_cast<size_t>(ahead))
                break;
            if (m_Fetch.pictures.Contains(key) || m_Fetcher->InFlight().count(key) == 1)
                continue;
            requests.push_back(key);
            ++inFlight;
        }
    }
    if (!requests.empty()) {
        size_t clipInFlight = requests.size();
        for (const Video::FrameKey& key : m_Fetcher->InFlight())
            clipInFlight += key.clip == clip.clip ? 1 : 0;
        Video::StagingFor(m_Fetch.outputStaging, clip.width, clip.height)->KeepFree(clipInFlight);
    }
    for (const Video::FrameKey& key : requests)
        m_Fetcher->Request(key, clip.node, {clip.width, clip.height, true}, Video::PackInto(m_Fetch.outputStaging));
    // A core that delivers at once (on this thread) has its results ready already.
    takeResults();
    m_Fetch.framesPending = !m_Fetcher->InFlight().empty() || OutputRebuildPending();

    if (review.playing) {
        const int show = Navigation::FrameToShow(review.frame, due, [&](int frame) {
            return m_Fetch.pictures.Contains(clip.KeyOf(frame));
        });
        if (show != review.frame) {
            review.framesDropped += static_cast<uint64_t>(show - review.frame - 1);
            ++review.framesShown;
            review.frame = show;
        }
        // The last frame shown ends the play.
        if (review.frame == frameCount - 1)
            review.playing.reset();
    }
    const Video::FrameKey key = clip.KeyOf(review.frame);
    if (review.pictureKey != key || !review.picture)
        if (auto picture = m_Fetch.pictures.Find(key)) {
            review.picture = std::move(picture);
            review.pictureKey = key;
        }
}

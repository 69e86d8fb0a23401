// The output clip built away from the UI thread: one worker (Video::LatestJob) makes it with
// Video::BuildOutputClips from values taken when it was asked for, and the UI thread swaps in the
// newest request's clip once it is ready. A clip carries what it was built from, so that the window
// knows whether it is current and where each cycle's frames are in it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "project/Ranges.h"
#include "video/LatestJob.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

struct BuiltOutput {
    // The revision of the document it was built from (Project::EditHistory::Revision).
    uint64_t revision = 0;
    // The cycles the filter kept as video, as it planned them.
    Project::RangeSet videoCycles;
    // Null when the build failed, after saying why; freed with their last holder, on whichever thread.
    // The clip shown, and the IVTC filter's own clip under it, which measures of the output read.
    std::shared_ptr<VSNode> clip;
    std::shared_ptr<VSNode> filtered;
};

class OutputBuilder : public LatestJob<BuiltOutput> {
public:
    using LatestJob::LatestJob;
    // The document revision the newest request was posted for: the posting thread's own record, so
    // that a view that keeps the output current asks once per revision.
    std::optional<uint64_t> requestedRevision;
};

} // namespace Video

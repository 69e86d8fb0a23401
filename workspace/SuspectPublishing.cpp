// The ready analysis given to the timeline's store: each cycle's heat, its video state, and the
// cycles that need a look (the suspects and the first cycle of each video range), which join the
// cycles , and . walk; then a finished pass is announced with the store's count, the walk's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "analysis/Cadence.h"
#include "analysis/Report.h"
#include "diagnostics/Diagnostics.h"
#include "navigation/CycleStates.h"
#include "navigation/LookList.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace {

// Why the cycle needs a look: the analysis' reasons for a suspect, then the document's.
std::string ReasonsOf(const Analysis::ClipAnalysis& analysis, const Navigation::CycleStates& store, int64_t cycle)
{
    const Navigation::CycleBits flags = store.Flags(cycle);
    std::string text;
    if ((flags & Navigation::kSuspect) && cycle < static_cast<int64_t>(analysis.cycles.size())) {
        const Analysis::CycleAnalysis& analysed = analysis.cycles[static_cast<std::size_t>(cycle)];
        text = analysed.video ? "video" : Analysis::DescribeReasons(analysed.reasons);
    }
    const std::string own = Navigation::LookReasonText(flags & Navigation::kDocumentLookReasons);
    if (!own.empty())
        text += (text.empty() ? "" : ", ") + own;
    return text;
}

} // namespace

void ExampleLayer::PublishSuspects()
{
    // A rebuild of the store (another clip, a replaced document) drops what it was given; its new
    // generation says so, and it is given everything again.
    Navigation::CycleStates& store = m_Navigation.cycles;
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || store.CycleCount() == 0 || m_Analysis->publishedTo == store.Generation())
        return;
    store.ClearAnalysis();
    for (std::size_t c = 0; c < analysis->cycles.size(); ++c) {
        const Analysis::CycleAnalysis& cycle = analysis->cycles[c];
        const auto index = static_cast<int64_t>(c);
        store.SetHeat(index, static_cast<float>(cycle.heat));
        if (Analysis::NeedsALook(*analysis, static_cast<int>(c)))
            store.SetSuspect(index, true);
        if (cycle.video)
            store.SetVideo(index, true);
    }
    m_Analysis->publishedTo = store.Generation();

    if (!std::exchange(m_Analysis->announce, false))
        return;
    const std::string summary = Analysis::SummaryLine(*analysis, static_cast<int>(store.NeedsALookCount()));
    const std::optional<int64_t> first = store.NextWith(-1, Navigation::kNeedsALook);
    if (!first)
        Diagnostics::Printf("Analysis done: %s\n", summary.c_str());
    else
        Diagnostics::Printf("Analysis done: %s; the first is cycle %lld (%s)\n", summary.c_str(),
                            static_cast<long long>(*first), ReasonsOf(*analysis, store, *first).c_str());
}

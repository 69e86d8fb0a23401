// The ready analysis given to the timeline's store: each cycle's heat, its video state, and the
// cycles that need a look (the suspects and the first cycle of each video range), which join the
// cycles , and . walk: the same set the analysis counts.
#include <cstddef>
#include <cstdint>

#include "analysis/Report.h"
#include "navigation/CycleStates.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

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
}

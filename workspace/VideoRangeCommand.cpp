// Shift+V: cycles kept as video (five frames each) or made film again, as one undoable edit; a range the
// document cannot take is refused with the reason on the status line and nothing changed.
#include <string>

#include "diagnostics/Diagnostics.h"
#include "project/RangeText.h"
#include "project/Ranges.h"
#include "project/VideoRanges.h"
#include "workspace/ExampleLayer.h"

void ExampleLayer::MarkVideoCycles()
{
    if (!m_Project.is_object() || m_FieldCount <= 0)
        return;
    const Project::InclusiveRange cycles = m_Navigation.timelineSelection.value_or(Project::InclusiveRange{m_ActiveCycle, m_ActiveCycle});
    const Project::RangeSet video = Project::VideoCycles(m_Project);
    bool allVideo = true;
    for (int cycle = cycles.first; cycle <= cycles.last && allVideo; ++cycle)
        allVideo = Project::Contains(video, cycle);
    const std::string what = Project::SentenceStart(Project::RangeText("cycles", cycles.first, cycles.last));
    if (!allVideo) {
        if (const std::string problem = Project::VideoMarkProblem(m_Project, cycles, m_FieldCount); !problem.empty()) {
            Diagnostics::Printf("%s; nothing was changed\n", problem.c_str());
            return;
        }
    }
    const std::string name = std::string(allVideo ? "film: " : "video: ") + what;
    if (ApplyEdit(name, m_ActiveCycle, [&](Project::DocumentEditor& editor) {
            Project::SetVideoCycles(editor, cycles, !allVideo);
        }))
        Diagnostics::Printf("%s %s: press R to see the output\n", what.c_str(),
                            allVideo ? "are film again" : "stay video, five frames a cycle");
}

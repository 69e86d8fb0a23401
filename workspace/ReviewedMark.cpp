// The reviewed mark of the active cycle: the key that sets or takes it off, as one undo step.
#include <string>

#include "diagnostics/Diagnostics.h"
#include "project/ReviewedCycles.h"
#include "workspace/ExampleLayer.h"

void ExampleLayer::ToggleReviewed(int32_t cycle)
{
    if (!m_Project.is_object() || cycle < 0 || int64_t{cycle} * Schema::kFieldsPerCycle >= m_FieldCount)
        return;
    const bool reviewed = !Project::IsReviewed(m_Project, cycle);
    const std::string name = std::string(reviewed ? "reviewed mark" : "reviewed mark taken off") + " at cycle "
                             + std::to_string(cycle);
    if (ApplyEdit(name, cycle, [&](Project::DocumentEditor& editor) { Project::SetReviewed(editor, cycle, reviewed); }))
        Diagnostics::Printf(reviewed ? "Cycle %d is reviewed: it no longer needs a look (M again takes the mark off)\n"
                                     : "Cycle %d is no longer marked as reviewed\n",
                            cycle);
}

// The T command: the active cycle's decisions copied over its scene as one undo step.
#include "workspace/ExampleLayer.h"

#include <cstdint>
#include <string>

#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "project/SceneCopy.h"
#include "diagnostics/Diagnostics.h"

void ExampleLayer::ApplyCycleToScene()
{
    // Before any project exists there is nothing to copy, and no range worth reporting.
    if (m_Project.is_null())
        return;

    const int64_t cycleStart = int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle;
    Diagnostics::Printf("Cycle [%lld, %lld]\n", static_cast<long long>(cycleStart),
                        static_cast<long long>(cycleStart + Schema::kFieldsPerCycle - 1));
    // The range is found before the edit only to name its step; the copy finds the same one.
    const Project::SceneRange range = Project::FindSceneRange(m_Project, cycleStart, m_FieldCount);
    const std::string name = "T over scene [" + std::to_string(range.start) + ", " + std::to_string(range.end) + "]";
    ApplyEdit(name, m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        Project::CopyCycleOverScene(editor, cycleStart, m_FieldCount);
    });
    Diagnostics::Printf("Scene [%lld, %lld]\n", static_cast<long long>(range.start), static_cast<long long>(range.end));
}

// The T command: the active cycle's decisions copied over its scene as one undo step.
#include "workspace/ExampleLayer.h"

#include <cstdint>
#include <string>

#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "project/RangeText.h"
#include "project/SceneCopy.h"
#include "diagnostics/Diagnostics.h"

void ExampleLayer::ApplyCycleToScene()
{
    // Before any project exists there is nothing to copy, and no range worth reporting.
    if (m_Project.is_null())
        return;

    const int64_t cycleStart = int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle;
    Diagnostics::Printf("Cycle %d: %s\n", m_ActiveCycle,
                        Project::RangeText("fields", cycleStart, cycleStart + Schema::kFieldsPerCycle - 1).c_str());
    // The range is found before the edit only to name its step; the copy finds the same one. Its
    // writeEnd is one past the scene's last field.
    const Project::SceneRange range = Project::FindSceneRange(m_Project, cycleStart, m_FieldCount);
    if (range.writeEnd <= range.start) {
        Diagnostics::Printf("The clip has no fields to copy the cycle over\n");
        return;
    }
    const std::string scene = Project::RangeText("fields", range.start, range.writeEnd - 1);
    ApplyEdit("T over the scene, " + scene, m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        Project::CopyCycleOverScene(editor, cycleStart, m_FieldCount);
    });
    Diagnostics::Printf("Scene: %s\n", scene.c_str());
}

// The workspace's filter steps that both its field clip and its output clip are built with: the field
// split in the order the workspace chose, the RGB conversion, and the display form of a clip.
#include "video/ClipSteps.h"
#include "video/FilterStep.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace Video {

VSNode* ToDisplayRgb(ExampleLayer& layer, VSCore* core, VSNode* clip, const char* whose)
{
    if (!clip)
        return nullptr;
    if (!HasConstantFormatAndSize(*layer.m_VSAPI, clip, whose)) {
        layer.m_VSAPI->freeNode(clip);
        return nullptr;
    }
    if (IsDisplayRgb(layer.m_VSAPI->getVideoInfo(clip)->format))
        return clip;
    return layer.ConvertToRGB24(core, clip);
}

} // namespace Video

VSNode* ExampleLayer::SeparateFields(VSCore* core, VSNode* clip)
{
    return Video::SeparateFields(*m_VSAPI, core, clip, m_AssumedTopFieldFirst);
}

VSNode* ExampleLayer::ConvertToRGB24(VSCore* core, VSNode* clip)
{
    return Video::ConvertToRGB24(*m_VSAPI, core, clip);
}

// The workspace's filter steps: the field split in the order the workspace chose, the RGB conversion,
// and the display form of a clip over the workspace's API table.
#include "video/ClipSteps.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace Video {

VSNode* ToDisplayRgb(ExampleLayer& layer, VSCore* core, VSNode* clip, const char* whose)
{
    return ToDisplayRgb(*layer.m_VSAPI, core, clip, whose);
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

// The workspace's filter steps that its field clip is built with: the field split in the order the
// workspace chose, and the RGB conversion.
#include "video/ClipSteps.h"
#include "workspace/ExampleLayer.h"

VSNode* ExampleLayer::SeparateFields(VSCore* core, VSNode* clip)
{
    return Video::SeparateFields(*m_VSAPI, core, clip, m_AssumedTopFieldFirst);
}

VSNode* ExampleLayer::ConvertToRGB24(VSCore* core, VSNode* clip)
{
    return Video::ConvertToRGB24(*m_VSAPI, core, clip);
}

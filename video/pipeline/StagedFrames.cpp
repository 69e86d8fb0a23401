// Arriving frames into the picture cache: the texture made on the UI thread of the staged memory each
// was packed into on the core's thread that delivered it. The cycle view's fetch and the review view's
// share it.
#include <memory>
#include <utility>

#include "diagnostics/Diagnostics.h"
#include "video/pipeline/Pipeline.h"
#include "video/pipeline/PictureStaging.h"
#include "workspace/ExampleLayer.h"

namespace Video {

bool CacheResult(ExampleLayer& layer, FrameResult& result, const std::function<bool(const FrameKey&)>& isWanted)
{
    // A frame of a node that a load or a rebuild has replaced is never shown.
    if (!layer.m_Fetch.generations.IsCurrent(result.key))
        return false;
    if (result.Failed()) {
        if (!layer.m_FrameError)
            Diagnostics::Write(result.error);
        layer.m_FrameError = true;
        return false;
    }
    // Packing one that the core's thread could not pack is this thread's work, so one nobody wants is
    // let go first.
    if (!isWanted(result.key))
        return false;
    // The texture is the cached picture from now on, so showing it later costs nothing.
    const bool field = result.key.clip == Clip::Fields;
    auto image = std::make_shared<Walnut::Image>(
        StagedPixelsOf(result, field ? *layer.m_Fetch.fieldStaging : *layer.m_Fetch.outputStaging));
    layer.m_Fetch.pictures.Insert(result.key,
                                  std::make_shared<const DisplayedFrame>(DisplayedFrame{
                                      std::move(image), std::move(result.freezeLabel), std::move(result.fields)}));
    return true;
}

} // namespace Video

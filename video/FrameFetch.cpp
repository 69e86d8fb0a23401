// Fetching the frames of the active cycle into the slot images, and the frame-level display
// conversion.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "video/Pipeline.h"
#include "video/PixelPacking.h"
#include "workspace/ExampleLayer.h"

namespace {


// Frame n of node, or null after a failed request: the core's own message is written as it is and
// fetching stops until the next script is loaded.
const VSFrame* RequestFrame(ExampleLayer& layer, VSNode* node, int n)
{
    const VSFrame* frame = layer.m_VSAPI->getFrame(n, node, layer.m_ErrorBuffer, ExampleLayer::kErrorBufferSize);
    if (!frame) {
        layer.m_ErrorBuffer[ExampleLayer::kErrorBufferSize - 1] = '\0';
        Diagnostics::Write(layer.m_ErrorBuffer);
        layer.m_FrameError = true;
        return nullptr;
    }
    // The clip promises 8-bit RGB of one size; a frame that breaks the promise would be read past its
    // planes, so it is treated like a failed request.
    const VSAPI& vsapi = *layer.m_VSAPI;
    const VSVideoFormat& format = *vsapi.getVideoFrameFormat(frame);
    const VSVideoInfo& info = *vsapi.getVideoInfo(node);
    if (format.colorFamily != cfRGB || format.sampleType != stInteger || format.bitsPerSample != 8 ||
        vsapi.getFrameWidth(frame, 0) != info.width || vsapi.getFrameHeight(frame, 0) != info.height) {
        Diagnostics::Printf("Frame %d does not match its clip's format or size\n", n);
        layer.m_FrameError = true;
        vsapi.freeFrame(frame);
        return nullptr;
    }
    return frame;
}

// The text of the frame's freeze-frame property up to its first zero byte; empty when the frame has
// none or it is not data.
std::string ReadFreezeLabel(const VSAPI& vsapi, const VSFrame* frame)
{
    const VSMap* properties = vsapi.getFramePropertiesRO(frame);
    int error = peSuccess;
    const char* data = vsapi.mapGetData(properties, Schema::kFreezeFrameProperty, 0, &error);
    if (error != peSuccess || !data)
        return {};
    const int size = vsapi.mapGetDataSize(properties, Schema::kFreezeFrameProperty, 0, &error);
    if (error != peSuccess || size <= 0)
        return {};
    return std::string(data, strnlen(data, static_cast<size_t>(size)));
}

// Frame n of node, packed into image (width × height), and the frame's freeze label (empty when it
// has none; field frames never do); no value after a failed request.
std::optional<std::string> FetchIntoImage(ExampleLayer& layer, VSNode* node, int n, int width, int height,
                                          Walnut::Image& image)
{
    const VSFrame* frame = RequestFrame(layer, node, n);
    if (!frame)
        return std::nullopt;
    const auto rgba = Video::PackFrameToRgba(*layer.m_VSAPI, frame, width, height);
    image.UploadPixels(rgba.get());
    std::string label = ReadFreezeLabel(*layer.m_VSAPI, frame);
    layer.m_VSAPI->freeFrame(frame);
    return label;
}

} // namespace

namespace Video {

std::unique_ptr<uint8_t[]> PackFrameToRgba(const VSAPI& vsapi, const VSFrame* frame, int width, int height)
{
    // Left unfilled: every byte is written by the packing.
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[4 * static_cast<size_t>(width) * static_cast<size_t>(height)]);
    PackPlanarRgbToRgba(vsapi.getReadPtr(frame, 0), vsapi.getStride(frame, 0), vsapi.getReadPtr(frame, 1),
                        vsapi.getStride(frame, 1), vsapi.getReadPtr(frame, 2), vsapi.getStride(frame, 2), width,
                        height, rgba.get());
    return rgba;
}

} // namespace Video

void ExampleLayer::FetchFieldSlots()
{
    if (!m_NeedsRefresh || !m_FieldNode)
        return;
    for (int slot = 0; slot < kFieldSlots && !m_FrameError; ++slot) {
        // In 64 bits: any 32-bit cycle times ten fits, and only then is it compared with the clip.
        const int64_t n = int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle + slot;
        // Slots past the end of the clip (the last cycle's tail) have nothing to show.
        if (!m_FieldImages[slot] || n < 0 || n >= m_FieldCount)
            continue;
        FetchIntoImage(*this, m_FieldNode, static_cast<int>(n), m_FieldWidth, m_FieldHeight, *m_FieldImages[slot]);
    }
}

void ExampleLayer::FetchOutputSlot(int k)
{
    if (!m_NeedsRefresh || m_FrameError || !m_OutputNode || k < 0 || k >= kOutputSlots || !m_OutputImages[k])
        return;
    const int64_t n = int64_t{Schema::kOutputFramesPerCycle} * m_ActiveCycle + k;
    if (n < 0 || n >= m_OutputFrameCount)
        return;
    if (std::optional<std::string> label = FetchIntoImage(*this, m_OutputNode, static_cast<int>(n), m_OutputWidth,
                                                          m_OutputHeight, *m_OutputImages[k]))
        m_FreezeLabels[k] = std::move(*label);
}

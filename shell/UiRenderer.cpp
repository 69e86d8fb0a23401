// Dear ImGui's draw data recorded into the render pass: pipeline, buffers and one draw per command.
#include "shell/UiRenderer.h"

#include <cstdint>
#include <cstring>

#include <imgui.h>

#include "shell/VulkanCheck.h"
#include "shaders/ui.frag.spv.h"
#include "shaders/ui.vert.spv.h"

namespace Walnut {

namespace {

// Turns one frame of Dear ImGui output into Vulkan commands. The constructor builds a single
// pipeline that serves every draw; Draw then packs the vertices and indices of all lists into the
// frame slot's two buffers, has SetRenderState bind them, and walks the lists again to record
// scissor, texture and indexed draw. Both walks must visit the lists in the same order, because
// the second finds each list's data by summing the sizes of those before it.
static_assert(sizeof(ImDrawIdx) == 2, "the index buffer is bound as 16-bit indices");

// Push constant block read by the vertex shader, so the order and size of its fields (two pairs of
// floats, 16 bytes) are a contract with the shader and the pipeline layout.
struct Transform {
    float scale[2];
    float translate[2];
};

// The size is in bytes, not in 32-bit words, as Vulkan expects. The caller owns the module and
// destroys it.
VkShaderModule CreateShaderModule(VkDevice device, const uint32_t* code, size_t bytes)
{
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = bytes;
    info.pCode = code;
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVkResult(vkCreateShaderModule(device, &info, nullptr, &module));
    return module;
}

// A texture id is the descriptor set handle itself, with no table in between, so whoever sets an
// id must store a set that fits the device's TextureSetLayout.
VkDescriptorSet DescriptorSetOf(ImTextureID id)
{
    return reinterpret_cast<VkDescriptorSet>(id);
}

} // namespace

UiRenderer::UiRenderer(GpuDevice& device, VkRenderPass renderPass) : m_Device(device)
{
    CreatePipeline(renderPass);
}

UiRenderer::~UiRenderer()
{
    // Nothing here waits for the GPU: frames that use these buffers or the pipeline must have
    // finished before the renderer is destroyed.
    for (FrameBuffers& buffers : m_Buffers) {
        m_Device.DestroyHostBuffer(buffers.Vertices);
        m_Device.DestroyHostBuffer(buffers.Indices);
    }
    vkDestroyPipeline(m_Device.Device(), m_Pipeline, nullptr);
    vkDestroyPipelineLayout(m_Device.Device(), m_PipelineLayout, nullptr);
}

void UiRenderer::CreatePipeline(VkRenderPass renderPass)
{
    const VkDevice vk = m_Device.Device();

    VkPushConstantRange pushRange{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(Transform)};
    // Borrowed from the device, which is why the destructor leaves it alone.
    const VkDescriptorSetLayout setLayout = m_Device.TextureSetLayout();
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &pushRange;
    CheckVkResult(vkCreatePipelineLayout(vk, &layoutInfo, nullptr, &m_PipelineLayout));

    const VkShaderModule vertexShader = CreateShaderModule(vk, ui_vert_spv, sizeof(ui_vert_spv));
    const VkShaderModule fragmentShader = CreateShaderModule(vk, ui_frag_spv, sizeof(ui_frag_spv));
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexShader;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragmentShader;
    stages[1].pName = "main";

    // Vertices are bound exactly as Dear ImGui lays them out, so Draw can copy them without
    // conversion. The colour's four bytes reach the shader as floats from 0 to 1 (255 becomes
    // 1.0).
    VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attributes[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))},
    };
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 3;
    vertexInput.pVertexAttributeDescriptions = attributes;

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};

    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

    VkPipelineViewportStateCreateInfo viewport{};

    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are fixed here; the rectangles are dynamic state, so a resized window needs
    // no new pipeline.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};

    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Dear ImGui's triangles may wind either way, so culling would drop some of them.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};

    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    // Straight alpha over what is already drawn; the framebuffer's own alpha follows the same rule.
    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.blendEnable = VK_TRUE;
    blendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
    // One instead of source alpha, so that alpha is not multiplied by itself: 0.5 drawn over 0
    // leaves 0.5, where a source alpha factor would leave 0.25.
    blendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
    blendAttachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;

    // Both must be set in the command buffer before a draw: SetRenderState sets the viewport, Draw
    // the scissor for each command.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = m_PipelineLayout;
    // The pipeline may only be used in this render pass or one compatible with it.
    info.renderPass = renderPass;
    info.subpass = 0;
    CheckVkResult(vkCreateGraphicsPipelines(vk, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline));

    // The modules are needed only while the pipeline is being created.
    vkDestroyShaderModule(vk, fragmentShader, nullptr);
    vkDestroyShaderModule(vk, vertexShader, nullptr);
}

// Growing discards the old contents and replaces the mapped pointer, so callers fill the buffer,
// and read Mapped, only after this call.
void UiRenderer::EnsureCapacity(HostBuffer& buffer, VkDeviceSize size, VkBufferUsageFlags usage)
{
    if (buffer.Size >= size)
        return;
    // The slot's previous frame has finished, so its buffer can go at once. Grow with headroom so a
    // slowly growing UI does not make a new buffer every frame.
    m_Device.DestroyHostBuffer(buffer);
    // A request for 1000 bytes asks for 1500, which leaves room for later frames up to that size.
    buffer = m_Device.CreateHostBuffer(size + size / 2, usage);
}

// Covers the state that all draws share, at the start of Draw and again when a draw list asks for
// a reset. Scissor and descriptor set are left to Draw, since they change with the command.
// DisplaySize must not be zero, as it is divided by below.
void UiRenderer::SetRenderState(const ImDrawData& drawData, VkCommandBuffer commands,
                                const FrameBuffers& buffers) const
{
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_Pipeline);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &buffers.Vertices.Buffer, &offset);
    vkCmdBindIndexBuffer(commands, buffers.Indices.Buffer, 0, VK_INDEX_TYPE_UINT16);

    VkViewport viewport{};
    // In framebuffer pixels: a display 800 units wide at scale 2 gives 1600.
    viewport.width = drawData.DisplaySize.x * drawData.FramebufferScale.x;
    viewport.height = drawData.DisplaySize.y * drawData.FramebufferScale.y;
    viewport.maxDepth = 1.0f;
    vkCmdSetViewport(commands, 0, 1, &viewport);

    // Display coordinates (DisplayPos at the top left) to clip space (-1 to 1).
    Transform transform{};
    // With DisplayPos.x 100 and a width of 800, scale is 0.0025 and translate -1.25, so x 100
    // lands on -1 and x 900 on 1. Vulkan's clip space has y pointing down, as display coordinates
    // do, so y needs no flip.
    transform.scale[0] = 2.0f / drawData.DisplaySize.x;
    transform.scale[1] = 2.0f / drawData.DisplaySize.y;
    transform.translate[0] = -1.0f - drawData.DisplayPos.x * transform.scale[0];
    transform.translate[1] = -1.0f - drawData.DisplayPos.y * transform.scale[1];
    vkCmdPushConstants(commands, m_PipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(transform), &transform);
}

void UiRenderer::Draw(const ImDrawData& drawData, VkCommandBuffer commands, uint32_t frameSlot)
{
    const float framebufferWidth = drawData.DisplaySize.x * drawData.FramebufferScale.x;
    const float framebufferHeight = drawData.DisplaySize.y * drawData.FramebufferScale.y;
    // A minimised window can have an empty framebuffer; leaving here also keeps SetRenderState
    // from dividing by zero.
    if (drawData.TotalVtxCount == 0 || framebufferWidth <= 0.0f || framebufferHeight <= 0.0f)
        return;

    // The slot must be below GpuDevice::kFramesInFlight; the index is not checked.
    FrameBuffers& buffers = m_Buffers[frameSlot];
    EnsureCapacity(buffers.Vertices, static_cast<VkDeviceSize>(drawData.TotalVtxCount) * sizeof(ImDrawVert),
                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    EnsureCapacity(buffers.Indices, static_cast<VkDeviceSize>(drawData.TotalIdxCount) * sizeof(ImDrawIdx),
                   VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    // Taken only now, since EnsureCapacity may have replaced either buffer.
    auto* vertexOut = static_cast<ImDrawVert*>(buffers.Vertices.Mapped);
    auto* indexOut = static_cast<ImDrawIdx*>(buffers.Indices.Mapped);
    // Lists are packed back to back without gaps, which the running offsets of the second walk
    // rely on.
    for (int list = 0; list < drawData.CmdListsCount; ++list) {
        const ImDrawList& drawList = *drawData.CmdLists[list];
        std::memcpy(vertexOut, drawList.VtxBuffer.Data, drawList.VtxBuffer.Size * sizeof(ImDrawVert));
        std::memcpy(indexOut, drawList.IdxBuffer.Data, drawList.IdxBuffer.Size * sizeof(ImDrawIdx));
        vertexOut += drawList.VtxBuffer.Size;
        indexOut += drawList.IdxBuffer.Size;
    }

    SetRenderState(drawData, commands, buffers);

    const ImVec2 clipOffset = drawData.DisplayPos;
    const ImVec2 clipScale = drawData.FramebufferScale;
    // Null stands for no texture bound yet.
    ImTextureID boundTexture = nullptr;
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0;
    for (int list = 0; list < drawData.CmdListsCount; ++list) {
        const ImDrawList& drawList = *drawData.CmdLists[list];
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback) {
                // This value is a marker, not a function that can be called, so it must be told
                // apart before the call below.
                if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                    SetRenderState(drawData, commands, buffers);
                    // An earlier callback may have bound another descriptor set, so the next
                    // command has to bind its own again.
                    boundTexture = nullptr;
                } else {
                    command.UserCallback(&drawList, &command);
                }
                continue;
            }

            // The clip rectangle in framebuffer pixels, kept inside the framebuffer (scissor
            // offsets must not be negative).
            ImVec2 clipMin((command.ClipRect.x - clipOffset.x) * clipScale.x,
                           (command.ClipRect.y - clipOffset.y) * clipScale.y);
            // ClipRect holds two corners, not a size: z and w are right and bottom. With
            // DisplayPos.x 100 and scale 2, a z of 300 becomes pixel 400.
            ImVec2 clipMax((command.ClipRect.z - clipOffset.x) * clipScale.x,
                           (command.ClipRect.w - clipOffset.y) * clipScale.y);
            clipMin.x = clipMin.x < 0.0f ? 0.0f : clipMin.x;
            clipMin.y = clipMin.y < 0.0f ? 0.0f : clipMin.y;
            clipMax.x = clipMax.x > framebufferWidth ? framebufferWidth : clipMax.x;
            clipMax.y = clipMax.y > framebufferHeight ? framebufferHeight : clipMax.y;
            // Also catches rectangles wholly outside: 900 to 1000 in a framebuffer 800 wide is
            // clamped to 900 to 800. Going on would turn a negative size into an unsigned extent.
            if (clipMax.x <= clipMin.x || clipMax.y <= clipMin.y)
                continue;

            VkRect2D scissor;
            // Rounding offset and size down separately cannot push the far edge past clipMax: 10.6
            // to 20.4 gives offset 10 and extent 9, ending at 19.
            scissor.offset = {static_cast<int32_t>(clipMin.x), static_cast<int32_t>(clipMin.y)};
            scissor.extent = {static_cast<uint32_t>(clipMax.x - clipMin.x),
                              static_cast<uint32_t>(clipMax.y - clipMin.y)};
            vkCmdSetScissor(commands, 0, 1, &scissor);

            // Runs of commands with the same texture share one bind.
            if (command.TextureId != boundTexture) {
                const VkDescriptorSet set = DescriptorSetOf(command.TextureId);
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, m_PipelineLayout, 0, 1, &set, 0,
                                        nullptr);
                boundTexture = command.TextureId;
            }
            // Indices count from their own list's vertices, so the GPU adds the vertex offset to
            // each. After a list of 400 vertices and 600 indices, a command with IdxOffset 30 and
            // VtxOffset 0 starts at index 630 with vertex offset 400. This lets 16-bit indices
            // serve a buffer of more than 65536 vertices.
            vkCmdDrawIndexed(commands, command.ElemCount, 1, firstIndex + command.IdxOffset,
                             static_cast<int32_t>(firstVertex + command.VtxOffset), 0);
        }
        // Advances by the whole list even if its commands were skipped, because the copy above
        // included all of its data.
        firstVertex += static_cast<uint32_t>(drawList.VtxBuffer.Size);
        firstIndex += static_cast<uint32_t>(drawList.IdxBuffer.Size);
    }
}

} // namespace Walnut

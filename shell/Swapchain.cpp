// The swap chain: its images, render pass and framebuffers, and each frame's acquire, submit and
// present.
#include "shell/Swapchain.h"

#include "shell/GpuSelection.h"
#include "shell/VulkanCheck.h"

namespace Walnut {

namespace {

// Both codes say that the surface no longer matches the swap chain, so callers schedule a rebuild
// instead of treating them as failures. VK_SUBOPTIMAL_KHR is a success code: on acquire it still
// delivers an image and signals the semaphore.
bool NeedsRebuild(VkResult result)
{
    return result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR;
}

VkSemaphore CreateSemaphore(VkDevice device)
{
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    CheckVkResult(vkCreateSemaphore(device, &info, nullptr, &semaphore));
    return semaphore;
}

} // namespace

// The order matters: the render pass needs the surface format, and the framebuffers made in
// CreateSwapchain need the render pass. The format is chosen once and kept by Rebuild, so the
// handle from RenderPass() stays valid for the life of this object.
Swapchain::Swapchain(GpuDevice& device, uint32_t width, uint32_t height) : m_Device(device)
{
    uint32_t formatCount = 0;
    CheckVkResult(
        vkGetPhysicalDeviceSurfaceFormatsKHR(device.PhysicalDevice(), device.Surface(), &formatCount, nullptr));
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    CheckVkResult(
        vkGetPhysicalDeviceSurfaceFormatsKHR(device.PhysicalDevice(), device.Surface(), &formatCount, formats.data()));
    // The second query may write fewer entries than the first one announced, and it updates
    // formatCount to match; trimming keeps blank entries out of the choice.
    formats.resize(formatCount);
    if (formats.empty())
        CheckVkResult(VK_ERROR_FORMAT_NOT_SUPPORTED);
    m_SurfaceFormat = ChooseSurfaceFormat(formats);

    CreateRenderPass();
    CreateSwapchain(width, height);

    const VkDevice vk = device.Device();
    for (FrameInFlight& frame : m_Frames) {
        // Each slot has a pool of its own, so BeginFrame can reset it whole while the GPU still
        // executes commands from another slot.
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = device.QueueFamily();
        CheckVkResult(vkCreateCommandPool(vk, &poolInfo, nullptr, &frame.CommandPool));

        VkCommandBufferAllocateInfo allocInfo{};

        allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocInfo.commandPool = frame.CommandPool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        CheckVkResult(vkAllocateCommandBuffers(vk, &allocInfo, &frame.Commands));

        // Signalled at first, so the first wait of each slot returns at once.
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        CheckVkResult(vkCreateFence(vk, &fenceInfo, nullptr, &frame.Finished));
    }
    CreateAcquireSemaphores();
}

// Nothing here waits for the GPU, so its work must have ended before. Framebuffers and views go
// before the swap chain whose images they refer to, and each command buffer is freed with its
// pool.
Swapchain::~Swapchain()
{
    const VkDevice vk = m_Device.Device();
    DestroyAcquireSemaphores();
    for (FrameInFlight& frame : m_Frames) {
        vkDestroyFence(vk, frame.Finished, nullptr);
        vkDestroyCommandPool(vk, frame.CommandPool, nullptr);
    }
    DestroyImageResources();
    vkDestroySwapchainKHR(vk, m_Swapchain, nullptr);
    vkDestroyRenderPass(vk, m_RenderPass, nullptr);
}

void Swapchain::CreateRenderPass()
{
    VkAttachmentDescription attachment{};
    attachment.format = m_SurfaceFormat.format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The old content may be discarded because the pass clears the image anyway. This also lets
    // one pass serve both a new image and one that was presented before.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout that presenting requires, so EndFrame records
    // no barrier.
    attachment.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;

    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;

    // The image is written only after the acquire semaphore, waited at this stage, says it is free.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    // Naming this stage makes the layout change out of undefined wait for the semaphore too. The
    // implicit dependency would start at the top of the pipe and could change the layout before
    // the image is acquired.
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

    VkRenderPassCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    CheckVkResult(vkCreateRenderPass(m_Device.Device(), &info, nullptr, &m_RenderPass));
}

// Serves both the constructor and Rebuild. It appends to the per-image vectors, so they must be
// empty on entry; entry i of each then belongs to swap-chain image i, which is how m_ImageIndex
// can index them.
void Swapchain::CreateSwapchain(uint32_t width, uint32_t height)
{
    const VkDevice vk = m_Device.Device();
    VkSurfaceCapabilitiesKHR capabilities;
    CheckVkResult(
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_Device.PhysicalDevice(), m_Device.Surface(), &capabilities));
    // The chosen extent, not the requested size, is used for the images, framebuffers and render
    // area, so that they agree.
    m_Extent = ChooseSwapchainExtent(capabilities, width, height);

    VkSwapchainCreateInfoKHR info{};

    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_Device.Surface();
    info.minImageCount = ChooseSwapchainImageCount(capabilities);
    info.imageFormat = m_SurfaceFormat.format;
    info.imageColorSpace = m_SurfaceFormat.colorSpace;
    info.imageExtent = m_Extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    // FIFO is the one mode that Vulkan requires every presentable surface to support, so no query
    // is needed.
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    // Null the first time. On a rebuild this retires the old swap chain, which must still be
    // destroyed below; destroying a null handle does nothing.
    info.oldSwapchain = m_Swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    CheckVkResult(vkCreateSwapchainKHR(vk, &info, nullptr, &created));
    vkDestroySwapchainKHR(vk, m_Swapchain, nullptr);
    m_Swapchain = created;

    // The count asked for is only a minimum: a request for 3 may yield 4 images, and then 4 views,
    // framebuffers and semaphores are made.
    uint32_t imageCount = 0;
    CheckVkResult(vkGetSwapchainImagesKHR(vk, m_Swapchain, &imageCount, nullptr));
    std::vector<VkImage> images(imageCount);
    CheckVkResult(vkGetSwapchainImagesKHR(vk, m_Swapchain, &imageCount, images.data()));

    for (VkImage image : images) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = m_SurfaceFormat.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        CheckVkResult(vkCreateImageView(vk, &viewInfo, nullptr, &view));
        m_ImageViews.push_back(view);

        VkFramebufferCreateInfo framebufferInfo{};

        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = m_RenderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = m_Extent.width;
        framebufferInfo.height = m_Extent.height;
        framebufferInfo.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        CheckVkResult(vkCreateFramebuffer(vk, &framebufferInfo, nullptr, &framebuffer));
        m_Framebuffers.push_back(framebuffer);

        // One per image, not per slot: a slot's fence shows that rendering ended, not that
        // presenting has finished with the semaphore. Acquiring the same image again does show
        // that.
        m_RenderFinished.push_back(CreateSemaphore(vk));
    }
}

// The images belong to the swap chain and are not destroyed here. The GPU must be done with these
// objects, and the vectors are cleared because CreateSwapchain appends to them.
void Swapchain::DestroyImageResources()
{
    const VkDevice vk = m_Device.Device();
    for (VkSemaphore semaphore : m_RenderFinished)
        vkDestroySemaphore(vk, semaphore, nullptr);
    for (VkFramebuffer framebuffer : m_Framebuffers)
        vkDestroyFramebuffer(vk, framebuffer, nullptr);
    for (VkImageView view : m_ImageViews)
        vkDestroyImageView(vk, view, nullptr);
    m_RenderFinished.clear();
    m_Framebuffers.clear();
    m_ImageViews.clear();
}

void Swapchain::CreateAcquireSemaphores()
{
    for (FrameInFlight& frame : m_Frames)
        frame.ImageAcquired = CreateSemaphore(m_Device.Device());
}

void Swapchain::DestroyAcquireSemaphores()
{
    for (FrameInFlight& frame : m_Frames) {
        vkDestroySemaphore(m_Device.Device(), frame.ImageAcquired, nullptr);
        frame.ImageAcquired = VK_NULL_HANDLE;
    }
}

void Swapchain::Rebuild(uint32_t width, uint32_t height)
{
    // Frames in other slots may still use the old framebuffers and semaphores, so waiting on a
    // single fence would not be enough.
    CheckVkResult(vkDeviceWaitIdle(m_Device.Device()));
    DestroyImageResources();
    CreateSwapchain(width, height);
    // A suboptimal acquire signals its semaphore although nothing waits on it; fresh ones start clean.
    DestroyAcquireSemaphores();
    CreateAcquireSemaphores();
    m_RebuildPending = false;
}

VkCommandBuffer Swapchain::BeginFrame(const VkClearColorValue& clearColor)
{
    const VkDevice vk = m_Device.Device();
    FrameInFlight& frame = m_Frames[m_FrameSlot];
    CheckVkResult(vkWaitForFences(vk, 1, &frame.Finished, VK_TRUE, UINT64_MAX));
    // Comes after the fence wait, so the slot's last frame really has finished. After an early
    // return below, the same slot makes this call again with no submission in between.
    m_Device.Releases().FrameCompleted(m_FrameSlot);

    const VkResult acquired =
        vkAcquireNextImageKHR(vk, m_Swapchain, UINT64_MAX, frame.ImageAcquired, VK_NULL_HANDLE, &m_ImageIndex);
    // The slot does not advance and its fence stays signalled, so the next call does not block.
    // Rebuild must come first, because a suboptimal acquire has left this slot's semaphore
    // signalled.
    if (NeedsRebuild(acquired)) {
        m_RebuildPending = true;
        return VK_NULL_HANDLE;
    }
    CheckVkResult(acquired);

    // Reset only once a submission will follow; a fence left unsignalled would block this slot.
    CheckVkResult(vkResetFences(vk, 1, &frame.Finished));
    CheckVkResult(vkResetCommandPool(vk, frame.CommandPool, 0));
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVkResult(vkBeginCommandBuffer(frame.Commands, &beginInfo));

    VkClearValue clear{};
    clear.color = clearColor;
    VkRenderPassBeginInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passInfo.renderPass = m_RenderPass;
    passInfo.framebuffer = m_Framebuffers[m_ImageIndex];
    passInfo.renderArea.extent = m_Extent;
    passInfo.clearValueCount = 1;
    passInfo.pClearValues = &clear;
    vkCmdBeginRenderPass(frame.Commands, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
    // The render pass is still open, so the caller may record draws but no copies, which Vulkan
    // forbids inside a render pass.
    return frame.Commands;
}

// Valid only after BeginFrame returned a command buffer, since it relies on the open render pass
// and on m_ImageIndex.
void Swapchain::EndFrame()
{
    FrameInFlight& frame = m_Frames[m_FrameSlot];
    vkCmdEndRenderPass(frame.Commands);
    CheckVkResult(vkEndCommandBuffer(frame.Commands));

    // Only colour output waits for the image; earlier stages such as vertex work may start sooner.
    // It matches the source stage of the render pass dependency.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &frame.ImageAcquired;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.Commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &m_RenderFinished[m_ImageIndex];
    // The fence signals when these commands finish, which is what BeginFrame waits for when this
    // slot comes round again.
    CheckVkResult(vkQueueSubmit(m_Device.Queue(), 1, &submit, frame.Finished));
    m_Device.Releases().FrameSubmitted(m_FrameSlot);

    VkPresentInfoKHR present{};

    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &m_RenderFinished[m_ImageIndex];
    present.swapchainCount = 1;
    present.pSwapchains = &m_Swapchain;
    present.pImageIndices = &m_ImageIndex;
    const VkResult presented = vkQueuePresentKHR(m_Device.Queue(), &present);
    // The frame is already submitted here, so the rebuild is only noted and the slot still
    // advances.
    if (NeedsRebuild(presented))
        m_RebuildPending = true;
    else
        CheckVkResult(presented);

    // Reached only after a submission, so slots are used in strict rotation; with two of them the
    // order would be 0, 1, 0.
    m_FrameSlot = (m_FrameSlot + 1) % GpuDevice::kFramesInFlight;
}

} // namespace Walnut

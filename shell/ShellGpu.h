// The shell's graphics state, shared by the shell and the GPU path of Walnut::Image.
#pragma once

#include <memory>

#include "shell/GpuDevice.h"
#include "shell/Swapchain.h"
#include "shell/UiRenderer.h"
#include "shell/Walnut/Application.h"
#include "shell/Walnut/Image.h"

namespace Walnut {

struct Application::Gpu {
    Gpu(GLFWwindow* window, uint32_t framebufferWidth, uint32_t framebufferHeight)
        : Device(window), Chain(Device, framebufferWidth, framebufferHeight), Renderer(Device, Chain.RenderPass())
    {
    }

    GpuDevice Device;
    Swapchain Chain;
    UiRenderer Renderer;
    std::unique_ptr<Image> FontAtlas;
};

} // namespace Walnut

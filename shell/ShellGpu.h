// The shell's graphics state, shared by the shell and the GPU path of Walnut::Image.
#pragma once

#include <memory>

#include "shell/GpuDevice.h"
#include "shell/Swapchain.h"
#include "shell/TexturePool.h"
#include "shell/TextureUploads.h"
#include "shell/UiRenderer.h"
#include "shell/Walnut/Application.h"
#include "shell/Walnut/Image.h"

namespace Walnut {

struct Application::Gpu {
    Gpu(GLFWwindow* window, uint32_t framebufferWidth, uint32_t framebufferHeight)
        : Device(window), Uploads(Device), Textures(Device), Chain(Device, framebufferWidth, framebufferHeight),
          Renderer(Device, Chain.RenderPass())
    {
    }

    GpuDevice Device;
    TextureUploads Uploads;
    TexturePool Textures;
    Swapchain Chain;
    UiRenderer Renderer;
    std::unique_ptr<Image> FontAtlas;
};

} // namespace Walnut

#include "shell/Walnut/Application.h"

bool g_AppRunning = true;

namespace Walnut {

struct Application::Gpu {};

Application* Application::Get()
{
    return nullptr;
}

} // namespace Walnut

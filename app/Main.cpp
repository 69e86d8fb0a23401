#include "app/Globals.h"
#include "shell/Walnut/Application.h"

int main(int argc, char** argv)
{
    while (g_AppRunning) {
        Walnut::Application* app = Walnut::CreateApplication(argc, argv);
        app->RunFrameLoop();
        // Leave the layer stack the last reference to the workspace, so its images are released
        // during shutdown while the GPU device still exists.
        g_Workspace.reset();
        delete app;
    }
    return 0;
}

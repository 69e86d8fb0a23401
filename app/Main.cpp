#include "shell/Walnut/Application.h"

int main(int argc, char** argv)
{
    while (g_AppRunning) {
        Walnut::Application* app = Walnut::CreateApplication(argc, argv);
        app->RunFrameLoop();
        delete app;
    }
    return 0;
}

// The program's shell: the window's settings, the workspace layer, its menu bar, title, close
// prompt and dropped files.
#include "app/Globals.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/FileDrop.h"
#include "app/MenuBar.h"
#include "shell/Walnut/Application.h"

std::shared_ptr<ExampleLayer> g_Workspace;

Walnut::Application* Walnut::CreateApplication(int, char**)
{
    Walnut::AppSettings settings;
    settings.Title = "Fieldloom";

    // The workspace comes first: without VapourSynth it ends the process before a window opens.
    g_Workspace = std::make_shared<ExampleLayer>();
    auto* app = new Walnut::Application(settings);
    g_LabelFont = app->m_LabelFont;

    app->AddLayer(g_Workspace);
    const auto close = [app] { app->RequestClose(); };
    app->SetMenuBarHandler([app, close] {
        DrawFileMenu(*g_Workspace, close);
        DrawEditMenu(*g_Workspace);
        DrawAnalysisMenu(*g_Workspace);
        app->SetWindowTitle(g_Workspace->WindowTitle());
    });
    app->SetCloseRequestHandler([close] { g_Workspace->CloseWhenSaved(close); });
    glfwSetDropCallback(app->NativeWindow(), OnFileDrop);
    return app;
}

// The process entry: the command line first (help, version and wrong arguments need no VapourSynth
// and no display), then the shell with the workspace, which opens the file the command line names.
#include "app/CommandLine.h"
#include "app/FileDrop.h"
#include "app/Globals.h"
#include "shell/Walnut/Application.h"

int main(int argc, char** argv)
{
    const CommandLine::WindowCommand command = CommandLine::ParseWindowCommand(CommandLine::Arguments(argc, argv));
    if (command.exit)
        return CommandLine::Finish(*command.exit);
    bool first = true;
    while (g_AppRunning) {
        Walnut::Application* app = Walnut::CreateApplication(argc, argv);
        if (first && !command.file.empty())
            OpenGivenFile(*g_Workspace, command.file);
        first = false;
        app->RunFrameLoop();
        // Leave the layer stack the last reference to the workspace, so its images are released
        // during shutdown while the GPU device still exists.
        g_Workspace.reset();
        delete app;
    }
    return 0;
}

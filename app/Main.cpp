// The process entry: the command line first (help, version and wrong arguments need no VapourSynth
// and no display), then the shell with the workspace, which opens the file the command line names.
#include "app/CommandLine.h"
#include "app/FileDrop.h"
#include "app/Globals.h"
#include "shell/Walnut/Application.h"

#include <malloc.h>

namespace {

// The window allocates and frees pictures of megabytes all the time (decoded frames, packed pixels,
// textures of a software GPU). Left to itself, the C library raises its threshold for serving an
// allocation by its own mapping each time such a mapping is freed, after which pictures come from
// the heap and scatter across it: freed ones then cannot be given back, and the heap of a 1080p
// session grew to half again the picture budget. A fixed threshold keeps every picture in a
// mapping of its own that goes back to the system when the picture is freed, and a low trim
// threshold returns the heap's free top.
void ReturnFreedPicturesToTheSystem()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine::WindowCommand command = CommandLine::ParseWindowCommand(CommandLine::Arguments(argc, argv));
    if (command.exit)
        return CommandLine::Finish(*command.exit);
    ReturnFreedPicturesToTheSystem();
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

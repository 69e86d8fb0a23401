// The process's one workspace, as the shell's callbacks reach it.
#pragma once

#include <memory>

#include "workspace/ExampleLayer.h"

// The one workspace layer; the File menu and the drop callback reach it through this pointer.
extern std::shared_ptr<ExampleLayer> g_Workspace;

#pragma once

#include <memory>

#include "workspace/ExampleLayer.h"

// The one workspace layer; the File menu and the drop callback reach it through this pointer.
extern std::shared_ptr<ExampleLayer> g_Workspace;

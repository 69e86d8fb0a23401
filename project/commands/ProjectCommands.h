// The project commands that more than one entry point starts.
#pragma once

class ExampleLayer;

namespace Project {

// Saves to the project file; a project that has none yet asks for one with the Save-as dialog.
void SaveOrChooseFile(ExampleLayer& workspace);

} // namespace Project

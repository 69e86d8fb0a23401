#include "workspace/ExampleLayer.h"

// Placeholder: the project commands and their dialogs.
void ExampleLayer::NewProject(const std::string&) {}
void ExampleLayer::ShowNewProjectDialog() {}
void ExampleLayer::ShowOpenProjectDialog() {}
void ExampleLayer::ShowSaveProjectAsDialog() {}
bool ExampleLayer::HandleProjectDialogs() { return false; }
void ExampleLayer::HandleProjectShortcuts() {}

#include "workspace/ExampleLayer.h"

// Placeholder: opening and saving the project file.
void ExampleLayer::OpenProject(const std::string&) {}
void ExampleLayer::SaveProject() {}

#include "workspace/ExampleLayer.h"

// Placeholder: evaluating the script and building the field clip.
void ExampleLayer::LoadScript(const std::string&, bool) {}
VSNode* ExampleLayer::SeparateFields(VSCore*, VSNode*) { return nullptr; }
VSNode* ExampleLayer::ConvertToRGB24(VSCore*, VSNode*) { return nullptr; }

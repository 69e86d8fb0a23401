#include "workspace/ExampleLayer.h"

// Placeholder: the output clip through the IVTC filter.
void ExampleLayer::RebuildOutput() {}
VSNode* ExampleLayer::ApplyIVTC(VSCore*, VSNode*) { return nullptr; }

#include "workspace/ExampleLayer.h"

// Placeholder: the output strip.
void ExampleLayer::DrawOutputCell(int, float, float) {}

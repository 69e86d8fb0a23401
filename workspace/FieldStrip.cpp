#include "workspace/ExampleLayer.h"

// Placeholder: the field strip.
ImU32 ActionColor(int) { return 0; }
void ExampleLayer::DrawFieldCell(int, float, float) {}

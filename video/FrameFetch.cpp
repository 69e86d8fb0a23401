#include "workspace/ExampleLayer.h"

// Placeholder: fetching frames into the slot images.
void ExampleLayer::FetchFieldSlots() {}
void ExampleLayer::FetchOutputSlot(int) {}

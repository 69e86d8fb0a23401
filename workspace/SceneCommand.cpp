#include "workspace/ExampleLayer.h"

// Placeholder: applying the active cycle to its scene.
void ExampleLayer::ApplyCycleToScene() {}

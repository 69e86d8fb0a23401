// A layer of the shell, called once per frame to draw its UI.
#pragma once

namespace Walnut {

// One entry of the shell's layer stack. The shell calls Attach once when the layer joins the stack,
// RenderUI once per frame inside the host window (after the menu bar) and Detach once at shutdown.
class Layer {
public:
    virtual ~Layer() = default;
    virtual void Attach() {}
    virtual void Detach() {}
    virtual void RenderUI() {}
};

} // namespace Walnut

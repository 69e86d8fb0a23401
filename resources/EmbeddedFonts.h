// The fonts built into the program: Roboto Regular for the UI and DejaVu Sans Mono for the large
// cell labels. The bytes are the unmodified TrueType files.
#pragma once

#include <cstddef>

namespace Resources {

struct FontFile {
    const unsigned char* data;
    std::size_t size;
};

FontFile UiFont();
FontFile LabelFont();

} // namespace Resources

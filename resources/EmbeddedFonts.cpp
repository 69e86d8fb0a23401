// The bytes of the fonts built into the program.
#include "resources/EmbeddedFonts.h"

extern "C" {
// Each begin and end pair brackets one font's bytes. Only the addresses count: a font's size is
// its end minus its begin, and C linkage keeps the symbol names unmangled for the linker.
extern const unsigned char fieldloom_ui_font_begin[];
extern const unsigned char fieldloom_ui_font_end[];
extern const unsigned char fieldloom_label_font_begin[];
extern const unsigned char fieldloom_label_font_end[];
}

namespace Resources {

FontFile UiFont()
{
    return {fieldloom_ui_font_begin, static_cast<std::size_t>(fieldloom_ui_font_end - fieldloom_ui_font_begin)};
}

FontFile LabelFont()
{
    return {fieldloom_label_font_begin,
            static_cast<std::size_t>(fieldloom_label_font_end - fieldloom_label_font_begin)};
}

} // namespace Resources

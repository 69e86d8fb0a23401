// The built-in fonts, added to Dear ImGui's font atlas.
#pragma once

struct ImFontAtlas;
struct ImFont;

namespace Walnut {

// Adds the built-in fonts to the atlas: Roboto Regular at 20 px first, so it is the UI's default
// font, then the 64 px label font, which is returned. The atlas does not own the font data (it is
// part of the program). The shell and the headless test rig load fonts through this one function.
ImFont* AddBuiltInFonts(ImFontAtlas& atlas);

} // namespace Walnut

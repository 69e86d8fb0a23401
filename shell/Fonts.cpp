// Adding the built-in fonts to the UI's atlas.
#include "shell/Fonts.h"

#include <imgui.h>

#include "resources/EmbeddedFonts.h"

namespace Walnut {

namespace {

// Latin-1 and the en dash of ranges ("fields 10–19"). The atlas keeps the pointer, so the array lives
// as long as the program.
constexpr ImWchar kUiGlyphs[] = {0x0020, 0x00FF, 0x2013, 0x2013, 0};

ImFont* AddFont(ImFontAtlas& atlas, const Resources::FontFile& file, float pixelSize, const ImWchar* glyphs = nullptr)
{
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    // The atlas only reads the data; the cast is forced by Dear ImGui's signature.
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data), static_cast<int>(file.size), pixelSize,
                                      &config, glyphs);
}

} // namespace

ImFont* AddBuiltInFonts(ImFontAtlas& atlas)
{
    AddFont(atlas, Resources::UiFont(), 20.0f, kUiGlyphs);
    return AddFont(atlas, Resources::LabelFont(), 64.0f);
}

} // namespace Walnut

#include "shell/Fonts.h"

#include <imgui.h>

#include "resources/EmbeddedFonts.h"

namespace Walnut {

namespace {

ImFont* AddFont(ImFontAtlas& atlas, const Resources::FontFile& file, float pixelSize)
{
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    // The atlas only reads the data; the cast is forced by Dear ImGui's signature.
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data), static_cast<int>(file.size), pixelSize,
                                      &config);
}

} // namespace

ImFont* AddBuiltInFonts(ImFontAtlas& atlas)
{
    AddFont(atlas, Resources::UiFont(), 20.0f);
    return AddFont(atlas, Resources::LabelFont(), 64.0f);
}

} // namespace Walnut

// UTF-8 checks for text that leaves the program: error messages handed to a host that decodes them
// strictly, and paths that go into the project document, whose serialisation refuses invalid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Project {

// Whether text is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), as the JSON library and strict decoders such as Python's require.
bool IsValidUtf8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence written as \xNN (two upper-case
// hex digits); valid text comes back unchanged.
std::string EscapeInvalidUtf8(std::string_view text);

} // namespace Project

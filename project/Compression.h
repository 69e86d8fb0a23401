// One zlib stream (RFC 1950) of a byte string, as the project file stores its JSON text. Failures
// raise std::runtime_error with the message; nothing is printed.
#pragma once

#include <cstddef>
#include <string>

namespace Project {

// Compresses size bytes at data into one zlib stream with the given deflate level (−1: default).
std::string CompressString(const char* data, std::size_t size, int level);

// The content of the zlib stream at data; limit bounds the input (twice the input must not exceed
// it) and the output.
std::string DecompressString(const char* data, std::size_t size, std::size_t limit);

} // namespace Project

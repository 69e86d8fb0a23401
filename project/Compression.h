// One zlib stream (RFC 1950) of a byte string, as the project file stores its JSON text. Failures
// raise std::runtime_error with the message; nothing is printed.
#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace Project {

// Compresses size bytes at data into one zlib stream with the given deflate level (−1: default). The
// stream always starts 0x78 0x01, whatever the level, and ends with the Adler-32 of the input, most
// significant byte first. Refuses more than 2,000,000,000 bytes.
std::string CompressString(const char* data, std::size_t size, int level);

// The content of the zlib stream at data; limit bounds the input (twice the input must not exceed
// it) and the output (a limit beyond 4 GiB, the most one zlib call can address, counts as 4 GiB).
// Any zlib header with deflate, a window of at most 32 KiB and no preset dictionary is read. A stream
// that ends early gives the text so far; bytes after the end of the stream fail with "there are
// bytes after the end of the compressed stream"; a bad header, corrupt data or a wrong checksum
// fails with zlib's message ("incorrect header check", "incorrect data check", ...).
//
// textLimit bounds the content itself, independently of the growth steps that limit checks: inflating
// stops as soon as the content is longer, raising TextLimitExceeded, so that no more than textLimit + 1
// bytes of output are ever claimed.
class TextLimitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string DecompressString(const char* data, std::size_t size, std::size_t limit,
                             std::size_t textLimit = std::numeric_limits<std::size_t>::max());

} // namespace Project

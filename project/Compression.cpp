// The zlib stream of the project file's text: compressing and inflating it within limits.
#include "project/Compression.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <zlib.h>

namespace Project {
namespace {

constexpr std::size_t kCompressInputLimit = 2'000'000'000;
constexpr const char* kTrailingBytes = "there are bytes after the end of the compressed stream";
constexpr const char* kInputTooLarge = "size may use more memory than intended when decompressing";
constexpr const char* kOutputTooLarge =
    "size of output string will use more memory then intended when decompressing";

// The zlib header the file is written with: deflate with a 32 KiB window (CMF 0x78), no preset
// dictionary and FLEVEL 0, FCHECK making CMF * 256 + FLG a multiple of 31.
constexpr unsigned char kHeaderCmf = 0x78;
constexpr unsigned char kHeaderFlg = 0x01;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// Physical output is claimed in pieces of at least this size, doubling with the text, while the
// growth steps and limit checks follow the nominal steps.
constexpr std::size_t kMinOutputPiece = 64 * 1024;

unsigned char* Bytes(std::string& text, std::size_t offset)
{
    return reinterpret_cast<unsigned char*>(&text[0]) + offset;
}

// The stream's own message where zlib gives one ("incorrect header check", "incorrect data check"),
// else the text of the result code.
std::string StreamMessage(const z_stream& stream, int result)
{
    if (stream.msg)
        return stream.msg;
    const char* text = zError(result);
    return text && *text ? text : "corrupt data";
}

// Ends the stream with End on every path out of the function that set it up.
template <int (*End)(z_streamp)>
class StreamGuard {
public:
    explicit StreamGuard(z_stream& stream) : m_Stream(stream) {}
    ~StreamGuard() { End(&m_Stream); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

private:
    z_stream& m_Stream;
};

using DeflateStream = StreamGuard<deflateEnd>;
using InflateStream = StreamGuard<inflateEnd>;

} // namespace

std::string CompressString(const char* data, std::size_t size, int level)
{
    if (size > kCompressInputLimit)
        throw std::runtime_error(kInputTooLarge);

    // zlib would write a header naming the level (0x78 0x9C by default); the file's header is fixed,
    // so the deflate data is made as a raw stream and framed here.
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate init failed");
    const DeflateStream ending(stream);

    std::string output{static_cast<char>(kHeaderCmf), static_cast<char>(kHeaderFlg)};
    const std::size_t header = output.size();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);

    const std::size_t step = size / 2 + 1024;
    std::size_t written = 0;
    int result = Z_OK;
    for (;;) {
        output.resize(std::max(output.size(), header + written + step));
        stream.next_out = Bytes(output, header + written);
        stream.avail_out = static_cast<uInt>(step);
        result = deflate(&stream, Z_FINISH);
        written += step - stream.avail_out;
        if (stream.avail_out > 0)
            break;
    }
    // With all input offered and Z_FINISH, a pass that leaves space unused has ended the stream; any
    // other result is a fault of the library that must not become a file.
    if (result != Z_STREAM_END)
        throw std::runtime_error(StreamMessage(stream, result));

    output.resize(header + written);
    // The Adler-32 of the text, most significant byte first.
    const uLong adler = adler32_z(adler32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), size);
    for (int shift = 24; shift >= 0; shift -= 8)
        output.push_back(static_cast<char>((adler >> shift) & 0xFF));
    return output;
}

std::string DecompressString(const char* data, std::size_t size, std::size_t limit, std::size_t textLimit)
{
    z_stream stream{};
    const int init = inflateInit2(&stream, kWindowBits);
    if (init != Z_OK)
        throw std::runtime_error("inflate init failed with code " + std::to_string(init));
    const InflateStream ending(stream);

    limit = std::min<std::size_t>(limit, std::numeric_limits<uInt>::max());
    // Written so that 2 * size cannot wrap.
    if (size > limit || size > limit / 2)
        throw std::runtime_error(kInputTooLarge);

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);

    // Each pass offers the stream step bytes of output space, and the limit is checked against that
    // space before the pass. The space is claimed only as the text fills it, so a small file that
    // names a large step (or fails at its header) never costs the whole step in memory.
    const std::size_t step = 2 * size;
    std::string output;
    std::size_t produced = 0;
    int result = Z_OK;
    for (;;) {
        if (produced + step > limit)
            throw std::runtime_error(kOutputTooLarge);
        const std::size_t passEnd = produced + step;
        const uLong inBefore = stream.total_in;
        const uLong outBefore = stream.total_out;
        result = Z_OK;
        do {
            // One byte past the text limit is room enough to tell that the content is longer
            // (produced never exceeds the limit here, so the room is at least one byte).
            const std::size_t room = textLimit - produced;
            const std::size_t piece = std::min({passEnd - produced, std::max(kMinOutputPiece, produced),
                                                room == std::numeric_limits<std::size_t>::max() ? room : room + 1});
            output.resize(produced + piece);
            stream.next_out = Bytes(output, produced);
            stream.avail_out = static_cast<uInt>(piece);
            result = inflate(&stream, Z_NO_FLUSH);
            produced += piece - stream.avail_out;
            if (produced > textLimit)
                throw TextLimitExceeded("the content is longer than " + std::to_string(textLimit) + " bytes");
        } while (result == Z_OK && stream.avail_out == 0 && produced < passEnd);

        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw std::runtime_error(StreamMessage(stream, result));
        // A piece that found nothing left after earlier pieces of the same pass made progress: the
        // pass as a whole did make progress, which the stream reports as Z_OK.
        const bool progressed = stream.total_in != inBefore || stream.total_out != outBefore;
        if (result == Z_BUF_ERROR && progressed)
            result = Z_OK;
        if (result != Z_OK)
            break;
    }
    // A file is one stream: anything after its end was not written by the writer of the stream (a
    // file joined to another, or a torn overwrite), and is not taken for part of the project.
    if (result == Z_STREAM_END && stream.avail_in != 0)
        throw std::runtime_error(kTrailingBytes);
    output.resize(produced);
    return output;
}

} // namespace Project

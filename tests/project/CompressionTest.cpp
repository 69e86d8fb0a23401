// The zlib stream of the project file: the bytes written, what the reader accepts and refuses, and
// its limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include "project/Compression.h"
#include "project/Schema.h"
#include "tests/project/TestFiles.h"

namespace {

using Project::CompressString;
using Project::DecompressString;

constexpr std::size_t kOpenLimit = 1'000'000'000;
const std::string kInputTooLarge = "size may use more memory than intended when decompressing";
const std::string kOutputTooLarge = "size of output string will use more memory then intended when decompressing";

// A stream as another zlib writer makes it: windowBits 15 is the zlib wrapper, 31 gzip, -15 bare
// deflate.
std::string OtherWriterStream(const std::string& text, int level, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("test writer init failed");
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("test writer failed");
    return out;
}

std::string Decompress(const std::string& bytes, std::size_t limit = kOpenLimit)
{
    return DecompressString(bytes.data(), bytes.size(), limit);
}

std::string Compress(const std::string& text)
{
    return CompressString(text.data(), text.size(), -1);
}

std::string ErrorOf(const std::string& bytes, std::size_t limit = kOpenLimit)
{
    try {
        Decompress(bytes, limit);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

std::string RandomBytes(std::size_t size)
{
    std::mt19937 generator(12345);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Shaped like a large project: long runs of the cadence, which compress far below half the text, so
// the reader goes through many growth steps.
std::string CadenceText(int fields)
{
    std::string text = "{" + TestFiles::JsonMember(Schema::kActionsKey) + "[";
    for (int f = 0; f < fields; ++f)
        text += (f ? "," : "") + std::to_string(Schema::kCadenceCodes[f % Schema::kFieldsPerCycle]);
    return text + "]}";
}

uint32_t TrailerOf(const std::string& bytes)
{
    uint32_t value = 0;
    for (std::size_t i = bytes.size() - 4; i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

TEST(CompressString, FramesTheDeflateDataWithTheFixedHeaderAndTheBigEndianAdler32)
{
    for (const std::string& text : {std::string(), std::string("{}"), CadenceText(1000), RandomBytes(50'000)}) {
        const std::string bytes = Compress(text);
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x01);
        EXPECT_EQ(TrailerOf(bytes),
                  adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                          static_cast<uInt>(text.size())));
        // zlib's own reader checks the header bits and the checksum, so this also proves the frame.
        EXPECT_EQ(Decompress(bytes), text);
    }
}

TEST(CompressString, RefusesALevelTheLibraryDoesNotKnow)
{
    EXPECT_THROW(
        {
            try {
                CompressString("x", 1, 10);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "deflate init failed");
                throw;
            }
        },
        std::runtime_error);
}

TEST(CompressString, RefusesMoreThanTwoBillionBytesBeforeReadingThem)
{
    const char byte = 'x';
    try {
        CompressString(&byte, 2'000'000'001, -1);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), kInputTooLarge);
    }
}

TEST(DecompressString, ReadsStreamsOfOtherZlibWritersAtEveryLevel)
{
    const std::string text = CadenceText(20'000);
    const struct {
        int level;
        unsigned char flg;
    } cases[] = {{0, 0x01}, {1, 0x01}, {2, 0x5E}, {3, 0x5E}, {4, 0x5E}, {5, 0x5E},
                 {6, 0x9C}, {7, 0xDA}, {8, 0xDA}, {9, 0xDA}, {-1, 0x9C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::string bytes = OtherWriterStream(text, c.level, 15);
        ASSERT_EQ(static_cast<unsigned char>(bytes[1]), c.flg);
        EXPECT_EQ(Decompress(bytes), text);
    }
}

TEST(DecompressString, RefusesWhatIsNotOneZlibStreamWithTheLibrarysMessage)
{
    const std::string text = "{\"notes\":[\"A\"]}";
    std::string wrongChecksum = Compress(text);
    wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);
    // A stored block whose length and its complement disagree.
    const std::string badStoredBlock("\x78\x01\x01\x05\x00\x00\x00", 7);
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"gzip", OtherWriterStream(text, -1, 31), "incorrect header check"},
        {"bare deflate", OtherWriterStream(text, -1, -15), "incorrect header check"},
        {"plain JSON", text, "incorrect header check"},
        {"wrong Adler-32", wrongChecksum, "incorrect data check"},
        {"corrupt deflate data", badStoredBlock, "invalid stored block lengths"},
        {"header check bits wrong", std::string("\x78\x02", 2) + "abc", "incorrect header check"},
        {"method other than deflate", std::string("\x79\x18", 2) + "abc", "unknown compression method"},
        {"window above 32 KiB", std::string("\x88\x1C", 2) + "abc", "invalid window size"},
        // zlib sets no message for a stream that needs a preset dictionary; its code's text stands in.
        {"preset dictionary", std::string("\x78\x20\x00\x00\x00\x01", 6), "need dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.bytes), c.message);
    }
}

TEST(DecompressString, GivesTheTextOfAStreamThatEndsEarlyAndRefusesBytesAfterTheEnd)
{
    const std::string text = CadenceText(5000);
    const std::string bytes = Compress(text);
    EXPECT_EQ(Decompress(bytes.substr(0, bytes.size() - 4)), text) << "no Adler-32 trailer";
    const std::string trailing = "there are bytes after the end of the compressed stream";
    EXPECT_EQ(ErrorOf(bytes + "trailing bytes"), trailing);
    EXPECT_EQ(ErrorOf(bytes + bytes), trailing) << "a second stream after the first";
    EXPECT_EQ(ErrorOf(bytes + '\0'), trailing) << "one byte";

    const std::string cut = Decompress(bytes.substr(0, bytes.size() / 2));
    EXPECT_LT(cut.size(), text.size());
    EXPECT_EQ(cut, text.substr(0, cut.size()));

    EXPECT_EQ(Decompress(""), "");
}

TEST(DecompressString, RoundTripsTextsThatTakeManyGrowthStepsOrNone)
{
    // Compressed well below half its size, the cadence text needs many output steps; random bytes
    // make deflate's output larger than its first step.
    for (const std::string& text : {CadenceText(650'000), RandomBytes(300'000), std::string("x")})
        EXPECT_EQ(Decompress(Compress(text)), text);
}

TEST(DecompressString, ChecksTheInputSizeBeforeReadingAnything)
{
    // A header naming method 0 in the first two bytes: a size that passes the check reaches the
    // stream and fails there, after only these bytes were read and without claiming the nominal
    // output step of a billion bytes.
    const char smallBuffer[16] = {0, 0};
    const struct {
        std::size_t size;
        std::size_t limit;
        std::string message;
    } cases[] = {
        {500'000'000, kOpenLimit, "unknown compression method"},
        {500'000'001, kOpenLimit, kInputTooLarge},
        {1'000'000'001, kOpenLimit, kInputTooLarge},
        {static_cast<std::size_t>(-1), static_cast<std::size_t>(-1), kInputTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        try {
            DecompressString(smallBuffer, c.size, c.limit);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(DecompressString, StopsBeforeTheTextOutgrowsTheLimit)
{
    const std::string text = CadenceText(10'000);
    const std::string bytes = Compress(text);
    // The first step (twice the input) fits the limit; the second would not.
    EXPECT_EQ(ErrorOf(bytes, 2 * bytes.size()), kOutputTooLarge);
    // A limit that a step can reach exactly still lets the text through.
    const std::size_t steps = text.size() / (2 * bytes.size()) + 1;
    EXPECT_EQ(Decompress(bytes, steps * 2 * bytes.size()), text);
}

} // namespace

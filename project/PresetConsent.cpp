// The consent to run presets: SHA-256 of their text, and the file of trusted digests.
#include "project/PresetConsent.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>

#include "project/FileAccess.h"

namespace Project {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes (FIPS 180-4).
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// bits must be 1 to 31, since a shift by 0 or 32 would make one of the two shifts undefined or
// pointless; the calls here use 2 to 25.
constexpr uint32_t RotateRight(uint32_t value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

// One 64-byte block into the running state.
void CompressBlock(std::array<uint32_t, 8>& state, const uint8_t* block)
{
    std::array<uint32_t, 64> schedule{};
    // The words are read big-endian byte by byte, so the result doesn't depend on the machine: the
    // bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
        schedule[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8
            | uint32_t{block[4 * i + 3]};
    // Each further word mixes four earlier ones, the nearest two places back, so they must be
    // filled in ascending order. The sums rely on unsigned arithmetic wrapping at 32 bits.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(schedule[i - 15], 7) ^ RotateRight(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const uint32_t s1 = RotateRight(schedule[i - 2], 17) ^ RotateRight(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    std::array<uint32_t, 8> w = state; // a b c d e f g h
    for (int i = 0; i < 64; ++i) {
        const uint32_t sum1 = RotateRight(w[4], 6) ^ RotateRight(w[4], 11) ^ RotateRight(w[4], 25);
        // Bit by bit, takes w[5] where w[4] has a 1 and w[6] where it has a 0.
        const uint32_t choice = (w[4] & w[5]) ^ (~w[4] & w[6]);
        const uint32_t t1 = w[7] + sum1 + choice + kRoundConstants[i] + schedule[i];
        const uint32_t sum0 = RotateRight(w[0], 2) ^ RotateRight(w[0], 13) ^ RotateRight(w[0], 22);
        // Each bit is the value that at least two of the three words have there.
        const uint32_t majority = (w[0] & w[1]) ^ (w[0] & w[2]) ^ (w[1] & w[2]);
        const uint32_t t2 = sum0 + majority;
        // Every word moves one place on, with new values entering at w[0] and w[4]. The list is
        // built from the old words before it is assigned, so none is overwritten too early.
        w = {t1 + t2, w[0], w[1], w[2], w[3] + t1, w[4], w[5], w[6]};
    }
    // The block's result is added to the state it started from, not put in its place; the next
    // block goes on from the sum.
    for (int i = 0; i < 8; ++i)
        state[i] += w[i];
}

// Only lowercase digits count, as Sha256Hex writes them and the lookup compares text exactly. The
// list's heading line fails the test, and so does a digest followed by a carriage return, being 65
// characters long.
bool IsDigest(const std::string& line)
{
    if (line.size() != 64)
        return false;
    for (const char c : line)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A trusted list is a line per preset text: far below this even for a heavy user.
constexpr std::size_t kTrustedListLimit = 4 * 1024 * 1024;

} // namespace

std::string Sha256Hex(const std::string& bytes)
{
    // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
    std::array<uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The length rounded down to full blocks: 100 bytes give 64 here and leave 36 for the tail.
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        CompressBlock(state, data + at);
    // The rest, a 1 bit, zeros, and the length in bits as 64 big-endian bits: one block or two.
    std::array<uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - whole;
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = data[whole + i];
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 places after the rest. 55 bytes just fit in one
    // block (55 + 1 + 8 = 64); 56 need a second.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    // Fills the length backwards from the tail's last byte. It is the length of the whole input:
    // for "abc", 24 bits, the last byte is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < tailSize; at += 64)
        CompressBlock(state, tail.data() + at);
    std::string hex;
    char digits[9];
    for (const uint32_t word : state) {
        // The padding to eight digits keeps a word's leading zeros; without it the digest could be
        // shorter than 64 digits and IsDigest would refuse it on reading. The ninth char of digits
        // is the terminator.
        std::snprintf(digits, sizeof digits, "%08x", word);
        hex += digits;
    }
    return hex;
}

std::string TrustedPresetsPath()
{
    namespace fs = std::filesystem;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME is tried next.
    if (config && config[0] == '/')
        return (fs::path(config) / "fieldloom" / "trusted-presets").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return (fs::path(home) / ".config" / "fieldloom" / "trusted-presets").string();
    return {};
}

std::set<std::string> ReadTrustedPresets(const std::string& file)
{
    std::set<std::string> digests;
    std::string text;
    try {
        text = ReadFileBytes(file, kTrustedListLimit, Links::Refuse);
    } catch (const std::exception&) {
        return digests;
    }
    std::istringstream lines(text);
    // A last line without a line break is read too, and a digest listed twice is kept once.
    for (std::string line; std::getline(lines, line);)
        if (IsDigest(line))
            digests.insert(line);
    return digests;
}

void WriteTrustedPresets(const std::string& file, const std::set<std::string>& digests)
{
    std::string text = "# SHA-256 of the preset texts this user agreed to run in Fieldloom's preview\n";
    // The set iterates in sorted order, so the same digests give the same file whatever order they
    // were added in.
    for (const std::string& digest : digests)
        text += digest + "\n";
    // The folder has to be there before the file can be written; on a first consent it may not
    // exist yet.
    CreateFolderFor(file);
    WriteOwnFileAtomically(file, text);
}

std::string TrustPresetTexts(const std::string& file, const std::vector<std::string>& texts)
{
    if (file.empty())
        return "neither XDG_CONFIG_HOME nor HOME is set, so there is no settings folder";
    // The write replaces the whole file, so the digests already in it are read first and written
    // back with the new ones.
    std::set<std::string> trusted = ReadTrustedPresets(file);
    for (const std::string& text : texts)
        trusted.insert(Sha256Hex(text));
    try {
        WriteTrustedPresets(file, trusted);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Consent hangs on the python text alone: renaming a preset or changing its frames doesn't ask
// again, and two presets with one text share one consent. A preset applied to no frames is left
// out before its text is hashed.
std::vector<Preset> PresetsToConfirm(const std::vector<Preset>& presets, const std::set<std::string>& trusted)
{
    std::vector<Preset> unknown;
    for (const Preset& preset : presets)
        if (!preset.outputFrames.empty() && trusted.count(Sha256Hex(preset.python)) == 0)
            unknown.push_back(preset);
    return unknown;
}

} // namespace Project

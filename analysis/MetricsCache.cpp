// The metrics cache's file: its key, its reading (any mismatch is said and ignored) and its atomic
// writing.
#include "analysis/MetricsCache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "project/FileAccess.h"
#include "project/Schema.h"

namespace Analysis {

namespace {

namespace fs = std::filesystem;

// 2: the field order joined the key; 3: the output combs; 4: the local differences.
constexpr int kCacheVersion = 4;
// Caches of versions 2 and 3 hold the same key, and their fields' records lack the local difference:
// their fields are measured again (an analysis without it would decide worse than one of a clip
// measured now), while the output combs of version 3 are kept.
constexpr int kCacheWithoutLocalDiffs = 3;
constexpr int kCacheWithoutOutputCombs = 2;
// Per field: one byte (measured or not), then the four values (combs, difference, local difference)
// as IEEE doubles in the machine's byte order (the cache is a local file; a file from another
// machine fails the key anyway). Versions 2 and 3 have the first three.
constexpr std::size_t kValuesPerRecord = 4;
constexpr std::size_t kRecordBytes = 1 + kValuesPerRecord * sizeof(double);
constexpr std::size_t kRecordBytesWithoutLocalDiff = 1 + 3 * sizeof(double);
// How much longer than the expected size a file may be and still be read, for a message that tells
// a damaged cache from one of another clip.
constexpr std::size_t kHeaderSlack = 64 * 1024;
// After the fields' records: the number of output combs (four bytes), then each as its key's length
// (one byte), the key and the comb (an IEEE double). There are at most as many as output frames.
constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kLongestOutputCombBytes = 1 + 255 + sizeof(double);

const char* FieldOrderName(std::optional<bool> assumedTopFieldFirst)
{
    return !assumedTopFieldFirst ? "stated" : *assumedTopFieldFirst ? "top first" : "bottom first";
}

nlohmann::json KeyToJson(const CacheKey& key, int version = kCacheVersion)
{
    return {{"fieldloom_metrics", version}, {"script", key.scriptPath}, {"size", key.scriptSize},
            {"modified", key.scriptModified},     {"fields", key.fieldCount}, {"format", key.format},
            {"field_order", FieldOrderName(key.assumedTopFieldFirst)}};
}

// FNV-1a: a file name for a path that stays the same from run to run.
std::string StableHash(const std::string& text)
{
    uint64_t hash = 1469598103934665603ULL;
    // Taken as unsigned, since a signed char above 127 would be sign-extended and flip the upper
    // bits of the hash as well.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // Sixteen hex digits and the terminator; the zero padding gives all names the same length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string UserCacheFolder()
{
    // A variable that is set but empty counts as unset. With neither variable usable the folder is
    // ".cache/fieldloom" under the working directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "fieldloom").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".cache" / "fieldloom").string();
}

// The output combs from offset to the end of bytes; none when they do not fill it exactly. Combs
// outside 0 to 1 (or NaN) are counted in damaged and left out.
std::optional<OutputCombCache> ReadOutputCombs(const std::string& bytes, std::size_t offset, int& damaged)
{
    uint32_t count = 0;
    if (bytes.size() - offset < kCountBytes)
        return std::nullopt;
    std::memcpy(&count, bytes.data() + offset, sizeof count);
    offset += kCountBytes;
    OutputCombCache combs;
    for (uint32_t i = 0; i < count; ++i) {
        if (offset >= bytes.size())
            return std::nullopt;
        const std::size_t keyLength = static_cast<unsigned char>(bytes[offset]);
        if (bytes.size() - offset - 1 < keyLength + sizeof(double))
            return std::nullopt;
        double comb = 0;
        std::memcpy(&comb, bytes.data() + offset + 1 + keyLength, sizeof comb);
        if (comb >= 0 && comb <= 1)
            combs[bytes.substr(offset + 1, keyLength)] = comb;
        else
            ++damaged;
        offset += 1 + keyLength + sizeof(double);
    }
    if (offset != bytes.size())
        return std::nullopt;
    return combs;
}

} // namespace

bool CacheKey::operator==(const CacheKey& other) const
{
    return scriptPath == other.scriptPath && scriptSize == other.scriptSize && scriptModified == other.scriptModified
        && fieldCount == other.fieldCount && format == other.format && assumedTopFieldFirst == other.assumedTopFieldFirst;
}

std::optional<CacheKey> KeyOfScript(const std::string& scriptPath, int fieldCount, const std::string& format,
                                    std::optional<bool> assumedTopFieldFirst, std::string& error)
{
    std::error_code code;
    const fs::path absolute = fs::absolute(scriptPath, code);
    const uintmax_t size = code ? 0 : fs::file_size(absolute, code);
    const auto modified = code ? fs::file_time_type{} : fs::last_write_time(absolute, code);
    if (code) {
        error = "cannot read \"" + scriptPath + "\": " + code.message();
        return std::nullopt;
    }
    return CacheKey{absolute.lexically_normal().string(), static_cast<uint64_t>(size),
                    static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()),
                    fieldCount, format, assumedTopFieldFirst};
}

std::string CachePath(const CacheKey& key)
{
    const nlohmann::json name = {key.scriptPath, key.fieldCount, key.format, FieldOrderName(key.assumedTopFieldFirst)};
    return (fs::path(UserCacheFolder()) / (StableHash(name.dump()) + ".metrics")).string();
}

CacheRead ReadCache(const std::string& path, const CacheKey& key)
{
    std::error_code code;
    if (!fs::exists(path, code))
        return {};
    const auto ignored = [&](const std::string& why) {
        return CacheRead{{}, {}, "The metrics cache \"" + path + "\" " + why + "; the clip is measured again"};
    };
    // A cache of this key is its header line and one record a field: more than that, with room for
    // the longest header, is no cache of this clip, and is not read into memory.
    const std::size_t fields = static_cast<std::size_t>(std::max(key.fieldCount, 0));
    const std::size_t expected = KeyToJson(key).dump().size() + 1 + fields * kRecordBytes + kCountBytes
        + (fields / 2 + Schema::kVideoFramesPerCycle) * kLongestOutputCombBytes;
    std::string bytes;
    try {
        bytes = Project::ReadFileBytes(path, expected + kHeaderSlack);
    } catch (const std::exception& e) {
        return ignored(std::string("cannot be read (") + e.what() + ")");
    }
    const std::size_t headerEnd = bytes.find('\n');
    nlohmann::json header;
    try {
        header = nlohmann::json::parse(bytes.substr(0, headerEnd == std::string::npos ? bytes.size() : headerEnd));
    } catch (const nlohmann::json::exception&) {
        return ignored("is damaged");
    }
    int version = 0;
    for (const int known : {kCacheVersion, kCacheWithoutLocalDiffs, kCacheWithoutOutputCombs})
        if (header == KeyToJson(key, known))
            version = known;
    if (version == 0)
        return ignored("is for another version of the script or clip");
    const bool withOutputCombs = version != kCacheWithoutOutputCombs;
    const bool withLocalDiffs = version == kCacheVersion;
    const std::size_t count = static_cast<std::size_t>(key.fieldCount);
    const std::size_t recordBytes = withLocalDiffs ? kRecordBytes : kRecordBytesWithoutLocalDiff;
    const std::size_t recordsEnd = headerEnd == std::string::npos ? bytes.size() : headerEnd + 1 + count * recordBytes;
    std::optional<OutputCombCache> outputCombs = OutputCombCache{};
    int damagedCombs = 0;
    if (headerEnd == std::string::npos || bytes.size() < recordsEnd)
        outputCombs.reset();
    else if (withOutputCombs)
        outputCombs = ReadOutputCombs(bytes, recordsEnd, damagedCombs);
    else if (bytes.size() != recordsEnd)
        outputCombs.reset();
    if (!outputCombs)
        return ignored("is damaged (wrong length)");

    CacheRead read;
    read.outputCombs = std::move(*outputCombs);
    if (!withLocalDiffs) {
        read.message = "The metrics cache \"" + path
            + "\" was written before local differences were measured; the clip is measured again";
        return read;
    }
    read.measures.resize(count);
    int damaged = 0;
    const char* record = bytes.data() + headerEnd + 1;
    for (std::size_t f = 0; f < count; ++f, record += kRecordBytes) {
        FieldMeasure& measure = read.measures[f];
        double values[kValuesPerRecord];
        std::memcpy(values, record + 1, sizeof values);
        measure = {values[0], values[1], values[2], record[0] == 1, values[3]};
        if (measure.measured && !HasValidValues(measure)) {
            measure.measured = false;
            ++damaged;
        }
    }
    if (damaged > 0)
        read.message = "The metrics cache \"" + path + "\" held " + std::to_string(damaged)
            + " damaged values; those fields are measured again";
    if (damagedCombs > 0)
        read.message += (read.message.empty() ? "The metrics cache \"" + path + "\" held " : "; and ")
            + std::to_string(damagedCombs) + " damaged output combs; those frames are measured again";
    return read;
}

void WriteCache(const std::string& path, const CacheKey& key, const std::vector<FieldMeasure>& measures,
                const OutputCombCache& outputCombs)
{
    Project::CreateFolderFor(path);
    std::string bytes = KeyToJson(key).dump() + "\n";
    bytes.reserve(bytes.size() + measures.size() * kRecordBytes);
    for (const FieldMeasure& measure : measures) {
        bytes.push_back(measure.measured ? 1 : 0);
        const double values[kValuesPerRecord] = {measure.combPrevious, measure.combNext, measure.diff,
                                                 measure.localDiff};
        bytes.append(reinterpret_cast<const char*>(values), sizeof values);
    }
    uint32_t count = 0;
    for (const auto& entry : outputCombs)
        count += entry.first.size() <= 255 ? 1 : 0;
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const auto& [picture, comb] : outputCombs) {
        if (picture.size() > 255)
            continue; // no key is this long; it would not read back
        bytes.push_back(static_cast<char>(picture.size()));
        bytes += picture;
        bytes.append(reinterpret_cast<const char*>(&comb), sizeof comb);
    }
    Project::WriteOwnFileAtomically(path, bytes);
}

} // namespace Analysis

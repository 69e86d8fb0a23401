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

namespace Analysis {

namespace {

namespace fs = std::filesystem;

constexpr int kCacheVersion = 2; // 2: the field order joined the key
// Per field: one byte (measured or not), then the three values as IEEE doubles in the machine's
// byte order (the cache is a local file; a file from another machine fails the key anyway).
constexpr std::size_t kRecordBytes = 1 + 3 * sizeof(double);
// How much longer than the expected size a file may be and still be read, for a message that tells
// a damaged cache from one of another clip.
constexpr std::size_t kHeaderSlack = 64 * 1024;

const char* FieldOrderName(std::optional<bool> assumedTopFieldFirst)
{
    return !assumedTopFieldFirst ? "stated" : *assumedTopFieldFirst ? "top first" : "bottom first";
}

nlohmann::json KeyToJson(const CacheKey& key)
{
    return {{"fieldloom_metrics", kCacheVersion}, {"script", key.scriptPath}, {"size", key.scriptSize},
            {"modified", key.scriptModified},     {"fields", key.fieldCount}, {"format", key.format},
            {"field_order", FieldOrderName(key.assumedTopFieldFirst)}};
}

// FNV-1a: a file name for a path that stays the same from run to run.
std::string StableHash(const std::string& text)
{
    uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string UserCacheFolder()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "fieldloom").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".cache" / "fieldloom").string();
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
        return CacheRead{{}, "The metrics cache \"" + path + "\" " + why + "; the clip is measured again"};
    };
    // A cache of this key is its header line and one record a field: more than that, with room for
    // the longest header, is no cache of this clip, and is not read into memory.
    const std::size_t expected = KeyToJson(key).dump().size() + 1 + static_cast<std::size_t>(std::max(key.fieldCount, 0)) * kRecordBytes;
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
    if (header != KeyToJson(key))
        return ignored("is for another version of the script or clip");
    const std::size_t count = static_cast<std::size_t>(key.fieldCount);
    if (headerEnd == std::string::npos || bytes.size() - headerEnd - 1 != count * kRecordBytes)
        return ignored("is damaged (wrong length)");

    CacheRead read;
    read.measures.resize(count);
    int damaged = 0;
    const char* record = bytes.data() + headerEnd + 1;
    for (std::size_t f = 0; f < count; ++f, record += kRecordBytes) {
        FieldMeasure& measure = read.measures[f];
        double values[3];
        std::memcpy(values, record + 1, sizeof values);
        measure = {values[0], values[1], values[2], record[0] == 1};
        if (measure.measured && !HasValidValues(measure)) {
            measure.measured = false;
            ++damaged;
        }
    }
    if (damaged > 0)
        read.message = "The metrics cache \"" + path + "\" held " + std::to_string(damaged)
            + " damaged values; those fields are measured again";
    return read;
}

void WriteCache(const std::string& path, const CacheKey& key, const std::vector<FieldMeasure>& measures)
{
    Project::CreateFolderFor(path);
    std::string bytes = KeyToJson(key).dump() + "\n";
    bytes.reserve(bytes.size() + measures.size() * kRecordBytes);
    for (const FieldMeasure& measure : measures) {
        bytes.push_back(measure.measured ? 1 : 0);
        const double values[3] = {measure.combPrevious, measure.combNext, measure.diff};
        bytes.append(reinterpret_cast<const char*>(values), sizeof values);
    }
    Project::WriteOwnFileAtomically(path, bytes);
}

} // namespace Analysis

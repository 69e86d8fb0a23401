// The metrics cache: the measures of a clip's fields kept in a file so that a clip is analysed once.
// It is keyed by what makes the fields what they are (the script's path, size and modification time,
// the field count and the format); a cache whose key differs, that cannot be read, or that holds
// values no filter makes, is never trusted: the reader says why and the fields are measured again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Cadence.h"

namespace Analysis {

struct CacheKey {
    std::string scriptPath; // absolute
    uint64_t scriptSize = 0;
    int64_t scriptModified = 0; // nanoseconds of the file clock
    int fieldCount = 0;
    std::string format; // the field clip's format name and size, e.g. "YUV420P8 720x240"
    bool operator==(const CacheKey& other) const;
};

// The key of a script as it is on disk now, or the reason it cannot be read (error).
std::optional<CacheKey> KeyOfScript(const std::string& scriptPath, int fieldCount, const std::string& format,
                                    std::string& error);

// Where a clip's cache lives: beside a saved project (PROJECT.ivtc.metrics), else in
// $XDG_CACHE_HOME/fieldloom/ (or ~/.cache/fieldloom/), named after the script's absolute path.
std::string CachePath(const std::string& projectPath, const std::string& scriptPath);

struct CacheRead {
    std::vector<FieldMeasure> measures; // empty when the cache is absent or not trusted
    std::string message;                // why it was not trusted or what was dropped; empty when all is well
};

// An absent cache is no message. Fields whose stored values are damaged (NaN, out of range) come
// back unmeasured, with a message that counts them.
CacheRead ReadCache(const std::string& path, const CacheKey& key);

// Writes the key and the measures so that a failure leaves the old cache intact, creating the folder;
// throws std::runtime_error with the reason.
void WriteCache(const std::string& path, const CacheKey& key, const std::vector<FieldMeasure>& measures);

} // namespace Analysis

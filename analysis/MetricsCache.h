// The metrics cache: the measures of a clip's fields kept in a file so that a clip is analysed once,
// with the combs of the output frames that were measured on the output (keyed by what makes each
// picture, OutputComb.h's PictureKey), so that a decision taken again is not measured again.
// It is keyed by what makes the fields what they are (the script's path, size and modification time,
// the field count, the format and the field order they were split in); a cache whose key differs,
// that cannot be read, or that holds values no filter makes, is never trusted: the reader says why and
// the fields are measured again. There is one cache per clip, in the user's cache folder, whatever
// project (saved, unsaved, written by the command line to any name) the clip belongs to.
#pragma once

#include <cstdint>
#include <map>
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
    // The order the fields were split in when the clip states none (the project's assumption); no
    // value when the clip's frames state their own.
    std::optional<bool> assumedTopFieldFirst;
    bool operator==(const CacheKey& other) const;
};

// The key of a script as it is on disk now, or the reason it cannot be read (error).
std::optional<CacheKey> KeyOfScript(const std::string& scriptPath, int fieldCount, const std::string& format,
                                    std::optional<bool> assumedTopFieldFirst, std::string& error);

// Where a clip's cache lives: in $XDG_CACHE_HOME/fieldloom/ (or ~/.cache/fieldloom/), named after the
// key's script path, field count, format and field order, so that an edit of the script replaces its
// cache while another split of its clip keeps one of its own.
std::string CachePath(const CacheKey& key);

// The combs of output frames measured on the output, by the key of their picture (at most 255 bytes).
using OutputCombCache = std::map<std::string, double>;

struct CacheRead {
    std::vector<FieldMeasure> measures; // empty when the cache is absent or not trusted
    OutputCombCache outputCombs;
    std::string message;                // why it was not trusted or what was dropped; empty when all is well
};

// An absent cache is no message. Fields whose stored values are damaged (NaN, out of range) come
// back unmeasured, and damaged output combs are left out, with a message that counts them. A cache
// written before output combs were kept has none; one written before local differences were
// measured gives its output combs and no measures, with a message, so that the clip is measured again.
CacheRead ReadCache(const std::string& path, const CacheKey& key);

// Writes the key, the measures and the output combs so that a failure leaves the old cache intact,
// creating the folder; throws std::runtime_error with the reason.
void WriteCache(const std::string& path, const CacheKey& key, const std::vector<FieldMeasure>& measures,
                const OutputCombCache& outputCombs = {});

} // namespace Analysis

// The metrics cache's reading, as the window and the batch analyser read it at every open: any file
// may be refused (with a message) or read; nothing may crash, what it reads holds only values a
// filter makes (the local difference included), and what was read writes and reads back the same.
//
// The input is a whole file when its first byte is even; otherwise it is what follows the header and
// the fields' records of a cache of this target's clip, so that the output combs' part is explored
// behind a key that matches.
#include <cstdint>
#include <fstream>
#include <string>

#include "analysis/MetricsCache.h"
#include "fuzz/FuzzSupport.h"

namespace {

using FuzzSupport::Require;

constexpr int kFields = 20;

// The key of a script of the target's own, the same for every input.
const Analysis::CacheKey& Key()
{
    static const Analysis::CacheKey key = [] {
        const std::string script = FuzzSupport::Folder().File("film.vpy");
        std::ofstream(script) << "clip frames=10\noutput\n";
        std::string error;
        const std::optional<Analysis::CacheKey> made = Analysis::KeyOfScript(script, kFields, "GRAY8 16x8", true, error);
        Require(made.has_value());
        return *made;
    }();
    return key;
}

// The header and the fields' records of a cache of the key, with every field measured.
const std::string& Records()
{
    static const std::string records = [] {
        const std::string path = FuzzSupport::Folder().File("records.metrics");
        const std::vector<Analysis::FieldMeasure> measures(kFields,
                                                           Analysis::FieldMeasure{0.25, 0.5, 0.125, true, 0.375});
        Analysis::WriteCache(path, Key(), measures);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.substr(0, bytes.size() - 4); // without the count of its (no) output combs
    }();
    return records;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = FuzzSupport::Folder().File("input.metrics");
    WriteFile(path, !input.empty() && input[0] % 2 == 1 ? Records() + input.substr(1) : input);
    const Analysis::CacheRead read = Analysis::ReadCache(path, Key());
    Require(read.measures.empty() || read.measures.size() == static_cast<std::size_t>(kFields));
    for (const Analysis::FieldMeasure& measure : read.measures)
        Require(!measure.measured || Analysis::HasValidValues(measure));
    for (const auto& [picture, comb] : read.outputCombs)
        Require(picture.size() <= 255 && comb >= 0 && comb <= 1);
    if (read.measures.empty())
        return 0;

    const std::string again = FuzzSupport::Folder().File("again.metrics");
    Analysis::WriteCache(again, Key(), read.measures, read.outputCombs);
    const Analysis::CacheRead back = Analysis::ReadCache(again, Key());
    Require(back.message.empty() && back.outputCombs == read.outputCombs && back.measures.size() == read.measures.size());
    for (std::size_t f = 0; f < read.measures.size(); ++f) {
        const Analysis::FieldMeasure& was = read.measures[f];
        const Analysis::FieldMeasure& is = back.measures[f];
        Require(is.measured == was.measured);
        Require(!was.measured
                || (is.combPrevious == was.combPrevious && is.combNext == was.combNext && is.diff == was.diff
                    && is.localDiff == was.localDiff));
    }
    return 0;
}

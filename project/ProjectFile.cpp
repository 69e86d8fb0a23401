// The .ivtc project file: its reading within limits and its atomic writing.
#include "project/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "project/Compression.h"
#include "project/Schema.h"

namespace Project {
namespace {

using nlohmann::json;

using Schema::kActiveCycleKey;
using Schema::kGarbageKey;
using Schema::kScriptFileKey;
// The default deflate level of the library.
constexpr int kCompressionLevel = -1;
// The JSON library's id of a value of the wrong type, so that the cycle's own conversion reports
// exactly as the library's would.
constexpr int kTypeErrorWrongType = 302;
constexpr const char* kTextTooLarge = "the project's text is larger than 64 MiB";
constexpr const char* kNestedTooDeep = "the document is nested deeper than 256 levels";
constexpr const char* kOutOfMemory = "there is not enough memory to read the project";

// Builds the document from the JSON library's parse events as the library's own builder does (the
// later of two equal keys wins), and refuses nesting beyond kNestingLimit before going deeper. What
// was built is released without claiming memory when the parse fails.
class DocumentBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    DocumentBuilder() = default;
    ~DocumentBuilder() { ReleaseDocument(m_Root); }
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    json Take() { return std::move(m_Root); }

    bool null() { return Add(nullptr) != nullptr; }
    bool boolean(bool value) { return Add(value) != nullptr; }
    bool number_integer(number_integer_t value) { return Add(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return Add(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return Add(value) != nullptr; }
    bool string(string_t& value) { return Add(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return Add(json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return Open(json::object()); }
    bool start_array(std::size_t) { return Open(json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(string_t& key)
    {
        m_Member = &(*m_Open.back())[key];
        // A repeated key replaces the earlier value, which goes the releasing way too.
        ReleaseDocument(*m_Member);
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    json* Add(json value)
    {
        if (m_Open.empty()) {
            m_Root = std::move(value);
            return &m_Root;
        }
        json& container = *m_Open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *m_Member = std::move(value);
        return m_Member;
    }
    bool Open(json container)
    {
        if (m_Open.size() >= static_cast<std::size_t>(kNestingLimit))
            throw std::runtime_error(kNestedTooDeep);
        m_Open.push_back(Add(std::move(container)));
        return true;
    }
    bool Close()
    {
        m_Open.pop_back();
        return true;
    }

    json m_Root;
    std::vector<json*> m_Open;
    json* m_Member = nullptr;
};

// Lack of memory anywhere in reading a project is the read's failure with a message that says so.
template <typename Read>
auto WithMemoryReported(Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemory);
    }
}

} // namespace

std::string SerializeDocument(const json& document)
{
    return document.dump(-1, ' ', false, json::error_handler_t::strict);
}

json ParseDocument(const std::string& text)
{
    if (text.size() > kTextLimit)
        throw std::runtime_error(kTextTooLarge);
    // The library skips a leading UTF-8 byte-order mark by itself; comments stay errors.
    DocumentBuilder builder;
    json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    return builder.Take();
}

void ReleaseDocument(json& document) noexcept
{
    if (document.is_array()) {
        auto& elements = document.get_ref<json::array_t&>();
        while (!elements.empty()) {
            ReleaseDocument(elements.back());
            elements.pop_back();
        }
    } else if (document.is_object()) {
        auto& members = document.get_ref<json::object_t&>();
        while (!members.empty()) {
            const auto last = std::prev(members.end());
            ReleaseDocument(last->second);
            members.erase(last);
        }
    }
    document = nullptr;
}

json ReadProjectFile(const std::string& path)
{
    return WithMemoryReported([&] {
        // A file longer than the decompression accepts is refused by it, with its message, after
        // reading no more than one byte beyond what it accepts.
        std::string text;
        {
            const std::string bytes = ReadFileBytes(path, kDecompressionLimit / 2);
            try {
                text = DecompressString(bytes.data(), bytes.size(), kDecompressionLimit, kTextLimit);
            } catch (const TextLimitExceeded&) {
                throw std::runtime_error(kTextTooLarge);
            }
        }
        return ParseDocument(text);
    });
}

void WriteProjectFile(const std::string& path, const json& document)
{
    const std::string text = SerializeDocument(document);
    WriteFileAtomically(path, CompressString(text.data(), text.size(), kCompressionLevel));
}

int32_t ActiveCycleValue(const json& value)
{
    using Limits = std::numeric_limits<int32_t>;
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer: {
        const int64_t number = value.get<int64_t>();
        return number < Limits::min() ? Limits::min()
             : number > Limits::max() ? Limits::max()
                                      : static_cast<int32_t>(number);
    }
    case json::value_t::number_unsigned: {
        const uint64_t number = value.get<uint64_t>();
        return number > static_cast<uint64_t>(Limits::max()) ? Limits::max() : static_cast<int32_t>(number);
    }
    case json::value_t::number_float: {
        // A float read from text is always finite; one set in memory might not be.
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return 0;
        return number <= Limits::min() ? Limits::min()
             : number >= Limits::max() ? Limits::max()
                                       : static_cast<int32_t>(number);
    }
    default:
        throw json::type_error::create(kTypeErrorWrongType,
                                       std::string("type must be number, but is ") + value.type_name(), &value);
    }
}

StoredProject ReadStoredProject(const std::string& path)
{
    return WithMemoryReported([&] {
        json document = ReadProjectFile(path);
        const DocumentRelease release(document);
        StoredProject project;
        // The inserting lookup, so that a missing member fails as a null of the wrong type; the
        // document is dropped on failure, and on success both members were there already.
        json& garbage = document[kGarbageKey];
        project.activeCycle = ActiveCycleValue(garbage[kActiveCycleKey]);
        project.scriptFile = garbage[kScriptFileKey].get<std::string>();
        project.document = std::move(document);
        return project;
    });
}

int32_t CycleWithinClip(int32_t cycle, int fieldCount)
{
    return std::clamp(cycle, int32_t{0}, static_cast<int32_t>(std::max(fieldCount, 0) / Schema::kFieldsPerCycle));
}

void RecordActiveCycle(json& document, int32_t activeCycle)
{
    document[kGarbageKey][kActiveCycleKey] = static_cast<int64_t>(activeCycle);
}

} // namespace Project

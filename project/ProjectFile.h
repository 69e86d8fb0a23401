// The .ivtc project file: the project document as compact JSON text in one zlib stream. Shared by the
// tool and the IVTC filter plugin, which read it with the same code and limits. Failures raise
// exceptions (std::runtime_error, or the JSON library's own) that carry the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "project/FileAccess.h"

namespace Project {

constexpr std::size_t kDecompressionLimit = 1'000'000'000;
// Bounds on what a document may be, far beyond any real project (a ten-hour clip is about 13 MB of
// text and four levels deep) and low enough that reading one can neither exhaust the memory (the
// text bounds what its values take) nor the stack (the JSON library serialises and copies
// recursively).
constexpr std::size_t kTextLimit = 64 * 1024 * 1024;
constexpr int kNestingLimit = 256;

// The document as compact JSON: keys in byte order, UTF-8 written as it is, invalid UTF-8 an error.
std::string SerializeDocument(const nlohmann::json& document);

// Strict JSON: one value, optional surrounding whitespace and a leading UTF-8 byte-order mark. A
// text longer than kTextLimit fails with "the project's text is larger than 64 MiB", arrays and
// objects nested deeper than kNestingLimit with "the document is nested deeper than 256 levels"
// (std::runtime_error); bad JSON with the JSON library's parse error. A failure releases what was
// built so far as ReleaseDocument does.
nlohmann::json ParseDocument(const std::string& text);

// Empties the document from its leaves up, so that destroying it claims no memory. The JSON
// library's own destruction first copies every member of a container into a new list, which can
// fail for lack of memory in a destructor and end the program; a large document is dropped through
// this on every path that may run short of memory. The recursion is as deep as the document, which
// ParseDocument bounds.
void ReleaseDocument(nlohmann::json& document) noexcept;

// Releases the document it watches when it goes out of scope.
class DocumentRelease {
public:
    explicit DocumentRelease(nlohmann::json& document) noexcept : m_Document(document) {}
    ~DocumentRelease() { ReleaseDocument(m_Document); }
    DocumentRelease(const DocumentRelease&) = delete;
    DocumentRelease& operator=(const DocumentRelease&) = delete;

private:
    nlohmann::json& m_Document;
};

// Read, decompress and parse a project file (the filter plugin's kRawProjectArgument 0). Failing for
// lack of memory raises std::runtime_error with "there is not enough memory to read the project".
nlohmann::json ReadProjectFile(const std::string& path);

// Serialise, compress and write a document atomically.
void WriteProjectFile(const std::string& path, const nlohmann::json& document);

// What opening a project takes from its file.
struct StoredProject {
    nlohmann::json document;
    int32_t activeCycle = 0;
    std::string scriptFile;
};

// Reads the file and takes the active cycle and the script path from the document, with the
// failures and messages of an open. The document is returned as the file held it.
StoredProject ReadStoredProject(const std::string& path);

// kActiveCycleKey as a 32-bit cycle: any JSON number, a fraction truncated towards zero and a value
// beyond the 32-bit range clamped to it; false 0, true 1. Anything else raises the JSON library's type
// error "type must be number, but is " and the type name.
int32_t ActiveCycleValue(const nlohmann::json& value);

// The cycle within the range the tool lets the user reach, 0 to fieldCount / 10; a stored value beyond
// it (a hand-edited file, a clip that has become shorter) is clamped to it.
int32_t CycleWithinClip(int32_t cycle, int fieldCount);

// Stores the cycle at kGarbageKey.kActiveCycleKey, creating the object and the member when
// missing; the JSON library's type error when the document or kGarbageKey is not an object
// (a null document becomes one).
void RecordActiveCycle(nlohmann::json& document, int32_t activeCycle);

} // namespace Project

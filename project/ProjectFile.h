// The .ivtc project file: the project document as compact JSON text in one zlib stream. Shared by the
// tool and the IVTC filter plugin, which read it with the same code and limits. Failures raise
// exceptions (std::runtime_error, or the JSON library's own) that carry the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace Project {

constexpr std::size_t kDecompressionLimit = 1'000'000'000;

// The document as compact JSON: keys in byte order, UTF-8 written as it is, invalid UTF-8 an error.
std::string SerializeDocument(const nlohmann::json& document);

// Strict JSON: one value, optional surrounding whitespace and a leading UTF-8 byte-order mark.
nlohmann::json ParseDocument(const std::string& text);

// The whole file; the message names the reason (the system's error text).
std::string ReadFileBytes(const std::string& path);

// Replaces the file at path with bytes so that a failure at any point leaves the old file as it was:
// the bytes go to a temporary file in the same folder, which is flushed, synced and renamed over the
// target (the file a symbolic link points to), keeping the old file's permissions. The temporary file
// is removed on failure; the message names the step and the system's error text.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Read, decompress and parse a project file (the filter plugin's rawproject 0).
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

// "active_cycle" as a 32-bit cycle: any JSON number, a fraction truncated towards zero and a value
// beyond the 32-bit range clamped to it; false 0, true 1. Anything else raises the JSON library's type
// error "type must be number, but is " and the type name.
int32_t ActiveCycleValue(const nlohmann::json& value);

// Stores the cycle at "project_garbage"."active_cycle", creating the object and the member when
// missing; the JSON library's type error when the document or "project_garbage" is not an object
// (a null document becomes one).
void RecordActiveCycle(nlohmann::json& document, int32_t activeCycle);

} // namespace Project

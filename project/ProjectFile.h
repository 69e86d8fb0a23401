// The .ivtc project file: the project document as compact JSON text in one zlib stream. Shared by the
// tool and the IVTC filter plugin, which read it with the same code and limits. Failures raise
// exceptions (std::runtime_error, or the JSON library's own) that carry the message.
#pragma once

#include <cstddef>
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
// target. The temporary file is removed on failure.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Read, decompress and parse a project file (the filter plugin's rawproject 0).
nlohmann::json ReadProjectFile(const std::string& path);

// Serialise, compress and write a document atomically.
void WriteProjectFile(const std::string& path, const nlohmann::json& document);

} // namespace Project

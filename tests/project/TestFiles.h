// Files as bytes for tests to write and read back (a file written this way also seeds the project-file
// fuzz target), a member's name as a project file spells it, and the message an action fails with.
#pragma once

#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/rig/FuzzSeeds.h"

namespace TestFiles {

// A member's name with its colon, as the file spells it: "key":
inline std::string JsonMember(const char* key)
{
    return std::string("\"") + key + "\":";
}

// Every file a test writes this way is a project file (or a broken one) for the code to read, and so
// also a seed of the project-file fuzz target.
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    FuzzSeeds::Save("ProjectFile", bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The message of what the action raises; "(no error)" when it raises nothing.
template <typename Action>
std::string ErrorOf(Action action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace TestFiles

// A fresh folder per test for the files a test writes, removed with everything in it afterwards, and
// the bytes of files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/rig/FuzzSeeds.h"

namespace TestFiles {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fieldloom-project-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_Path = made;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return (m_Path / name).string(); }

    // Every name in the folder, to see that no temporary file was left behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path m_Path;
};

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

} // namespace TestFiles

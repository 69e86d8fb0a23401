// A new empty folder for the files one test writes, removed with everything in it afterwards. It is
// made with mkdtemp under ::testing::TempDir(), so two folders never share a name: not two in one
// test, nor those of tests running side by side.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace TestRig {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "scratch-XXXXXX").string();
        // A test that went on without its folder would write wherever its relative paths lead.
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "Cannot make a scratch folder " + pattern);
        // Absolute and without "//", so that paths the code under test builds compare equal to Path().
        m_Path = std::filesystem::absolute(pattern).lexically_normal();
    }
    // A folder that cannot be removed is left to the test program's own temporary folder, which goes
    // at the end of the run; throwing here would end the program.
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path() const { return m_Path.string(); }
    std::string Path(const std::string& relative) const { return (m_Path / relative).string(); }

    // Writes the file, with the folders it lies in.
    void AddFile(const std::string& relative, const std::string& content = "") const
    {
        std::filesystem::create_directories((m_Path / relative).parent_path());
        std::ofstream(m_Path / relative, std::ios::binary) << content;
    }
    void AddFolder(const std::string& relative) const { std::filesystem::create_directories(m_Path / relative); }

    // Every name in the folder, in name order, to see that no temporary file was left behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_Path;
};

} // namespace TestRig

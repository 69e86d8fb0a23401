// The fuzz targets' starting corpus is made by the tests: an input a test gives the code under test
// is also saved as a seed of the target that fuzzes that code, when FIELDLOOM_FUZZ_SEEDS names a
// folder (tools/fuzz.sh sets it). Otherwise nothing is written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace FuzzSeeds {

// Saves bytes as a seed of the target (fuzz/<target>Fuzz.cpp), named by their hash so that a test
// run twice adds nothing.
inline void Save(const std::string& target, const std::string& bytes)
{
    const char* root = std::getenv("FIELDLOOM_FUZZ_SEEDS");
    if (!root || !*root)
        return;
    const std::filesystem::path folder = std::filesystem::path(root) / target;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    char name[32];
    std::snprintf(name, sizeof name, "%016zx", std::hash<std::string>{}(bytes));
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace FuzzSeeds

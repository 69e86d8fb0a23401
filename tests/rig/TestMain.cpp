// The main of every test program: each run gets a fresh temporary folder of its own, and TMPDIR points
// there for the whole run, so ::testing::TempDir(), std::filesystem::temp_directory_path() and the
// programs a test starts all write inside it. CTest runs every test case in a process of its own, so
// tests running side by side (ctest -j) or from two checkouts on one machine never share a file name.
// The folder goes away with everything in it when the run ends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "fieldloom-test-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "Cannot make a temporary folder under %s: set TMPDIR to a writable folder.\n",
            pattern.c_str());
        return 2;
    }
    const std::filesystem::path folder = pattern;
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("TEST_TMPDIR", (folder / "").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder, error);
    return result;
}

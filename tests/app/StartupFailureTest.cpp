// The program without a usable VapourSynth: it ends with a failure status before any window opens
// (no display is needed), and what it writes names the cause and the fix, also in the start-up error
// file for a user who started it from a desktop launcher.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

struct StartupCase {
    const char* what;
    const char* libraryFolder; // LD_LIBRARY_PATH of the program
    const char* reason;
};

TEST(StartupFailureTest, NamesTheCauseAndTheFix)
{
    const StartupCase cases[] = {
        {"no VSScript library", FIELDLOOM_EMPTY_FOLDER,
         "VapourSynth's libvapoursynth-script.so.0 was not found: install VapourSynth, or add its lib folder to "
         "LD_LIBRARY_PATH"},
        {"a VSScript that gives no API", FIELDLOOM_NO_API_VSSCRIPT_DIR,
         "VapourSynth's Python module could not be loaded: check that PYTHONPATH holds the site-packages of the "
         "Python that VapourSynth was built for"},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.libraryFolder == std::string(FIELDLOOM_EMPTY_FOLDER)) {
            if (void* installed = dlopen("libvapoursynth-script.so.0", RTLD_LAZY)) {
                dlclose(installed);
                continue; // the loader finds an installed VapourSynth on its default path
            }
        }
        TestRig::ScratchFolder state;
        const std::string command = std::string("env LD_LIBRARY_PATH=") + c.libraryFolder + " XDG_STATE_HOME=" +
                                    state.Path("") + " " + FIELDLOOM_BINARY + " 2>&1 >/dev/null";
        FILE* program = popen(command.c_str(), "r");
        ASSERT_NE(program, nullptr);
        std::string printed;
        char buffer[512];
        while (size_t got = fread(buffer, 1, sizeof buffer, program))
            printed.append(buffer, got);
        const int status = pclose(program);
        ASSERT_TRUE(WIFEXITED(status)) << printed;
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string expected = std::string("Failed to initialize VSScript library\n") + c.reason + "\n";
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(TestFiles::ReadBytes(state.Path("fieldloom/startup-error.txt")), expected);
    }
}

} // namespace

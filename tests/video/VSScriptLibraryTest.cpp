// Finding VapourSynth without LD_LIBRARY_PATH or PYTHONPATH: the VSScript library of the folder
// recorded when building is opened after the loader's own search fails, its Python module's folder
// goes onto PYTHONPATH, and a good start removes the start-up error file an earlier one left. The
// recorded folder here is the project's own core's; the program is not linked with a core.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/rig/ScratchFolder.h"
#include "video/VSScriptLibrary.h"

namespace {

TEST(VSScriptLibraryTest, TheBuildTimeFolderIsTriedAfterTheLoadersSearch)
{
    if (void* installed = dlopen("libvapoursynth-script.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(installed);
        GTEST_SKIP() << "a VSScript library is loaded already";
    }
    if (void* installed = dlopen("libvapoursynth-script.so.0", RTLD_LAZY)) {
        dlclose(installed);
        GTEST_SKIP() << "the loader finds an installed VapourSynth on its own";
    }
    const TestRig::ScratchFolder scratch;
    scratch.AddFolder("empty");
    scratch.AddFolder("site-packages");
    ASSERT_EQ(setenv("XDG_STATE_HOME", scratch.Path("state").c_str(), 1), 0);
    unsetenv("PYTHONPATH");

    // Not in the recorded folder either: the message names it. (This goes first: once a library is
    // open, the loader finds it by its name.)
    const Video::VapourSynthApis missing = Video::AcquireVapourSynth({scratch.Path("empty"), ""});
    EXPECT_EQ(missing.vsapi, nullptr);
    EXPECT_EQ(missing.error, "VapourSynth's libvapoursynth-script.so.0 was not found: install VapourSynth, or add "
                             "its lib folder to LD_LIBRARY_PATH (it is not in " +
                                 scratch.Path("empty") + ", where it was when Fieldloom was built)");

    // An earlier start failed and left its reason.
    scratch.AddFile("state/fieldloom/startup-error.txt", "Failed to initialize VSScript library\n");
    const Video::VapourSynthApis found =
        Video::AcquireVapourSynth({FIELDLOOM_MINICORE_DIR, scratch.Path("site-packages")});
    ASSERT_NE(found.vsapi, nullptr) << found.error;
    EXPECT_NE(found.vssapi, nullptr);
    EXPECT_EQ(found.error, "");
    const char* pythonPath = std::getenv("PYTHONPATH");
    EXPECT_EQ(pythonPath ? std::string(pythonPath) : "", scratch.Path("site-packages"));
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("state/fieldloom/startup-error.txt")));
    unsetenv("XDG_STATE_HOME");
}

TEST(VSScriptLibraryTest, PythonPathGetsTheFolderAtItsEndOnce)
{
    const struct {
        const char* pythonPath;
        const char* result;
    } cases[] = {
        {nullptr, "/vs/site-packages"},
        {"", "/vs/site-packages"},
        {"/mine", "/mine:/vs/site-packages"},
        {"/mine:/other", "/mine:/other:/vs/site-packages"},
        {"/vs/site-packages", "/vs/site-packages"},
        {"/mine:/vs/site-packages:/other", "/mine:/vs/site-packages:/other"},
        {"/vs/site-packages/sub", "/vs/site-packages/sub:/vs/site-packages"},
        {"/vs/site", "/vs/site:/vs/site-packages"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video::PythonPathWith(c.pythonPath, "/vs/site-packages"), c.result)
            << (c.pythonPath ? c.pythonPath : "(unset)");
}

} // namespace

// The files the tool tries for its own copy of the IVTC filter plugin, in order, from where the build
// and the install put it: a program of the build tree takes the plugin built beside it first, an
// installed one the installed copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rig/ScratchFolder.h"
#include "video/IvtcPluginLocation.h"

namespace {

TEST(IvtcPluginLocationTest, CandidatesFollowWhereTheProgramRuns)
{
    const TestRig::ScratchFolder scratch;
    scratch.AddFolder("build");
    scratch.AddFolder("prefix/bin");
    const std::string build = scratch.Path("build");
    const std::string built = build + "/plugin/libfieldloom_ivtc.so";
    const struct {
        const char* what;
        Video::IvtcPluginPlaces places;
        std::vector<std::string> candidates;
    } cases[] = {
        {"run from the build tree", {build, "", "/opt/vs/lib", build, built},
         {built, "/opt/vs/lib/vapoursynth/libfieldloom_ivtc.so", scratch.Path("lib/vapoursynth/libfieldloom_ivtc.so")}},
        {"installed, VapourSynth found when building", {scratch.Path("prefix/bin"), "", "/opt/vs/lib", build, built},
         {"/opt/vs/lib/vapoursynth/libfieldloom_ivtc.so", scratch.Path("prefix/lib/vapoursynth/libfieldloom_ivtc.so"),
          built}},
        {"installed into a chosen folder", {scratch.Path("prefix/bin"), "/plugins", "", build, built},
         {"/plugins/libfieldloom_ivtc.so", scratch.Path("prefix/lib/vapoursynth/libfieldloom_ivtc.so"), built}},
        {"nothing known", {"", "", "", "", ""}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video::IvtcPluginCandidates(c.places), c.candidates) << c.what;
}

} // namespace

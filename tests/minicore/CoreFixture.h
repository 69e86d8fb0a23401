// Every test of the core starts and ends with nothing alive, and ends with no double release.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "minicore/MiniCoreTesting.h"
#include "vsabi/VapourSynth4.h"

// C linkage makes this declaration link to the unmangled name of the function.
extern "C" const VSSCRIPTAPI* getVSScriptAPI(int version);

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown compares with this value, so double releases counted before this test don't
        // fail it.
        m_DoubleReleasesAtStart = MiniCoreTesting::DoubleReleases();
        vssapi = getVSScriptAPI(VSSCRIPT_API_VERSION);
        // A fatal failure here leaves SetUp before the null pointer is used. The test body is then
        // skipped but TearDown still runs, which is why it checks core first.
        ASSERT_NE(vssapi, nullptr);
        vsapi = vssapi->getVSAPI(VAPOURSYNTH_API_VERSION);
        ASSERT_NE(vsapi, nullptr);
        core = vsapi->createCore(ccfDisableAutoLoading);
    }

    void TearDown() override
    {
        // The core has to go before the count is taken, as it is one of the objects counted.
        if (core)
            vsapi->freeCore(core);
        const MiniCoreTesting::LiveObjects live = MiniCoreTesting::Live();
        EXPECT_TRUE(live.AllZero()) << "alive: maps " << live.maps << ", nodes " << live.nodes << ", frames "
                                    << live.frames << ", cores " << live.cores << ", scripts " << live.scripts
                                    << ", functions " << live.functions << ", planes " << live.planes;
        EXPECT_EQ(MiniCoreTesting::DoubleReleases(), m_DoubleReleasesAtStart + m_ExpectedDoubleReleases);
    }

    // Sets the number instead of adding to it, so a test calls this once with its total. The call
    // may come after the releases, because the number is read in TearDown.
    void ExpectDoubleReleases(int count) { m_ExpectedDoubleReleases = count; }

    // A clip from std or resize; fails the test with the error text when there is none.
    VSNode* Invoke(const char* pluginId, const char* function, VSMap* args)
    {
        // Takes over args: the map is freed here and the caller must not use it again. The
        // returned node is the caller's to free or to pass on.
        VSMap* result = vsapi->invoke(vsapi->getPluginByID(pluginId, core), function, args);
        vsapi->freeMap(args);
        // Passing an error pointer lets the read of a missing clip return null; without one it
        // would abort the process.
        int error = 0;
        VSNode* node = vsapi->mapGetNode(result, "clip", 0, &error);
        // The text belongs to the result map, so it is used before that map is freed.
        const char* message = vsapi->mapGetError(result);
        EXPECT_EQ(message, nullptr) << message;
        vsapi->freeMap(result);
        return node;
    }

    // The error text of an invoke that must fail.
    std::string InvokeError(const char* pluginId, const char* function, VSMap* args)
    {
        VSMap* result = vsapi->invoke(vsapi->getPluginByID(pluginId, core), function, args);
        vsapi->freeMap(args);
        const char* message = vsapi->mapGetError(result);
        // Copied into a string because the message dies with the map.
        std::string text = message ? message : "(no error)";
        vsapi->freeMap(result);
        return text;
    }

    VSNode* BlankClip(uint32_t format, int width, int height, int length, std::initializer_list<double> color = {})
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapSetInt(args, "format", format, maReplace);
        vsapi->mapSetInt(args, "width", width, maReplace);
        vsapi->mapSetInt(args, "height", height, maReplace);
        vsapi->mapSetInt(args, "length", length, maReplace);
        // Appending builds an array with one value per plane. With an empty list the key stays
        // unset and the filter uses its default colour.
        for (double value : color)
            vsapi->mapSetFloat(args, "color", value, maAppend);
        return Invoke("com.vapoursynth.std", "BlankClip", args);
    }

    // Consumes clip, so the caller must neither use nor free it afterwards. This lets calls be
    // nested without naming the clips in between.
    VSNode* SetFieldBased(VSNode* clip, int value)
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", clip, maReplace);
        vsapi->mapSetInt(args, "value", value, maReplace);
        return Invoke("com.vapoursynth.std", "SetFieldBased", args);
    }

    VSNode* SeparateFields(VSNode* clip)
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapConsumeNode(args, "clip", clip, maReplace);
        return Invoke("com.vapoursynth.std", "SeparateFields", args);
    }

    const VSSCRIPTAPI* vssapi = nullptr;
    const VSAPI* vsapi = nullptr;
    VSCore* core = nullptr;

private:
    int m_DoubleReleasesAtStart = 0;
    int m_ExpectedDoubleReleases = 0;
};

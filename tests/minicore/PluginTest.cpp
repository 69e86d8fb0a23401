// Loading plugins into the core and calling their functions.
#include "CoreFixture.h"
#include "project/Schema.h"

#include <cstdlib>
#include <functional>

using Schema::kPluginIdentifier;

namespace {

// Loads a small plugin library into cores, by path and from the autoload folder, and calls plugin
// functions through the API's invoke. Arguments travel in a map, and the result map holds either
// the returned clip or an error text, which the tests compare with the expected wording. To prove
// that a loaded plugin really works, its Invert is run over a clip of known level and one sample
// is read back. The built-in plugins are checked for identifiers, signatures and order.
constexpr const char* kTestPluginId = "org.fieldloom.minicoretest";

class PluginTest : public CoreTest {
protected:
    std::string LoadPlugin(const std::string& path)
    {
        VSMap* args = vsapi->createMap();
        vsapi->mapSetData(args, "path", path.c_str(), -1, dtUtf8, maReplace);
        VSMap* result = vsapi->invoke(vsapi->getPluginByNamespace("std", core), "LoadPlugin", args);
        vsapi->freeMap(args);
        // The text is copied into a string because it belongs to the result map, which is freed
        // next. An empty string means that the plugin was loaded.
        const std::string error = vsapi->mapGetError(result) ? vsapi->mapGetError(result) : "";
        vsapi->freeMap(result);
        return error;
    }

    // The first sample of frame 0 of the test plugin's Invert over a grey BlankClip of level 10.
    int InvertedSample(VSCore* onCore)
    {
        // The core is a parameter so that autoloading cores can be checked as well. For 8-bit
        // samples the expected result is 255 - 10 = 245.
        VSMap* args = vsapi->createMap();
        vsapi->mapSetInt(args, "format", pfGray8, maReplace);
        vsapi->mapSetFloat(args, "color", 10, maReplace);
        VSMap* result = vsapi->invoke(vsapi->getPluginByID("com.vapoursynth.std", onCore), "BlankClip", args);
        vsapi->freeMap(args);
        args = vsapi->createMap();
        // The reference from mapGetNode goes straight into the argument map, so there is no clip
        // to free here.
        vsapi->mapConsumeNode(args, "clip", vsapi->mapGetNode(result, "clip", 0, nullptr), maReplace);
        vsapi->freeMap(result);
        result = vsapi->invoke(vsapi->getPluginByID(kTestPluginId, onCore), "Invert", args);
        vsapi->freeMap(args);
        // With no error output a failed call aborts the program here, rather than giving a null
        // node to getFrame.
        VSNode* inverted = vsapi->mapGetNode(result, "clip", 0, nullptr);
        vsapi->freeMap(result);
        const VSFrame* frame = vsapi->getFrame(0, inverted, nullptr, 0);
        const int sample = vsapi->getReadPtr(frame, 0)[0];
        vsapi->freeFrame(frame);
        vsapi->freeNode(inverted);
        return sample;
    }
};

TEST_F(PluginTest, BuiltInPluginsHaveTheRealIdentifiersAndSignatures)
{
    VSPlugin* std = vsapi->getPluginByID("com.vapoursynth.std", core);
    ASSERT_NE(std, nullptr);
    EXPECT_STREQ(vsapi->getPluginNamespace(std), "std");
    EXPECT_EQ(vsapi->getPluginByNamespace("std", core), std);
    VSPlugin* resize = vsapi->getPluginByNamespace("resize", core);
    ASSERT_NE(resize, nullptr);
    EXPECT_STREQ(vsapi->getPluginID(resize), "com.vapoursynth.resize");
    EXPECT_EQ(vsapi->getPluginByID(kPluginIdentifier, core), nullptr);
    EXPECT_STREQ(vsapi->getPluginFunctionArguments(vsapi->getPluginFunctionByName("SeparateFields", std)),
                 "clip:vnode;tff:int:opt;modify_duration:int:opt;");
    EXPECT_STREQ(vsapi->getPluginFunctionArguments(vsapi->getPluginFunctionByName("SetFieldBased", std)),
                 "clip:vnode;value:int;");
    EXPECT_NE(vsapi->getPluginFunctionByName("Spline36", resize), nullptr);
    // A null plugin starts the enumeration; passing the last one found continues it.
    EXPECT_EQ(vsapi->getNextPlugin(nullptr, core), std);
    EXPECT_EQ(vsapi->getNextPlugin(std, core), resize);
}

struct InvokeCase {
    const char* function;
    // Gets the API, the argument map and a clip as parameters, so the lambdas in the table need no
    // captures.
    std::function<void(const VSAPI*, VSMap*, VSNode*)> fill;
    const char* expectedError;
};

TEST_F(PluginTest, InvokeChecksArgumentsAgainstTheSignature)
{
    const InvokeCase cases[] = {
        {"SeparateFields", [](const VSAPI*, VSMap*, VSNode*) {}, "SeparateFields: argument clip is required"},
        {"BlankClip", [](const VSAPI* a, VSMap* m, VSNode*) { a->mapSetInt(m, "bogus", 1, maReplace); },
         "BlankClip: no argument(s) named bogus"},
        {"BlankClip", [](const VSAPI* a, VSMap* m, VSNode*) { a->mapSetData(m, "width", "9", 1, dtUtf8, maReplace); },
         "BlankClip: argument width is not of the correct type"},
        {"BlankClip",
         [](const VSAPI* a, VSMap* m, VSNode*) {
             // Two appends under one key make a value of two elements, which an argument that is
             // not an array must refuse.
             a->mapSetInt(m, "width", 8, maAppend);
             a->mapSetInt(m, "width", 9, maAppend);
         },
         "BlankClip: argument width is not of array type but more than one value was supplied"},
        {"BlankClip", [](const VSAPI* a, VSMap* m, VSNode*) { a->mapSetInt(m, "width", -4, maReplace); },
         "BlankClip: invalid width"},
        {"SetFieldBased", [](const VSAPI* a, VSMap* m, VSNode* clip) { a->mapSetNode(m, "clip", clip, maReplace); },
         "SetFieldBased: argument value is required"},
        {"NoSuchFunction", [](const VSAPI*, VSMap*, VSNode*) {}, "Function 'NoSuchFunction' not found in com.vapoursynth.std"},
    };
    VSNode* clip = BlankClip(pfGray8, 8, 8, 1);
    for (const InvokeCase& c : cases) {
        // A new map for each case keeps the arguments of an earlier one out of the next check.
        VSMap* args = vsapi->createMap();
        c.fill(vsapi, args, clip);
        EXPECT_EQ(InvokeError("com.vapoursynth.std", c.function, args), c.expectedError);
    }
    vsapi->freeNode(clip);
}

TEST_F(PluginTest, APluginLibraryLoadsByPathOnce)
{
    EXPECT_EQ(LoadPlugin(MINICORE_TEST_PLUGIN), "");
    VSPlugin* plugin = vsapi->getPluginByID(kTestPluginId, core);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(vsapi->getPluginNamespace(plugin), "minicoretest");
    EXPECT_EQ(InvertedSample(core), 245);

    // rfind with position 0 gives 0 just when the message starts with this text; whatever follows
    // the identifier is not compared.
    EXPECT_EQ(LoadPlugin(MINICORE_TEST_PLUGIN).rfind(std::string("Plugin ") + MINICORE_TEST_PLUGIN + " already loaded (" +
                                                      kTestPluginId + ")", 0),
              0u);
    // The reason after the prefix comes from the system's loader and can vary, so it is left out
    // of the comparison.
    EXPECT_EQ(LoadPlugin("/nonexistent/plugin.so").rfind("Failed to load /nonexistent/plugin.so. Error given: ", 0), 0u);
}

TEST_F(PluginTest, NewCoresAutoloadThePluginFolder)
{
    // Set just around the creation of the two cores. The folder must be read by then, as the
    // variable is gone before the plugins are looked up.
    setenv("MINICORE_PLUGIN_DIR", MINICORE_TEST_PLUGIN_DIR, 1);
    VSCore* autoloading = vsapi->createCore(0);
    VSCore* optedOut = vsapi->createCore(ccfDisableAutoLoading);
    unsetenv("MINICORE_PLUGIN_DIR");
    ASSERT_NE(vsapi->getPluginByID(kTestPluginId, autoloading), nullptr);
    EXPECT_EQ(InvertedSample(autoloading), 245);
    // Both cores were made with the same folder set, so the flag alone accounts for the
    // difference.
    EXPECT_EQ(vsapi->getPluginByID(kTestPluginId, optedOut), nullptr);
    vsapi->freeCore(autoloading);
    vsapi->freeCore(optedOut);
}

} // namespace

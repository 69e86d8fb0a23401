// Runs the IVTC plugin on the project's own core: test-pattern clips from scripts, the plugin loaded by
// path through std.LoadPlugin, and frames fetched synchronously. Everything the fixture makes is
// released before each test ends, and the test then checks that the core holds no live object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "minicore/TestPattern.h"
#include "vsabi/VapourSynth4.h"

struct FrameDeleter {
    const VSAPI* vsapi;
    void operator()(const VSFrame* frame) const { vsapi->freeFrame(frame); }
};
using FramePtr = std::unique_ptr<const VSFrame, FrameDeleter>;

struct IvtcResult {
    VSNode* clip = nullptr; // owned by the fixture; null on failure
    std::string error;
};

class IvtcCoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Output 0 of a script in the core's own format; the script's core becomes the current one.
    VSNode* EvaluateClip(const std::string& scriptText);
    // A test-pattern clip: clipSettings as the script's clip statement takes them, telecined with
    // 2:3 pulldown from phase 0 when asked.
    VSNode* PatternClip(const std::string& clipSettings, bool telecined);
    VSNode* SeparateFields(VSNode* clip);
    // The fields with _Field set to fieldValue on every frame, or removed when there is none.
    VSNode* OverrideFieldProperty(VSNode* fields, std::optional<int> fieldValue);
    // Calls fieldloom.IVTC on the current core, loading the plugin into it first.
    IvtcResult Ivtc(VSNode* clip, const std::string& projectFile, std::optional<int64_t> rawProject = 1);
    // As Ivtc, failing the test when the filter refuses the arguments.
    VSNode* IvtcClip(VSNode* clip, const std::string& projectText);

    FramePtr GetFrame(VSNode* node, int n);
    // The error text of a frame request that is expected to fail.
    std::string GetFrameError(VSNode* node, int n);

    std::optional<int64_t> IntProperty(const VSFrame* frame, const char* key, int index = 0) const;
    std::optional<std::string> DataProperty(const VSFrame* frame, const char* key) const;
    std::vector<int64_t> IntArrayProperty(const VSFrame* frame, const char* key) const;
    // Decodes the film frame and field parity drawn into one row of plane 0 (8-bit clips).
    TestPattern::Reading ReadCodeRow(const VSFrame* frame, int row) const;
    // Every sample of every plane equal; the message names the first difference.
    testing::AssertionResult SamePixels(const VSFrame* actual, const VSFrame* expected) const;

    VSCore* CurrentCore() const { return m_Core; }

    const VSAPI* m_VSAPI = nullptr;

private:
    VSNode* Keep(VSNode* node);
    VSMap* InvokeOnCurrentCore(const char* pluginId, const char* function, VSMap* args);

    const VSSCRIPTAPI* m_ScriptApi = nullptr;
    std::vector<VSScript*> m_Scripts;
    std::vector<VSNode*> m_Nodes;
    VSCore* m_Core = nullptr;
    std::vector<VSCore*> m_CoresWithPlugin;
};

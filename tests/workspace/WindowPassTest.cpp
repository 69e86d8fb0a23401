// The analysis pass in the window yields to the user, on the project's core with the project's plugin:
// while keys are in use it asks the Metrics filter for nothing (not even in the frame of
// Ctrl+Shift+A, nor in a frame of a key before that key's pictures), and once the user has been idle
// a moment it measures the whole clip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/PassThrottle.h"
#include "minicore/MiniCoreTesting.h"
#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace {

TEST(WindowPassTest, AsksForNothingWhileKeysAreInUseAndMeasuresTheClipOnceIdle)
{
    TestRig::ScratchFolder folder;
    // The metrics cache goes to the user's cache folder: the test's own, so that the pass has work.
    setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1);
    setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
    const std::string path = folder.Path() + "/telecined.vpy";
    std::ofstream(path) << "clip format=YUV420P8 width=160 height=64 frames=100 field_order=tff\npulldown phase=0\n"
                        << "load_plugin " << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
    TestRig::HeadlessRig rig;
    auto layer = std::make_shared<ExampleLayer>();
    layer->NewProject(path);
    ASSERT_NE(layer->m_FieldNode, nullptr);

    rig.SetModifiers(true, true);
    rig.Press({Key::A});
    rig.RunFrame(layer);
    rig.SetModifiers(false);
    ASSERT_TRUE(layer->m_Analysis && layer->m_Analysis->pass) << "Ctrl+Shift+A starts a pass";
    const VSNode* metrics = layer->m_Analysis->metrics;
    EXPECT_EQ(MiniCoreTesting::FrameRequests(metrics), 0) << "the frame of the key asked for measures";

    // Right and Left in turn, a key in every frame: the user is busy all along, however fast the
    // frames run, and the fetches of the cycles they step to come and go.
    for (int frame = 0; frame < 200; ++frame) {
        rig.Press({frame % 2 == 0 ? Key::RightArrow : Key::LeftArrow});
        rig.RunFrame(layer);
    }
    EXPECT_EQ(MiniCoreTesting::FrameRequests(metrics), 0) << "the pass asked for measures while keys were in use";
    ASSERT_TRUE(layer->m_Analysis->pass);
    EXPECT_TRUE(layer->m_Analysis->pass->Progress().running) << "the pass waits for the user; it has not ended";
    EXPECT_EQ(layer->m_Analysis->pass->Progress().measured, 0);

    // No input: once the user counts as idle the pass goes on to its end. Bounded only so that a
    // broken pass cannot hang the test.
    const auto giveUp = std::chrono::steady_clock::now() + Analysis::kUserBusyFor + std::chrono::seconds(60);
    while (!layer->CurrentAnalysis() && std::chrono::steady_clock::now() < giveUp) {
        rig.RunFrame(layer);
        if (layer->m_Analysis->pass)
            layer->m_Analysis->pass->WaitForResult(std::chrono::milliseconds(5));
    }
    ASSERT_NE(layer->CurrentAnalysis(), nullptr) << "the pass never went on once the user was idle";
    EXPECT_EQ(layer->CurrentAnalysis()->cycles.size(), 20u);
    EXPECT_GE(MiniCoreTesting::FrameRequests(metrics), 200) << "every field measured";
}

} // namespace

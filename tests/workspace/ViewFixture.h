// A workspace with a clip "loaded" by hand (images, sizes and a document, no core), run frame by frame
// in the headless rig, with the cells' screen rectangles taken from the last frame's draw data.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Walnut/Image.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/DrawDataReader.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace ViewsTest {

// The dark outline around label boxes and output borders.
constexpr ImU32 kOutlineColor = 0xFF141414;

// A cell's label box: in the cell's top-left corner, its text at a fifth of the cell's height (at most
// 64 px); the box reaches from the cell's corner to rightMargin beyond the text and to the bottom of
// the text line, margins scaled with the font (4 px left of the text and 5 px below the line's top at
// full size).
inline void ExpectCornerLabelBox(const Quad& cell, const Quad& box, const char* text, float rightMargin)
{
    const float size = std::min(64.0f, std::floor(cell.Height() * 0.2f));
    const float scale = size / 64.0f;
    const ImVec2 ts = g_LabelFont->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    // The cell's corners are read back from its vertices, which rounds in the last bits.
    constexpr float tolerance = 0.01f;
    EXPECT_NEAR(box.min.x, cell.min.x, tolerance);
    EXPECT_NEAR(box.min.y, cell.min.y, tolerance);
    EXPECT_NEAR(box.max.x, cell.min.x + 4.0f * scale + ts.x + rightMargin * scale, tolerance);
    EXPECT_NEAR(box.max.y, cell.min.y - 5.0f * scale + ts.y, tolerance);
}

class ViewFixture : public ::testing::Test {
protected:
    ViewFixture()
    {
        // A thick outline without anti-aliasing is one plain quad per side, which the reader can
        // measure; filled rectangles, images and text are drawn the same either way.
        ImGui::GetStyle().AntiAliasedLines = false;
    }

    // A document of fieldCount fields in the default cadence.
    static nlohmann::json DefaultDocument(int fieldCount)
    {
        nlohmann::json document = Project::CreateDocument("clip.vpy");
        Project::AppendDefaultCadence(document, 0, fieldCount);
        return document;
    }

    // Shows the given cycle of a clip of fieldCount fields, with every field and output slot holding an
    // image and an output clip of 4 frames for every cycle the keys reach.
    void Load(nlohmann::json document, int fieldCount, int cycle)
    {
        layer->m_Project = std::move(document);
        layer->m_FieldCount = fieldCount;
        layer->m_ActiveCycle = cycle;
        layer->m_OutputWidth = 640;
        layer->m_OutputHeight = 360;
        layer->m_OutputFrameCount = (fieldCount / Schema::kFieldsPerCycle + 1) * Schema::kOutputFramesPerCycle;
        for (auto& image : layer->m_FieldImages)
            image = std::make_shared<Walnut::Image>(8, 4, Walnut::PixelFormat::Rgba8);
        for (auto& image : layer->m_OutputImages)
            image = std::make_shared<Walnut::Image>(8, 8, Walnut::PixelFormat::Rgba8);
        Frame();
        Frame();
    }

    // An analysis session of the field clip as it is (none), holding these measures, made ready in a
    // frame.
    void AttachAnalysis(std::vector<Analysis::FieldMeasure> measures)
    {
        auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
        session->clip = layer->m_Fetch.generations.Current(Video::Clip::Fields);
        session->fieldCount = static_cast<int>(measures.size());
        session->measures = std::move(measures);
        session->state.Opened(true);
        layer->m_Analysis = std::move(session);
        Frame();
        ASSERT_NE(layer->CurrentAnalysis(), nullptr);
    }

    void Frame()
    {
        RunFrame();
        m_TappedInLastFrame = false;
    }

    // Taps the keys together in one frame; the frame's draw data is then the one of that frame.
    void PressInFrame(const std::vector<int>& keys)
    {
        // The library samples the keys at the start of a frame, so a key tapped in the frame just
        // before would read as held down, not pressed again, without a frame in between to release it.
        if (m_TappedInLastFrame)
            RunFrame();
        for (const int key : keys)
            rig.Press({key});
        RunFrame();
        m_TappedInLastFrame = true;
    }

    std::vector<Quad> Quads() const { return ReadQuads(*rig.DrawData()); }

    // The screen rectangle of a cell in the last frame; no value when the cell was not drawn.
    std::optional<Quad> FieldCell(int slot) const { return ImageQuad(Quads(), *layer->m_FieldImages[slot]); }
    std::optional<Quad> OutputCell(int k) const { return ImageQuad(Quads(), *layer->m_OutputImages[k]); }

    // Puts the mouse over the cell and runs a frame, so that the next frame's keys act on it.
    void HoverField(int slot) { HoverOver(FieldCell(slot)); }
    void HoverOutput(int k) { HoverOver(OutputCell(k)); }

    // The tooltip of the last frame, without spaces.
    std::string Tooltip() const { return TooltipText(*rig.DrawData()); }

    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();

private:
    void RunFrame() { rig.RunFrame(layer); }

    void HoverOver(const std::optional<Quad>& cell)
    {
        ASSERT_TRUE(cell) << "the cell is not drawn";
        rig.MoveMouse(cell->Center());
        Frame();
    }

    bool m_TappedInLastFrame = false;
};

} // namespace ViewsTest

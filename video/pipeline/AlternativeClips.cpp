// The pictures of the alternatives row: for each row, the cycle's and the next cycle's fields through
// the IVTC filter under the row's decisions, its frames asked for asynchronously and packed on the
// core's threads into staged pixels, as the output strip's are.
#include <algorithm>
#include <string>

#include "analysis/Alternatives.h"
#include "diagnostics/Diagnostics.h"
#include "project/PlanInput.h"
#include "video/ClipSteps.h"
#include "video/pipeline/PictureStaging.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/AlternativesState.h"
#include "workspace/ExampleLayer.h"

namespace {

// The window's fields of the script's clip, split as the field clip is, through the filter with the
// row's input, for display; null when a step failed (it said why).
VSNode* MakeAlternativeClip(ExampleLayer& layer, const Project::PlanInput& input, const Analysis::AlternativeWindow& window)
{
    VSNode* source = Video::ScriptOutputClip(*layer.m_VSSAPI, layer.m_Script);
    if (!source)
        return nullptr;
    VSCore* core = layer.m_VSSAPI->getCore(layer.m_Script);
    VSNode* fields = Video::TrimClip(*layer.m_VSAPI, core, layer.SeparateFields(core, source), window.firstField,
                                     window.fieldCount);
    VSNode* ivtc = Video::ApplyIvtc(*layer.m_VSAPI, core, fields, input, layer.m_IvtcPluginCandidates);
    return Video::ToDisplayRgb(layer, core, ivtc, "The alternatives' clip");
}

} // namespace

void ExampleLayer::UpdateAlternativePictures(const Analysis::Alternatives& alternatives)
{
    AlternativesState& state = *m_Alternatives;
    for (Video::FrameResult& result : state.fetcher->TakeArrived()) {
        for (AlternativeClip& clip : state.clips) {
            if (clip.generation != result.key.generation || !state.staging)
                continue;
            if (result.Failed()) {
                // Said once for the clip: its other frames fail alike.
                if (clip.error.empty())
                    Diagnostics::Write(result.error);
                clip.error = result.error;
                continue;
            }
            const auto k = static_cast<std::size_t>(result.key.frame);
            clip.pictures[k] = std::make_shared<Walnut::Image>(Video::StagedPixelsOf(result, *state.staging));
            clip.freezeLabels[k] = std::move(result.freezeLabel);
        }
    }

    state.rowInputs.clear();
    if (!m_Script || !m_FieldNode || m_FrameError)
        return;
    // A clip is known by what it is made from: the fields of this field clip, under these decisions.
    const std::string fieldClip = std::to_string(m_Fetch.generations.Current(Video::Clip::Fields)) + "\n";
    for (const Analysis::AlternativeRow& row : alternatives.rows) {
        const Project::PlanInput input = Analysis::WindowPlanInput(m_Project, row.writes, m_ActiveCycle, m_FieldCount);
        const std::string madeFrom = fieldClip + Project::EncodePlanInput(input);
        state.rowInputs.push_back(madeFrom);
        AlternativeClip* clip = state.Find(madeFrom);
        if (!clip) {
            AlternativeClip made;
            made.madeFrom = madeFrom;
            made.generation = state.nextGeneration++;
            made.node = MakeAlternativeClip(*this, input, Analysis::WindowOf(m_ActiveCycle, m_FieldCount));
            clip = &state.Keep(std::move(made));
        }
        if (!clip->node || clip->requested)
            continue;
        clip->requested = true;
        const VSVideoInfo& info = *m_VSAPI->getVideoInfo(clip->node);
        const int frames = std::min({info.numFrames, static_cast<int>(row.frames.size()), Schema::kVideoFramesPerCycle});
        Video::StagingFor(state.staging, info.width, info.height)->KeepFree(state.fetcher->InFlight().size() + frames);
        for (int k = 0; k < frames; ++k)
            state.fetcher->Request({clip->generation, Video::Clip::Output, k}, clip->node, {info.width, info.height, true},
                                   Video::PackInto(state.staging));
    }
}

const AlternativeClip* ExampleLayer::AlternativePicturesOf(std::size_t row)
{
    if (!m_Alternatives || row >= m_Alternatives->rowInputs.size())
        return nullptr;
    return m_Alternatives->Find(m_Alternatives->rowInputs[row]);
}

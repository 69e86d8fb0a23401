// A script evaluated and given its first reads in one plain step over the API tables: its core's frame
// cache capped, its output clip looked for, and the seek check read from it before anything else asks
// it for frames. A load runs the step in place; a reload runs it on a worker of its own
// (ScriptReloader), since the script's evaluation and the seek check (which evaluates it once more and
// reads frames) can take seconds, while the last good clip stays on screen. The new script has a core of
// its own, so nothing on it is shared with the clips the UI thread reads meanwhile.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "video/ClipSteps.h"
#include "video/LatestJob.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

// Owns the evaluated script until Release hands it on, so that a result nobody takes (a reload
// superseded or cancelled) frees its script.
class CheckedScript {
public:
    CheckedScript(const VSSCRIPTAPI& vssapi, ScriptEvaluation evaluation)
        : m_VSSAPI(&vssapi), m_Evaluation(std::move(evaluation))
    {
    }
    ~CheckedScript()
    {
        if (m_Evaluation.script)
            m_VSSAPI->freeScript(m_Evaluation.script);
    }
    CheckedScript(CheckedScript&& other) noexcept
        : setsOutput(other.setsOutput), sourceWarning(std::move(other.sourceWarning)), m_VSSAPI(other.m_VSSAPI),
          m_Evaluation(std::exchange(other.m_Evaluation, {}))
    {
    }
    CheckedScript& operator=(CheckedScript&& other) noexcept
    {
        if (this != &other) {
            if (m_Evaluation.script)
                m_VSSAPI->freeScript(m_Evaluation.script);
            m_VSSAPI = other.m_VSSAPI;
            m_Evaluation = std::exchange(other.m_Evaluation, {});
            setsOutput = other.setsOutput;
            sourceWarning = std::move(other.sourceWarning);
        }
        return *this;
    }
    CheckedScript(const CheckedScript&) = delete;
    CheckedScript& operator=(const CheckedScript&) = delete;

    const ScriptEvaluation& Evaluation() const { return m_Evaluation; }
    // The evaluation, whose script the caller frees from now on.
    ScriptEvaluation Release() { return std::exchange(m_Evaluation, {}); }

    // The script ran and sets an output clip at index 0.
    bool setsOutput = false;
    // The seek check's warning about the script's source (Video::CheckSeeking).
    std::optional<std::string> sourceWarning;

private:
    const VSSCRIPTAPI* m_VSSAPI;
    ScriptEvaluation m_Evaluation;
};

// Evaluates the script file (Video::EvaluateScript) and, when it ran and sets an output clip, caps its
// core's frame cache at coreCacheBytes and checks how its source seeks. Runs on any thread.
CheckedScript EvaluateAndCheck(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, const std::string& path,
                               int64_t coreCacheBytes);

// The reloads in flight: the newest counts; one superseded or cancelled frees its script.
class ScriptReloader : public LatestJob<CheckedScript> {
public:
    using LatestJob::LatestJob;
};

} // namespace Video

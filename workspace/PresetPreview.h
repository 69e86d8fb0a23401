// The state of the preview with presets: whether it is on, the build in flight (the presets run off
// the UI thread, since Python may take long), and the clip it made, which the views show in place of
// the plain output. The toggle is off whenever a project is opened; the ExampleLayer methods of
// video/pipeline/PresetPreview.cpp turn it on (asking first for presets this user has not run) and
// build the clip.
#pragma once

#include <future>
#include <optional>

#include "video/PresetClip.h"
#include "vsabi/VapourSynth4.h"

struct PresetPreview {
    PresetPreview() = default;
    PresetPreview(const PresetPreview&) = delete;
    PresetPreview& operator=(const PresetPreview&) = delete;
    // Waits for a build in flight; the clip must have been released (Stop) while the API was there.
    ~PresetPreview()
    {
        if (build && build->valid())
            build->wait();
    }

    bool on = false;
    // The presets running on a worker thread, over a reference to the output it owns.
    std::optional<std::future<Video::PresetClip>> build;
    // The preview made showable (a reference of ours), or null while there is none.
    VSNode* clip = nullptr;

    // Waits for a build in flight and releases what it made and the clip: before the script or the
    // output clip goes.
    void Stop(const VSAPI& vsapi)
    {
        if (build && build->valid()) {
            Video::PresetClip made = build->get();
            if (made.clip)
                vsapi.freeNode(made.clip);
        }
        build.reset();
        if (clip)
            vsapi.freeNode(clip);
        clip = nullptr;
    }
};

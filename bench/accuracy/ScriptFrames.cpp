// script_frames SCRIPT.vpy: every frame of the script's output 0 on the standard output as raw planar
// samples (each plane's rows without padding, the samples in the machine's byte order), the way
// ffmpeg's rawvideo gives the same format, so that the accuracy evaluation can compare frames byte
// for byte. Runs on the core it is linked with (the project's own).
#include <cstdio>
#include <string>

#include "video/VSScriptLibrary.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: script_frames SCRIPT.vpy > frames.raw\n", stderr);
        return 2;
    }
    const Video::VapourSynthApis apis = Video::AcquireVapourSynth();
    if (!apis.vsapi) {
        std::fprintf(stderr, "script_frames: %s\n", apis.error.c_str());
        return 1;
    }
    VSScript* script = apis.vssapi->createScript(nullptr);
    apis.vssapi->evalSetWorkingDir(script, 1);
    if (apis.vssapi->evaluateFile(script, argv[1]) != 0) {
        std::fprintf(stderr, "script_frames: %s\n", apis.vssapi->getError(script));
        apis.vssapi->freeScript(script);
        return 1;
    }
    VSNode* node = apis.vssapi->getOutputNode(script, 0);
    int status = node ? 0 : 1;
    const int frames = node ? apis.vsapi->getVideoInfo(node)->numFrames : 0;
    for (int n = 0; n < frames && status == 0; ++n) {
        char error[1024] = "";
        const VSFrame* frame = apis.vsapi->getFrame(n, node, error, sizeof error);
        if (!frame) {
            std::fprintf(stderr, "script_frames: frame %d: %s\n", n, error);
            status = 1;
            break;
        }
        const VSVideoFormat* format = apis.vsapi->getVideoFrameFormat(frame);
        for (int plane = 0; plane < format->numPlanes; ++plane) {
            const uint8_t* row = apis.vsapi->getReadPtr(frame, plane);
            const std::size_t rowBytes =
                static_cast<std::size_t>(apis.vsapi->getFrameWidth(frame, plane)) * format->bytesPerSample;
            for (int y = 0; y < apis.vsapi->getFrameHeight(frame, plane); ++y, row += apis.vsapi->getStride(frame, plane))
                std::fwrite(row, 1, rowBytes, stdout);
        }
        apis.vsapi->freeFrame(frame);
    }
    if (node)
        apis.vsapi->freeNode(node);
    apis.vssapi->freeScript(script);
    return status;
}

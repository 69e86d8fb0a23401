// script_frames SCRIPT.vpy [--shuffled SEED]: every frame of the script's output 0 on the standard
// output as raw planar samples (each plane's rows without padding, the samples in the machine's byte
// order), the way ffmpeg's rawvideo gives the same format, so that the accuracy evaluation can compare
// frames byte for byte. With --shuffled the frames are requested in a random order (and written in
// frame order), which shows whether a source gives the same pixels when it must seek. Runs on the core
// it is linked with (the project's own).
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "video/VSScriptLibrary.h"

int main(int argc, char** argv)
{
    const bool shuffled = argc == 4 && std::string(argv[2]) == "--shuffled";
    if (argc != 2 && !shuffled) {
        std::fputs("usage: script_frames SCRIPT.vpy [--shuffled SEED] > frames.raw\n", stderr);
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
    std::vector<int> order(static_cast<std::size_t>(frames));
    std::iota(order.begin(), order.end(), 0);
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(std::stoul(argv[3]))));
    std::vector<std::string> kept(shuffled ? order.size() : 0); // a shuffled run writes in frame order at the end
    for (const int n : order) {
        char error[1024] = "";
        const VSFrame* frame = apis.vsapi->getFrame(n, node, error, sizeof error);
        if (!frame) {
            std::fprintf(stderr, "script_frames: frame %d: %s\n", n, error);
            status = 1;
            break;
        }
        std::string bytes;
        const VSVideoFormat* format = apis.vsapi->getVideoFrameFormat(frame);
        for (int plane = 0; plane < format->numPlanes; ++plane) {
            const uint8_t* row = apis.vsapi->getReadPtr(frame, plane);
            const std::size_t rowBytes =
                static_cast<std::size_t>(apis.vsapi->getFrameWidth(frame, plane)) * format->bytesPerSample;
            for (int y = 0; y < apis.vsapi->getFrameHeight(frame, plane); ++y, row += apis.vsapi->getStride(frame, plane))
                bytes.append(reinterpret_cast<const char*>(row), rowBytes);
        }
        apis.vsapi->freeFrame(frame);
        if (shuffled)
            kept[static_cast<std::size_t>(n)] = std::move(bytes);
        else
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    for (const std::string& bytes : kept)
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (node)
        apis.vsapi->freeNode(node);
    apis.vssapi->freeScript(script);
    return status;
}

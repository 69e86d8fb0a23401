// Real video files for the tests of video sources: the core's test pattern, rendered by a script of
// the core's own format and encoded losslessly (FFV1 in Matroska) by Debian's ffmpeg, with the
// pattern's field order written into the file. Decoding such a file must give the pattern back exactly.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vsabi/VapourSynth4.h"

namespace PatternVideoFile {

// FFmpeg's name of a planar YUV or Gray format of 8-16 bits; empty for others.
inline std::string FfmpegPixelFormat(const VSVideoFormat& format)
{
    const std::string depth = format.bitsPerSample > 8 ? std::to_string(format.bitsPerSample) + "le" : "";
    if (format.colorFamily == cfGray)
        return "gray" + depth;
    if (format.colorFamily != cfYUV || format.sampleType != stInteger)
        return {};
    const char* layout = format.subSamplingW == 1 ? (format.subSamplingH == 1 ? "420" : "422") : "444";
    return std::string("yuv") + layout + "p" + depth;
}

// ffmpeg's setfield value for a _FieldBased value.
inline const char* SetFieldOf(int64_t fieldBased)
{
    return fieldBased == 2 ? "tff" : fieldBased == 1 ? "bff" : "prog";
}

// Renders output 0 of script (the core's format) and encodes it into path; empty, or what went wrong.
inline std::string Write(const VSSCRIPTAPI* vssapi, const std::string& script, const std::string& path)
{
    const VSAPI* vsapi = vssapi->getVSAPI(VAPOURSYNTH_API_VERSION);
    VSScript* handle = vssapi->createScript(nullptr);
    std::string problem;
    VSNode* node = nullptr;
    if (vssapi->evaluateBuffer(handle, script.c_str(), "pattern.vpy") != 0)
        problem = vssapi->getError(handle);
    else if (!(node = vssapi->getOutputNode(handle, 0)))
        problem = "the pattern script has no output";
    const std::string raw = path + ".raw";
    std::string pixelFormat, setField = "prog", size;
    int64_t fpsNum = 0, fpsDen = 1;
    if (node) {
        const VSVideoInfo* vi = vsapi->getVideoInfo(node);
        pixelFormat = FfmpegPixelFormat(vi->format);
        size = std::to_string(vi->width) + "x" + std::to_string(vi->height);
        fpsNum = vi->fpsNum;
        fpsDen = vi->fpsDen;
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        char error[512] = {};
        for (int n = 0; n < vi->numFrames && problem.empty(); ++n) {
            const VSFrame* frame = vsapi->getFrame(n, node, error, sizeof error);
            if (!frame) {
                problem = error;
                break;
            }
            if (n == 0)
                setField = SetFieldOf(vsapi->mapGetInt(vsapi->getFramePropertiesRO(frame), "_FieldBased", 0, nullptr));
            for (int plane = 0; plane < vi->format.numPlanes; ++plane) {
                const uint8_t* row = vsapi->getReadPtr(frame, plane);
                const std::streamsize bytes = vsapi->getFrameWidth(frame, plane) * vi->format.bytesPerSample;
                for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y, row += vsapi->getStride(frame, plane))
                    out.write(reinterpret_cast<const char*>(row), bytes);
            }
            vsapi->freeFrame(frame);
        }
        vsapi->freeNode(node);
    }
    vssapi->freeScript(handle);
    if (problem.empty() && pixelFormat.empty())
        problem = "no ffmpeg pixel format for the pattern's format";
    if (problem.empty()) {
        const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt " + pixelFormat + " -s " +
                                    size + " -r " + std::to_string(fpsNum) + "/" + std::to_string(fpsDen) +
                                    " -i '" + raw + "' -vf setfield=" + setField + " -c:v ffv1 -level 3 '" + path +
                                    "'";
        if (std::system(command.c_str()) != 0)
            problem = "ffmpeg failed: " + command;
    }
    std::remove(raw.c_str());
    return problem;
}

} // namespace PatternVideoFile

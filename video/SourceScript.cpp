// The script Fieldloom writes for a video file, as text; see SourceScript.h.
#include "video/SourceScript.h"

#include <cctype>
#include <filesystem>

#include "project/EncodeScript.h"

namespace Video {

namespace {

// Builds the Python script that opens a video file, and answers the questions around it: whether a
// path names a video, where its script belongs, and whether an existing script opens that video.
// ScriptOpensVideo searches for the same text that SourceScriptText writes around the path, so the
// quoting and the punctuation in the two must change together.
std::string Lowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool IsVideoFile(const std::string& path)
{
    // Only the name is looked at: "/v/EP.MKV" gives ".mkv" and matches, while a file called just
    // ".mkv" has no extension and does not.
    const std::string extension = Lowercase(std::filesystem::path(path).extension().string());
    for (const char* candidate : kVideoFileExtensions)
        if (extension == candidate)
            return true;
    return false;
}

std::string VideoFileExtensionList()
{
    std::string list;
    for (const char* extension : kVideoFileExtensions) {
        std::string upper = extension;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        list += (list.empty() ? "" : ";") + std::string(extension) + ";" + upper;
    }
    return list;
}

std::string ScriptPathForVideo(const std::string& videoPath)
{
    return videoPath + kScriptSuffix;
}

bool ScriptOpensVideo(const std::string& scriptText, const std::string& videoPath)
{
    // The "=" and ")" tie the literal to a whole last argument. A call that passes something more
    // after the path, or puts a space after the "=", does not match.
    return scriptText.find("=" + Project::PythonStringLiteral(videoPath) + ")") != std::string::npos;
}

std::string SourceScriptText(const SourcePlugin& plugin, const std::string& videoPath,
                             const Project::FieldOrderSample& fieldOrders)
{
    std::string text = "# Written by Fieldloom for the video file below; edit it as you like, Fieldloom\n"
                       "# never writes over it.\n"
                       "import vapoursynth as vs\n"
                       "core = vs.core\n"
                       "clip = core." + std::string(plugin.pluginNamespace) + "." + plugin.function + "(" +
                       plugin.fileArgument + "=" + Project::PythonStringLiteral(videoPath) + ")\n";
    if (Project::ScriptMustStateFieldOrder(fieldOrders)) {
        const bool topFieldFirst = Project::MajorityTopFieldFirst(fieldOrders);
        const std::string other = topFieldFirst ? "; 1 is bottom field first.\n" : "; 2 is top field first.\n";
        const std::string stated = topFieldFirst ? "top field first (2)" : "bottom field first (1)";
        // Without a single stated order there is no majority to report, so the note says the order
        // is assumed. Otherwise it gives the counts: 5 top, 1 bottom and 2 none read as "of 8
        // sampled".
        if (fieldOrders.top == 0 && fieldOrders.bottom == 0)
            text += "# The file's frames state no field order: " + stated + " is assumed" + other;
        else
            text += "# The file's frames state different field orders (of " +
                    std::to_string(fieldOrders.top + fieldOrders.bottom + fieldOrders.none) + " sampled, " +
                    std::to_string(fieldOrders.top) + " top field first, " + std::to_string(fieldOrders.bottom) +
                    " bottom field first, " + std::to_string(fieldOrders.none) + " none): " + stated +
                    ", the most common, is stated for the whole clip" + other;
        // Has to stand between the source call, which defines clip, and set_output, so that the
        // clip handed out carries the stated order.
        text += std::string("clip = core.std.SetFieldBased(clip, ") + (topFieldFirst ? "2" : "1") + ")\n";
    }
    return text + "clip.set_output()\n";
}

} // namespace Video

// A video file's name of any bytes, as it goes into the script written for it: the Python string
// holds no control character and reads back as the name, the script has the same lines whatever the
// name, and it is recognised as the script of that file and of no other.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "project/EncodeScript.h"
#include "project/FieldOrder.h"
#include "video/SourceScript.h"

namespace {

using FuzzSupport::Require;

int HexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The string a Python string literal stands for, for the escapes the writer uses; aborts on
// anything else.
std::string Decoded(const std::string& literal)
{
    Require(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        Require(c != '"');
        if (c != '\\') {
            text += c;
            continue;
        }
        Require(i + 2 < literal.size());
        const char escaped = literal[++i];
        if (escaped == 'x') {
            Require(i + 3 < literal.size());
            const int high = HexValue(literal[i + 1]);
            const int low = HexValue(literal[i + 2]);
            Require(high >= 0 && low >= 0);
            text += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            Require(escaped == '\\' || escaped == '"' || escaped == 'n' || escaped == 't' || escaped == 'r');
            text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
        }
    }
    return text;
}

std::size_t Lines(const std::string& text)
{
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string literal = Project::PythonStringLiteral(name);
    for (const char c : literal)
        Require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) != 0x7F);
    Require(Decoded(literal) == name);

    static const std::size_t kPlainLines = Lines(Video::SourceScriptText(Video::kSourcePlugins[0], "v.mkv", Project::FieldOrderSample{}));
    for (const Video::SourcePlugin& plugin : Video::kSourcePlugins) {
        const std::string script = Video::SourceScriptText(plugin, name, Project::FieldOrderSample{});
        Require(Lines(script) == kPlainLines);
        Require(Video::ScriptOpensVideo(script, name));
        Require(!Video::ScriptOpensVideo(script, name + "x"));
        Require(!Video::ScriptOpensVideo(script, "x" + name));
    }
    return 0;
}

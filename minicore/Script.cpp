// The core's own script format: its statements parsed and evaluated into clips and outputs.
#include "minicore/Script.h"

#include <climits>
#include <sstream>
#include <vector>

#include "minicore/PatternSource.h"

namespace MiniCore {

namespace {

constexpr const char* kFfms2Identifier = "com.vapoursynth.ffms2";

// Splits at whitespace, runs of it counting as one gap. A carriage return is whitespace too, so
// lines with Windows endings yield the same tokens.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::istringstream stream(line);
    std::string token;
    while (stream >> token)
        tokens.push_back(token);
    return tokens;
}

struct KeyValue {
    std::string key;
    std::string value;
};

KeyValue SplitKeyValue(const std::string& token)
{
    // Only the first equals sign separates, so "a=b=c" gives key a and value "b=c". An empty value
    // is allowed, an empty key is not.
    const size_t equals = token.find('=');
    if (equals == std::string::npos || equals == 0)
        throw ScriptError{"expected key=value, found '" + token + "'"};
    return {token.substr(0, equals), token.substr(equals + 1)};
}

int64_t ParseInteger(const std::string& text, const std::string& what)
{
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoll stops at the first character it cannot use, so "12x" parses as 12 with used = 2;
    // comparing with the full length rejects it. Empty, non-numeric and overflowing text makes
    // stoll throw, which ends here as well with used = 0.
    if (used == 0 || used != text.size())
        throw ScriptError{what + " must be an integer, not '" + text + "'"};
    return value;
}

int ParseInt(const std::string& text, const std::string& what)
{
    const int64_t value = ParseInteger(text, what);
    // Tested on the 64-bit value, before the cast could lose bits.
    if (value < INT32_MIN || value > INT32_MAX)
        throw ScriptError{what + " is out of range: " + text};
    return static_cast<int>(value);
}

std::vector<int> ParseIntList(const std::vector<std::string>& tokens, size_t first, const std::string& what)
{
    std::vector<int> values;
    for (size_t i = first; i < tokens.size(); ++i) {
        // Spaces and commas both separate: "1,2 3" and "1, 2, 3" give the same list, because empty
        // items are skipped. No numbers at all give an empty list.
        std::stringstream items(tokens[i]);
        std::string item;
        while (std::getline(items, item, ','))
            if (!item.empty())
                values.push_back(ParseInt(item, what));
    }
    return values;
}

class Evaluator {
public:
    explicit Evaluator(VSScript& script) : m_Script(script)
    {
        // The format a clip has when the script names none; the other defaults come from
        // PatternSettings.
        VideoFormatFromId(m_Settings.format, pfYUV420P8);
    }
    // Drops only the evaluator's own reference. Nodes stored as outputs hold separate ones and
    // stay alive.
    ~Evaluator() { ReleaseNode(m_Clip); }

    void Run(const std::string& line)
    {
        const std::vector<std::string> tokens = Tokens(line.substr(0, line.find('#')));
        if (tokens.empty())
            return;
        const std::string& statement = tokens[0];
        if (statement == "clip")
            Clip(tokens);
        else if (statement == "pulldown")
            Pulldown(tokens);
        else if (statement == "video")
            Video(tokens);
        else if (statement == "scenes")
            Settings().plan.sceneStarts = ParseIntList(tokens, 1, "a scene start");
        else if (statement == "fail_frames")
            for (int frame : ParseIntList(tokens, 1, "a failing frame"))
                Settings().failingFrames.insert(frame);
        else if (statement == "vary")
            Vary(tokens);
        else if (statement == "load_plugin")
            LoadPlugin(line, tokens);
        else if (statement == "source")
            Source(line, tokens);
        else if (statement == "apply")
            Apply(tokens);
        else if (statement == "output")
            Output(tokens);
        else if (statement == "raise")
            throw ScriptError{Rest(line, statement)};
        else
            throw ScriptError{"unknown statement '" + statement + "'"};
    }

private:
    PatternSettings& Settings()
    {
        // The node is built from the settings once, so a later change would silently have no
        // effect; it is refused instead. A clip opened by source blocks settings in the same way.
        if (m_Clip)
            throw ScriptError{"clip settings must come before the first apply or output"};
        return m_Settings;
    }

    static std::string Rest(const std::string& line, const std::string& statement)
    {
        // The statement is the first token, so its first occurrence in the line is the word
        // itself. Taking the text from the line rather than the tokens keeps inner spaces: "source
        // /a b.mkv" gives "/a b.mkv". Trailing blanks and a carriage return are trimmed.
        const size_t start = line.find_first_not_of(" \t", line.find(statement) + statement.size());
        if (start == std::string::npos)
            return {};
        const size_t end = line.find_last_not_of(" \t\r");
        return line.substr(start, end - start + 1);
    }

    void Clip(const std::vector<std::string>& tokens)
    {
        PatternSettings& settings = Settings();
        for (size_t i = 1; i < tokens.size(); ++i) {
            const KeyValue kv = SplitKeyValue(tokens[i]);
            if (kv.key == "format") {
                if (!VideoFormatFromName(settings.format, kv.value))
                    throw ScriptError{"unknown format '" + kv.value + "'"};
            } else if (kv.key == "width")
                settings.width = ParseInt(kv.value, "width");
            else if (kv.key == "height")
                settings.height = ParseInt(kv.value, "height");
            else if (kv.key == "frames")
                settings.frames = ParseInt(kv.value, "frames");
            else if (kv.key == "fps") {
                const size_t slash = kv.value.find('/');
                settings.fpsNum = ParseInteger(kv.value.substr(0, slash), "fps");
                settings.fpsDen = slash == std::string::npos ? 1 : ParseInteger(kv.value.substr(slash + 1), "fps");
            } else if (kv.key == "field_order")
                settings.plan.fieldBased = FieldBased(kv.value);
            else if (kv.key == "matrix")
                settings.matrix = ParseInt(kv.value, "matrix");
            else if (kv.key == "seek_slip")
                settings.seekSlip = ParseInt(kv.value, "seek_slip");
            else
                throw ScriptError{"clip has no setting '" + kv.key + "'"};
        }
    }

    // "progressive" and "none" are different results: the first is an explicit 0, the second a
    // marker value of its own.
    static int FieldBased(const std::string& order)
    {
        if (order == "tff")
            return 2;
        if (order == "bff")
            return 1;
        if (order == "progressive")
            return 0;
        if (order == "none")
            return TestPattern::kFieldBasedNone;
        throw ScriptError{"field_order must be tff, bff, progressive or none, not '" + order + "'"};
    }

    void Pulldown(const std::vector<std::string>& tokens)
    {
        // A key that is left out keeps the segment's default. The segment is built and checked
        // locally, so a rejected one never reaches the plan.
        TestPattern::PulldownSegment segment;
        for (size_t i = 1; i < tokens.size(); ++i) {
            const KeyValue kv = SplitKeyValue(tokens[i]);
            if (kv.key == "phase")
                segment.phase = ParseInt(kv.value, "phase");
            else if (kv.key == "from")
                segment.firstFrame = ParseInt(kv.value, "from");
            else
                throw ScriptError{"pulldown has no setting '" + kv.key + "'"};
        }
        if (segment.phase < 0 || segment.phase > 4)
            throw ScriptError{"the pulldown phase must be 0 to 4"};
        std::vector<TestPattern::PulldownSegment>& segments = Settings().plan.pulldown;
        const int previous = segments.empty() ? -1 : segments.back().firstFrame;
        // Keeps the list strictly ascending from frame 0, so each frame from there on falls into
        // exactly one segment. After segments at 0 and 100, another at 100 or 50 is refused.
        if ((segments.empty() && segment.firstFrame != 0) || (!segments.empty() && segment.firstFrame <= previous))
            throw ScriptError{"the first pulldown starts at frame 0 and each later one after the one before"};
        segments.push_back(segment);
    }

    void Video(const std::vector<std::string>& tokens)
    {
        TestPattern::VideoSection section{-1, -1};
        for (size_t i = 1; i < tokens.size(); ++i) {
            const KeyValue kv = SplitKeyValue(tokens[i]);
            if (kv.key == "from")
                section.first = ParseInt(kv.value, "from");
            else if (kv.key == "to")
                section.last = ParseInt(kv.value, "to");
            else
                throw ScriptError{"video has no setting '" + kv.key + "'"};
        }
        if (section.first < 0 || section.last < section.first || section.last >= TestPattern::kVideoFramesLimit)
            throw ScriptError{"video needs from=N to=M, 0 <= N <= M < " + std::to_string(TestPattern::kVideoFramesLimit)};
        Settings().plan.video.push_back(section);
    }

    void Vary(const std::vector<std::string>& tokens)
    {
        for (size_t i = 1; i < tokens.size(); ++i) {
            // Both words may appear in one statement or in several; a flag once set is not cleared
            // again.
            if (tokens[i] == "size")
                Settings().varySize = true;
            else if (tokens[i] == "format")
                Settings().varyFormat = true;
            else
                throw ScriptError{"vary takes size and/or format, not '" + tokens[i] + "'"};
        }
        // The loop does not run without arguments, so the empty statement has to be caught
        // separately.
        if (tokens.size() < 2)
            throw ScriptError{"vary takes size and/or format"};
    }

    void LoadPlugin(const std::string& line, const std::vector<std::string>& tokens)
    {
        if (tokens.size() < 2)
            throw ScriptError{"load_plugin needs a path"};
        std::string error;
        // Loads at once, so the plugin's namespace is available to the statements that follow but
        // not to those before.
        if (!LoadPluginLibrary(m_Script.core, Rest(line, tokens[0]), error))
            throw ScriptError{error};
    }

    VSNode* CurrentClip()
    {
        // Creates the pattern clip on first use, which is the moment the settings become final.
        // The returned pointer is borrowed: m_Clip keeps the reference, and a caller that wants to
        // store the node must add one.
        if (!m_Clip) {
            std::string error;
            m_Clip = CreatePatternNode(m_Settings, m_Script.core, error);
            if (!m_Clip)
                throw ScriptError{error};
        }
        return m_Clip;
    }

    // A video file through the core's ffms2 plugin, found by its identifier as a tool finds it.
    void Source(const std::string& line, const std::vector<std::string>& tokens)
    {
        if (tokens.size() < 2)
            throw ScriptError{"source needs the path of a video file"};
        // Also refuses a second source, since the first has already set m_Clip.
        if (m_Clip)
            throw ScriptError{"source must come before the first apply or output"};
        const std::string path = Rest(line, tokens[0]);
        const VSAPI* vsapi = Api();
        VSMap* args = vsapi->createMap();
        vsapi->mapSetData(args, "source", path.c_str(), static_cast<int>(path.size()), dtUtf8, maReplace);
        m_Clip = InvokeForClip(FindPluginById(m_Script.core, kFfms2Identifier), "Source", args, "source");
    }

    static VSNode* InvokeForClip(VSPlugin* plugin, const std::string& function, VSMap* args, const std::string& name)
    {
        std::string error;
        // The qualification is needed: inside the class, the plain name finds this member and
        // hides the namespace function. This wrapper only turns the error string into a
        // ScriptError.
        VSNode* clip = MiniCore::InvokeForClip(plugin, function, args, name, error);
        if (!clip)
            throw ScriptError{error};
        return clip;
    }

    void Apply(const std::vector<std::string>& tokens)
    {
        // Splits at the first dot, so "resize.Spline36" gives namespace resize and function
        // Spline36. A missing second token is treated like one without a dot.
        const size_t dot = tokens.size() > 1 ? tokens[1].find('.') : std::string::npos;
        if (dot == std::string::npos)
            throw ScriptError{"apply needs namespace.Function"};
        const std::string pluginNamespace = tokens[1].substr(0, dot), function = tokens[1].substr(dot + 1);
        VSPlugin* plugin = FindPluginByNamespace(m_Script.core, pluginNamespace);
        if (!plugin)
            throw ScriptError{"no plugin has the namespace '" + pluginNamespace + "'"};
        const VSAPI* vsapi = Api();
        VSMap* args = vsapi->createMap();
        // Comes after the plugin lookup, so a misspelt namespace does not create the clip. The map
        // holds its own reference to the node, independent of m_Clip.
        vsapi->mapSetNode(args, "clip", CurrentClip(), maReplace);
        for (size_t i = 2; i < tokens.size(); ++i) {
            const KeyValue kv = SplitKeyValue(tokens[i]);
            SetArgument(args, kv);
        }
        VSNode* clip = InvokeForClip(plugin, function, args, tokens[1]);
        // Released only once the call has succeeded. If it throws, m_Clip still holds the old node
        // and the destructor releases it.
        ReleaseNode(m_Clip);
        m_Clip = clip;
    }

    // An integer, a float (has a '.'), or else text; "quoted" text keeps digits as text.
    static void SetArgument(VSMap* args, const KeyValue& kv)
    {
        const VSAPI* vsapi = Api();
        const std::string& value = kv.value;
        // The length test keeps a lone quote character from counting as both ends. Because tokens
        // are split at whitespace beforehand, quoted text cannot contain spaces. Values are
        // appended, so repeating a key builds an array.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            vsapi->mapSetData(args, kv.key.c_str(), value.c_str() + 1, static_cast<int>(value.size() - 2), dtUtf8,
                              maAppend);
            return;
        }
        try {
            size_t used = 0;
            if (value.find('.') == std::string::npos) {
                const long long integer = std::stoll(value, &used);
                // A number counts only if all of the text was used. "12" is an integer, while
                // "12ab" and "1e3" (no dot, so stoll stops at the e) fall through to text.
                if (used == value.size()) {
                    vsapi->mapSetInt(args, kv.key.c_str(), integer, maAppend);
                    return;
                }
            } else {
                const double number = std::stod(value, &used);
                if (used == value.size()) {
                    vsapi->mapSetFloat(args, kv.key.c_str(), number, maAppend);
                    return;
                }
            }
        } catch (const std::exception&) {
        }
        // Reached when a number was used only in part or when the conversion threw, as for "a.b"
        // or an integer beyond 64 bits.
        vsapi->mapSetData(args, kv.key.c_str(), value.c_str(), static_cast<int>(value.size()), dtUtf8, maAppend);
    }

    void Output(const std::vector<std::string>& tokens)
    {
        const int index = tokens.size() > 1 ? ParseInt(tokens[1], "the output index") : 0;
        if (index < 0)
            throw ScriptError{"the output index must not be negative"};
        // The map takes over a reference, so one is added while m_Clip keeps its own. Later apply
        // statements continue from the same clip: output 0, an apply, then output 1 exposes the
        // clip before and after the filter.
        ReplaceNode(m_Script.outputs, index, AddNodeRef(CurrentClip()));
    }

    VSScript& m_Script;
    PatternSettings m_Settings;
    // One owned reference, null until source, apply or output sets it. Being non-null is also what
    // locks the settings.
    VSNode* m_Clip = nullptr;
};

} // namespace

VSNode* InvokeForClip(VSPlugin* plugin, const std::string& function, VSMap* args, const std::string& name,
                      std::string& error)
{
    const VSAPI* vsapi = Api();
    VSMap* result = vsapi->invoke(plugin, function.c_str(), args);
    // The arguments are freed whether or not the call succeeded, so the caller must not touch args
    // afterwards.
    vsapi->freeMap(args);
    int missing = peSuccess;
    // Passing an error variable makes a missing clip come back as null instead of being treated as
    // a fatal misuse. The null pointer is what gets tested. On success the caller owns the
    // returned reference.
    VSNode* clip = vsapi->mapGetNode(result, "clip", 0, &missing);
    const char* message = vsapi->mapGetError(result);
    // The message belongs to the result map, so it is copied into error before that map is freed.
    // On success error is left untouched.
    if (!clip)
        error = message ? message : name + " returned no clip";
    vsapi->freeMap(result);
    return clip;
}

bool EvaluateScriptText(VSScript& script, const std::string& text, const std::string& scriptName)
{
    script.error.clear();
    script.hasError = false;
    if (script.python || IsPythonShaped(text))
        return EvaluatePythonShapedText(script, text, scriptName);
    Evaluator evaluator(script);
    return RunScriptLines(script, text, scriptName, [&](const std::string& line) { evaluator.Run(line); });
}

bool RunScriptLines(VSScript& script, const std::string& text, const std::string& scriptName,
                    const std::function<void(const std::string& line)>& run)
{
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines pass through run as well, which keeps number equal to the line seen
    // in an editor, counted from 1. Empty text succeeds.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string message;
        try {
            run(line);
            continue;
        } catch (const ScriptError& error) {
            message = error.message;
        } catch (const std::exception& error) {
            message = error.what();
        }
        // Reached only through a catch, as a successful line continues the loop. A failure in the
        // third line of a script named test reads "test:3: " followed by the message, and the
        // remaining lines are not run.
        script.error = scriptName + ":" + std::to_string(number) + ": " + message;
        script.hasError = true;
        return false;
    }
    return true;
}

} // namespace MiniCore

// Python-shaped scripts: the few Python statements a simple VapourSynth script is made of (the kind the
// tool writes for a video file), evaluated by the core itself so that one script runs on a real
// VapourSynth and on this core alike. See README.md for what is understood.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "minicore/Script.h"

namespace MiniCore {

namespace {

// Evaluates a script one line at a time: Tokenize splits the line, and Evaluator::Run picks a
// statement method by the first tokens. That method parses and executes in one pass, moving a
// shared cursor through the tokens. Names live in the script's PythonGlobals rather than in the
// Evaluator, so they remain for a later evaluation of the same script, while clips chosen with
// set_output go into the script's outputs. Anything not understood is thrown as a ScriptError.
struct Token {
    enum class Kind { Name, String, Number, Punctuation } kind;
    std::string text; // a string's value, without quotes and escapes
};

// The tokens of one line, up to a "#" outside a string.
std::vector<Token> Tokenize(const std::string& line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        // The character functions are undefined for negative values, which a plain char can give
        // for bytes of 0x80 and above, so they get an unsigned char.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '#') {
            // Only a "#" outside quotes gets here, because the string branch consumes its text up
            // to the closing quote.
            break;
        } else if (std::isalpha(c) || c == '_') {
            size_t end = i;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            tokens.push_back({Token::Kind::Name, line.substr(i, end - i)});
            i = end;
        } else if (std::isdigit(c) || (c == '-' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            // The sign belongs to the number only when a digit follows it directly: "-5" is one
            // token, while a "-" before anything else is an unexpected character.
            size_t end = i + 1;
            while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.'))
                ++end;
            tokens.push_back({Token::Kind::Number, line.substr(i, end - i)});
            i = end;
        } else if (c == '"' || c == '\'') {
            std::string value;
            size_t at = i + 1;
            // Only the quote character that opened the string closes it, so "it's" in double
            // quotes keeps its apostrophe.
            for (; at < line.size() && line[at] != static_cast<char>(c); ++at) {
                if (line[at] != '\\') {
                    value += line[at];
                    continue;
                }
                // A backslash as the last character leaves at equal to the line's size, which the
                // check after the loop reports as an unclosed string.
                if (++at == line.size())
                    break;
                const char escaped = line[at];
                // Two hex digits make one byte: \x41 is 0x41 = 65, the letter A. With fewer than
                // two digits the escape falls through and gives a plain x.
                if (escaped == 'x' && at + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[at + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(line[at + 2]))) {
                    value += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
                    at += 2;
                    continue;
                }
                // \\ \" \' stay themselves
                value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            }
            if (at >= line.size())
                throw ScriptError{"a string is not closed"};
            // Strings are stored even when empty, so "" still counts as a value; at is on the
            // closing quote here and scanning resumes after it.
            tokens.push_back({Token::Kind::String, value});
            i = at + 1;
        } else if (std::string("().,=:").find(static_cast<char>(c)) != std::string::npos) {
            tokens.push_back({Token::Kind::Punctuation, std::string(1, static_cast<char>(c))});
            ++i;
        } else {
            throw ScriptError{std::string("unexpected character '") + static_cast<char>(c) + "'"};
        }
    }
    return tokens;
}

// Holds the state of one evaluation. Each statement must come whole in a single call of Run,
// because the tokens are replaced on every call and only m_SkippingBlock and the names carry over
// to the next line.
class Evaluator {
public:
    // Takes up the script's existing names or creates an empty set the first time. The reference
    // members point into that object, so it must outlive the Evaluator; moving the unique_ptr that
    // owns it is harmless, destroying it is not.
    explicit Evaluator(VSScript& script)
        : m_Script(script), m_Globals(script.python ? *script.python : *(script.python = std::make_unique<PythonGlobals>())),
          m_Module(m_Globals.module), m_CoreNames(m_Globals.coreNames), m_Helpers(m_Globals.helpers),
          m_Variables(m_Globals.clips), m_Strings(m_Globals.strings)
    {
    }

    // Runs one line. Blank lines and comments give no tokens and do nothing; indentation matters
    // only while a block is being skipped.
    void Run(const std::string& line)
    {
        if (m_SkippingBlock) {
            // An empty line does not end the block, nor does one that starts with a space or tab;
            // the first other line ends it and is evaluated as usual.
            if (line.empty() || line[0] == ' ' || line[0] == '\t')
                return;
            m_SkippingBlock = false;
        }
        m_Tokens = Tokenize(line);
        m_At = 0;
        if (m_Tokens.empty())
            return;
        // The order matters: keywords are tested first, then the second token decides. A module
        // call is recognised only after its import, so os.chdir without "import os" ends in
        // SetOutput, which rejects it.
        if (IsName("if"))
            IfCoreLacksPlugin();
        else if (IsName("import"))
            Import();
        else if (IsName("from"))
            FromImport();
        else if (m_Tokens.size() > 1 && m_Tokens[1].text == "=")
            Assign();
        else if (m_Tokens.size() > 1 && m_Tokens[1].text == "." && m_Helpers.count(m_Tokens[0].text))
            HelperCall();
        else
            SetOutput();
        // Each statement method stops after what it understands, so this check is what refuses
        // extra text: "clip.set_output() 5" fails with "unexpected '5'".
        if (m_At != m_Tokens.size())
            throw ScriptError{"unexpected '" + m_Tokens[m_At].text + "'"};
    }

private:
    // Looks at the current token without consuming it.
    bool IsName(const char* name) const
    {
        return m_At < m_Tokens.size() && m_Tokens[m_At].kind == Token::Kind::Name && m_Tokens[m_At].text == name;
    }

    // Consumes one token. The reference points into m_Tokens and holds until the next call of Run;
    // what is only used to word the error at the end of the line.
    const Token& Next(const char* what)
    {
        if (m_At >= m_Tokens.size())
            throw ScriptError{std::string("expected ") + what + " at the end of the line"};
        return m_Tokens[m_At++];
    }

    std::string NextName(const char* what)
    {
        const Token& token = Next(what);
        if (token.kind != Token::Kind::Name)
            throw ScriptError{std::string("expected ") + what + ", found '" + token.text + "'"};
        return token.text;
    }

    // Consumes the token even when it is the wrong one, which does no harm because the error
    // abandons the line. Use Accept where the punctuation is optional.
    void Expect(const char* punctuation)
    {
        const Token& token = Next((std::string("'") + punctuation + "'").c_str());
        if (token.kind != Token::Kind::Punctuation || token.text != punctuation)
            throw ScriptError{std::string("expected '") + punctuation + "', found '" + token.text + "'"};
    }

    // Moves the cursor only on a match, so callers can try ")" for an empty argument list and
    // otherwise parse a value from the same place.
    bool Accept(const char* punctuation)
    {
        if (m_At < m_Tokens.size() && m_Tokens[m_At].kind == Token::Kind::Punctuation &&
            m_Tokens[m_At].text == punctuation) {
            ++m_At;
            return true;
        }
        return false;
    }

    // if not hasattr(CORE, "NAMESPACE"): with an indented block, which loads a plugin the core lacks.
    // This core runs no block of Python: it skips the block when the core has the plugin, as Python
    // would, and otherwise stops (its plugins come from MINICORE_PLUGIN_DIR or LoadPlugin lines).
    void IfCoreLacksPlugin()
    {
        ++m_At;
        // Evaluation from left to right makes the two calls read "not" and then "hasattr" in that
        // order.
        if (NextName("not") != "not" || NextName("hasattr") != "hasattr")
            throw ScriptError{"this core understands only 'if not hasattr(core, NAMESPACE):'"};
        Expect("(");
        if (!m_CoreNames.count(NextName("the core")))
            throw ScriptError{"hasattr is asked here only of the core"};
        Expect(",");
        const Token& pluginNamespace = Next("a namespace");
        if (pluginNamespace.kind != Token::Kind::String)
            throw ScriptError{"expected a namespace in quotes, found '" + pluginNamespace.text + "'"};
        Expect(")");
        Expect(":");
        if (!FindPluginByNamespace(m_Script.core, pluginNamespace.text))
            throw ScriptError{"no plugin has the namespace '" + pluginNamespace.text
                              + "', and this core runs no block of Python to load one: put it in MINICORE_PLUGIN_DIR"};
        // Takes effect from the next line. A statement after the colon on the same line is not
        // skipped but refused by Run as leftover text.
        m_SkippingBlock = true;
    }

    // import vapoursynth [as NAME] | import os | import runpy
    void Import()
    {
        ++m_At;
        const std::string module = NextName("a module");
        // Remembering the import is what makes Run and Assign accept calls on the module.
        if (module == "os" || module == "runpy") {
            m_Helpers.insert(module);
            return;
        }
        if (module != "vapoursynth")
            throw ScriptError{"only the vapoursynth, os and runpy modules can be imported"};
        // Holds a single name, so "import vapoursynth as vs" makes only vs refer to the module,
        // and a later import replaces it.
        m_Module = "vapoursynth";
        if (IsName("as")) {
            ++m_At;
            m_Module = NextName("a name");
        }
    }

    // from vapoursynth import core[, NAME...]
    void FromImport()
    {
        ++m_At;
        if (NextName("a module") != "vapoursynth")
            throw ScriptError{"only the vapoursynth module can be imported"};
        if (NextName("import") != "import")
            throw ScriptError{"expected 'import'"};
        do {
            // Names other than core are read and dropped, so a list such as "core, YUV420P8" is
            // accepted but defines only core.
            if (NextName("a name") == "core")
                m_CoreNames.insert("core");
        } while (Accept(","));
    }

    // NAME = vs.core | NAME = vs.get_output([INDEX]).clip | NAME = os.getcwd() | NAME = CALL
    void Assign()
    {
        const std::string target = NextName("a name");
        Expect("=");
        const std::string base = NextName("a name");
        Expect(".");
        const std::string member = NextName("a name");
        // The test for the end of the line limits this case to a bare "vs.core"; with more tokens
        // after it, the line is not an alias of the core.
        if (base == m_Module && member == "core" && m_At == m_Tokens.size()) {
            m_CoreNames.insert(target);
            return;
        }
        if (base == m_Module && member == "get_output") {
            // OutputClip finishes before ReplaceNode starts, so an unknown output throws while the
            // target still has its old clip.
            ReplaceNode(m_Variables, target, OutputClip());
            return;
        }
        if (base == "os" && m_Helpers.count(base) && member == "getcwd") {
            Expect("(");
            Expect(")");
            // With a null buffer and size 0, getcwd allocates the result itself where the
            // platform's C library supports it; the buffer is then ours to release with free.
            char* folder = getcwd(nullptr, 0);
            if (!folder)
                throw ScriptError{std::string("os.getcwd: ") + std::strerror(errno)};
            m_Strings[target] = folder;
            std::free(folder);
            return;
        }
        // The call is evaluated before the target is replaced, so in "clip = core.ns.F(clip)" the
        // argument is still the old clip.
        ReplaceNode(m_Variables, target, Call(base, member));
    }

    // (INDEX).clip after vs.get_output: a new reference to the output clip an earlier script set.
    VSNode* OutputClip()
    {
        // Empty brackets mean output 0, as in SetOutput.
        Expect("(");
        int index = 0;
        if (!Accept(")")) {
            index = IntegerIndex();
            Expect(")");
        }
        Expect(".");
        if (NextName("clip") != "clip")
            throw ScriptError{"this core reads an output as vs.get_output(INDEX).clip"};
        const auto found = m_Script.outputs.find(index);
        if (found == m_Script.outputs.end())
            throw ScriptError{"there is no output " + std::to_string(index)};
        return AddNodeRef(found->second);
    }

    // os.chdir(PATH) | runpy.run_path(PATH[, run_name=TEXT]): the second runs another script in this
    // one's core (its own names), so that its outputs are this script's.
    void HelperCall()
    {
        const std::string module = NextName("a module");
        Expect(".");
        const std::string function = NextName("a function name");
        Expect("(");
        const std::string path = Text(Next("a path"));
        if (module == "os" && function == "chdir") {
            Expect(")");
            // The working folder belongs to the whole process, so this affects the relative paths
            // of later lines and of everything else in the program.
            if (chdir(path.c_str()) != 0)
                throw ScriptError{"os.chdir(" + path + "): " + std::strerror(errno)};
            return;
        }
        if (module != "runpy" || function != "run_path")
            throw ScriptError{"this core knows only os.chdir, os.getcwd and runpy.run_path of those modules"};
        if (Accept(",")) {
            if (NextName("run_name") != "run_name")
                throw ScriptError{"runpy.run_path takes only run_name here"};
            Expect("=");
            // The value must be a text but is otherwise ignored.
            Text(Next("a name"));
        }
        Expect(")");
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw ScriptError{"runpy.run_path: cannot open " + path + ": " + std::strerror(errno)};
        std::ostringstream text;
        text << file.rdbuf();
        // The other script has names of its own (and may be of the core's own format): this one's
        // are set aside while it runs.
        std::unique_ptr<PythonGlobals> own = std::move(m_Script.python);
        // With m_Script.python empty, a nested Evaluator starts with names of its own. Outputs
        // belong to the script object and not to the names, so those set by the other script
        // remain.
        const bool evaluated = EvaluateScriptText(m_Script, text.str(), path);
        // Drops any names the other script made, which releases its clips. Only the owning pointer
        // was moved, so this Evaluator's references still point to the same object.
        m_Script.python = std::move(own);
        if (!evaluated)
            throw ScriptError{m_Script.error};
    }

    // A string literal or the name of a string variable.
    std::string Text(const Token& token)
    {
        if (token.kind == Token::Kind::String)
            return token.text;
        if (token.kind == Token::Kind::Name) {
            const auto found = m_Strings.find(token.text);
            if (found != m_Strings.end())
                return found->second;
        }
        throw ScriptError{"expected a text, found '" + token.text + "'"};
    }

    // Accepts "0" or "2"; "1.0" is refused for its point and "-1", which is a single number token,
    // for its sign.
    int IntegerIndex()
    {
        const Token& number = Next("an output index");
        if (number.kind != Token::Kind::Number || number.text.find('.') != std::string::npos)
            throw ScriptError{"the output index must be an integer"};
        const int index = std::stoi(number.text);
        if (index < 0)
            throw ScriptError{"the output index must not be negative"};
        return index;
    }

    // core.NS.Function(ARGUMENTS) or CLIP.NS.Function(ARGUMENTS), where CLIP is passed first
    VSNode* Call(const std::string& base, const std::string& pluginNamespace)
    {
        // Stays null when the base is the core. Otherwise the lookup reports an undefined name
        // early, and the clip becomes the first argument.
        VSNode* self = nullptr;
        if (!m_CoreNames.count(base)) {
            self = Variable(base);
        }
        Expect(".");
        const std::string function = NextName("a function name");
        VSPlugin* plugin = FindPluginByNamespace(m_Script.core, pluginNamespace);
        if (!plugin)
            throw ScriptError{"no plugin has the namespace '" + pluginNamespace + "'"};
        const VSPluginFunction* signature = nullptr;
        for (const auto& candidate : plugin->functions)
            if (candidate->name == function)
                signature = candidate.get();
        if (!signature)
            throw ScriptError{"there is no function named " + function + " in " + pluginNamespace};
        const VSAPI* vsapi = Api();
        VSMap* args = vsapi->createMap();
        try {
            size_t position = 0;
            // The clip takes position 0, so in "clip.ns.F(640, 360)" the values 640 and 360 go to
            // the second and third parameters of the signature.
            if (self)
                SetValue(args, ArgumentName(*signature, position++), Token{Token::Kind::Name, base});
            Expect("(");
            if (!Accept(")")) {
                bool named = false;
                do {
                    // Looking one token ahead tells "width=640" from a positional variable name
                    // without consuming anything.
                    if (m_At + 1 < m_Tokens.size() && m_Tokens[m_At].kind == Token::Kind::Name &&
                        m_Tokens[m_At + 1].text == "=") {
                        const std::string key = NextName("an argument name");
                        Expect("=");
                        SetValue(args, key, Next("a value"));
                        named = true;
                    } else if (named) {
                        // As in Python, since a position has no clear meaning once arguments have
                        // been given by name.
                        throw ScriptError{"a positional argument follows a keyword argument"};
                    } else {
                        SetValue(args, ArgumentName(*signature, position++), Next("a value"));
                    }
                } while (Accept(","));
                Expect(")");
            }
        } catch (...) {
            // The map is a raw pointer, so an error while reading the arguments would leak it
            // without this.
            vsapi->freeMap(args);
            throw;
        }
        std::string error;
        VSNode* clip = InvokeForClip(plugin, function, args, pluginNamespace + "." + function, error);
        if (!clip)
            throw ScriptError{error};
        return clip;
    }

    // Maps a zero-based position to the parameter's declared name: with three parameters,
    // positions 0 to 2 are valid and a fourth value throws.
    static std::string ArgumentName(const VSPluginFunction& signature, size_t position)
    {
        if (position >= signature.parsed.size())
            throw ScriptError{signature.name + " takes at most " + std::to_string(signature.parsed.size()) +
                              " positional arguments"};
        return signature.parsed[position].name;
    }

    // Gives the variable's own reference, not a new one. A caller that stores the node must add a
    // reference, as SetOutput does, or it would be released twice.
    VSNode* Variable(const std::string& name)
    {
        auto found = m_Variables.find(name);
        if (found == m_Variables.end())
            throw ScriptError{"name '" + name + "' is not defined"};
        return found->second;
    }

    // Stores one value under key, typed by how it is written: 24 becomes an integer and 23.976 a
    // float. Among names, True and False come first, then string variables, then clips. Values are
    // appended, so repeating a key asks the map to extend it rather than overwrite it.
    void SetValue(VSMap* args, const std::string& key, const Token& value)
    {
        const VSAPI* vsapi = Api();
        if (value.kind == Token::Kind::String) {
            // The size is passed explicitly so that a zero byte, which \x00 can produce, does not
            // cut the text short.
            vsapi->mapSetData(args, key.c_str(), value.text.c_str(), static_cast<int>(value.text.size()), dtUtf8,
                              maAppend);
        } else if (value.kind == Token::Kind::Number) {
            if (value.text.find('.') == std::string::npos)
                vsapi->mapSetInt(args, key.c_str(), std::stoll(value.text), maAppend);
            else
                vsapi->mapSetFloat(args, key.c_str(), std::stod(value.text), maAppend);
        } else if (value.kind == Token::Kind::Name && (value.text == "True" || value.text == "False")) {
            // Maps have no boolean type, so True and False travel as the integers 1 and 0.
            vsapi->mapSetInt(args, key.c_str(), value.text == "True" ? 1 : 0, maAppend);
        } else if (value.kind == Token::Kind::Name && m_Strings.count(value.text)) {
            const std::string& text = m_Strings.at(value.text);
            vsapi->mapSetData(args, key.c_str(), text.c_str(), static_cast<int>(text.size()), dtUtf8, maAppend);
        } else if (value.kind == Token::Kind::Name) {
            // mapSetNode takes a reference of its own, so the variable keeps its clip when the map
            // is freed.
            vsapi->mapSetNode(args, key.c_str(), Variable(value.text), maAppend);
        } else {
            throw ScriptError{"expected a value, found '" + value.text + "'"};
        }
    }

    // CLIP.set_output([INDEX])
    void SetOutput()
    {
        const std::string name = NextName("a statement");
        Expect(".");
        if (NextName("set_output") != "set_output")
            throw ScriptError{"this core understands only assignments, imports and set_output here"};
        Expect("(");
        int index = 0;
        if (!Accept(")")) {
            index = IntegerIndex();
            Expect(")");
        }
        // The variable and the output each need their own reference, because either can be
        // replaced or released without the other. An undefined name throws before the output
        // changes.
        ReplaceNode(m_Script.outputs, index, AddNodeRef(Variable(name)));
    }

    VSScript& m_Script;
    // Must stay declared before the reference members below: members are initialised in
    // declaration order, and those are bound through this one.
    PythonGlobals& m_Globals;
    std::vector<Token> m_Tokens;
    // Index of the next token to read; equal to the number of tokens once the line is used up.
    size_t m_At = 0;
    bool m_SkippingBlock = false; // inside the indented block of an if that does not hold
    // The environment's names, which outlive this evaluation.
    std::string& m_Module;
    std::set<std::string>& m_CoreNames;
    std::set<std::string>& m_Helpers; // the modules os and runpy, once imported
    // Each entry owns one reference to its clip, released by the destructor of PythonGlobals.
    std::map<std::string, VSNode*>& m_Variables;
    std::map<std::string, std::string>& m_Strings;
};

} // namespace

// Releases the reference held by each variable; clips that are also outputs have a separate
// reference there and stay alive.
PythonGlobals::~PythonGlobals()
{
    for (auto& clip : clips)
        ReleaseNode(clip.second);
}

// The first line that is neither blank nor a comment decides alone, so a script that begins with
// "import os" does not count, nor does an empty text.
bool IsPythonShaped(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Including \r makes the blank lines of a file with Windows line ends count as blank.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // 18 and 16 are the lengths of the two literals, so only the start of the line is compared
        // and "import vapoursynth as vs" matches. A shorter line simply compares unequal.
        return line.compare(start, 18, "import vapoursynth") == 0 || line.compare(start, 16, "from vapoursynth") == 0;
    }
    return false;
}

bool EvaluatePythonShapedText(VSScript& script, const std::string& text, const std::string& scriptName)
{
    // One Evaluator serves the whole text, because the skipping of an indented block has to carry
    // over from line to line.
    Evaluator evaluator(script);
    return RunScriptLines(script, text, scriptName, [&](const std::string& line) { evaluator.Run(line); });
}

} // namespace MiniCore

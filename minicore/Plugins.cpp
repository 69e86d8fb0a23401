// Plugins: registration through VSPLUGINAPI, look-up, invoke with the argument checks of the real core,
// and loading plugin libraries by path and from the autoload folder.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>

#include "minicore/CoreInternal.h"

namespace MiniCore {

namespace {

// The folder whose plugins every new core loads, as a real installation loads its plugin folder.
constexpr const char* kAutoloadVariable = "MINICORE_PLUGIN_DIR";

// The casts to unsigned char matter: the cctype functions are undefined for negative char values,
// which bytes above 127 can be.
bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Empty parts are kept: "a;" gives "a" and "", and an empty text gives one empty part.
// ParseArguments relies on skipping those itself.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// ptUnset doubles as the answer for an unknown name, which ParseArguments reports as an error.
int ArgumentTypeFromName(const std::string& name)
{
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {{"int", ptInt},         {"float", ptFloat},       {"data", ptData},
                  {"func", ptFunction},   {"vnode", ptVideoNode},   {"anode", ptAudioNode},
                  {"vframe", ptVideoFrame}, {"aframe", ptAudioFrame}};
    for (const auto& entry : kTypes)
        if (name == entry.name)
            return entry.type;
    return ptUnset;
}

// Parses "name:type[:opt][:empty];..." into function; the reason on failure.
bool ParseArguments(VSPluginFunction& function, std::string& problem)
{
    // Signatures usually end in a semicolon, which leaves an empty last entry; it is skipped, not
    // treated as malformed.
    for (const std::string& entry : Split(function.arguments, ';')) {
        if (entry.empty())
            continue;
        // "any" declares no argument. It only switches off the check for unknown names at the end
        // of CheckArguments.
        if (entry == "any") {
            function.acceptsAny = true;
            continue;
        }
        // For example "clips:vnode[]:opt" splits into "clips", "vnode[]" and "opt": a name, a type
        // and then flags.
        const std::vector<std::string> fields = Split(entry, ':');
        if (fields.size() < 2 || !IsIdentifier(fields[0])) {
            problem = "malformed argument \"" + entry + "\"";
            return false;
        }
        VSPluginFunction::Argument argument;
        argument.name = fields[0];
        std::string typeName = fields[1];
        // The suffix is cut off before the type look-up, so "int[]" is looked up as "int" with
        // array set. A bare "[]" is too short to match and fails as an unknown type.
        if (typeName.size() > 2 && typeName.compare(typeName.size() - 2, 2, "[]") == 0) {
            argument.array = true;
            typeName.resize(typeName.size() - 2);
        }
        argument.type = ArgumentTypeFromName(typeName);
        if (argument.type == ptUnset) {
            problem = "argument " + argument.name + " has the unknown type " + fields[1];
            return false;
        }
        for (size_t i = 2; i < fields.size(); ++i) {
            if (fields[i] == "opt")
                argument.optional = true;
            else if (fields[i] == "empty")
                argument.empty = true;
            else {
                problem = "argument " + argument.name + " has the unknown flag " + fields[i];
                return false;
            }
        }
        // The order of parsed is the order of the signature, and the script evaluator maps
        // positional arguments by it. A failure in a later entry leaves earlier ones here, so the
        // caller has to discard the function.
        function.parsed.push_back(argument);
    }
    return true;
}

// The invoke-time check of args against the signature; empty when they fit.
std::string CheckArguments(const VSPluginFunction& function, const VSMap& args)
{
    const std::string prefix = function.name + ": ";
    // Declared arguments are checked in signature order and the first mismatch is the one
    // reported.
    for (const VSPluginFunction::Argument& argument : function.parsed) {
        auto found = args.properties.find(argument.name);
        if (found == args.properties.end()) {
            if (!argument.optional)
                return prefix + "argument " + argument.name + " is required";
            continue;
        }
        const Property& property = found->second;
        if (property.type != argument.type)
            return prefix + "argument " + argument.name + " is not of the correct type";
        if (!argument.array && property.Size() > 1)
            return prefix + "argument " + argument.name + " is not of array type but more than one value was supplied";
        // A key that is present but holds no values differs from an absent key: "opt" permits
        // absence, "empty" permits the empty array, and neither implies the other.
        if (property.Size() == 0 && !argument.empty)
            return prefix + "argument " + argument.name + " does not accept empty arrays";
    }
    // This comes after the loop, so even a function that takes any name has its declared arguments
    // checked for presence, type and count.
    if (function.acceptsAny)
        return {};
    // Unknown names are gathered into one message, joined by commas, so a caller with several
    // wrong names sees them together.
    std::string unknown;
    for (const auto& entry : args.properties) {
        const bool known = std::any_of(function.parsed.begin(), function.parsed.end(),
                                       [&](const VSPluginFunction::Argument& a) { return a.name == entry.first; });
        if (!known)
            unknown += (unknown.empty() ? "" : ", ") + entry.first;
    }
    if (!unknown.empty())
        return prefix + "no argument(s) named " + unknown;
    return {};
}

int VS_CC pluginGetAPIVersion() noexcept { return VAPOURSYNTH_API_VERSION; }

// A plugin's entry point calls this once, before it registers functions. Refusals are logged and
// return 0. Apart from a repeated call, a refusal leaves configured false, and that is how
// LoadPluginLibrary learns of it.
int VS_CC configPlugin(const char* identifier, const char* pluginNamespace, const char* name, int pluginVersion,
                       int apiVersion, int flags, VSPlugin* plugin) noexcept
{
    if (plugin->configured) {
        LogMessage(plugin->core, mtCritical, "configPlugin: " + plugin->identifier + " is configured already");
        return 0;
    }
    // The version packs the major number above the low 16 bits and the minor number into them. The
    // major must match exactly, and the minor may not exceed that of the core, since such a plugin
    // could call functions the core lacks.
    if ((apiVersion >> 16) != VAPOURSYNTH_API_MAJOR || apiVersion > VAPOURSYNTH_API_VERSION) {
        LogMessage(plugin->core, mtCritical,
                   std::string("configPlugin: ") + (identifier ? identifier : "a plugin") + " requires API " +
                       std::to_string(apiVersion >> 16) + "." + std::to_string(apiVersion & 0xffff) +
                       " but this core provides 4.0");
        return 0;
    }
    // The namespace has to be an identifier because scripts write it between dots, as in
    // core.std.Trim. The identifier is only required to be present, and a null display name
    // becomes an empty one below.
    if (!identifier || !pluginNamespace || !IsIdentifier(pluginNamespace)) {
        LogMessage(plugin->core, mtCritical, "configPlugin: missing identifier or invalid namespace");
        return 0;
    }
    plugin->identifier = identifier;
    plugin->pluginNamespace = pluginNamespace;
    plugin->name = name ? name : "";
    plugin->version = pluginVersion;
    plugin->apiVersion = apiVersion;
    plugin->flags = flags;
    plugin->configured = true;
    return 1;
}

// Adds a function to a configured plugin. Every check, including the parsing of the signature,
// comes before the push_back at the end, so a refused function leaves the plugin's list as it was.
int VS_CC registerFunction(const char* name, const char* args, const char* returnType, VSPublicFunction argsFunc,
                           void* functionData, VSPlugin* plugin) noexcept
{
    // Logs the reason and yields 0, so that each check can return its result directly. It has to
    // cope with a null name because the null check comes later.
    auto refuse = [&](const std::string& problem) {
        LogMessage(plugin->core, mtCritical,
                   std::string("registerFunction: ") + (name ? name : "(null)") + " of " + plugin->identifier +
                       ": " + problem);
        return 0;
    };
    if (!plugin->configured)
        return refuse("the plugin has not called configPlugin");
    // While its library is loading, any plugin may register. Once LoadPluginLibrary has cleared
    // loading, only one that declared pcModifiable may add more.
    if (!plugin->loading && !(plugin->flags & pcModifiable))
        return refuse("the plugin is not modifiable");
    if (!name || !IsIdentifier(name) || !args || !returnType || !argsFunc)
        return refuse("invalid name, argument string, return type or function");
    for (const auto& existing : plugin->functions)
        if (existing->name == name)
            return refuse("a function of that name exists already");
    // Each function is its own heap object, so the pointers that the look-ups hand out stay valid
    // when the vector grows.
    auto function = std::make_unique<VSPluginFunction>();
    function->name = name;
    function->arguments = args;
    function->returnType = returnType;
    function->func = argsFunc;
    function->functionData = functionData;
    function->plugin = plugin;
    std::string problem;
    if (!ParseArguments(*function, problem))
        return refuse(problem);
    plugin->functions.push_back(std::move(function));
    return 1;
}

VSPlugin* VS_CC getPluginByID(const char* identifier, VSCore* core) noexcept
{
    return identifier ? FindPluginById(core, identifier) : nullptr;
}

VSPlugin* VS_CC getPluginByNamespace(const char* ns, VSCore* core) noexcept
{
    return ns ? FindPluginByNamespace(core, ns) : nullptr;
}

// Steps through the plugins: null asks for the first, and the last one or an unknown pointer gives
// null. Unlike the Find functions it does not skip plugins that are not configured yet.
VSPlugin* VS_CC getNextPlugin(VSPlugin* plugin, VSCore* core) noexcept
{
    auto& plugins = core->plugins;
    if (!plugin)
        return plugins.empty() ? nullptr : plugins.front().get();
    // The bound is written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < plugins.size(); ++i)
        if (plugins[i].get() == plugin)
            return plugins[i + 1].get();
    return nullptr;
}

const char* VS_CC getPluginName(VSPlugin* plugin) noexcept { return plugin->name.c_str(); }
const char* VS_CC getPluginID(VSPlugin* plugin) noexcept { return plugin->identifier.c_str(); }
const char* VS_CC getPluginNamespace(VSPlugin* plugin) noexcept { return plugin->pluginNamespace.c_str(); }

// Works like getNextPlugin, over the functions of one plugin in the order they were registered.
VSPluginFunction* VS_CC getNextPluginFunction(VSPluginFunction* func, VSPlugin* plugin) noexcept
{
    auto& functions = plugin->functions;
    if (!func)
        return functions.empty() ? nullptr : functions.front().get();
    for (size_t i = 0; i + 1 < functions.size(); ++i)
        if (functions[i].get() == func)
            return functions[i + 1].get();
    return nullptr;
}

VSPluginFunction* VS_CC getPluginFunctionByName(const char* name, VSPlugin* plugin) noexcept
{
    for (const auto& function : plugin->functions)
        if (name && function->name == name)
            return function.get();
    return nullptr;
}

const char* VS_CC getPluginFunctionName(VSPluginFunction* func) noexcept { return func->name.c_str(); }
const char* VS_CC getPluginFunctionArguments(VSPluginFunction* func) noexcept { return func->arguments.c_str(); }
const char* VS_CC getPluginFunctionReturnType(VSPluginFunction* func) noexcept { return func->returnType.c_str(); }

// A plugin with an empty path, one that did not come from a library file, reports null instead of
// an empty string.
const char* VS_CC getPluginPath(const VSPlugin* plugin) noexcept
{
    return plugin->path.empty() ? nullptr : plugin->path.c_str();
}

int VS_CC getPluginVersion(const VSPlugin* plugin) noexcept { return plugin->version; }

// Calls a plugin function by name. The caller receives a new map in every case and has to look for
// an error in it, since an unknown function and unfit arguments are reported there; args is only
// read.
VSMap* VS_CC invoke(VSPlugin* plugin, const char* name, const VSMap* args) noexcept
{
    if (!plugin || !name || !args)
        Fatal("invoke: NULL plugin, function name or argument map");
    VSMap* out = NewMap();
    VSPluginFunction* function = getPluginFunctionByName(name, plugin);
    if (!function) {
        Api()->mapSetError(out, ("Function '" + std::string(name) + "' not found in " + plugin->identifier).c_str());
        return out;
    }
    const std::string problem = CheckArguments(*function, *args);
    // The function runs only after its arguments fit the signature, so it can rely on required
    // ones being there with the declared type.
    if (!problem.empty()) {
        Api()->mapSetError(out, problem.c_str());
        return out;
    }
    function->func(args, out, function->functionData, plugin->core, Api());
    return out;
}

// With a null buffer realpath allocates the result, which has to be freed here after the copy. It
// also resolves symbolic links. A path that cannot be resolved is returned unchanged.
std::string AbsolutePath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

} // namespace

const VSPLUGINAPI* PluginApi()
{
    // The initializers are positional, so their order has to follow the members of VSPLUGINAPI.
    static const VSPLUGINAPI api{pluginGetAPIVersion, configPlugin, registerFunction};
    return &api;
}

// Adds the plugin to the core at once, still unconfigured; the Find functions pass over it until
// configPlugin has succeeded. The core owns it, and the returned pointer only refers to it.
VSPlugin* NewPlugin(VSCore* core, const std::string& path)
{
    core->plugins.push_back(std::make_unique<VSPlugin>());
    VSPlugin* plugin = core->plugins.back().get();
    plugin->core = core;
    plugin->path = path;
    return plugin;
}

VSPlugin* FindPluginById(VSCore* core, const std::string& identifier)
{
    for (const auto& plugin : core->plugins)
        if (plugin->configured && plugin->identifier == identifier)
            return plugin.get();
    return nullptr;
}

VSPlugin* FindPluginByNamespace(VSCore* core, const std::string& pluginNamespace)
{
    for (const auto& plugin : core->plugins)
        if (plugin->configured && plugin->pluginNamespace == pluginNamespace)
            return plugin.get();
    return nullptr;
}

// Loads one library and adds its plugin to the core. The string error must be empty on entry,
// because any text in it after the checks counts as failure.
bool LoadPluginLibrary(VSCore* core, const std::string& path, std::string& error)
{
    // RTLD_NOW makes unresolved symbols fail here with a message instead of at the first call, and
    // RTLD_LOCAL keeps the symbols of one plugin from resolving those of another.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = "Failed to load " + path + ". Error given: " + (reason ? reason : "unknown");
        return false;
    }
    auto entry = reinterpret_cast<VSInitPlugin>(dlsym(library, "VapourSynthPluginInit2"));
    if (!entry) {
        // The API 3 entry point is looked up only to give a clearer message; it is not called.
        error = dlsym(library, "VapourSynthPluginInit")
                    ? "Failed to load " + path + ": API 3 plugins are not supported by this core"
                    : "No entry point found in " + path;
        dlclose(library);
        return false;
    }
    // The plugin is built outside core->plugins, so a rejected one needs no removal and the
    // look-ups below cannot find the candidate itself. Moving the unique_ptr later keeps the
    // address that its functions have stored.
    auto candidate = std::make_unique<VSPlugin>();
    candidate->core = core;
    candidate->path = AbsolutePath(path);
    candidate->library = library;
    entry(candidate.get(), PluginApi());
    if (!candidate->configured)
        error = "Plugin " + path + " failed to call configPlugin";
    else if (VSPlugin* other = FindPluginById(core, candidate->identifier))
        error = "Plugin " + path + " already loaded (" + candidate->identifier + ")" +
                (other->path.empty() ? std::string() : " from " + other->path);
    else if (FindPluginByNamespace(core, candidate->pluginNamespace))
        error = "Plugin load of " + path + " failed, namespace " + candidate->pluginNamespace + " already populated";
    if (!error.empty()) {
        dlclose(library);
        return false;
    }
    // From here on registerFunction accepts new functions only if the plugin is modifiable.
    candidate->loading = false;
    core->plugins.push_back(std::move(candidate));
    return true;
}

void LoadAutoloadPlugins(VSCore* core)
{
    const char* folder = std::getenv(kAutoloadVariable);
    if (!folder || !*folder)
        return;
    DIR* directory = opendir(folder);
    if (!directory) {
        LogMessage(core, mtWarning, std::string(kAutoloadVariable) + "=" + folder + " is not a readable folder");
        return;
    }
    std::vector<std::string> libraries;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // The size test leaves out a file named just ".so".
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            libraries.push_back(std::string(folder) + "/" + name);
    }
    closedir(directory);
    // readdir gives no particular order. Sorting makes the load order repeatable, and with it
    // which of two plugins with the same identifier or namespace wins: the first by name.
    std::sort(libraries.begin(), libraries.end());
    for (const std::string& library : libraries) {
        // Every library gets a fresh error string, as LoadPluginLibrary needs. A failure is logged
        // and the remaining libraries are still tried.
        std::string error;
        if (!LoadPluginLibrary(core, library, error))
            LogMessage(core, mtWarning, "Autoloading a plugin failed: " + error);
    }
}

// Publishes the functions of the unnamed namespace, which have no other way out, in the API table.
// It sets only the plugin entries.
void FillPluginFunctions(VSAPI& api)
{
    api.registerFunction = registerFunction;
    api.getPluginByID = getPluginByID;
    api.getPluginByNamespace = getPluginByNamespace;
    api.getNextPlugin = getNextPlugin;
    api.getPluginName = getPluginName;
    api.getPluginID = getPluginID;
    api.getPluginNamespace = getPluginNamespace;
    api.getNextPluginFunction = getNextPluginFunction;
    api.getPluginFunctionByName = getPluginFunctionByName;
    api.getPluginFunctionName = getPluginFunctionName;
    api.getPluginFunctionArguments = getPluginFunctionArguments;
    api.getPluginFunctionReturnType = getPluginFunctionReturnType;
    api.getPluginPath = getPluginPath;
    api.getPluginVersion = getPluginVersion;
    api.invoke = invoke;
}

} // namespace MiniCore

// Property maps: argument and result maps, frame properties.
#include <cctype>
#include <climits>
#include <cstring>

#include "minicore/CoreInternal.h"

namespace MiniCore {

// Stores typed value arrays under string keys in a VSMap and offers them through the API function
// table. Value getters go through Read, which checks map, key, type and index in one place.
// Setters that store values go through PrepareWrite, which checks the key and readies the
// property; the caller then adds the value. A map owns one reference for each stored node, frame
// and function: ReleaseProperty gives them back, CopyProperty takes new ones, and the getters for
// these objects add one for the caller.
int Property::Size() const
{
    // The type alone decides which vector is counted, so a writer has to fill the vector that
    // belongs to the type it sets. Video and audio kinds share one vector.
    switch (type) {
    case ptInt: return static_cast<int>(ints.size());
    case ptFloat: return static_cast<int>(floats.size());
    case ptData: return static_cast<int>(data.size());
    case ptVideoNode:
    case ptAudioNode: return static_cast<int>(nodes.size());
    case ptVideoFrame:
    case ptAudioFrame: return static_cast<int>(frames.size());
    case ptFunction: return static_cast<int>(functions.size());
    default: return 0;
    }
}

// Destroying a Property frees only the pointers in its vectors, so this has to run before a
// property is erased or overwritten.
void ReleaseProperty(Property& property)
{
    for (VSNode* node : property.nodes)
        ReleaseNode(node);
    for (const VSFrame* frame : property.frames)
        ReleaseFrame(frame);
    for (VSFunction* function : property.functions)
        Api()->freeFunction(function);
    // Resetting the whole property means a second call finds no references to give back. The type
    // goes too, so code that reuses the property sets it again, as PrepareWrite does.
    property = Property{};
}

// The plain copy duplicates pointers without counting them, so the loops take one reference for
// each. The result owns these and has to end in a map or in ReleaseProperty.
Property CopyProperty(const Property& property)
{
    Property copy = property;
    for (VSNode* node : copy.nodes)
        AddNodeRef(node);
    for (const VSFrame* frame : copy.frames)
        AddFrameRef(frame);
    for (VSFunction* function : copy.functions)
        Api()->addFunctionRef(function);
    return copy;
}

// NoteCreated is the counterpart of the NoteReleased in freeMap, so a map made here should end
// there to keep the object counts balanced.
VSMap* NewMap()
{
    VSMap* map = new VSMap;
    NoteCreated(ObjectKind::Map, map);
    return map;
}

// Merges rather than replaces: source {a=1} copied onto destination {a=5, b=7} gives {a=1, b=7}.
// Copied objects are shared, with a reference of their own for the destination.
void CopyMapContents(const VSMap& source, VSMap& destination)
{
    // A source in the error state passes on its error alone, and the destination loses its
    // properties. Clear has to come first because it resets the error flag and text.
    if (source.hasError) {
        destination.Clear();
        destination.hasError = true;
        destination.error = source.error;
        return;
    }
    for (const auto& [key, property] : source.properties) {
        auto found = destination.properties.find(key);
        if (found != destination.properties.end()) {
            // The old value's references are given back before the assignment, which would
            // otherwise drop the pointers without releasing them.
            ReleaseProperty(found->second);
            found->second = CopyProperty(property);
        } else {
            destination.properties.emplace(key, CopyProperty(property));
        }
    }
}

} // namespace MiniCore

// Covers maps that are destroyed without freeMap. After freeMap the properties are already gone
// and this finds nothing left to release.
VSMap::~VSMap()
{
    Clear();
}

// Also ends the error state, so a cleared map can be read and filled again. Pointers handed out
// earlier by mapGetKey, mapGetData, mapGetError or the array getters are no longer valid.
void VSMap::Clear()
{
    for (auto& entry : properties)
        MiniCore::ReleaseProperty(entry.second);
    properties.clear();
    error.clear();
    hasError = false;
}

namespace MiniCore {

namespace {

// Accepts a letter or underscore followed by letters, digits or underscores: "clip" and "_x2"
// pass, while "2x", "a-b", the empty string and null do not. The casts to unsigned char matter
// because the cctype functions are undefined for negative char values.
bool IsValidKey(const char* key)
{
    if (!key || !*key || !(std::isalpha(static_cast<unsigned char>(*key)) || *key == '_'))
        return false;
    for (const char* c = key; *c; ++c)
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_'))
            return false;
    return true;
}

const char* ReadFailureText(int error)
{
    switch (error) {
    case peError: return "Property read unsuccessful on map with error set but no error output: ";
    case peUnset: return "Property read unsuccessful due to missing key but no error output: ";
    case peType: return "Property read unsuccessful due to wrong type but no error output: ";
    default: return "Property read unsuccessful due to out of bounds index but no error output: ";
    }
}

// Readers ask with the video kind for either medium, since mapGetNode and mapGetFrame serve both.
// PrepareWrite does not use this rule: an append needs exactly the same type.
bool TypeMatches(int stored, int wanted)
{
    if (wanted == ptVideoNode)
        return stored == ptVideoNode || stored == ptAudioNode;
    if (wanted == ptVideoFrame)
        return stored == ptVideoFrame || stored == ptAudioFrame;
    return stored == wanted;
}

// Passed by the array getters in place of an index. It skips the bounds check, so a property with
// no elements reads successfully, where index 0 would give peIndex.
constexpr int kWholeArray = INT_MIN;

// The element's property when the read succeeds; otherwise the error code goes to *error, or the process
// ends with the real core's message when the caller gave no error pointer.
const Property* Read(const VSMap* map, const char* key, int index, int wantedType, int* error)
{
    // The checks run from the map inwards and the first failure decides the code: map error,
    // missing key, wrong type, then index.
    int code = peSuccess;
    const Property* property = nullptr;
    if (!map)
        Fatal("a map read was given a NULL map");
    // While the error flag is set, each read reports peError, whatever properties the map holds.
    if (map->hasError) {
        code = peError;
    } else {
        auto found = key ? map->properties.find(key) : map->properties.end();
        // A null key counts as missing. With three stored elements, index 2 is accepted, while 3
        // and -1 end in peIndex.
        if (found == map->properties.end())
            code = peUnset;
        else if (!TypeMatches(found->second.type, wantedType))
            code = peType;
        else if (index != kWholeArray && (index < 0 || index >= found->second.Size()))
            code = peIndex;
        else
            property = &found->second;
    }
    // The code is written on success as well, so callers need not initialise their variable.
    // Without an error pointer a failure cannot be reported and is fatal.
    if (error)
        *error = code;
    else if (code != peSuccess)
        Fatal(std::string(ReadFailureText(code)) + (key ? key : "(null)"));
    return property;
}

// The property to add one element to, or null when the key is invalid or an append meets another type.
Property* PrepareWrite(VSMap* map, const char* key, int type, int append)
{
    if (!map)
        Fatal("a map write was given a NULL map");
    if (!IsValidKey(key))
        return nullptr;
    // The returned pointer leads into the map and is meant for immediate use: the caller adds its
    // value before the map changes again.
    auto found = map->properties.find(key);
    // A new key takes the type of its first write. The append mode plays no part here, so maAppend
    // also creates a property.
    if (found == map->properties.end()) {
        Property& property = map->properties[key];
        property.type = type;
        return &property;
    }
    // An append with another type leaves the stored values as they were, and the setter reports 1.
    if (append == maAppend) {
        if (found->second.type != type)
            return nullptr;
        return &found->second;
    }
    if (append != maReplace)
        Fatal("a map write was given an append mode that is neither maReplace nor maAppend");
    // Replacing gives back the old references first. The type has to be set afterwards, since
    // ReleaseProperty resets it.
    ReleaseProperty(found->second);
    found->second.type = type;
    return &found->second;
}

// The numeric setters differ only in the type of the values and the vector that holds them.
template <typename Value>
int AppendNumber(VSMap* map, const char* key, Value value, int append, int type, std::vector<Value> Property::*values)
{
    // The type and the member pointer have to belong together, such as ptInt with ints, because
    // Read and Size pick the vector by type.
    Property* property = PrepareWrite(map, key, type, append);
    if (!property)
        return 1;
    (property->*values).push_back(value);
    return 0;
}

template <typename Value>
int SetNumberArray(VSMap* map, const char* key, const Value* array, int size, int type,
                   std::vector<Value> Property::*values)
{
    // A negative size is refused before PrepareWrite runs, so the old array survives the failed
    // call. Size 0 stores a typed property with no elements.
    Property* property = size >= 0 ? PrepareWrite(map, key, type, maReplace) : nullptr;
    if (!property)
        return 1;
    (property->*values).assign(array, array + size);
    return 0;
}


VSMap* VS_CC createMap() noexcept { return NewMap(); }

void VS_CC freeMap(VSMap* map) noexcept
{
    // A map that fails the alive check is left untouched, so neither its contents nor its count
    // are released a second time.
    if (!map || !ConfirmAlive(ObjectKind::Map, map, "freeMap"))
        return;
    NoteReleased(ObjectKind::Map, map);
    // The references are returned here rather than left to the destructor, so they are gone before
    // the map is handed to Retire.
    map->Clear();
    Retire(map);
}

void VS_CC clearMap(VSMap* map) noexcept { map->Clear(); }

void VS_CC copyMap(const VSMap* source, VSMap* destination) noexcept { CopyMapContents(*source, *destination); }

void VS_CC mapSetError(VSMap* map, const char* errorMessage) noexcept
{
    // Clear resets the error state, so it has to run before the flag and text are set. An error
    // therefore replaces all properties of the map.
    map->Clear();
    map->hasError = true;
    map->error = errorMessage ? errorMessage : "Error: no error specified";
}

// The text belongs to the map and lasts until its error is changed or cleared. Null means no
// error, while an empty text can still be one.
const char* VS_CC mapGetError(const VSMap* map) noexcept { return map->hasError ? map->error.c_str() : nullptr; }

int VS_CC mapNumKeys(const VSMap* map) noexcept { return static_cast<int>(map->properties.size()); }

// The index follows the container's own order, so adding or deleting a key can shift the others.
// The returned text belongs to the stored key and ends with it.
const char* VS_CC mapGetKey(const VSMap* map, int index) noexcept
{
    if (index < 0 || index >= static_cast<int>(map->properties.size()))
        Fatal("mapGetKey: index " + std::to_string(index) + " is out of bounds");
    auto it = map->properties.begin();
    std::advance(it, index);
    return it->first.c_str();
}

int VS_CC mapDeleteKey(VSMap* map, const char* key) noexcept
{
    auto found = map->properties.find(key);
    if (found == map->properties.end())
        return 0;
    // Erasing the entry destroys the pointers only, so their references go back first.
    ReleaseProperty(found->second);
    map->properties.erase(found);
    return 1;
}

// A missing key gives -1, which keeps it apart from a key made by mapSetEmpty, which gives 0.
int VS_CC mapNumElements(const VSMap* map, const char* key) noexcept
{
    auto found = map->properties.find(key);
    return found == map->properties.end() ? -1 : found->second.Size();
}

int VS_CC mapGetType(const VSMap* map, const char* key) noexcept
{
    auto found = map->properties.find(key);
    return found == map->properties.end() ? ptUnset : found->second.type;
}

// Never overwrites: an existing key makes it fail with 1. The range test relies on the valid types
// lying after ptUnset and up to ptAudioFrame in the enum.
int VS_CC mapSetEmpty(VSMap* map, const char* key, int type) noexcept
{
    if (!IsValidKey(key) || map->properties.count(key) || type <= ptUnset || type > ptAudioFrame)
        return 1;
    map->properties[key].type = type;
    return 0;
}

int64_t VS_CC mapGetInt(const VSMap* map, const char* key, int index, int* error) noexcept
{
    // Read returns a property only when the index is in range, so indexing needs no further check.
    // A failed read and a stored 0 look alike unless the caller looks at the error code.
    const Property* property = Read(map, key, index, ptInt, error);
    return property ? property->ints[index] : 0;
}

int VS_CC mapGetIntSaturated(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const int64_t value = mapGetInt(map, key, index, error);
    // The comparison is made in 64 bits before narrowing: 3000000000 becomes 2147483647 and
    // -3000000000 becomes -2147483648.
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// Points straight into the stored vector. A later write to the key, its deletion or clearing the
// map can invalidate the pointer.
const int64_t* VS_CC mapGetIntArray(const VSMap* map, const char* key, int* error) noexcept
{
    const Property* property = Read(map, key, kWholeArray, ptInt, error);
    return property ? property->ints.data() : nullptr;
}

int VS_CC mapSetInt(VSMap* map, const char* key, int64_t value, int append) noexcept
{
    return AppendNumber(map, key, value, append, ptInt, &Property::ints);
}

int VS_CC mapSetIntArray(VSMap* map, const char* key, const int64_t* values, int size) noexcept
{
    return SetNumberArray(map, key, values, size, ptInt, &Property::ints);
}

double VS_CC mapGetFloat(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptFloat, error);
    return property ? property->floats[index] : 0.0;
}

float VS_CC mapGetFloatSaturated(const VSMap* map, const char* key, int index, int* error) noexcept
{
    // A plain cast rounds to the precision of float: 16777217.0 comes back as 16777216.
    return static_cast<float>(mapGetFloat(map, key, index, error));
}

const double* VS_CC mapGetFloatArray(const VSMap* map, const char* key, int* error) noexcept
{
    const Property* property = Read(map, key, kWholeArray, ptFloat, error);
    return property ? property->floats.data() : nullptr;
}

int VS_CC mapSetFloat(VSMap* map, const char* key, double value, int append) noexcept
{
    return AppendNumber(map, key, value, append, ptFloat, &Property::floats);
}

int VS_CC mapSetFloatArray(VSMap* map, const char* key, const double* values, int size) noexcept
{
    return SetNumberArray(map, key, values, size, ptFloat, &Property::floats);
}

// The bytes may contain zeros, so their length comes from mapGetDataSize; a terminating zero
// follows them in any case. The pointer belongs to the map.
const char* VS_CC mapGetData(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptData, error);
    return property ? property->data[index].bytes.c_str() : nullptr;
}

// A failed read gives -1, since 0 is the size of a stored empty string.
int VS_CC mapGetDataSize(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptData, error);
    return property ? static_cast<int>(property->data[index].bytes.size()) : -1;
}

int VS_CC mapGetDataTypeHint(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptData, error);
    return property ? property->data[index].typeHint : dtUnknown;
}

int VS_CC mapSetData(VSMap* map, const char* key, const char* data, int size, int type, int append) noexcept
{
    // The hint is checked before PrepareWrite, so an invalid one does not wipe the value it was to
    // replace.
    if (type != dtUnknown && type != dtBinary && type != dtUtf8)
        return 1;
    Property* property = PrepareWrite(map, key, ptData, append);
    if (!property)
        return 1;
    // A negative size means zero-terminated text: "abc" with -1 stores three bytes, with 2 it
    // stores "ab".
    const size_t length = size < 0 ? std::strlen(data) : static_cast<size_t>(size);
    property->data.push_back({std::string(data, length), type});
    return 0;
}

// The caller receives a reference of its own and has to free it; the node then outlives changes to
// the map.
VSNode* VS_CC mapGetNode(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptVideoNode, error);
    return property ? AddNodeRef(property->nodes[index]) : nullptr;
}

int VS_CC mapConsumeNode(VSMap* map, const char* key, VSNode* node, int append) noexcept
{
    if (!node)
        Fatal("mapConsumeNode/mapSetNode: NULL node");
    Property* property = PrepareWrite(map, key, ptVideoNode, append);
    if (!property) {
        ReleaseNode(node); // the reference is taken over also when the write fails
        return 1;
    }
    property->nodes.push_back(node);
    return 0;
}

// Takes the extra reference before the write. When the map already holds this node under the key,
// replacing it releases the old reference first, and the new one keeps the node alive. On failure
// mapConsumeNode gives the extra reference back.
int VS_CC mapSetNode(VSMap* map, const char* key, VSNode* node, int append) noexcept
{
    return mapConsumeNode(map, key, node ? AddNodeRef(node) : node, append);
}

const VSFrame* VS_CC mapGetFrame(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptVideoFrame, error);
    return property ? AddFrameRef(property->frames[index]) : nullptr;
}

int VS_CC mapConsumeFrame(VSMap* map, const char* key, const VSFrame* frame, int append) noexcept
{
    if (!frame)
        Fatal("mapConsumeFrame/mapSetFrame: NULL frame");
    Property* property = PrepareWrite(map, key, ptVideoFrame, append);
    // As with nodes, the caller's reference is used up whether or not the write succeeds, so
    // callers must not release the frame after a failure.
    if (!property) {
        ReleaseFrame(frame);
        return 1;
    }
    property->frames.push_back(frame);
    return 0;
}

// The caller keeps its own reference. The one added here goes to the map, or back again if the
// write fails.
int VS_CC mapSetFrame(VSMap* map, const char* key, const VSFrame* frame, int append) noexcept
{
    return mapConsumeFrame(map, key, frame ? AddFrameRef(frame) : frame, append);
}

VSFunction* VS_CC mapGetFunction(const VSMap* map, const char* key, int index, int* error) noexcept
{
    const Property* property = Read(map, key, index, ptFunction, error);
    return property ? Api()->addFunctionRef(property->functions[index]) : nullptr;
}

int VS_CC mapConsumeFunction(VSMap* map, const char* key, VSFunction* function, int append) noexcept
{
    if (!function)
        Fatal("mapConsumeFunction/mapSetFunction: NULL function");
    Property* property = PrepareWrite(map, key, ptFunction, append);
    if (!property) {
        // Function references are counted through the API table, so its function entries have to
        // be filled before maps hold functions.
        Api()->freeFunction(function);
        return 1;
    }
    property->functions.push_back(function);
    return 0;
}

int VS_CC mapSetFunction(VSMap* map, const char* key, VSFunction* function, int append) noexcept
{
    return mapConsumeFunction(map, key, function ? Api()->addFunctionRef(function) : function, append);
}

} // namespace

// Sets the map entries only and leaves the rest of the table as it was. A new map function stays
// out of callers' reach until it is assigned here.
void FillMapFunctions(VSAPI& api)
{
    api.createMap = createMap;
    api.freeMap = freeMap;
    api.clearMap = clearMap;
    api.copyMap = copyMap;
    api.mapSetError = mapSetError;
    api.mapGetError = mapGetError;
    api.mapNumKeys = mapNumKeys;
    api.mapGetKey = mapGetKey;
    api.mapDeleteKey = mapDeleteKey;
    api.mapNumElements = mapNumElements;
    api.mapGetType = mapGetType;
    api.mapSetEmpty = mapSetEmpty;
    api.mapGetInt = mapGetInt;
    api.mapGetIntSaturated = mapGetIntSaturated;
    api.mapGetIntArray = mapGetIntArray;
    api.mapSetInt = mapSetInt;
    api.mapSetIntArray = mapSetIntArray;
    api.mapGetFloat = mapGetFloat;
    api.mapGetFloatSaturated = mapGetFloatSaturated;
    api.mapGetFloatArray = mapGetFloatArray;
    api.mapSetFloat = mapSetFloat;
    api.mapSetFloatArray = mapSetFloatArray;
    api.mapGetData = mapGetData;
    api.mapGetDataSize = mapGetDataSize;
    api.mapGetDataTypeHint = mapGetDataTypeHint;
    api.mapSetData = mapSetData;
    api.mapGetNode = mapGetNode;
    api.mapSetNode = mapSetNode;
    api.mapConsumeNode = mapConsumeNode;
    api.mapGetFrame = mapGetFrame;
    api.mapSetFrame = mapSetFrame;
    api.mapConsumeFrame = mapConsumeFrame;
    api.mapGetFunction = mapGetFunction;
    api.mapSetFunction = mapSetFunction;
    api.mapConsumeFunction = mapConsumeFunction;
}

} // namespace MiniCore

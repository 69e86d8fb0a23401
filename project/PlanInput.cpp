// The planner's input of a document: its extraction, and its bytes there and back.
#include "project/PlanInput.h"

#include <algorithm>
#include <cstring>

#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace Project {

namespace {

// Width of the code count in the encoded bytes. EncodePlanInput and DecodePlanInput both lay out
// by it: with the 8-byte magic before it, the codes start at byte 16.
constexpr std::size_t kCountBytes = 8;

// An entry that doesn't parse still yields a byte, kNotACode, rather than being skipped, so that
// the index in codes stays the field's number.
uint8_t CodeOf(const nlohmann::json& entry)
{
    const std::optional<int> code = ParseActionCode(entry);
    return code ? static_cast<uint8_t>(*code) : PlanInput::kNotACode;
}

// Whether the member's entries go to the codes rather than the members.
bool HoldsCodes(const std::string& name, const nlohmann::json& member)
{
    // Actions that are no array fail this test, and so MembersOf copies them like any other
    // member.
    return name == Schema::kActionsKey && member.is_array();
}

nlohmann::json MembersOf(const nlohmann::json& document)
{
    // Starts as an object, not null, so a document holding nothing but actions and notes still
    // gives an empty object.
    nlohmann::json members = nlohmann::json::object();
    for (auto member = document.begin(); member != document.end(); ++member)
        if (member.key() != Schema::kNotesKey && !HoldsCodes(member.key(), *member))
            members[member.key()] = *member;
    return members;
}

} // namespace

PlanInput ExtractPlanInput(const nlohmann::json& document)
{
    PlanInput input;
    const auto actions = document.find(Schema::kActionsKey);
    if (actions != document.end() && HoldsCodes(actions.key(), *actions)) {
        input.codes.reserve(actions->size());
        for (const nlohmann::json& entry : *actions)
            input.codes.push_back(CodeOf(entry));
    }
    input.members = MembersOf(document);
    return input;
}

const PlanInput& PlanInputTracker::Of(const nlohmann::json& document)
{
    // The full read is put off until someone asks, after the first use, a Forget or a change that
    // Changed could not follow.
    if (!m_Input)
        m_Input = ExtractPlanInput(document);
    return *m_Input;
}

// Sorts the changes into three cases first, then patches the held input once for the whole list.
// It reads the new values from document, so the changes must be in it already.
void PlanInputTracker::Changed(const nlohmann::json& document, const ChangeList& changes)
{
    if (!m_Input)
        return;
    bool codes = false;
    bool members = false;
    bool whole = false;
    changes.ForEach([&](ChangeList::Kind kind, const std::string& member, const std::string&, const nlohmann::json*,
                        const nlohmann::json*) {
        if (member == Schema::kNotesKey)
            return;
        if (member != Schema::kActionsKey)
            members = true;
        else if (kind == ChangeList::Kind::SetElement)
            codes = true;
        else
            whole = true;
    });
    const auto actions = document.find(Schema::kActionsKey);
    const bool holdsCodes = actions != document.end() && HoldsCodes(actions.key(), *actions);
    // Single codes can be patched only while entry and code still pair up by index. If 100 codes
    // are held and the array now has 101 entries, the input is dropped and the next Of reads
    // everything, members included.
    if (whole || (codes && (!holdsCodes || actions->size() != m_Input->codes.size()))) {
        m_Input.reset();
        return;
    }
    if (codes) {
        const TouchedFields touched = changes.Touched();
        if (touched.all) {
            m_Input.reset();
            return;
        }
        // The touched fields hold every action entry the changes set (and perhaps a few more).
        const auto count = static_cast<int64_t>(m_Input->codes.size());
        // The ranges are half-open and may reach outside the stored entries, hence the clamping:
        // with 10 codes, a range from -2 to 12 reads fields 0 to 9 again.
        for (const FieldRange& range : touched.ranges)
            for (int64_t field = std::max<int64_t>(range.begin, 0); field < std::min(range.end, count); ++field)
                m_Input->codes[static_cast<size_t>(field)] = CodeOf((*actions)[static_cast<size_t>(field)]);
    }
    if (members)
        m_Input->members = MembersOf(document);
}

std::string EncodePlanInput(const PlanInput& input)
{
    // Serialized before any bytes are put together, so text it refuses raises before the codes are
    // copied.
    const std::string members = SerializeDocument(input.members);
    std::string bytes(kPlanInputMagic, sizeof kPlanInputMagic);
    uint64_t count = input.codes.size();
    // Lowest byte first, whatever the machine's byte order: 300 codes (0x012C) give 2C, 01 and six
    // zero bytes.
    for (std::size_t i = 0; i < kCountBytes; ++i, count >>= 8)
        bytes.push_back(static_cast<char>(count & 0xFF));
    bytes.append(reinterpret_cast<const char*>(input.codes.data()), input.codes.size());
    bytes += members;
    return bytes;
}

std::optional<PlanInput> DecodePlanInput(const std::string& bytes)
{
    if (bytes.size() < sizeof kPlanInputMagic + kCountBytes
        || std::memcmp(bytes.data(), kPlanInputMagic, sizeof kPlanInputMagic) != 0)
        return std::nullopt;
    uint64_t count = 0;
    for (std::size_t i = 0; i < kCountBytes; ++i)
        count |= uint64_t{static_cast<uint8_t>(bytes[sizeof kPlanInputMagic + i])} << (8 * i);
    const std::size_t codesAt = sizeof kPlanInputMagic + kCountBytes;
    // Compared by subtraction because adding codesAt to a huge count could wrap round and pass.
    // The size check above keeps the subtraction from going below zero.
    if (count > bytes.size() - codesAt)
        return std::nullopt;
    PlanInput input;
    const auto* codes = reinterpret_cast<const uint8_t*>(bytes.data() + codesAt);
    input.codes.assign(codes, codes + count);
    // The members have no length of their own: whatever follows the codes is their text.
    input.members = ParseDocument(bytes.substr(codesAt + count));
    return input;
}

} // namespace Project

// The planner's input of a document: its extraction, and its bytes there and back.
#include "project/PlanInput.h"

#include <cstring>

#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace Project {

namespace {

constexpr std::size_t kCountBytes = 8;

} // namespace

PlanInput ExtractPlanInput(const nlohmann::json& document)
{
    PlanInput input;
    for (auto member = document.begin(); member != document.end(); ++member) {
        if (member.key() == Schema::kNotesKey)
            continue;
        if (member.key() == Schema::kActionsKey && member->is_array()) {
            input.codes.reserve(member->size());
            for (const nlohmann::json& entry : *member) {
                const std::optional<int> code = ParseActionCode(entry);
                input.codes.push_back(code ? static_cast<uint8_t>(*code) : PlanInput::kNotACode);
            }
            continue;
        }
        input.members[member.key()] = *member;
    }
    return input;
}

std::string EncodePlanInput(const PlanInput& input)
{
    const std::string members = SerializeDocument(input.members);
    std::string bytes(kPlanInputMagic, sizeof kPlanInputMagic);
    uint64_t count = input.codes.size();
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
    if (count > bytes.size() - codesAt)
        return std::nullopt;
    PlanInput input;
    const auto* codes = reinterpret_cast<const uint8_t*>(bytes.data() + codesAt);
    input.codes.assign(codes, codes + count);
    input.members = ParseDocument(bytes.substr(codesAt + count));
    return input;
}

} // namespace Project

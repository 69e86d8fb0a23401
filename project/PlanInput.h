// What the IVTC filter's planner reads of a project document, in the form the tool hands it to the
// filter in its own process, so that nothing of it is parsed again: each field's action code as one
// byte, and the document's other members but the per-field notes (which the planner never reads) as
// compact JSON text. Building it reads the document once (a few milliseconds for three hours);
// reading it back copies the codes and parses only the small members.
//
// The bytes: kPlanInputMagic, the number of codes as 8 bytes little-endian, the codes, then the
// members' JSON text (an object).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/ChangeList.h"
#include "project/ProjectDocument.h"

namespace Project {

constexpr const char kPlanInputMagic[8] = {'F', 'L', 'P', 'L', 'A', 'N', '1', '\n'};

struct PlanInput {
    // An entry of the action codes that is no code (a hand-edited file): the filter refuses it, naming
    // the field, as when it reads the document.
    static constexpr uint8_t kNotACode = kNoActionCode;
    // One per stored entry of kActionsKey, when that member is an array (else the member stays in
    // members as it is, for the filter to refuse).
    std::vector<uint8_t> codes;
    // The document's members but kActionsKey (when it is an array) and kNotesKey.
    nlohmann::json members = nlohmann::json::object();

    bool operator==(const PlanInput& other) const { return codes == other.codes && members == other.members; }
};

// The planner's input of an object document.
PlanInput ExtractPlanInput(const nlohmann::json& document);

// The planner's input of a document, kept up to date change by change, so that asking for the output
// of a long project costs what its edits changed rather than a pass over every field: the codes of
// the action entries a change set are read again, the members again when a change touched any other
// member than the actions and the notes, and anything else (entries inserted or erased, the actions
// replaced whole) makes it read the whole document at the next Of. Whoever changes the document other
// than through a change list it is told of calls Forget.
class PlanInputTracker {
public:
    // The planner's input of document, which is the one the tracker was told the changes of.
    const PlanInput& Of(const nlohmann::json& document);
    // changes were just applied to (or reverted on) document.
    void Changed(const nlohmann::json& document, const ChangeList& changes);
    void Forget() { m_Input.reset(); }

private:
    std::optional<PlanInput> m_Input;
};

// The bytes to hand over; the members as SerializeDocument writes them (so text that is not valid
// UTF-8 fails here, with its message).
std::string EncodePlanInput(const PlanInput& input);

// The input back from its bytes; no value when they do not start with the magic or are cut short;
// ParseDocument's failures for the members' text.
std::optional<PlanInput> DecodePlanInput(const std::string& bytes);

} // namespace Project

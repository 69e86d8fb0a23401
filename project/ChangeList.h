// The record of one edit of the project document: each changed entry (member, index or key, value
// before, value after), compact enough that an undo history of thousands of edits, or one edit that
// wrote a whole scene, costs about its changed entries and not copies of the document. A change list
// can be applied again or reverted on the document it was recorded on, written out as JSON for the
// journal and read back, and asked which fields it touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Project {

// Half-open range of field numbers.
struct FieldRange {
    int64_t begin = 0;
    int64_t end = 0;
    bool operator==(const FieldRange& other) const { return begin == other.begin && end == other.end; }
};

struct TouchedFields {
    std::vector<FieldRange> ranges; // sorted, merged
    // A per-field member was replaced as a whole (or a member whose meaning is not per field, such as
    // the field order): every field may look different.
    bool all = false;
};

class ChangeList {
public:
    enum class Kind : uint8_t { SetElement, InsertElement, EraseElement, SetKey, SetMember };

    bool Empty() const { return m_Changes.empty(); }
    std::size_t Size() const { return m_Changes.size(); }

    // Recording (the document editor calls these after making the change). An absent value (a key or
    // member that did not exist, or no longer does) is passed as nullptr.
    void Record(Kind kind, const std::string& member, std::size_t position, const std::string& key,
                const nlohmann::json* before, const nlohmann::json* after);

    void ShrinkToFit() { m_Changes.shrink_to_fit(); }

    // Whether Apply and Revert first check that each value they replace is the one the change
    // recorded there (its "before" for Apply, its "after" for Revert): for a list replayed on a
    // document it may not have been recorded on, the journal's on the saved file.
    enum class Verify : uint8_t { No, Yes };

    // Redoes the changes in order, or undoes them in reverse order, on the document they were recorded
    // on (in the state after them, for Revert, or before them, for Apply). Raises std::runtime_error
    // for a change that does not fit the document (an element past the end, a member of the wrong
    // type, and with Verify::Yes a value other than the recorded one), leaving the document partly
    // changed: a caller that may meet such a list works on a copy.
    void Apply(nlohmann::json& document, Verify verify = Verify::No) const;
    void Revert(nlohmann::json& document, Verify verify = Verify::No) const;

    // Each change in order: its kind, member, key (for SetKey; else empty) and the values before and
    // after it (null when absent).
    void ForEach(const std::function<void(Kind, const std::string& member, const std::string& key,
                                          const nlohmann::json* before, const nlohmann::json* after)>& visit) const;

    // The fields whose entries, scene-change mark, cycle's reviewed mark or output frame's no-match
    // handling changed.
    TouchedFields Touched() const;
    // Whether any change is of this member (or of one of its elements or keys).
    bool TouchesMember(const std::string& member) const;

    // The journal's form: [[kind, member, position or key, presence, before, after], ...], presence
    // having bit 0 set when there is a value before and bit 1 when there is one after (an absent value
    // is written as null). FromJson raises std::runtime_error on a malformed list.
    nlohmann::json ToJson() const;
    static ChangeList FromJson(const nlohmann::json& changes);

private:
    // A JSON value in a tag and eight bytes: null, booleans, numbers and strings of up to eight bytes
    // inline; anything else (longer notes, arrays, objects) in the list's pool.
    enum class Tag : uint8_t { Absent, Null, False, True, Integer, Unsigned, Float, Pooled, String0 };
    struct Change {
        Kind kind;
        uint8_t member; // index into m_Members
        Tag before;
        Tag after;
        uint32_t position; // array index, or index into m_Keys for SetKey
        uint64_t beforeBits;
        uint64_t afterBits;
    };
    static_assert(sizeof(Change) == 24, "a change stays three words");

    enum class Side : uint8_t { Before, After };

    void Store(const nlohmann::json* value, Tag& tag, uint64_t& bits);
    bool Load(Tag tag, uint64_t bits, nlohmann::json& value) const; // false for an absent value
    bool Load(const Change& change, Side side, nlohmann::json& value) const;
    // Writes the change's value of that side at its place.
    void Put(nlohmann::json& document, const Change& change, Side side, Verify verify) const;

    std::vector<Change> m_Changes;
    std::vector<std::string> m_Members;
    std::vector<std::string> m_Keys;
    std::vector<nlohmann::json> m_Pool;
};

} // namespace Project

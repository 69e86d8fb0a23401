// An edit's change list: recorded entries, reverted and reapplied, and its form in the journal.
#include "project/ChangeList.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "project/Schema.h"

namespace Project {

namespace {

using nlohmann::json;

// The size of the 64-bit word a change keeps for each side, so a string up to this long is stored
// in the word itself. Load copies the word into a buffer of the same size.
constexpr std::size_t kInlineStringBytes = 8;

json& ArrayOf(json& document, const std::string& member)
{
    // A missing member comes back from operator[] as null, so it fails the array test below just
    // as a wrong type does.
    json& entries = document[member];
    if (!entries.is_array())
        throw std::runtime_error("the change list names an element of \"" + member + "\", which is not an array");
    return entries;
}

// An element that exists (set or erased), or the place an element is inserted at (up to the size).
void CheckIndex(const json& entries, std::size_t position, bool inserting, const std::string& member)
{
    // An insertion may name the position one past the last element, which appends. With three
    // elements, 0 to 3 are valid for inserting but only 0 to 2 for setting or erasing.
    if (inserting ? position > entries.size() : position >= entries.size())
        throw std::runtime_error("the change list names element " + std::to_string(position) + " of \"" + member +
                                 "\", which has " + std::to_string(entries.size()));
}

// The value a change finds at its place before it writes there, as the recorded value must be
// when a list is replayed on a document it was not recorded on.
void CheckFound(const json* found, const json* expected, const std::string& member)
{
    // A null pointer on either side means "nothing there": two absences match, an absence and a
    // value never do. A JSON null is a value here, not an absence.
    const bool matches = found ? expected && *found == *expected : !expected;
    if (!matches)
        throw std::runtime_error("a change of \"" + member + "\" does not find the value it was recorded on");
}

// Only the last range is looked at, so the callers must add ranges in ascending order and without
// overlap. The ranges are half-open, hence end == begin means adjacent.
void AddRange(std::vector<FieldRange>& ranges, int64_t begin, int64_t end)
{
    if (!ranges.empty() && ranges.back().end == begin)
        ranges.back().end = end;
    else
        ranges.push_back({begin, end});
}

// The field number a scene-change element stands for, when it is an integral number.
bool FieldOfMark(const json& mark, int64_t& field)
{
    if (mark.is_number_unsigned() && mark.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()})
        field = static_cast<int64_t>(mark.get<uint64_t>());
    else if (mark.is_number_integer())
        field = mark.get<int64_t>();
    else
        return false;
    return true;
}

} // namespace

// Packs a value into a tag and one 64-bit word. Small values live in the word; anything larger is
// appended to m_Pool and the word holds its index, so pool entries must keep their places for as
// long as the list is used.
void ChangeList::Store(const json* value, Tag& tag, uint64_t& bits)
{
    // A short string overwrites only its own bytes of the word, so the rest must start as zero.
    bits = 0;
    if (!value) {
        tag = Tag::Absent;
        return;
    }
    switch (value->type()) {
    case json::value_t::null:
        tag = Tag::Null;
        return;
    case json::value_t::boolean:
        tag = value->get<bool>() ? Tag::True : Tag::False;
        return;
    case json::value_t::number_integer: {
        tag = Tag::Integer;
        const int64_t number = value->get<int64_t>();
        std::memcpy(&bits, &number, sizeof bits);
        return;
    }
    // Signed and unsigned numbers have separate tags so that Load restores the kind that was
    // recorded, and numbers above the int64_t maximum survive.
    case json::value_t::number_unsigned:
        tag = Tag::Unsigned;
        bits = value->get<uint64_t>();
        return;
    case json::value_t::number_float: {
        tag = Tag::Float;
        const double number = value->get<double>();
        std::memcpy(&bits, &number, sizeof bits);
        return;
    }
    case json::value_t::string: {
        const std::string& text = value->get_ref<const std::string&>();
        if (text.size() <= kInlineStringBytes) {
            // The tag itself carries the length: a three-byte string gets String0 + 3. This needs
            // the nine tags for lengths 0 to 8 to be consecutive, since Load subtracts String0 to
            // get the length back.
            tag = static_cast<Tag>(static_cast<uint8_t>(Tag::String0) + text.size());
            std::memcpy(&bits, text.data(), text.size());
            return;
        }
        break;
    }
    // Arrays and objects go to the pool, as do the longer strings that break out of the case
    // above.
    default:
        break;
    }
    tag = Tag::Pooled;
    // Taken before the push, the size is the index the new entry will have.
    bits = m_Pool.size();
    m_Pool.push_back(*value);
}

bool ChangeList::Load(const Change& change, Side side, json& value) const
{
    return side == Side::Before ? Load(change.before, change.beforeBits, value) : Load(change.after, change.afterBits, value);
}

// Returns false for an absent value and leaves the output as it was. A caller passing a fresh json
// therefore holds null in that case and needs the result to tell it from a recorded null.
bool ChangeList::Load(Tag tag, uint64_t bits, json& value) const
{
    switch (tag) {
    case Tag::Absent:
        return false;
    case Tag::Null:
        value = nullptr;
        return true;
    case Tag::False:
    case Tag::True:
        value = tag == Tag::True;
        return true;
    case Tag::Integer: {
        int64_t number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
        return true;
    }
    case Tag::Unsigned:
        value = bits;
        return true;
    case Tag::Float: {
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
        return true;
    }
    case Tag::Pooled:
        value = m_Pool[static_cast<std::size_t>(bits)];
        return true;
    // The remaining tags are the inline strings. The bytes carry no terminator, so the length from
    // the tag decides where the text ends; it may be zero or contain null bytes.
    default: {
        const std::size_t length = static_cast<uint8_t>(tag) - static_cast<uint8_t>(Tag::String0);
        char text[kInlineStringBytes];
        std::memcpy(text, &bits, sizeof text);
        value = std::string(text, length);
        return true;
    }
    }
}

// Members are stored once and referred to by index. The key matters only for SetKey and the
// position only for the other kinds; the unused one is dropped.
void ChangeList::Record(Kind kind, const std::string& member, std::size_t position, const std::string& key,
                        const json* before, const json* after)
{
    Change change{};
    change.kind = kind;
    const auto known = std::find(m_Members.begin(), m_Members.end(), member);
    // For a new member this is the table's size, the very index the push below fills. The 257th
    // member would wrap to 0 in eight bits, but the check throws before the change is stored.
    change.member = static_cast<uint8_t>(known - m_Members.begin());
    if (known == m_Members.end()) {
        if (m_Members.size() > std::numeric_limits<uint8_t>::max())
            throw std::length_error("one edit changed more than 256 document members");
        m_Members.push_back(member);
    }
    if (kind == Kind::SetKey) {
        // For SetKey the position is an index into m_Keys, not a place in the document. Each
        // SetKey change adds its own entry, even for a key seen before.
        change.position = static_cast<uint32_t>(m_Keys.size());
        m_Keys.push_back(key);
    } else {
        if (position > std::numeric_limits<uint32_t>::max())
            throw std::length_error("an array of the document has more than 2^32 elements");
        change.position = static_cast<uint32_t>(position);
    }
    Store(before, change.before, change.beforeBits);
    Store(after, change.after, change.afterBits);
    m_Changes.push_back(change);
}

// Writes one side of a change into the document. The opposite side is what should be there
// beforehand, which is why Apply and Revert can share this code and the check.
void ChangeList::Put(json& document, const Change& change, Side side, Verify verify) const
{
    const std::string& member = m_Members[change.member];
    const Side other = side == Side::After ? Side::Before : Side::After;
    json value;
    const bool present = Load(change, side, value);
    json expected;
    const bool expectedPresent = verify == Verify::Yes && Load(change, other, expected);
    const auto check = [&](const json* found) {
        if (verify == Verify::Yes)
            CheckFound(found, expectedPresent ? &expected : nullptr, member);
    };
    switch (change.kind) {
    case Kind::SetElement: {
        json& entries = ArrayOf(document, member);
        CheckIndex(entries, change.position, false, member);
        check(&entries[change.position]);
        entries[change.position] = std::move(value);
        return;
    }
    // Whether the side to be written is present decides the operation, not the kind. Reverting an
    // insertion writes its absent "before" and so erases; reverting an erasure writes its old
    // value and so inserts.
    case Kind::InsertElement:
    case Kind::EraseElement: {
        json& entries = ArrayOf(document, member);
        CheckIndex(entries, change.position, present, member);
        if (present) {
            // An insertion overwrites nothing, so the opposite side must have been recorded as
            // absent. With verification on, a change holding both values is refused here.
            check(nullptr);
            entries.insert(entries.begin() + change.position, std::move(value));
        } else {
            check(&entries[change.position]);
            entries.erase(entries.begin() + change.position);
        }
        return;
    }
    case Kind::SetKey: {
        json& object = document[member];
        if (!object.is_object())
            throw std::runtime_error("the change list names a key of \"" + member + "\", which is not an object");
        const std::string& key = m_Keys[change.position];
        const auto found = object.find(key);
        // The check must come before the write, which would replace or remove the value it
        // compares.
        check(found == object.end() ? nullptr : &*found);
        if (present)
            object[key] = std::move(value);
        else
            object.erase(key);
        return;
    }
    case Kind::SetMember: {
        // A null document is accepted because operator[] turns it into an object on the first
        // write.
        if (!document.is_object() && !document.is_null())
            throw std::runtime_error("the change list names the member \"" + member + "\" of a document that is not an object");
        const auto found = document.find(member);
        check(found == document.end() ? nullptr : &*found);
        if (present)
            document[member] = std::move(value);
        else
            document.erase(member);
        return;
    }
    }
}

// Runs in recorded order, because each index counts on the insertions and erasures before it. If a
// change throws, those already written stay in the document.
void ChangeList::Apply(json& document, Verify verify) const
{
    for (const Change& change : m_Changes)
        Put(document, change, Side::After, verify);
}

// Runs backwards, so each change meets the document as it was just after recording it. Take an
// insertion at 0 followed by setting element 3: undoing the insertion first would move that
// element to 2, and the old value would land on its neighbour.
void ChangeList::Revert(json& document, Verify verify) const
{
    for (auto change = m_Changes.rbegin(); change != m_Changes.rend(); ++change)
        Put(document, *change, Side::Before, verify);
}

// The value pointers refer to locals of the loop and are valid only during the visit. An absent
// side is passed as nullptr, and the key is empty except for SetKey.
void ChangeList::ForEach(const std::function<void(Kind, const std::string& member, const std::string& key,
                                                  const json* before, const json* after)>& visit) const
{
    for (const Change& change : m_Changes) {
        json before;
        json after;
        const bool hasBefore = Load(change, Side::Before, before);
        const bool hasAfter = Load(change, Side::After, after);
        visit(change.kind, m_Members[change.member], change.kind == Kind::SetKey ? m_Keys[change.position] : std::string(),
              hasBefore ? &before : nullptr, hasAfter ? &after : nullptr);
    }
}

// Gathers single field numbers in whatever order the changes name them, then turns them into
// ranges. A change that cannot be tied to particular fields sets all instead.
TouchedFields ChangeList::Touched() const
{
    TouchedFields touched;
    std::vector<int64_t> fields;
    for (const Change& change : m_Changes) {
        const std::string& member = m_Members[change.member];
        // Tested ahead of SetMember, so that even replacing this member as a whole does not mark
        // all fields.
        if (member == Schema::kPresetsKey) // what filters the output decides nothing about a cycle's fields
            continue;
        if (change.kind == Kind::SetMember) {
            touched.all = true;
            continue;
        }
        if (member == Schema::kActionsKey || member == Schema::kNotesKey) {
            // In these two arrays the element's index is itself the field number.
            fields.push_back(change.position);
        } else if (member == Schema::kSceneChangesKey || member == Schema::kReviewedCyclesKey) {
            // A scene-change mark names its field; a reviewed mark its cycle, whose fields it touches.
            const bool cycleMark = member == Schema::kReviewedCyclesKey;
            // Both sides count: a mark changed from 40 to 55 affects the field or cycle it left as
            // well as the one it now names. An absent side adds nothing.
            for (const auto& [tag, bits] : {std::pair{change.before, change.beforeBits}, {change.after, change.afterBits}}) {
                json mark;
                int64_t number = 0;
                if (!Load(tag, bits, mark) || !FieldOfMark(mark, number))
                    continue;
                if (!cycleMark) {
                    fields.push_back(number);
                    continue;
                }
                for (int j = 0; j < Schema::kFieldsPerCycle; ++j)
                    fields.push_back(number * Schema::kFieldsPerCycle + j);
            }
        } else if (member == Schema::kNoMatchKey) {
            const std::string& key = m_Keys[change.position];
            char* end = nullptr;
            const long long frame = std::strtoll(key.c_str(), &end, 10);
            // The key must be a whole decimal frame number. strtoll reads "12x" as 12 and stops at
            // the x, which the end pointer reveals; an empty key would read as 0 and needs its own
            // test.
            if (key.empty() || *end != '\0' || frame < 0) {
                touched.all = true;
                continue;
            }
            // The division has to come first: it rounds down to the cycle's number, so that all
            // output frames of one cycle give the same first field.
            const int64_t cycleStart = frame / Schema::kOutputFramesPerCycle * Schema::kFieldsPerCycle;
            for (int j = 0; j < Schema::kFieldsPerCycle; ++j)
                fields.push_back(cycleStart + j);
        } else {
            touched.all = true;
        }
    }
    // AddRange needs ascending numbers without repeats. Fields 7, 4, 3, 4 become 3, 4, 7 and then
    // the ranges [3, 5) and [7, 8).
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    for (const int64_t field : fields)
        AddRange(touched.ranges, field, field + 1);
    return touched;
}

// Each change becomes [kind, member, place, presence, before, after]. The kind is written as its
// enumerator's number, so renumbering Kind would change the meaning of lists already stored.
json ChangeList::ToJson() const
{
    json changes = json::array();
    for (const Change& change : m_Changes) {
        json before;
        json after;
        // Bit 1 stands for a present "before", bit 2 for a present "after". An absent side is
        // written as null too, so only these bits tell it from a recorded null: an insertion has
        // presence 2, a replacement 3.
        const int presence = (Load(change.before, change.beforeBits, before) ? 1 : 0) |
                             (Load(change.after, change.afterBits, after) ? 2 : 0);
        json where = change.kind == Kind::SetKey ? json(m_Keys[change.position]) : json(change.position);
        changes.push_back(json::array({static_cast<int>(change.kind), m_Members[change.member], std::move(where),
                                       presence, std::move(before), std::move(after)}));
    }
    return changes;
}

// Rebuilds the list through Record, which fills the member, key and value tables afresh and
// applies the same limits as a live edit.
ChangeList ChangeList::FromJson(const json& changes)
{
    if (!changes.is_array())
        throw std::runtime_error("a change list is not an array");
    ChangeList list;
    for (const json& change : changes) {
        // The change's place in the list names it: its text may be anything, of any size.
        const std::string which = "change " + std::to_string(list.Size() + 1);
        // The parser stores non-negative integers as unsigned, so negative ones fail here. ToJson
        // makes kind and presence from int, so its result passes only after being written out and
        // parsed. The bound on the kind relies on SetMember being the last enumerator.
        if (!change.is_array() || change.size() != 6 || !change[0].is_number_unsigned() || !change[1].is_string() ||
            !change[3].is_number_unsigned() || change[0].get<uint64_t>() > static_cast<uint64_t>(Kind::SetMember) ||
            change[3].get<uint64_t>() > 3)
            throw std::runtime_error(which + " is malformed");
        const auto kind = static_cast<Kind>(change[0].get<unsigned>());
        const unsigned presence = change[3].get<unsigned>();
        std::string key;
        std::size_t position = 0;
        if (kind == Kind::SetKey) {
            if (!change[2].is_string())
                throw std::runtime_error(which + " changes a key but names none");
            key = change[2].get<std::string>();
        } else {
            if (!change[2].is_number_unsigned())
                throw std::runtime_error(which + " changes an element but names no index");
            position = change[2].get<std::size_t>();
        }
        list.Record(kind, change[1].get<std::string>(), position, key, presence & 1 ? &change[4] : nullptr,
                    presence & 2 ? &change[5] : nullptr);
    }
    return list;
}

bool ChangeList::TouchesMember(const std::string& member) const
{
    // Record adds a member only along with a change to it, so the table answers this without a
    // walk through the changes.
    return std::find(m_Members.begin(), m_Members.end(), member) != m_Members.end();
}

} // namespace Project

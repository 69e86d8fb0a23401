// The document editor: every write to the project document, recorded in a change list.
#include "project/DocumentEditor.h"

#include <stdexcept>

namespace Project {

namespace {

using nlohmann::json;
using Kind = ChangeList::Kind;

// Same type and value: a stored unsigned 3 is not the signed 3 an edit writes, and replacing it is a
// change the file would show.
bool Identical(const json& a, const json& b)
{
    return a.type() == b.type() && a == b;
}

} // namespace

// The reference points into the document itself, so a caller that writes through it must also
// record the change. A missing member is refused like one of the wrong type, never created here.
json& DocumentEditor::ArrayMember(const std::string& member)
{
    if (m_Document.is_object()) {
        const auto found = m_Document.find(member);
        if (found != m_Document.end() && found->is_array())
            return *found;
    }
    throw std::logic_error("the document member \"" + member + "\" is not an array");
}

json& DocumentEditor::ObjectMember(const std::string& member)
{
    if (m_Document.is_object()) {
        const auto found = m_Document.find(member);
        if (found != m_Document.end() && found->is_object())
            return *found;
    }
    throw std::logic_error("the document member \"" + member + "\" is not an object");
}

void DocumentEditor::SetMember(const std::string& member, json value)
{
    // Checked up front because operator[] below would silently turn a null document into an
    // object.
    if (!m_Document.is_object())
        throw std::logic_error("the document is not an object");
    const auto found = m_Document.find(member);
    if (found == m_Document.end()) {
        // Recorded before the write, since the move below empties value. The null pointer says the
        // member was absent, which differs from a member that holds JSON null: that one is found
        // and takes the path below.
        m_Changes.Record(Kind::SetMember, member, 0, {}, nullptr, &value);
        m_Document[member] = std::move(value);
        return;
    }
    if (Identical(*found, value))
        return;
    // Must precede the assignment, which overwrites the old value that found still refers to.
    m_Changes.Record(Kind::SetMember, member, 0, {}, &*found, &value);
    *found = std::move(value);
}

void DocumentEditor::SetElement(const std::string& member, std::size_t index, json value)
{
    json& entries = ArrayMember(member);
    // On a mutable array, operator[] past the end would grow it with nulls that no change records.
    if (index >= entries.size())
        throw std::logic_error("element " + std::to_string(index) + " of \"" + member + "\" does not exist");
    json& entry = entries[index];
    if (Identical(entry, value))
        return;
    m_Changes.Record(Kind::SetElement, member, index, {}, &entry, &value);
    entry = std::move(value);
}

void DocumentEditor::InsertElement(const std::string& member, std::size_t index, json value)
{
    json& entries = ArrayMember(member);
    // One looser than the other element writes: with 3 entries, index 3 is accepted and appends.
    if (index > entries.size())
        throw std::logic_error("cannot insert at " + std::to_string(index) + " into \"" + member + "\"");
    // There is no comparison with existing entries, so an insert is recorded even when it
    // duplicates its neighbour.
    m_Changes.Record(Kind::InsertElement, member, index, {}, nullptr, &value);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
}

void DocumentEditor::EraseElement(const std::string& member, std::size_t index)
{
    json& entries = ArrayMember(member);
    if (index >= entries.size())
        throw std::logic_error("element " + std::to_string(index) + " of \"" + member + "\" does not exist");
    m_Changes.Record(Kind::EraseElement, member, index, {}, &entries[index], nullptr);
    // Later elements move down by one, so indexes held by the caller go stale: erasing 1 and then
    // 2 from [a, b, c, d] removes b and d.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void DocumentEditor::SetKey(const std::string& member, const std::string& key, json value)
{
    json& object = ObjectMember(member);
    const auto found = object.find(key);
    if (found == object.end()) {
        m_Changes.Record(Kind::SetKey, member, 0, key, nullptr, &value);
        object[key] = std::move(value);
        return;
    }
    if (Identical(*found, value))
        return;
    m_Changes.Record(Kind::SetKey, member, 0, key, &*found, &value);
    *found = std::move(value);
}

// A missing key is a quiet no-op, but a missing member still throws through ObjectMember.
void DocumentEditor::EraseKey(const std::string& member, const std::string& key)
{
    json& object = ObjectMember(member);
    const auto found = object.find(key);
    if (found == object.end())
        return;
    // Removal has no kind of its own: it is a SetKey without an after value, recorded while found
    // is still valid.
    m_Changes.Record(Kind::SetKey, member, 0, key, &*found, nullptr);
    object.erase(found);
}

} // namespace Project

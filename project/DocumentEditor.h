// The one way the tool changes the project document: every write goes through an editor, which makes
// it and records it (member, index or key, before, after) in a change list. The workspace turns each
// list into an undo step and a journal record; code that only builds a document (a new project, a
// test) uses an editor and drops its list.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "project/ChangeList.h"

namespace Project {

class DocumentEditor {
public:
    explicit DocumentEditor(nlohmann::json& document) : m_Document(document) {}

    const nlohmann::json& Document() const { return m_Document; }

    // Each write leaves the change list alone when the value is already there, the same type and
    // value, so an edit that changes nothing makes no undo step and leaves the project unmodified.
    // They raise std::logic_error when the member is not of the kind the write needs (an array for
    // elements, an object for keys, the document itself an object): the edit functions make it so
    // with SetMember first.

    // Replaces (or creates) a member of the document.
    void SetMember(const std::string& member, nlohmann::json value);
    // Element index of an array member; index is below its size.
    void SetElement(const std::string& member, std::size_t index, nlohmann::json value);
    // Inserts before element index (the size appends).
    void InsertElement(const std::string& member, std::size_t index, nlohmann::json value);
    void EraseElement(const std::string& member, std::size_t index);
    // A key of an object member.
    void SetKey(const std::string& member, const std::string& key, nlohmann::json value);
    void EraseKey(const std::string& member, const std::string& key);

    const ChangeList& Changes() const { return m_Changes; }
    // The list, its storage trimmed to its size: it is kept for as long as the project is open.
    ChangeList TakeChanges()
    {
        m_Changes.ShrinkToFit();
        return std::move(m_Changes);
    }

private:
    nlohmann::json& ArrayMember(const std::string& member);
    nlohmann::json& ObjectMember(const std::string& member);

    nlohmann::json& m_Document;
    ChangeList m_Changes;
};

} // namespace Project

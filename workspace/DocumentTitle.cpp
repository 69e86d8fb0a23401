// The names the window gives the project at hand: its title bar, and the document's name the
// prompts ask about.
#include <filesystem>

#include "workspace/ExampleLayer.h"

std::string ExampleLayer::DocumentName() const
{
    if (!m_Project.is_object())
        return {};
    return std::filesystem::path(m_ProjectPath.empty() ? m_ScriptPath : m_ProjectPath).filename().string();
}

std::string ExampleLayer::WindowTitle() const
{
    const std::string name = DocumentName();
    if (name.empty())
        return "Fieldloom";
    return (IsModified() ? "*" : "") + std::string("Fieldloom \u2014 ") + name;
}

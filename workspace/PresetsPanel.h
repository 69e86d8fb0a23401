// The presets panel: the project's named presets (VapourSynth Python that transforms `clip`), added,
// renamed and deleted, their text edited in a text box, and applied to the output frames of the
// timeline's selection (or of the active cycle). Every change is one undoable edit of the document;
// what the panel keeps itself is only which preset it shows and the text being typed.
#pragma once

#include <string>

#include "project/Ranges.h"

class ExampleLayer;

class PresetsPanel {
public:
    // Inside the Controls panel, under its own header.
    void Draw(ExampleLayer& workspace);

    // The commands behind the panel's buttons. Each says on the status line what it did or why it
    // did nothing, changes the document in one undo step or not at all, and returns whether it changed it.
    bool Add(ExampleLayer& workspace, const std::string& name);
    bool Rename(ExampleLayer& workspace, const std::string& from, const std::string& to);
    bool Delete(ExampleLayer& workspace, const std::string& name);
    bool SetText(ExampleLayer& workspace, const std::string& name, const std::string& python);
    // The preset on the output frames of the timeline's selection, else of the active cycle; applied
    // false takes it off them.
    bool ApplyToSelection(ExampleLayer& workspace, const std::string& name, bool applied);
    // The preset on (or off) the output frames given, checked against the output the document makes.
    bool ApplyToFrames(ExampleLayer& workspace, const std::string& name, Project::InclusiveRange frames, bool applied);

    const std::string& Shown() const { return m_Shown; }

private:
    std::string m_Shown;     // the preset the panel shows
    std::string m_NameField; // the name box, for Add and Rename
    std::string m_Text;      // the text box, while it is being typed in
    bool m_Typing = false;
};

// A modal file dialog drawn with Dear ImGui. There is one shared dialog, so at most one is shown at a
// time: each user of it opens it under a key of its own, draws it every frame under that key, and
// takes the outcome in the frame the user confirms or cancels.
//
// The dialog shows a folder: ".." and its sub-folders, then the files with the dialog's extension (or
// one of its extensions: a list such as ".vpy;.mkv").
// Its path field takes a file name, a folder to open or a whole path, typed or pasted; "\" works as
// a separator too. Enter (or OK) confirms the name in the field, or opens it when it names a folder;
// Escape (or Cancel) cancels; Up and Down move through the list; a double-click opens a folder or
// confirms a file. The chosen name keeps an extension of the dialog's and otherwise gets the (first)
// extension in place of its own, and an existing file is replaced without a question.
#pragma once

#include <string>

#include <imgui.h>

#include "filedialog/DirectoryListing.h"
#include "filedialog/FocusedTextField.h"

class FileDialog {
public:
    static FileDialog& Instance();

    // Opens the dialog from the next Display under this key on, in startDirectory (the working
    // directory when it is empty), with proposedName in the path field, focused and all selected so
    // that typing replaces it. Ignored while a dialog is open.
    void OpenModal(const std::string& key, const std::string& title, const std::string& extension,
                   const std::string& startDirectory, const std::string& proposedName = {});
    // Draws the dialog if it is open under this key, as a modal window titled with its title.
    // Returns true once the user has confirmed or cancelled it, until Close.
    bool Display(const std::string& key, ImGuiWindowFlags flags, ImVec2 minSize, ImVec2 maxSize);
    // Whether the user confirmed (rather than cancelled) the dialog.
    bool IsOk() const { return m_State == State::Confirmed; }
    // The confirmed file: the folder joined to the name with the dialog's extension.
    const std::string& FilePathName() const { return m_ChosenPath; }
    // Hides the dialog and forgets its key, so that another can be opened.
    void Close();
    // True from OpenModal until Close.
    bool IsOpened() const { return m_State != State::Closed; }

    // What the open dialog shows.
    const std::string& Directory() const { return m_Directory; }
    const DirectoryListing& Listing() const { return m_Listing; }
    std::string PathFieldText() const { return m_PathField; }
    // Why the last confirmation was refused; empty when none was.
    const std::string& Message() const { return m_Message; }

private:
    enum class State { Closed, Shown, Confirmed, Cancelled };
    static constexpr int kPathFieldSize = 4096;

    FileDialog() = default;

    void DrawContents();
    void DrawEntries();
    void DrawPathRow();
    void Submit();
    void ShowFolder(const std::string& directory);
    // Moves the highlight through the list; false when it stays where it was.
    bool MoveSelection(int step);
    std::string SelectedEntryText() const;
    static int OnPathFieldKey(ImGuiInputTextCallbackData* data);

    State m_State = State::Closed;
    std::string m_Key;
    std::string m_Title;
    std::string m_Extension;
    std::string m_Directory;
    DirectoryListing m_Listing;
    int m_Selected = -1;
    bool m_ScrollToSelection = false;
    FocusedTextField m_PathFocus;
    // The field holds a proposed name, selected when the field takes the keyboard.
    bool m_SelectPathField = false;
    char m_PathField[kPathFieldSize] = {};
    std::string m_Message;
    std::string m_ChosenPath;
};

// The shared modal file dialog: its window, its folder and file lists, and the choice it gives
// back.
#include "filedialog/FileDialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <imgui_internal.h>

#include "filedialog/PathNames.h"

namespace {

const ImVec2 kFirstSize(760.0f, 480.0f);
const ImVec4 kErrorColor(1.0f, 0.45f, 0.4f, 1.0f);

std::string CurrentDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string(".") : current.string();
}

// The folder as the dialog shows it: absolute, without "." or ".." steps, without a trailing "/".
std::string CleanFolderPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::string text = std::filesystem::absolute(path, error).lexically_normal().string();
    if (error)
        text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A folder's entry ends in "/", both in the list and in the path field, so that confirming it opens
// the folder.
std::string EntryText(const DirectoryEntry& entry)
{
    return entry.isDirectory ? entry.name + "/" : entry.name;
}

void CopyToField(char* field, std::size_t size, const std::string& text)
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

} // namespace

FileDialog& FileDialog::Instance()
{
    static FileDialog dialog;
    return dialog;
}

void FileDialog::OpenModal(const std::string& key, const std::string& title, const std::string& extension,
                           const std::string& startDirectory, const std::string& proposedName)
{
    if (IsOpened())
        return;
    m_State = State::Shown;
    m_Key = key;
    m_Title = title;
    m_Extension = extension;
    m_ChosenPath.clear();
    // The start folder is kept as given, so that a relative project path gives relative chosen paths.
    ShowFolder(startDirectory.empty() ? CurrentDirectory() : startDirectory);
    CopyToField(m_PathField, sizeof(m_PathField), proposedName);
    m_SelectPathField = !proposedName.empty();
}

void FileDialog::Close()
{
    m_State = State::Closed;
    m_Key.clear();
}

bool FileDialog::Display(const std::string& key, ImGuiWindowFlags flags, ImVec2 minSize, ImVec2 maxSize)
{
    if (m_State == State::Closed || key != m_Key)
        return false;
    if (m_State != State::Shown)
        return true;

    // The key keeps the windows of dialogs that share a title apart.
    const std::string windowName = m_Title + "##" + m_Key;
    // Opened here rather than in OpenModal, so that the popup lives where it is drawn, whichever
    // menu or shortcut asked for it.
    if (!ImGui::IsPopupOpen(windowName.c_str()))
        ImGui::OpenPopup(windowName.c_str());
    ImGui::SetNextWindowSizeConstraints(minSize, maxSize);
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::BeginPopupModal(windowName.c_str(), nullptr, flags)) {
        DrawContents();
        if (m_State != State::Shown)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return m_State != State::Shown;
}

void FileDialog::DrawContents()
{
    ImGui::TextUnformatted(m_Directory.c_str());
    DrawEntries();
    DrawPathRow();
    if (!m_Message.empty())
        ImGui::TextColored(kErrorColor, "%s", m_Message.c_str());

    // Read after the path field, which takes the typed text in the same frame.
    if (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false))
        Submit();
    else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false))
        m_State = State::Cancelled;
}

void FileDialog::DrawEntries()
{
    // Room below the list for the path row and the message line.
    const float footerHeight = ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("##Entries", ImVec2(0.0f, -footerHeight), true);
    if (!m_Listing.error.empty())
        ImGui::TextColored(kErrorColor, "%s", m_Listing.error.c_str());
    for (int i = 0; i < static_cast<int>(m_Listing.entries.size()); ++i) {
        const std::string text = EntryText(m_Listing.entries[static_cast<std::size_t>(i)]);
        ImGui::PushID(i);
        if (ImGui::Selectable(text.c_str(), i == m_Selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            m_Selected = i;
            CopyToField(m_PathField, sizeof(m_PathField), text);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                Submit();
            else
                m_PathFocus.RequestFocus();
        }
        if (i == m_Selected && m_ScrollToSelection) {
            ImGui::SetScrollHereY();
            m_ScrollToSelection = false;
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void FileDialog::DrawPathRow()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = ImGui::CalcTextSize("Cancel").x + style.FramePadding.x * 2.0f;

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("File name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 2.0f * (buttonWidth + style.ItemSpacing.x));
    // The field keeps the keyboard, so that typing always goes into it, including what is typed
    // before it has it.
    m_PathFocus.BeforeField();
    // The history callback makes Up and Down the field's own keys, which then move the list's
    // highlight instead of the window's keyboard navigation.
    const ImGuiInputTextFlags select = m_SelectPathField ? ImGuiInputTextFlags_AutoSelectAll : 0;
    ImGui::InputText("##Path", m_PathField, sizeof(m_PathField), ImGuiInputTextFlags_CallbackHistory | select,
                     &FileDialog::OnPathFieldKey, this);
    m_PathFocus.AfterField();
    const bool fieldActive = ImGui::IsItemActive();
    if (fieldActive)
        m_SelectPathField = false;
    ImGui::SameLine();
    if (ImGui::Button("OK", ImVec2(buttonWidth, 0.0f)))
        Submit();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0.0f)))
        m_State = State::Cancelled;

    if (!fieldActive) {
        const int step = (ImGui::IsKeyPressedMap(ImGuiKey_DownArrow) ? 1 : 0) -
                         (ImGui::IsKeyPressedMap(ImGuiKey_UpArrow) ? 1 : 0);
        if (step != 0 && MoveSelection(step)) {
            CopyToField(m_PathField, sizeof(m_PathField), SelectedEntryText());
            m_PathFocus.RequestFocus();
        }
    }
}

int FileDialog::OnPathFieldKey(ImGuiInputTextCallbackData* data)
{
    auto* dialog = static_cast<FileDialog*>(data->UserData);
    const int step = data->EventKey == ImGuiKey_DownArrow ? 1 : -1;
    if (dialog->MoveSelection(step)) {
        // The active field edits its own copy of the text, so the new name goes in through it.
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, dialog->SelectedEntryText().c_str());
    }
    return 0;
}

bool FileDialog::MoveSelection(int step)
{
    const int count = static_cast<int>(m_Listing.entries.size());
    if (count == 0)
        return false;
    const int selected = m_Selected < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(m_Selected + step, 0, count - 1);
    if (selected == m_Selected)
        return false;
    m_Selected = selected;
    m_ScrollToSelection = true;
    return true;
}

std::string FileDialog::SelectedEntryText() const
{
    return EntryText(m_Listing.entries[static_cast<std::size_t>(m_Selected)]);
}

void FileDialog::Submit()
{
    const std::string typed = PathNames::NormalizeSeparators(m_PathField);
    m_PathFocus.RequestFocus();
    if (typed.empty())
        return;
    // ".." steps are taken by name, as a shell's cd takes them, so that ".." also leaves a folder
    // that no longer exists.
    const std::filesystem::path target =
        (std::filesystem::path(typed).is_absolute() ? std::filesystem::path(typed)
                                                    : std::filesystem::path(m_Directory) / typed)
            .lexically_normal();

    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
        // A folder the user moves to is shown in full.
        ShowFolder(CleanFolderPath(target));
        return;
    }
    const PathNames::PathParts parts = PathNames::SplitPathName(target.string());
    const std::string folder = parts.directory.empty() ? "." : parts.directory;
    if (parts.fileName.empty() || parts.fileName == "." || parts.fileName == ".." ||
        !std::filesystem::is_directory(folder, error)) {
        m_Message = "No such folder: " + folder;
        return;
    }
    m_ChosenPath = PathNames::JoinPath(parts.directory, PathNames::WithExtensionIn(parts.fileName, m_Extension));
    m_State = State::Confirmed;
}

void FileDialog::ShowFolder(const std::string& directory)
{
    m_Directory = directory;
    m_Listing = ListDirectory(m_Directory, m_Extension);
    m_Selected = -1;
    m_ScrollToSelection = false;
    m_PathField[0] = '\0';
    m_Message.clear();
    m_PathFocus.RequestFocus();
}

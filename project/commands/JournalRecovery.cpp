// The crash journal of the project at hand: where it lies, its removal once its edits are saved or
// given up, and the recovery of one a crash left behind. Any way out of the recovery prompt but its
// first two answers (Keep for later, a close, a drop, New or Open) leaves the journal as it is, to
// be offered again.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "diagnostics/Diagnostics.h"
#include "project/Journal.h"
#include "workspace/ExampleLayer.h"

namespace {

void RemoveFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

// A journal the tool does not use is never deleted: it is renamed, and the message says where it is.
void KeepAside(const std::string& path, const std::string& reason)
{
    try {
        const std::string kept = Project::KeepJournalAside(path);
        Diagnostics::Printf("The unsaved edits in %s were not used: %s. The journal is kept as %s\n", path.c_str(),
                            reason.c_str(), kept.c_str());
    } catch (const std::exception& error) {
        Diagnostics::Printf("The unsaved edits in %s were not used: %s. The journal is left where it is (%s)\n",
                            path.c_str(), reason.c_str(), error.what());
    }
}

bool OlderThan(const std::string& path, const std::string& other)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return false;
    const auto otherTime = std::filesystem::last_write_time(other, error);
    return !error && time < otherTime;
}

} // namespace

std::string ExampleLayer::JournalPath() const
{
    if (!m_ProjectPath.empty())
        return Project::JournalPathBeside(m_ProjectPath);
    return Project::JournalPathForScript(m_ScriptPath);
}

// Only a journal this window wrote or took over is deleted: one it found and was not told to
// recover (the recovery prompt was closed unanswered, or another window writes it) stays.
void ExampleLayer::RemoveJournal()
{
    m_Journal.Remove();
}

void ExampleLayer::OfferRecovery()
{
    const std::string path = JournalPath();
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    // The edits are checked against the clip's fields; without a clip they wait for the next open.
    if (m_FieldCount == 0) {
        Diagnostics::Printf("The unsaved edits in %s are kept for when the script loads again\n", path.c_str());
        return;
    }
    if (Project::JournalInUse(path)) {
        Diagnostics::Printf("%s is being edited in another Fieldloom window, which keeps its unsaved edits in %s\n",
                            DocumentName().c_str(), path.c_str());
        return;
    }
    if (!m_ProjectPath.empty() && OlderThan(path, m_ProjectPath)) {
        KeepAside(path, "the project file was saved after them");
        return;
    }
    auto contents = std::make_shared<Project::JournalContents>();
    try {
        *contents = Project::ReadJournal(path);
    } catch (const std::exception& failure) {
        KeepAside(path, std::string("the journal cannot be read: ") + failure.what());
        return;
    }
    const std::string mismatch = Project::JournalMismatch(contents->header, m_ScriptPath, m_FieldCount);
    if (!mismatch.empty()) {
        KeepAside(path, "the journal does not belong to this project: " + mismatch);
        return;
    }
    if (contents->records.empty()) {
        if (contents->tornTail)
            KeepAside(path, "its only record was cut short when the program ended and cannot be read");
        else
            RemoveFile(path);
        return;
    }

    const auto recover = [this, contents, path] {
        Diagnostics::Command command;
        nlohmann::json document = m_Project;
        Project::EditHistory history;
        int replayed = 0;
        try {
            replayed = Project::ReplayJournal(*contents, document, history);
        } catch (const std::exception& failure) {
            KeepAside(path, std::string("the journal does not fit the project file: ") + failure.what());
            return;
        }
        m_Project = std::move(document);
        // The timeline, the jumps and the counts show the recovered document, not the saved one.
        DocumentReplaced();
        m_History = std::move(history);
        // The recovered edits are on screen only: the project stays unsaved until the user saves.
        m_History.ForgetSaved();
        // Later edits go on in the same journal, after its last complete record.
        try {
            m_Journal.Reopen(path, contents->header, contents->validBytes);
        } catch (const std::exception& failure) {
            m_JournalFailed = true;
            Diagnostics::Printf("Could not go on writing the crash journal %s: %s\n", path.c_str(), failure.what());
        }
        if (const Project::EditStep* last = m_History.NextUndo())
            m_ActiveCycle = last->cycle;
        RebuildOutput();
        if (contents->tornTail)
            Diagnostics::Printf("The last record of %s was cut short when the program ended; it is left out\n",
                                path.c_str());
        command.Succeeded("Recovered %s\n", Diagnostics::Counted(replayed, "edit").c_str());
    };
    const auto discard = [this, path] {
        RemoveFile(path);
        Diagnostics::Command().Succeeded("Discarded the unsaved edits of %s\n", DocumentName().c_str());
    };
    const size_t count = contents->records.size();
    m_Prompt = Prompt{"Unsaved edits found",
                      DocumentName() + " has " + Diagnostics::Counted(static_cast<long long>(count), "unsaved edit") +
                          " from a session that ended without saving" +
                          (contents->tornTail ? " (the last one was cut short and is left out)" : "") +
                          ". Recovery puts them on top of the saved project; it stays unsaved until you save it.",
                      {{"Recover unsaved edits", recover},
                       {"Discard", discard},
                       {"Keep for later", [path] {
                            Diagnostics::Command().Succeeded(
                                "The unsaved edits stay in %s and are offered again the next time\n", path.c_str());
                        }}},
                      0,
                      2};
}

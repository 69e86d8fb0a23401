// The crash journal: every edit of an open project appended, as its change list, to a small file
// beside the project (or, for a project never saved, in the user's state folder), so that a crash or
// a power cut loses nothing that was on screen. One JSON object a line: a header naming the script
// and its field count, then one line per edit, undo or redo. A save, or closing without saving,
// removes it; opening the project again replays it on top of the saved file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/EditHistory.h"

namespace Project {

constexpr int kJournalVersion = 1;
// A journal longer than this is refused unread: far beyond any session's edits, and low enough that
// reading it cannot exhaust the memory. Each line is read within the project file's limits.
constexpr std::size_t kJournalLimit = 256 * 1024 * 1024;

struct JournalHeader {
    std::string script; // the script path the project's document names
    int64_t fields = 0; // the clip's field count when the edits were made
};

// "<project file>.journal".
std::string JournalPathBeside(const std::string& projectPath);
// $XDG_STATE_HOME/fieldloom, else ~/.local/state/fieldloom (an absolute XDG_STATE_HOME only, as the
// base directory rules ask); empty when neither is known.
std::string StateFolder();
// The journal of a never-saved project for the script, in the state folder: the script's file name
// and a hash of its whole path, so two scripts of one name in different folders do not meet.
std::string JournalPathForScript(const std::string& scriptPath);

// Appends records to one journal file. Each record is written with one write call and synced, so it
// is on disk before the next frame; a record cut short by a crash is recognised on reading.
//
// A record that cannot be written (a full disk, a folder that cannot be made, a journal that another
// Fieldloom window holds) is kept and written before the next one, so that once writing works again
// the journal holds every edit: a passing failure loses nothing. The writer holds an advisory lock
// (flock) on its journal while it has it open, so two windows on one project never both write it.
class JournalWriter {
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Binds the writer to the journal at path; the file is opened with the first record (the folder
    // created, the header written first). Never through a symbolic link, and only a regular file. A
    // journal already there that this writer did not write (edits of an earlier session that were
    // kept for later) is renamed aside first, as KeepJournalAside does (TakeSetAside tells where),
    // so the new edits never join records they do not follow.
    void Open(const std::string& path, const JournalHeader& header);
    // Takes over a journal read before, to go on after its last complete record: what follows
    // validBytes (a record cut short) is cut off first. Raises std::runtime_error with the reason
    // when the file cannot be opened; the writer still holds the journal as its own.
    void Reopen(const std::string& path, const JournalHeader& header, std::size_t validBytes);
    // The journal the writer is bound to; empty when none.
    const std::string& Path() const { return m_Path; }
    bool IsOpen() const { return m_Fd >= 0; }
    // Records that could not be written yet.
    bool HasUnwritten() const { return !m_Unwritten.empty(); }

    // An edit, and the undo or redo of a step. Undo and redo records carry the step too: after a
    // save the journal starts afresh, and an undo past the save then undoes a step it never held.
    // Raises std::runtime_error with the reason when the record cannot be written now; it is kept
    // for the next append.
    void AppendStep(const EditStep& step);
    void AppendUndo(const EditStep& step);
    void AppendRedo(const EditStep& step);

    // The edits it holds are saved or given up: deletes the journal when it is this writer's own
    // (written or taken over by it, never one it merely found), and unbinds.
    void Remove();
    // Unbinds, leaving the file as it is.
    void Close();

    // Where a journal found at the path was renamed to before this writer's first record, once.
    std::optional<std::string> TakeSetAside();

private:
    void Connect();
    void AppendRecord(const char* kind, const EditStep& step);
    void WriteUnwritten();

    int m_Fd = -1;
    std::string m_Path;
    JournalHeader m_Header;
    // Reopen's length to cut the file to when it is opened.
    std::optional<std::size_t> m_KeptBytes;
    // Whether the file at m_Path is this writer's to delete.
    bool m_Owned = false;
    // The file's length up to the last record known to be on disk; a failed write may leave part of
    // a record after it, which the next write cuts off.
    std::size_t m_WrittenBytes = 0;
    bool m_TailUnsure = false;
    std::vector<std::string> m_Unwritten;
    std::optional<std::string> m_SetAside;
};

// Whether another process holds the journal open for writing: a Fieldloom window editing that
// project now.
bool JournalInUse(const std::string& path);

struct JournalRecord {
    enum class Kind { Step, Undo, Redo };
    Kind kind = Kind::Step;
    EditStep step;
};

struct JournalContents {
    JournalHeader header;
    std::vector<JournalRecord> records;
    // The last line had no line break or could not be read: the process died while writing it.
    bool tornTail = false;
    // The bytes up to the end of the last complete record: appending goes on from there.
    std::size_t validBytes = 0;
};

// Reads a journal (never through a symbolic link, and at most kJournalLimit bytes). Raises
// std::runtime_error, saying why, for a file that cannot be read, has no valid header, was written
// by a newer version, or has a bad record before its last line. A record's cycle is brought within
// the header's clip.
JournalContents ReadJournal(const std::string& path);
// The same for the journal's bytes.
JournalContents ParseJournal(const std::string& bytes);

// Whether the journal belongs to the project at hand; else the reason, for the message.
std::string JournalMismatch(const JournalHeader& header, const std::string& script, int64_t fields);

// Replays the records through the history onto the document (a copy the caller swaps in only when
// this returns): an undo or redo of a step the history holds goes through it, one of a step before
// the journal began changes the document only. Returns how many records it replayed. Raises
// std::runtime_error, naming the record, unless every record fits: each value it writes is one an
// edit of the tool writes into that member (EditRules.h), and each value it replaces is the one it
// recorded there (so a journal of another version of the project, or of another project, is
// refused as a whole).
int ReplayJournal(const JournalContents& contents, nlohmann::json& document, EditHistory& history);

// Renames the journal to "<path>.kept-<YYYYmmdd-HHMMSS>" so the user keeps it; returns the new path,
// or raises std::runtime_error.
std::string KeepJournalAside(const std::string& path);

} // namespace Project

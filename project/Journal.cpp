// The crash journal's file: its header and records written as edits happen, read back and replayed.
#include "project/Journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/EditRules.h"
#include "project/FileAccess.h"
#include "project/ProjectFile.h"

namespace Project {

namespace {

using nlohmann::json;

constexpr const char* kVersionKey = "fieldloom_journal";
constexpr const char* kScriptKey = "script";
constexpr const char* kFieldsKey = "fields";
constexpr const char* kKindKey = "kind";
constexpr const char* kEditKind = "edit";
constexpr const char* kNameKey = "name";
constexpr const char* kCycleKey = "cycle";
constexpr const char* kChangesKey = "changes";
constexpr const char* kUndoKind = "undo";
constexpr const char* kRedoKind = "redo";

// Reads errno, so it has to be called straight after the failed system call.
std::runtime_error SystemError(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Every value a record would write must be one the tool's edits write: the values after an edit or
// redo, those before an undo. (The value an edit replaced may be anything a hand-edited file held.)
void CheckRecordValues(const JournalRecord& record, std::size_t number, int64_t fields)
{
    const bool undo = record.kind == JournalRecord::Kind::Undo;
    record.step.changes.ForEach([&](ChangeList::Kind kind, const std::string& member, const std::string& key,
                                    const json* before, const json* after) {
        if (const std::string why = ImpossibleEdit(kind, member, key, undo ? before : after, fields); !why.empty())
            throw std::runtime_error("record " + std::to_string(number) + " " + why);
    });
}

// A line as the project file's limits read a document: bounded in size and nesting, so that no
// line can exhaust the memory or the stack.
json ParseLine(const std::string& line)
{
    return ParseDocument(line);
}

JournalHeader ParseHeader(const std::string& line)
{
    json header;
    try {
        header = ParseLine(line);
    } catch (const std::exception&) {
        throw std::runtime_error("it is not a Fieldloom journal");
    }
    const DocumentRelease release(header);
    if (!header.is_object() || !header.contains(kVersionKey) || !header[kVersionKey].is_number_integer())
        throw std::runtime_error("it is not a Fieldloom journal");
    const int64_t version = header[kVersionKey].get<int64_t>();
    if (version > kJournalVersion)
        throw std::runtime_error("it was written by a newer version of Fieldloom (journal format " +
                                 std::to_string(version) + ")");
    if (!header.contains(kScriptKey) || !header[kScriptKey].is_string() || !header.contains(kFieldsKey) ||
        !header[kFieldsKey].is_number_integer())
        throw std::runtime_error("its header is incomplete");
    return {header[kScriptKey].get<std::string>(), header[kFieldsKey].get<int64_t>()};
}

JournalRecord ParseRecord(const std::string& line, int64_t fields)
{
    json record = ParseLine(line);
    const DocumentRelease release(record);
    JournalRecord parsed;
    const std::string kind = record.at(kKindKey).get<std::string>();
    if (kind == kUndoKind)
        parsed.kind = JournalRecord::Kind::Undo;
    else if (kind == kRedoKind)
        parsed.kind = JournalRecord::Kind::Redo;
    else if (kind != kEditKind)
        throw std::runtime_error("unknown record \"" + kind + "\"");
    parsed.step.name = record.at(kNameKey).get<std::string>();
    // A cycle the clip does not have (a hand-edited or foreign journal) is brought within it.
    parsed.step.cycle = CycleWithinClip(ActiveCycleValue(record.at(kCycleKey)),
                                        static_cast<int>(std::clamp<int64_t>(fields, 0, std::numeric_limits<int>::max())));
    parsed.step.changes = ChangeList::FromJson(record.at(kChangesKey));
    return parsed;
}

} // namespace

std::string JournalPathBeside(const std::string& projectPath)
{
    return projectPath + ".journal";
}

std::string StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over in favour of HOME; with neither usable the result
    // is empty, and JournalPathForScript then returns an empty path too.
    if (state && state[0] == '/')
        return (std::filesystem::path(state) / "fieldloom").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return (std::filesystem::path(home) / ".local" / "state" / "fieldloom").string();
    return {};
}

std::string JournalPathForScript(const std::string& scriptPath)
{
    const std::string folder = StateFolder();
    if (folder.empty())
        return {};
    // 16 hexadecimal digits and the terminating zero. The hash covers the whole path, which keeps
    // scripts of the same name in different folders apart.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(scriptPath));
    const std::string name = std::filesystem::path(scriptPath).filename().string();
    return (std::filesystem::path(folder) / (name + "-" + hash + ".journal")).string();
}

JournalWriter::~JournalWriter()
{
    Close();
}

void JournalWriter::Open(const std::string& path, const JournalHeader& header)
{
    Close();
    m_Path = path;
    m_Header = header;
}

void JournalWriter::Reopen(const std::string& path, const JournalHeader& header, std::size_t validBytes)
{
    Close();
    m_Path = path;
    m_Header = header;
    m_KeptBytes = validBytes;
    m_Owned = true;
    Connect();
}

namespace {

// Takes the journal's lock without waiting: another holder is a Fieldloom window writing it now.
bool TryLock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Whether the descriptor still names the file at path: a journal deleted or renamed by its owner
// between our open and our lock is not the one to write.
bool NamesFileAt(int fd, const std::string& path)
{
    struct stat opened {};
    struct stat atPath {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &atPath) == 0 && opened.st_dev == atPath.st_dev
        && opened.st_ino == atPath.st_ino;
}

constexpr const char* kHeldElsewhere = "another Fieldloom window is editing this project and writes its crash journal";

} // namespace

void JournalWriter::Connect()
{
    CreateFolderFor(m_Path);
    for (int attempt = 0;; ++attempt) {
        int fd = -1;
        try {
            fd = OpenOwnFileForAppending(m_Path);
        } catch (const std::exception& failure) {
            throw std::runtime_error("cannot open " + m_Path + ": " + failure.what());
        }
        if (!TryLock(fd)) {
            ::close(fd);
            throw std::runtime_error(std::string(kHeldElsewhere) + " (" + m_Path + ")");
        }
        if (!NamesFileAt(fd, m_Path)) {
            ::close(fd);
            if (attempt < 2)
                continue;
            throw std::runtime_error("cannot open " + m_Path + ": it keeps being replaced");
        }
        const off_t length = ::lseek(fd, 0, SEEK_END);
        if (!m_Owned && length > 0) {
            // Edits of an earlier session, kept for later: they go aside, never under new records.
            ::close(fd);
            m_SetAside = KeepJournalAside(m_Path);
            continue;
        }
        m_Fd = fd;
        break;
    }
    m_Owned = true;
    // A torn last record is cut off through the descriptor, which names the journal itself and never
    // a file a link points to.
    if (m_KeptBytes && ::ftruncate(m_Fd, static_cast<off_t>(*m_KeptBytes)) != 0) {
        const std::runtime_error failure = SystemError("cannot cut the torn record off", m_Path);
        ::close(m_Fd);
        m_Fd = -1;
        throw failure;
    }
    m_KeptBytes.reset();
    m_WrittenBytes = static_cast<std::size_t>(::lseek(m_Fd, 0, SEEK_END));
    if (m_WrittenBytes == 0) {
        const json line = {{kVersionKey, kJournalVersion}, {kScriptKey, m_Header.script}, {kFieldsKey, m_Header.fields}};
        m_Unwritten.insert(m_Unwritten.begin(), line.dump() + "\n");
    }
}

void JournalWriter::WriteUnwritten()
{
    if (m_Path.empty() || m_Unwritten.empty())
        return;
    if (m_Fd < 0)
        Connect();
    // What a failed write left of a record is cut off, so the file ends at a record's end again.
    if (m_TailUnsure && ::ftruncate(m_Fd, static_cast<off_t>(m_WrittenBytes)) != 0)
        throw SystemError("cannot write", m_Path);
    m_TailUnsure = false;
    std::string lines;
    for (const std::string& line : m_Unwritten)
        lines += line;
    size_t written = 0;
    while (written < lines.size()) {
        const ssize_t n = ::write(m_Fd, lines.data() + written, lines.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_TailUnsure = true;
            throw SystemError("cannot write", m_Path);
        }
        written += static_cast<size_t>(n);
    }
    if (::fdatasync(m_Fd) != 0) {
        m_TailUnsure = true;
        throw SystemError("cannot sync", m_Path);
    }
    m_WrittenBytes += lines.size();
    m_Unwritten.clear();
}

void JournalWriter::AppendRecord(const char* kind, const EditStep& step)
{
    if (m_Path.empty())
        return;
    const json line = {
        {kKindKey, kind}, {kNameKey, step.name}, {kCycleKey, step.cycle}, {kChangesKey, step.changes.ToJson()}};
    m_Unwritten.push_back(line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    WriteUnwritten();
}

void JournalWriter::AppendStep(const EditStep& step)
{
    AppendRecord(kEditKind, step);
}

void JournalWriter::AppendUndo(const EditStep& step)
{
    AppendRecord(kUndoKind, step);
}

void JournalWriter::AppendRedo(const EditStep& step)
{
    AppendRecord(kRedoKind, step);
}

void JournalWriter::Remove()
{
    // Deleted while the lock is held, so no other window takes the file over in between.
    if (m_Owned && !m_Path.empty())
        ::unlink(m_Path.c_str());
    Close();
}

void JournalWriter::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
    m_Path.clear();
    m_Header = {};
    m_KeptBytes.reset();
    m_Owned = false;
    m_WrittenBytes = 0;
    m_TailUnsure = false;
    m_Unwritten.clear();
    m_SetAside.reset();
}

std::optional<std::string> JournalWriter::TakeSetAside()
{
    return std::exchange(m_SetAside, std::nullopt);
}

bool JournalInUse(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

JournalContents ReadJournal(const std::string& path)
{
    return ParseJournal(ReadFileBytes(path, kJournalLimit, Links::Refuse));
}

JournalContents ParseJournal(const std::string& bytes)
{
    if (bytes.size() > kJournalLimit)
        throw std::runtime_error("it is larger than 256 MiB, more than any session's edits");
    JournalContents contents;
    size_t start = 0;
    bool headerRead = false;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos || end + 1 == bytes.size();
        const std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        if (!headerRead) {
            if (end == std::string::npos)
                throw std::runtime_error("its header is cut short");
            contents.header = ParseHeader(line);
            contents.validBytes = start;
            headerRead = true;
            continue;
        }
        try {
            if (end == std::string::npos)
                throw std::runtime_error("no line break");
            contents.records.push_back(ParseRecord(line, contents.header.fields));
            contents.validBytes = start;
        } catch (const std::exception& error) {
            if (!last)
                throw std::runtime_error(std::string("a record before the last one is damaged: ") + error.what());
            contents.tornTail = true;
        }
    }
    if (!headerRead)
        throw std::runtime_error("it is empty");
    return contents;
}

std::string JournalMismatch(const JournalHeader& header, const std::string& script, int64_t fields)
{
    if (header.script != script)
        return "it belongs to the script " + header.script + ", not " + script;
    if (header.fields != fields)
        return "it was made on a clip of " + std::to_string(header.fields) + " fields, not " + std::to_string(fields);
    return {};
}

namespace {

// Whether the member as a whole holds what the tool's edits could leave there.
bool HoldsEditableValue(const json& document, const std::string& member, int64_t fields)
{
    const auto found = document.find(member);
    return ImpossibleEdit(ChangeList::Kind::SetMember, member, "", found == document.end() ? nullptr : &*found, fields)
        .empty();
}

} // namespace

int ReplayJournal(const JournalContents& contents, json& document, EditHistory& history)
{
    const int64_t fields = contents.header.fields;
    std::set<std::string> touched;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        CheckRecordValues(contents.records[i], i + 1, fields);
        contents.records[i].step.changes.ForEach(
            [&touched](ChangeList::Kind, const std::string& member, const std::string&, const json*, const json*) {
                touched.insert(member);
            });
    }
    // Values that each pass on their own can still leave a member no edit leaves (an element put past
    // the clip's fields): a member the saved project held in good form must stay so. One that was
    // already off (a hand-edited file) is not the journal's doing.
    std::set<std::string> heldInGoodForm;
    for (const std::string& member : touched)
        if (HoldsEditableValue(document, member, fields))
            heldInGoodForm.insert(member);
    constexpr auto verify = ChangeList::Verify::Yes;
    int replayed = 0;
    for (const JournalRecord& record : contents.records) {
        try {
            switch (record.kind) {
            case JournalRecord::Kind::Step:
                record.step.changes.Apply(document, verify);
                history.Push(record.step);
                break;
            case JournalRecord::Kind::Undo:
                if (!history.Undo(document, verify))
                    record.step.changes.Revert(document, verify);
                break;
            case JournalRecord::Kind::Redo:
                if (!history.Redo(document, verify))
                    record.step.changes.Apply(document, verify);
                break;
            }
        } catch (const std::exception& failure) {
            throw std::runtime_error("record " + std::to_string(replayed + 1) + ": " + failure.what());
        }
        ++replayed;
    }
    for (const std::string& member : heldInGoodForm)
        if (!HoldsEditableValue(document, member, fields))
            throw std::runtime_error("its edits leave \"" + member + "\" in a form no edit of the tool leaves it");
    // The recovered history must undo and redo on the document it made (records of steps it does not
    // hold can change the same fields), or an undo after the recovery would write values those fields
    // never held.
    json probe = document;
    EditHistory steps = history;
    try {
        int undone = 0;
        while (steps.Undo(probe, verify))
            ++undone;
        for (int step = 0; step < undone; ++step)
            steps.Redo(probe, verify);
    } catch (const std::exception&) {
        throw std::runtime_error("its edits cannot be undone on the document they make");
    }
    return replayed;
}

std::string KeepJournalAside(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string kept = path + ".kept-" + stamp;
    // The new name is in the same folder, so the rename never crosses file systems. A writer still
    // open on the journal would go on writing to the renamed file.
    if (std::rename(path.c_str(), kept.c_str()) != 0)
        throw SystemError("cannot rename", path);
    return kept;
}

} // namespace Project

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
#include <stdexcept>

#include <fcntl.h>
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
    OpenKeeping(path, header, std::nullopt);
}

void JournalWriter::Reopen(const std::string& path, const JournalHeader& header, std::size_t validBytes)
{
    OpenKeeping(path, header, validBytes);
}

void JournalWriter::OpenKeeping(const std::string& path, const JournalHeader& header, std::optional<std::size_t> keptBytes)
{
    Close();
    CreateFolderFor(path);
    try {
        m_Fd = OpenOwnFileForAppending(path);
    } catch (const std::exception& failure) {
        throw std::runtime_error("cannot open " + path + ": " + failure.what());
    }
    m_Path = path;
    // A torn last record is cut off through the descriptor, which names the journal itself and never
    // a file a link points to.
    if (keptBytes && ::ftruncate(m_Fd, static_cast<off_t>(*keptBytes)) != 0) {
        const std::runtime_error failure = SystemError("cannot cut the torn record off", path);
        Close();
        throw failure;
    }
    if (::lseek(m_Fd, 0, SEEK_END) == 0) {
        const json line = {{kVersionKey, kJournalVersion}, {kScriptKey, header.script}, {kFieldsKey, header.fields}};
        AppendLine(line.dump());
    }
}

void JournalWriter::AppendLine(const std::string& line)
{
    if (m_Fd < 0)
        return;
    const std::string record = line + "\n";
    size_t written = 0;
    while (written < record.size()) {
        const ssize_t n = ::write(m_Fd, record.data() + written, record.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SystemError("cannot write", m_Path);
        written += static_cast<size_t>(n);
    }
    if (::fdatasync(m_Fd) != 0)
        throw SystemError("cannot sync", m_Path);
}

void JournalWriter::AppendRecord(const char* kind, const EditStep& step)
{
    const json line = {
        {kKindKey, kind}, {kNameKey, step.name}, {kCycleKey, step.cycle}, {kChangesKey, step.changes.ToJson()}};
    AppendLine(line.dump(-1, ' ', false, json::error_handler_t::replace));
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

void JournalWriter::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
    m_Path.clear();
}

JournalContents ReadJournal(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path, kJournalLimit, Links::Refuse);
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

int ReplayJournal(const JournalContents& contents, json& document, EditHistory& history)
{
    const int64_t fields = contents.header.fields;
    for (std::size_t i = 0; i < contents.records.size(); ++i)
        CheckRecordValues(contents.records[i], i + 1, fields);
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
    if (std::rename(path.c_str(), kept.c_str()) != 0)
        throw SystemError("cannot rename", path);
    return kept;
}

} // namespace Project

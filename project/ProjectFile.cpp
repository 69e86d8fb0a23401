#include "project/ProjectFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project/Compression.h"
#include "project/Schema.h"

namespace Project {
namespace {

using nlohmann::json;

using Schema::kActiveCycleKey;
using Schema::kGarbageKey;
using Schema::kScriptFileKey;
// The default deflate level of the library.
constexpr int kCompressionLevel = -1;
// The JSON library's id of a value of the wrong type, so that the cycle's own conversion reports
// exactly as the library's would.
constexpr int kTypeErrorWrongType = 302;
constexpr int kTemporaryNameAttempts = 100;
constexpr const char* kTextTooLarge = "the project's text is larger than 64 MiB";
constexpr const char* kNestedTooDeep = "the document is nested deeper than 256 levels";
constexpr const char* kOutOfMemory = "there is not enough memory to read the project";

std::runtime_error SystemError(const std::string& what, int error)
{
    return std::runtime_error(what + ": " + std::strerror(error));
}

// A descriptor that is closed on every path; Close reports the error that the last write-back may
// only show there.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_Fd(fd) {}
    ~FileDescriptor()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_Fd; }
    int Close()
    {
        const int result = ::close(m_Fd);
        m_Fd = -1;
        return result;
    }

private:
    int m_Fd;
};

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saving through a symbolic link replaces the file it points to and keeps the link; a link that
// points nowhere is replaced itself.
std::string ResolvedTarget(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error))
        return path;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target.string();
}

// A short name in the target's folder, so that a target name near the 255-byte limit of a name still
// leaves room for it; hidden, and random so that no other save (of this process or another) picks
// it. A name that exists already is skipped by the caller.
std::string TemporaryName(const std::string& path)
{
    static std::random_device s_Random;
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string name = ".fl-";
    for (int word = 0; word < 2; ++word) {
        for (unsigned bits = s_Random(), digit = 0; digit < 6; ++digit, bits >>= 4)
            name += kHexDigits[bits & 0x0F];
    }
    name += ".tmp";
    const std::string folder = FolderOf(path);
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw SystemError("could not write the file", errno);
        done += static_cast<std::size_t>(count);
    }
}

// Removes the temporary file unless the rename has taken it over.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_Path(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!m_Path.empty())
            ::unlink(m_Path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_Path; }
    void Release() { m_Path.clear(); }

private:
    std::string m_Path;
};

// Builds the document from the JSON library's parse events as the library's own builder does (the
// later of two equal keys wins), and refuses nesting beyond kNestingLimit before going deeper. What
// was built is released without claiming memory when the parse fails.
class DocumentBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    DocumentBuilder() = default;
    ~DocumentBuilder() { ReleaseDocument(m_Root); }
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;

    json Take() { return std::move(m_Root); }

    bool null() { return Add(nullptr) != nullptr; }
    bool boolean(bool value) { return Add(value) != nullptr; }
    bool number_integer(number_integer_t value) { return Add(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return Add(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return Add(value) != nullptr; }
    bool string(string_t& value) { return Add(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return Add(json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return Open(json::object()); }
    bool start_array(std::size_t) { return Open(json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(string_t& key)
    {
        m_Member = &(*m_Open.back())[key];
        // A repeated key replaces the earlier value, which goes the releasing way too.
        ReleaseDocument(*m_Member);
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    json* Add(json value)
    {
        if (m_Open.empty()) {
            m_Root = std::move(value);
            return &m_Root;
        }
        json& container = *m_Open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *m_Member = std::move(value);
        return m_Member;
    }
    bool Open(json container)
    {
        if (m_Open.size() >= static_cast<std::size_t>(kNestingLimit))
            throw std::runtime_error(kNestedTooDeep);
        m_Open.push_back(Add(std::move(container)));
        return true;
    }
    bool Close()
    {
        m_Open.pop_back();
        return true;
    }

    json m_Root;
    std::vector<json*> m_Open;
    json* m_Member = nullptr;
};

// Lack of memory anywhere in reading a project is the read's failure with a message that says so.
template <typename Read>
auto WithMemoryReported(Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemory);
    }
}

} // namespace

std::string SerializeDocument(const json& document)
{
    return document.dump(-1, ' ', false, json::error_handler_t::strict);
}

json ParseDocument(const std::string& text)
{
    if (text.size() > kTextLimit)
        throw std::runtime_error(kTextTooLarge);
    // The library skips a leading UTF-8 byte-order mark by itself; comments stay errors.
    DocumentBuilder builder;
    json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    return builder.Take();
}

void ReleaseDocument(json& document) noexcept
{
    if (document.is_array()) {
        auto& elements = document.get_ref<json::array_t&>();
        while (!elements.empty()) {
            ReleaseDocument(elements.back());
            elements.pop_back();
        }
    } else if (document.is_object()) {
        auto& members = document.get_ref<json::object_t&>();
        while (!members.empty()) {
            const auto last = std::prev(members.end());
            ReleaseDocument(last->second);
            members.erase(last);
        }
    }
    document = nullptr;
}

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes)
{
    // Opening a FIFO waits for a writer unless it is opened without blocking; the check is made on
    // the opened descriptor, so that nothing can swap the file between a check and the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
        throw std::runtime_error(std::strerror(errno));
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        throw std::runtime_error(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("it is not a regular file");
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw std::runtime_error(std::strerror(errno));

    const std::size_t wanted = maxBytes + 1;
    std::string bytes;
    if (status.st_size > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), wanted));
    // Read to the end rather than to the size taken before, which a file that changes meanwhile
    // would make wrong.
    char buffer[64 * 1024];
    while (bytes.size() < wanted) {
        const ssize_t count = ::read(file.Get(), buffer, std::min(sizeof buffer, wanted - bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error(std::strerror(errno));
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

void WriteFileAtomically(const std::string& requestedPath, const std::string& bytes)
{
    const std::string path = ResolvedTarget(requestedPath);
    // The replacement keeps the permissions of the file it replaces; a new file gets the usual ones
    // (0666 less the umask).
    struct stat target {};
    const bool replacing = ::stat(path.c_str(), &target) == 0;

    int fd = -1;
    std::string temporaryPath;
    for (int attempt = 1; fd < 0; ++attempt) {
        temporaryPath = TemporaryName(path);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == kTemporaryNameAttempts))
            throw SystemError("could not create a temporary file in the folder", errno);
    }
    FileDescriptor file(fd);
    TemporaryFile temporary(temporaryPath);

    if (replacing && ::fchmod(file.Get(), target.st_mode & 07777) != 0)
        throw SystemError("could not give the new file the old one's permissions", errno);
    WriteAll(file.Get(), bytes);
    if (::fsync(file.Get()) != 0)
        throw SystemError("could not write the file to disk", errno);
    if (file.Close() != 0)
        throw SystemError("could not write the file to disk", errno);
    if (::rename(temporary.Path().c_str(), path.c_str()) != 0)
        throw SystemError("could not replace the file", errno);
    temporary.Release();

    // Makes the rename itself durable. The new file is in place whatever happens here, so a folder
    // that cannot be synced is no failure of the save.
    FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        ::fsync(folder.Get());
}

json ReadProjectFile(const std::string& path)
{
    return WithMemoryReported([&] {
        // A file longer than the decompression accepts is refused by it, with its message, after
        // reading no more than one byte beyond what it accepts.
        std::string text;
        {
            const std::string bytes = ReadFileBytes(path, kDecompressionLimit / 2);
            try {
                text = DecompressString(bytes.data(), bytes.size(), kDecompressionLimit, kTextLimit);
            } catch (const TextLimitExceeded&) {
                throw std::runtime_error(kTextTooLarge);
            }
        }
        return ParseDocument(text);
    });
}

void WriteProjectFile(const std::string& path, const json& document)
{
    const std::string text = SerializeDocument(document);
    WriteFileAtomically(path, CompressString(text.data(), text.size(), kCompressionLevel));
}

int32_t ActiveCycleValue(const json& value)
{
    using Limits = std::numeric_limits<int32_t>;
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer: {
        const int64_t number = value.get<int64_t>();
        return number < Limits::min() ? Limits::min()
             : number > Limits::max() ? Limits::max()
                                      : static_cast<int32_t>(number);
    }
    case json::value_t::number_unsigned: {
        const uint64_t number = value.get<uint64_t>();
        return number > static_cast<uint64_t>(Limits::max()) ? Limits::max() : static_cast<int32_t>(number);
    }
    case json::value_t::number_float: {
        // A float read from text is always finite; one set in memory might not be.
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return 0;
        return number <= Limits::min() ? Limits::min()
             : number >= Limits::max() ? Limits::max()
                                       : static_cast<int32_t>(number);
    }
    default:
        throw json::type_error::create(kTypeErrorWrongType,
                                       std::string("type must be number, but is ") + value.type_name(), &value);
    }
}

StoredProject ReadStoredProject(const std::string& path)
{
    return WithMemoryReported([&] {
        json document = ReadProjectFile(path);
        const DocumentRelease release(document);
        StoredProject project;
        // The inserting lookup, so that a missing member fails as a null of the wrong type; the
        // document is dropped on failure, and on success both members were there already.
        json& garbage = document[kGarbageKey];
        project.activeCycle = ActiveCycleValue(garbage[kActiveCycleKey]);
        project.scriptFile = garbage[kScriptFileKey].get<std::string>();
        project.document = std::move(document);
        return project;
    });
}

int32_t CycleWithinClip(int32_t cycle, int fieldCount)
{
    return std::clamp(cycle, int32_t{0}, static_cast<int32_t>(std::max(fieldCount, 0) / Schema::kFieldsPerCycle));
}

void RecordActiveCycle(json& document, int32_t activeCycle)
{
    document[kGarbageKey][kActiveCycleKey] = static_cast<int64_t>(activeCycle);
}

} // namespace Project

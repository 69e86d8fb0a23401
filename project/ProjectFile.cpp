#include "project/ProjectFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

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

// A name beside the target that no other save uses: the process id keeps two running tools apart
// and the counter the saves of one tool (a name left by a crashed save is skipped by the caller).
std::string TemporaryName(const std::string& path)
{
    static unsigned s_Counter = 0;
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_Counter++);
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

} // namespace

std::string SerializeDocument(const json& document)
{
    return document.dump(-1, ' ', false, json::error_handler_t::strict);
}

json ParseDocument(const std::string& text)
{
    // The library skips a leading UTF-8 byte-order mark by itself and keeps the later of two equal
    // keys; comments stay errors.
    return json::parse(text, nullptr, true, false);
}

std::string ReadFileBytes(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        throw std::runtime_error(std::strerror(errno));
    std::string bytes;
    struct stat status {};
    if (::fstat(file.Get(), &status) == 0 && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    // Read to the end rather than to the size taken before, which a file that changes meanwhile
    // would make wrong.
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error(std::strerror(errno));
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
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
    const std::string bytes = ReadFileBytes(path);
    return ParseDocument(DecompressString(bytes.data(), bytes.size(), kDecompressionLimit));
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
    StoredProject project;
    project.document = ReadProjectFile(path);
    // The inserting lookup, so that a missing member fails as a null of the wrong type; the caller
    // drops the document on failure, and on success both members were there already.
    json& garbage = project.document[kGarbageKey];
    project.activeCycle = ActiveCycleValue(garbage[kActiveCycleKey]);
    project.scriptFile = garbage[kScriptFileKey].get<std::string>();
    return project;
}

void RecordActiveCycle(json& document, int32_t activeCycle)
{
    document[kGarbageKey][kActiveCycleKey] = static_cast<int64_t>(activeCycle);
}

} // namespace Project

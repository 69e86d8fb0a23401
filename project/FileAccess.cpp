// Reading and replacing whole files safely; see FileAccess.h.
#include "project/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Project {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr const char* kSymbolicLink = "it is a symbolic link";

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
    int Release() { return std::exchange(m_Fd, -1); }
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

// What a file that is not a regular one is, for a message.
const char* KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The status of an opened descriptor, which must be a regular file; checked on the descriptor, so
// that nothing can swap the file between a check and the open.
struct stat RegularFileStatus(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw std::runtime_error(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("it is not a regular file");
    // The file was opened without blocking so that a FIFO could not make the open wait; reads and
    // writes of the regular file it is block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        throw std::runtime_error(std::strerror(errno));
    return status;
}

// Refuses a target that exists and is not a regular file (lstat's view with Links::Refuse, the
// followed link's otherwise); says whether one exists, with its status.
bool ExistingRegularFile(const std::string& path, Links links, struct stat& status, const char* remedy)
{
    const int result = links == Links::Refuse ? ::lstat(path.c_str(), &status) : ::stat(path.c_str(), &status);
    if (result != 0) {
        if (errno == ENOENT)
            return false;
        throw SystemError("could not look at the file", errno);
    }
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error(std::string("it is ") + KindOf(status.st_mode) + ", not a regular file: " + remedy);
    return true;
}

// Writes the bytes to a temporary file beside the target and renames it over the target, which is
// either absent or a regular file whose permissions the new one takes.
void ReplaceFile(const std::string& path, const std::string& bytes, const struct stat* replaced)
{
    int fd = -1;
    std::string temporaryPath;
    for (int attempt = 1; fd < 0; ++attempt) {
        temporaryPath = TemporaryName(path);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == kTemporaryNameAttempts))
            throw SystemError("could not create a temporary file in the folder", errno);
    }
    FileDescriptor file(fd);
    TemporaryFile temporary(temporaryPath);

    if (replaced && ::fchmod(file.Get(), replaced->st_mode & 07777) != 0)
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

} // namespace

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes, Links links)
{
    // Opening a FIFO waits for a writer unless it is opened without blocking; the check is made on
    // the opened descriptor, so that nothing can swap the file between a check and the open.
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow));
    if (file.Get() < 0)
        throw std::runtime_error(errno == ELOOP && noFollow ? kSymbolicLink : std::strerror(errno));
    const struct stat status = RegularFileStatus(file.Get());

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
    struct stat target {};
    const bool replacing = ExistingRegularFile(path, Links::Follow, target, "Fieldloom replaces only regular files; choose another file");
    ReplaceFile(path, bytes, replacing ? &target : nullptr);
}

void WriteOwnFileAtomically(const std::string& path, const std::string& bytes)
{
    struct stat target {};
    const bool replacing = ExistingRegularFile(
        path, Links::Refuse, target, "Fieldloom writes its own files only as regular files, never through a link; remove it");
    ReplaceFile(path, bytes, replacing ? &target : nullptr);
}

int OpenOwnFileForAppending(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (file.Get() < 0) {
        // A link (ELOOP), a FIFO nobody reads (ENXIO), a folder (EISDIR): name what is there.
        const int error = errno;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            throw std::runtime_error(std::string("it is ") + KindOf(status.st_mode)
                                     + ", not a regular file: Fieldloom writes its own files only as regular files, "
                                       "never through a link; remove it");
        throw std::runtime_error(std::strerror(error));
    }
    RegularFileStatus(file.Get());
    return file.Release();
}

std::string NonRegularKind(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return KindOf(status.st_mode);
}

void CreateFolderFor(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the folder " + folder.string() + ": " + error.message());
}

} // namespace Project

// What the fuzz targets share: the check that makes the fuzzer report an input, and the scratch
// folder a target writes its files in.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace FuzzSupport {

// A failed check aborts, which the fuzzer reports with the input that caused it.
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A folder of the target's own, made on first use, in memory where there is such a file system
// (every save syncs its file, which on a disk would take most of each run). The files a target
// names are removed with the folder when the program ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/fieldloom-fuzz-XXXXXX" : "/tmp/fieldloom-fuzz-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr);
        m_Path = pattern;
    }
    ~ScratchFolder()
    {
        for (const std::string& name : m_Names)
            ::unlink(Path(name).c_str());
        ::rmdir(m_Path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file in the folder, removed at the end.
    std::string File(const std::string& name)
    {
        for (const std::string& known : m_Names)
            if (known == name)
                return Path(name);
        m_Names.push_back(name);
        return Path(name);
    }

private:
    std::string Path(const std::string& name) const { return m_Path + "/" + name; }

    std::string m_Path;
    std::vector<std::string> m_Names;
};

// The target's folder, made at its first use.
inline ScratchFolder& Folder()
{
    static ScratchFolder s_Folder;
    return s_Folder;
}

} // namespace FuzzSupport

// The recent projects list: its file in the state folder, read and written.
#include "project/RecentProjects.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "project/Journal.h"
#include "project/FileAccess.h"

namespace Project {

namespace {

// Ten paths of the longest a system allows, and some: a larger file is no list of ours, and only
// its first part is read.
constexpr std::size_t kRecentListLimit = 64 * 1024;

} // namespace

std::string RecentProjectsPath()
{
    const std::string folder = StateFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / "recent-projects").string();
}

std::vector<std::string> ReadRecentProjects(const std::string& file)
{
    std::vector<std::string> list;
    std::string text;
    try {
        text = ReadFileBytes(file, kRecentListLimit);
    } catch (const std::exception&) {
        return list;
    }
    size_t start = 0;
    while (start < text.size() && list.size() < kRecentProjects) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

std::vector<std::string> WithRecent(std::vector<std::string> list, const std::string& path)
{
    // Removing the path first moves a known one instead of repeating it: c added to a, b, c gives
    // c, a, b.
    list = WithoutRecent(std::move(list), path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentProjects)
        list.resize(kRecentProjects);
    return list;
}

std::vector<std::string> WithoutRecent(std::vector<std::string> list, const std::string& path)
{
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    return list;
}

void WriteRecentProjects(const std::string& file, const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& path : list)
        text += path + "\n";
    CreateFolderFor(file);
    WriteOwnFileAtomically(file, text);
}

} // namespace Project

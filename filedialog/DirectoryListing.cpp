// A folder's listing for the file dialog: its entries sorted and filtered by extension.
#include "filedialog/DirectoryListing.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "filedialog/PathNames.h"

namespace {

std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Folders before files; within each, "a" and "B" read in alphabetical order, and names that differ
// only in case keep a fixed order.
bool ListedBefore(const DirectoryEntry& left, const DirectoryEntry& right)
{
    if (left.isDirectory != right.isDirectory)
        return left.isDirectory;
    const std::string leftKey = Lowercase(left.name);
    const std::string rightKey = Lowercase(right.name);
    if (leftKey != rightKey)
        return leftKey < rightKey;
    return left.name < right.name;
}

bool IsRoot(const std::filesystem::path& directory)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(directory, error).lexically_normal();
    return !error && absolute == absolute.root_path();
}

} // namespace

DirectoryListing ListDirectory(const std::filesystem::path& directory, const std::string& extension)
{
    DirectoryListing listing;
    std::error_code error;
    std::filesystem::directory_iterator entry(directory, error);
    for (const std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.front() == '.')
            continue;
        // A link that leads nowhere cannot be opened as a folder, so it is listed as a file.
        std::error_code statusError;
        const bool isDirectory = entry->is_directory(statusError);
        if (isDirectory || PathNames::HasExtensionIn(name, extension))
            listing.entries.push_back({name, isDirectory});
    }
    if (error) {
        listing.entries.clear();
        listing.error = "Cannot read " + directory.string() + ": " + error.message();
    }
    std::sort(listing.entries.begin(), listing.entries.end(), ListedBefore);
    if (!IsRoot(directory))
        listing.entries.insert(listing.entries.begin(), {"..", true});
    return listing;
}

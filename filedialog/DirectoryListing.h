// What the file dialog lists for a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;

    bool operator==(const DirectoryEntry& other) const
    {
        return name == other.name && isDirectory == other.isDirectory;
    }
};

struct DirectoryListing {
    std::vector<DirectoryEntry> entries;
    std::string error; // why the folder could not be read; empty when it could
};

// The ".." entry (except at the root), then the folders, then the files whose extension is one of
// `extension` (one, or a list such as ".vpy;.mkv"; PathNames::HasExtensionIn), each group sorted by name regardless of case. Names that start with "." are hidden.
// A folder that cannot be read gives its error and the ".." entry only, so the user can still leave.
DirectoryListing ListDirectory(const std::filesystem::path& directory, const std::string& extension);

// Path text as the file dialog reads and writes it. Paths are plain narrow text; "\" separates
// folders as well as "/", so that a path pasted from a Windows share or typed by habit still works,
// and the dialog writes "/" throughout.
#pragma once

#include <string>

namespace PathNames {

// Every "\" becomes "/".
std::string NormalizeSeparators(std::string path);

struct PathParts {
    std::string directory; // empty when the path has no separator; "/" for a file at the root
    std::string fileName;
};

// Splits at the last separator, after normalising them: "dir\sub/a.ivtc" gives "dir/sub" and "a.ivtc".
PathParts SplitPathName(const std::string& path);

// directory + "/" + fileName, without doubling the separator of the root "/"; an empty directory
// (the working directory) gives the name alone.
std::string JoinPath(const std::string& directory, const std::string& fileName);

// The name's extension: the text from its last "." on; none for a name that only starts with ".",
// which is a hidden file rather than an extension.
std::string Extension(const std::string& fileName);

// The name with extension in place of its own: "b" and "b.txt" both become "b.ivtc".
std::string ReplaceExtension(const std::string& fileName, const std::string& extension);

// Whether the name's extension is exactly one of extensions, a list such as ".vpy;.mkv;.MKV".
bool HasExtensionIn(const std::string& fileName, const std::string& extensions);

// The name as a dialog for extensions confirms it: as it is when its extension is one of them, else
// with the first of them in place of its own.
std::string WithExtensionIn(const std::string& fileName, const std::string& extensions);

} // namespace PathNames

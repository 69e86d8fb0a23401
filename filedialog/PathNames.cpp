// The file dialog's path rules: splitting, joining and changing extensions of plain path text.
#include "filedialog/PathNames.h"

#include <algorithm>

namespace PathNames {

// Pure text work that never asks the file system. Extension alone decides where a name's extension
// begins, and the three functions after it rest on that, so changing it alters both matching and
// renaming.
std::string NormalizeSeparators(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

PathParts SplitPathName(const std::string& path)
{
    const std::string normalized = NormalizeSeparators(path);
    const std::size_t separator = normalized.rfind('/');
    if (separator == std::string::npos)
        return {"", normalized};
    // A separator at the very start is the root itself, not an empty directory part.
    const std::string directory = separator == 0 ? "/" : normalized.substr(0, separator);
    // A path ending in "/" leaves fileName empty: "a/b/" gives "a/b" and "".
    return {directory, normalized.substr(separator + 1)};
}

std::string JoinPath(const std::string& directory, const std::string& fileName)
{
    if (directory.empty())
        return fileName;
    if (directory.back() == '/')
        return directory + fileName;
    return directory + "/" + fileName;
}

std::string Extension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    return fileName.substr(dot);
}

std::string ReplaceExtension(const std::string& fileName, const std::string& extension)
{
    const std::string own = Extension(fileName);
    // With no extension of its own nothing is cut, so ".rc" becomes ".rc.ivtc".
    return fileName.substr(0, fileName.size() - own.size()) + extension;
}

bool HasExtensionIn(const std::string& fileName, const std::string& extensions)
{
    const std::string own = Extension(fileName);
    size_t start = 0;
    while (start <= extensions.size()) {
        // For the last item find gives npos; clamping it to the size makes start size + 1, which
        // ends the loop.
        const size_t end = std::min(extensions.find(';', start), extensions.size());
        const std::string candidate = extensions.substr(start, end - start);
        // Without the empty check, a name with no extension would match an empty list or a stray
        // ";". Case counts.
        if (!candidate.empty() && candidate == own)
            return true;
        start = end + 1;
    }
    return false;
}

std::string WithExtensionIn(const std::string& fileName, const std::string& extensions)
{
    if (HasExtensionIn(fileName, extensions))
        return fileName;
    // Without a ";" the whole text is used; "a.txt" with ".vpy;.mkv" gives "a.vpy".
    return ReplaceExtension(fileName, extensions.substr(0, extensions.find(';')));
}

} // namespace PathNames

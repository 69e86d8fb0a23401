// Reading and writing whole files so that neither a planted file nor a failure can do harm: reads
// never wait on a FIFO and stop at a size limit, writes replace only regular files and leave the old
// one intact on failure, and the tool's own files (journal, measure cache, generated script, recent
// list) are never written through a symbolic link, which a project folder from someone else could
// hold to make the tool write anywhere the user may. Failures raise std::runtime_error with the reason.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace Project {

// Whether a symbolic link at the path itself is followed or refused.
enum class Links { Follow, Refuse };

// The whole file, or its first maxBytes + 1 bytes when it is longer (enough for a caller that
// refuses more than maxBytes to tell). Only a regular file is read: anything else (a FIFO, a device,
// a folder) fails with "it is not a regular file" without waiting for a writer, and with
// Links::Refuse a symbolic link fails with "it is a symbolic link". Otherwise the message names the
// reason (the system's error text).
std::string ReadFileBytes(const std::string& path,
                          std::size_t maxBytes = std::numeric_limits<std::size_t>::max() - 1,
                          Links links = Links::Follow);

// Replaces the file at path with bytes so that a failure at any point leaves the old file as it was:
// the bytes go to a temporary file in the same folder, which is flushed, synced and renamed over the
// target (the file a symbolic link points to), keeping the old file's permissions. A target that
// exists and is not a regular file (a device, a FIFO, a folder) is refused before anything is
// written. The temporary file is removed on failure; the message names the step and the system's
// error text.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The same for a file of the tool's own: the path itself must be a regular file or nothing, a
// symbolic link there is refused rather than followed or replaced.
void WriteOwnFileAtomically(const std::string& path, const std::string& bytes);

// Opens a file of the tool's own for appending, creating it (mode 0644 less the umask) when absent:
// never through a symbolic link, never waiting on a FIFO, and only a regular file. Returns the
// descriptor (close-on-exec), or raises with the reason.
int OpenOwnFileForAppending(const std::string& path);

// What is at the path when it is not a regular file ("a FIFO", "a device", "a folder", ...), a
// symbolic link followed; empty for a regular file or nothing at all. For a check made before a
// long run, which the writer's own refusal would come too late for.
std::string NonRegularKind(const std::string& path);

// Creates the folder the file is to go in, with its parents; raises "cannot create the folder
// <folder>: <reason>", so that a folder that cannot be made is reported as such and not as the
// file's absence.
void CreateFolderFor(const std::string& path);

} // namespace Project

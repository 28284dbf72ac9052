// What the file system says about names: the kind, size and age of what a path names, folders and their
// entries, removing and renaming. Paths are UTF-8 text; on Windows "\" and "/" both separate folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"

namespace quorvel {

enum class FileKind { kRegular, kFolder, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  // The last modification, in nanoseconds since an epoch of the system's: only for comparing two files.
  std::int64_t modified = 0;
  // The device and file number, to tell whether two names reach the same file.
  File::Identity identity;
};

// What `path` names, following links; nothing when it names nothing that can be reached.
std::optional<FileStatus> StatusOf(const std::string& path);
// What `path` names itself: a link is kLink, whatever it points at.
std::optional<FileStatus> LinkStatusOf(const std::string& path);

// Whether `path` names a folder (following links).
bool IsFolder(const std::string& path);
// The size of the regular file `path` names (following links), or nothing.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// Removes the file (not a folder) `path` names; false when it cannot.
bool RemoveFile(const std::string& path) noexcept;

// Renames `from` to `to`, replacing a file of that name, written through to the disk; raises the input/output
// error of a failure, naming `name_in_errors`.
void RenameReplacing(const std::string& from, const std::string& to, const std::string& name_in_errors);

// Renames the file or folder `from` to `to`, a name that holds nothing (for a folder, the systems differ in
// what replacing would mean: the caller moves what is there aside first); raises the input/output error of
// a failure, naming `name_in_errors`.
void RenameToFreeName(const std::string& from, const std::string& to, const std::string& name_in_errors);

// Removes what `path` names and, for a folder, everything in it (a link is removed, never followed); false
// when something of it stays. Nothing is raised.
bool RemoveTree(const std::string& path) noexcept;

// Raises the error of a name that a folder holds where a file was to go ("File access denied").
[[noreturn]] void ThrowFolderInTheWay(const std::string& path);

// The names in `folder` (without "." and ".."); nothing when it cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string& folder);

// Creates the folder `path`, a name that holds nothing yet, with the permissions the system gives a new
// folder (on Linux those the umask leaves of rwxrwxrwx); raises the input/output error of a failure, naming
// `name_in_errors`: a name already taken fails with an error whose NameTaken() is true.
void CreateNewFolder(const std::string& path, const std::string& name_in_errors);

// Makes the folder `path` (private to the user where the system has such a thing); true when it was made or
// a folder of that name was there already.
bool MakeFolder(const std::string& path);

// The standard library's path of a UTF-8 path, and back: on Windows the standard library reads a narrow
// string in the old code page, so names beyond ASCII go through UTF-16; on Linux the bytes are the path.
std::filesystem::path NativePath(const std::string& path);
std::string Utf8Path(const std::filesystem::path& path);

}  // namespace quorvel

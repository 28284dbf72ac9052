#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace quorvel {

std::filesystem::path NativePath(const std::string& path) {
  return std::filesystem::path(path);
}

std::string Utf8Path(const std::filesystem::path& path) {
  return path.string();
}

namespace {

FileStatus StatusFrom(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    status.kind = FileKind::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    status.kind = FileKind::kLink;
  }
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return status;
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StatusFrom(st);
}

std::optional<FileStatus> LinkStatusOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return StatusFrom(st);
}

bool RemoveFile(const std::string& path) noexcept {
  return ::unlink(path.c_str()) == 0;
}

void RenameReplacing(const std::string& from, const std::string& to, const std::string& name_in_errors) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw InOutError::FromErrno(errno, name_in_errors);
}

void RenameToFreeName(const std::string& from, const std::string& to, const std::string& name_in_errors) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw InOutError::FromErrno(errno, name_in_errors);
}

void CreateNewFolder(const std::string& path, const std::string& name_in_errors) {
  if (::mkdir(path.c_str(), 0777) != 0) throw InOutError::FromErrno(errno, name_in_errors);
}

void ThrowFolderInTheWay(const std::string& path) {
  throw InOutError::FromErrno(EISDIR, path);
}

std::optional<std::vector<std::string>> FolderNames(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  return errno == EEXIST && IsFolder(path);
}

}  // namespace quorvel

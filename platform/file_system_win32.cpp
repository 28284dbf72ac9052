#include <windows.h>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

std::filesystem::path NativePath(const std::string& path) {
  return std::filesystem::path(Utf8ToWide(path));
}

std::string Utf8Path(const std::filesystem::path& path) {
  return WideToUtf8(path.wstring());
}

namespace {

std::optional<FileStatus> StatusThroughHandle(const std::string& path, bool follow_links) {
  // Opened for no access at all: the attributes are readable even where the data is locked.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      ::CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  FileStatus status;
  if (!follow_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = FileKind::kFolder;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0) {
    status.kind = FileKind::kRegular;
  }
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // FILETIME counts 100 nanoseconds.
  const std::uint64_t ticks =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  status.modified = static_cast<std::int64_t>(ticks) * 100;
  status.identity = {info.dwVolumeSerialNumber,
                     (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return status;
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
  return StatusThroughHandle(path, true);
}

std::optional<FileStatus> LinkStatusOf(const std::string& path) {
  return StatusThroughHandle(path, false);
}

bool RemoveFile(const std::string& path) noexcept {
  try {
    return ::DeleteFileW(WidePath(path).c_str()) != 0;
  } catch (...) {
    return false;
  }
}

void RenameReplacing(const std::string& from, const std::string& to, const std::string& name_in_errors) {
  if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw InOutError::FromWindowsError(::GetLastError(), name_in_errors);
  }
}

void RenameToFreeName(const std::string& from, const std::string& to, const std::string& name_in_errors) {
  // Without MOVEFILE_REPLACE_EXISTING, which a folder cannot take.
  if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
    throw InOutError::FromWindowsError(::GetLastError(), name_in_errors);
}

void CreateNewFolder(const std::string& path, const std::string& name_in_errors) {
  if (!::CreateDirectoryW(WidePath(path).c_str(), nullptr))
    throw InOutError::FromWindowsError(::GetLastError(), name_in_errors);
}

void ThrowFolderInTheWay(const std::string& path) {
  throw InOutError::FromWindowsError(ERROR_ACCESS_DENIED, path);
}

std::optional<std::vector<std::string>> FolderNames(const std::string& folder) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(WidePath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>();
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(WideToUtf8(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

bool MakeFolder(const std::string& path) {
  if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) return true;
  return ::GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

}  // namespace quorvel

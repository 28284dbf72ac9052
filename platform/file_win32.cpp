#include <io.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

namespace {

HANDLE HandleOf(std::intptr_t fd) {
  return reinterpret_cast<HANDLE>(fd);
}

[[noreturn]] void ThrowLastError(const std::string& path) {
  throw InOutError::FromWindowsError(::GetLastError(), path);
}

std::intptr_t OpenChecked(const std::string& path, DWORD access, DWORD disposition, const std::string& name) {
  const HANDLE handle =
      ::CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError(name);
  return reinterpret_cast<std::intptr_t>(handle);
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// The most one call reads or writes.
constexpr std::size_t kMostAtOnce = 1u << 30;

}  // namespace

File File::OpenRead(const std::string& path) {
  return File(OpenChecked(path, GENERIC_READ, OPEN_EXISTING, path), path);
}

File File::Create(const std::string& path) {
  const std::wstring wide = WidePath(path);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (int attempt = 0;; ++attempt) {
    // What the name holds itself, not what a reparse point there leads to.
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      File file(reinterpret_cast<std::intptr_t>(handle), path);
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(handle, &info)) ThrowLastError(path);
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        file.Truncate(0);
        return file;
      }
      file = File();
      if (!::DeleteFileW(wide.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError(path);
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
      ThrowLastError(path);
    }
    // Made exclusively: a reparse point planted since is not followed either.
    handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (handle != INVALID_HANDLE_VALUE) return File(reinterpret_cast<std::intptr_t>(handle), path);
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100) ThrowLastError(path);
  }
}

File File::CreateNew(const std::string& path, const std::string& name_in_errors) {
  const std::string& name = name_in_errors.empty() ? path : name_in_errors;
  return File(OpenChecked(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, name), name);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ != -1) ::CloseHandle(HandleOf(fd_));
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (fd_ != -1) ::CloseHandle(HandleOf(fd_));
}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at = At(offset + done);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min(size - done, kMostAtOnce));
    if (!::ReadFile(HandleOf(fd_), out + done, asked, &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      ThrowLastError(path_);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void File::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD asked = static_cast<DWORD>(std::min(size - done, kMostAtOnce));
    if (!::WriteFile(HandleOf(fd_), in + done, asked, &put, nullptr)) ThrowLastError(path_);
    if (put == 0) throw InOutError::FromWindowsError(ERROR_DISK_FULL, path_);
    done += put;
  }
}

std::size_t File::WriteSomeAt(std::uint64_t offset, const void* data, std::size_t size) {
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  const DWORD asked = static_cast<DWORD>(std::min(size, kMostAtOnce));
  if (!::WriteFile(HandleOf(fd_), data, asked, &put, &at)) ThrowLastError(path_);
  if (put == 0) throw InOutError::FromWindowsError(ERROR_DISK_FULL, path_);
  return put;
}

void File::WriteAllAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) done += WriteSomeAt(offset + done, in + done, size - done);
}

std::uint64_t File::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(HandleOf(fd_), &size)) ThrowLastError(path_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(HandleOf(fd_), FileEndOfFileInfo, &end, sizeof end))
    ThrowLastError(path_);
}

void File::Reserve(std::uint64_t size) noexcept {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (size > 0) (void)::SetFileInformationByHandle(HandleOf(fd_), FileAllocationInfo, &room, sizeof room);
}

void File::Close() {
  if (fd_ == -1) return;
  const HANDLE handle = HandleOf(std::exchange(fd_, -1));
  if (!::CloseHandle(handle)) ThrowLastError(path_);
}

void CloseLibraryDescriptor(int descriptor) noexcept {
  if (descriptor >= 0) ::_close(descriptor);
}

}  // namespace quorvel

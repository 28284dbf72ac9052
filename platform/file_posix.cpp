#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/file.h"

namespace quorvel {

namespace {

[[noreturn]] void ThrowErrno(const std::string& path) {
  throw InOutError::FromErrno(errno, path);
}

int OpenChecked(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno(path);
  return fd;
}

}  // namespace

File File::OpenRead(const std::string& path) {
  // Opened without waiting, then made blocking again: a named pipe without a writer would otherwise hold the
  // open for ever; now its first positioned read fails at once. Regular files are not affected.
  const int fd = OpenChecked(path, O_RDONLY | O_NONBLOCK);
  File file(fd, path);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) ThrowErrno(path);
  return file;
}

File File::Create(const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return File(fd, path);
    // ELOOP: a link at the name, or too many links on the way to its folder.
    const int error = errno;
    struct stat st {};
    if (error != ELOOP || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      throw InOutError::FromErrno(error, path);
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(path);
    // Made exclusively: a link planted again since it was removed is not followed either.
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return File(fd, path);
    if (errno != EEXIST || attempt >= 100) ThrowErrno(path);
  }
}

File File::CreateNew(const std::string& path, const std::string& name_in_errors) {
  const std::string& name = name_in_errors.empty() ? path : name_in_errors;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno(name);
  return File(fd, name);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(path_);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::Write(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd_, in + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(path_);
    }
    if (put == 0) throw InOutError::FromErrno(ENOSPC, path_);
    done += static_cast<std::size_t>(put);
  }
}

std::size_t File::WriteSomeAt(std::uint64_t offset, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t put = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (put > 0) return static_cast<std::size_t>(put);
    if (put == 0) throw InOutError::FromErrno(ENOSPC, path_);
    if (errno != EINTR) ThrowErrno(path_);
  }
}

void File::WriteAllAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  for (std::size_t done = 0; done < size;) done += WriteSomeAt(offset + done, in + done, size - done);
}

std::uint64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowErrno(path_);
  return static_cast<std::uint64_t>(st.st_size);
}

void File::Truncate(std::uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) ThrowErrno(path_);
  }
}

void File::Reserve(std::uint64_t size) noexcept {
  if (size > 0) (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  if (::close(fd) != 0 && errno != EINTR) {
    // The descriptor is released on Linux whatever close reports; only the error is passed on.
    fd_ = -1;
    ThrowErrno(path_);
  }
  fd_ = -1;
}

void CloseLibraryDescriptor(int descriptor) noexcept {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace quorvel

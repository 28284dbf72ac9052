// Checked binary files. Every operation that fails raises the input/output error for its cause; a file is
// opened for one operation and closed at its end (the destructor closes silently what was not closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

class File {
 public:
  // Opens an existing file for reading only; other programs may read and write it meanwhile.
  static File OpenRead(const std::string& path);
  // Creates the file, or empties it when it exists, for writing. A link at the name (a symbolic link, on
  // Windows any reparse point), dangling or not, is never followed: it is removed and a new file made in its
  // place, so nothing outside the name is written or created.
  static File Create(const std::string& path);
  // Creates a file that does not exist yet, for writing and reading back. A name already taken, even by a
  // dangling link, fails with an InOutError whose system_error() is EEXIST. Errors of the file name
  // `name_in_errors` when it is given (the name the file will have), otherwise `path`.
  static File CreateNew(const std::string& path, const std::string& name_in_errors = {});

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const noexcept { return fd_ >= 0; }
  const std::string& path() const noexcept { return path_; }

  // Reads up to `size` bytes at `offset`; returns how many were read (fewer only at the end of the file).
  // Positioned reads leave the file's position alone, so several threads may read at once.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Appends all `size` bytes at the current position; a full disk reads "Disk full".
  void Write(const void* data, std::size_t size);
  // Writes at `offset` as many of the `size` bytes as the system takes in one go, at least one; raises the
  // error when not even one can be written. Several threads may write at once.
  std::size_t WriteSomeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Writes all `size` bytes at `offset`, raising the error of the first write that fails (a full disk reads
  // "Disk full"). Several threads may write at once.
  void WriteAllAt(std::uint64_t offset, const void* data, std::size_t size);
  // The file's size in bytes.
  std::uint64_t Size() const;
  // Cuts the file to `size` bytes.
  void Truncate(std::uint64_t size);
  // Asks the file system to set aside room for `size` bytes without changing the file's size: writing into
  // room set aside costs the kernel less than growing the file write by write. Only advice: nothing is
  // raised, and a file system that cannot (a full disk, a device) leaves the writes to find out as usual.
  void Reserve(std::uint64_t size) noexcept;
  // Closes the file, raising the error the system reports for a failed close.
  void Close();

  // The identity of a file (device and inode), to tell whether two names reach the same file.
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  // The identity of the file a path names, or nothing when it names none.
  static std::optional<Identity> IdentityOf(const std::string& path);

 private:
  // The system's handle of the open file: a descriptor on Linux, a HANDLE on Windows; -1 when closed.
  File(std::intptr_t fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  std::intptr_t fd_ = -1;
  std::string path_;
};

// Closes a file descriptor of the C runtime that a library opened and will never use again (HDF5's, of a
// file it cannot close): the file's room comes back, and on Windows, which removes no open file, its name
// can go. Errors are not reported.
void CloseLibraryDescriptor(int descriptor) noexcept;

}  // namespace quorvel

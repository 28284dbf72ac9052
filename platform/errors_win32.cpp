#include <windows.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/errors.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

namespace {

struct SystemCode {
  int system_value;
  int code;
};

// The C runtime's errno values and the input/output codes the user knows them by.
constexpr SystemCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},     {ENAMETOOLONG, kInvalidFilename},
    {ENOTDIR, kInvalidFilename}, {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},     {ENOSPC, kDiskFull},
    {EFBIG, kDiskFull},
};

// The codes of GetLastError that are not their own input/output code: a full disk. The codes 2, 3, 4 and 5
// are the system's own (file not found, path not found, too many open files, access denied); any other code
// reads "I/O error %d".
constexpr SystemCode kWindowsCodes[] = {
    {ERROR_DISK_FULL, kDiskFull},
    {ERROR_HANDLE_DISK_FULL, kDiskFull},
};

}  // namespace

InOutError InOutError::FromErrno(int errno_value, std::string path) {
  InOutError error(errno_value, "I/O error " + std::to_string(errno_value));
  for (const SystemCode& entry : kErrnoCodes) {
    if (entry.system_value == errno_value) {
      error = InOutError(entry.code);
      break;
    }
  }
  error.errno_value_ = errno_value;
  error.path_ = std::move(path);
  return error;
}

InOutError InOutError::FromWindowsError(unsigned long code, std::string path) {
  int io_code = static_cast<int>(code);
  for (const SystemCode& entry : kWindowsCodes) {
    if (static_cast<unsigned long>(entry.system_value) == code) io_code = entry.code;
  }
  InOutError error(io_code);
  error.errno_value_ = static_cast<int>(code);
  error.windows_code_ = true;
  error.path_ = std::move(path);
  return error;
}

std::string InOutError::SystemReason() const {
  if (errno_value_ == 0) return {};
  return windows_code_ ? WindowsErrorText(static_cast<unsigned long>(errno_value_))
                       : SystemReasonFor(errno_value_);
}

bool InOutError::NameTaken() const noexcept {
  if (windows_code_) return errno_value_ == ERROR_FILE_EXISTS || errno_value_ == ERROR_ALREADY_EXISTS;
  return errno_value_ == EEXIST;
}

std::string SystemReasonFor(int errno_value) {
  return std::generic_category().message(errno_value);
}

}  // namespace quorvel

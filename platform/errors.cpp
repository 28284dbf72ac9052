#include "platform/errors.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace quorvel {

namespace {

struct ErrnoCode {
  int errno_value;
  int code;
};

// Linux errno values and the input/output codes the user knows them by.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},     {ENAMETOOLONG, kInvalidFilename},
    {ENOTDIR, kInvalidFilename}, {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},     {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},         {EFBIG, kDiskFull},
};

}  // namespace

std::string InOutError::MessageFor(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kReadBeyondEnd: return "Read beyond end of file";
    case kDiskFull: return "Disk full";
    case kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

InOutError::InOutError(int code) : Error(MessageFor(code)), code_(code) {}

InOutError InOutError::FromErrno(int errno_value, std::string path) {
  InOutError error(errno_value, "I/O error " + std::to_string(errno_value));
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.errno_value == errno_value) {
      error = InOutError(entry.code);
      break;
    }
  }
  error.errno_value_ = errno_value;
  error.path_ = std::move(path);
  return error;
}

std::string InOutError::SystemReason() const {
  return errno_value_ == 0 ? std::string() : SystemReasonFor(errno_value_);
}

std::string SystemReasonFor(int errno_value) {
  return std::generic_category().message(errno_value);
}

}  // namespace quorvel

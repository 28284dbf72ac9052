#include <cerrno>
#include <string>
#include <system_error>

#include "platform/errors.h"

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

bool InOutError::NameTaken() const noexcept {
  return errno_value_ == EEXIST;
}

std::string SystemReasonFor(int errno_value) {
  return std::generic_category().message(errno_value);
}

}  // namespace quorvel

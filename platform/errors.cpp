#include "platform/errors.h"

#include <string>

namespace quorvel {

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

}  // namespace quorvel

// The system's errors. Every failure is an exception carrying exactly the text the user sees; nothing below
// the front ends catches them.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed file operation, identified by the system's error code:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input", any other "I/O error %d".
//
// The message is the system's text alone; the file the operation was on and the operating system's own
// reason travel beside it, for a front end that names them (the window shows the message as it is).
class InOutError : public Error {
 public:
  explicit InOutError(int code);
  int code() const noexcept { return code_; }
  // The file of the failed operation; empty when not known.
  const std::string& path() const noexcept { return path_; }
  // The operating system's code of the failure (an errno value; on Windows the code of GetLastError for a
  // failure of the system's file API); 0 when it did not come from the operating system.
  int system_error() const noexcept { return errno_value_; }
  // The operating system's text for system_error() ("No such file or directory"); empty when it is 0.
  std::string SystemReason() const;
  // Whether the failure was a name that is taken already (a create of a new file).
  bool NameTaken() const noexcept;

  // The error for a failed Linux file operation on `path`: the nearest system code where there is one,
  // otherwise "I/O error %d" with the errno value itself (so EIO reads "I/O error 5", not "File access
  // denied").
  static InOutError FromErrno(int errno_value, std::string path = {});
  // On Windows: the error for a failed call of the system's API on `path`, from the code GetLastError gave:
  // 2, 3, 4 and 5 are the system's own codes, a full disk (112, 39) is "Disk full", any other "I/O error %d".
  static InOutError FromWindowsError(unsigned long code, std::string path = {});

  static std::string MessageFor(int code);

 private:
  InOutError(int code, const std::string& message) : Error(message), code_(code) {}
  int code_;
  int errno_value_ = 0;
  bool windows_code_ = false;
  std::string path_;
};

// The operating system's text for an errno value, in its own words (thread-safe).
std::string SystemReasonFor(int errno_value);

enum IoCode : int {
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadBeyondEnd = 100,
  kDiskFull = 101,
  kInvalidNumericInput = 106,
};

class FloatingPointError : public Error {
 public:
  using Error::Error;
};

class InvalidOperationError : public FloatingPointError {
 public:
  InvalidOperationError() : FloatingPointError("Invalid floating point operation") {}
};

class DivisionByZeroError : public FloatingPointError {
 public:
  DivisionByZeroError() : FloatingPointError("Floating point division by zero") {}
};

class OverflowError : public FloatingPointError {
 public:
  OverflowError() : FloatingPointError("Floating point overflow") {}
};

// A point that a projection cannot map, carrying the projection's own message.
class ProjectionDomainError : public Error {
 public:
  using Error::Error;
};

// The header file of a conversion could not be created. The system's own reason, when there is one, travels
// beside the message ("Cannot create file %s" stays the whole text the window shows).
class CreateFileError : public Error {
 public:
  explicit CreateFileError(const std::string& path) : Error("Cannot create file " + path) {}
  // A refusal of Quorvel's own: `why` is part of the message.
  CreateFileError(const std::string& path, const std::string& why)
      : Error("Cannot create file " + path + ": " + why) {}
  // The create failed with `cause`.
  CreateFileError(const std::string& path, const InOutError& cause)
      : Error("Cannot create file " + path), reason_(cause.SystemReason()) {}

  // The operating system's reason ("Permission denied"); empty when there is none.
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// The settings file could not be written.
class WriteFileError : public Error {
 public:
  explicit WriteFileError(const std::string& path) : Error("Unable to write to " + path) {}
};

}  // namespace quorvel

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
class InOutError : public Error {
 public:
  explicit InOutError(int code);
  int code() const noexcept { return code_; }

  // The error for a failed Linux file operation: the nearest system code where there is one, otherwise
  // "I/O error %d" with the errno value itself (so EIO reads "I/O error 5", not "File access denied").
  static InOutError FromErrno(int errno_value);

  static std::string MessageFor(int code);

 private:
  InOutError(int code, const std::string& message) : Error(message), code_(code) {}
  int code_;
};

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

// The header file of a conversion could not be created.
class CreateFileError : public Error {
 public:
  explicit CreateFileError(const std::string& path) : Error("Cannot create file " + path) {}
  CreateFileError(const std::string& path, const std::string& why)
      : Error("Cannot create file " + path + ": " + why) {}
};

// The settings file could not be written.
class WriteFileError : public Error {
 public:
  explicit WriteFileError(const std::string& path) : Error("Unable to write to " + path) {}
};

}  // namespace quorvel

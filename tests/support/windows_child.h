// What the Windows suites under Wine need to run quorvel-cli.exe of the build as a child process: its path,
// handles the child inherits, the child with its standard handles and console, and a file's text.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/wide_text_win32.h"
#include "tests/support/image_writer.h"

namespace quorvel::testing {

// quorvel-cli.exe of this build (QUORVEL_CLI_EXE), as Windows programs under Wine name it: drive Z: is the
// root of Linux.
inline std::wstring CliProgram() {
  std::string path = QUORVEL_CLI_EXE;
  if (path.starts_with("/")) path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return Utf8ToWide(path);
}

// A handle a child process may inherit, closed at the end of its scope.
struct InheritedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  InheritedHandle() = default;
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;
  ~InheritedHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

inline SECURITY_ATTRIBUTES Inheritable() {
  return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

// A process started with `command_line`, standard input from `input` and both outputs into `output`, with
// the creation `flags` (CREATE_NEW_CONSOLE: a console of its own, as a double-click in Explorer gives);
// ended when it is still running at the end of its scope.
class Child {
 public:
  Child(std::wstring command_line, DWORD flags, HANDLE input, HANDLE output) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup, &info_)) {
      ADD_FAILURE() << "cannot start " << WideToUtf8(command_line) << ": " << ::GetLastError();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (info_.hProcess == nullptr) return;
    if (Running()) ::TerminateProcess(info_.hProcess, 99);
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }

  // The exit status once it has ended, waiting a minute at most; -1 when it has not ended by then.
  int Status() const {
    DWORD status = 0;
    if (info_.hProcess == nullptr || ::WaitForSingleObject(info_.hProcess, 60000) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(info_.hProcess, &status))
      return -1;
    return static_cast<int>(status);
  }
  bool Running() const {
    return info_.hProcess != nullptr && ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
  }

 private:
  PROCESS_INFORMATION info_ = {};
};

// The text of the file at `path`, empty while there is none.
inline std::string FileText(const std::string& path) {
  return std::filesystem::exists(NativePath(path)) ? ReadFileText(path) : "";
}

}  // namespace quorvel::testing

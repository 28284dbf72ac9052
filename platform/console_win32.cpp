#include <fcntl.h>
#include <io.h>
// shellapi.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

namespace {

// The system's code for a process without standard output.
constexpr int kNoStandardOutput = 105;
constexpr int kStandardError = 2;

}  // namespace

void write_text_line(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const int written = ::_write(fd, next, static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30)));
    if (written < 0) {
      if (errno == EBADF) throw InOutError(kNoStandardOutput);
      throw InOutError::FromErrno(errno);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

struct ProgramStreams::State {
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
  std::unique_ptr<std::ostream> results;
  // The console's code page before the program set UTF-8: the console is the user's, and gets it back.
  UINT code_page = 0;
};

ProgramStreams::ProgramStreams() : state_(std::make_unique<State>()) {
  state_->code_page = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(kStandardOutput, _O_BINARY);
  ::_setmode(kStandardError, _O_BINARY);
  const int results_fd = ::_dup(kStandardOutput);
  if (results_fd >= 0 && ::_dup2(kStandardError, kStandardOutput) == 0) {
    ::_setmode(results_fd, _O_BINARY);
    state_->buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(results_fd, std::ios::out);
    state_->results = std::make_unique<std::ostream>(state_->buffer.get());
  }
}

ProgramStreams::~ProgramStreams() {
  if (state_->results) state_->results->flush();
  std::cerr.flush();
  if (state_->code_page != 0) ::SetConsoleOutputCP(state_->code_page);
}

std::ostream& ProgramStreams::results() {
  return state_->results ? *state_->results : std::cout;
}

bool ProgramStreams::ErrorsGoToATerminal() {
  return ::_isatty(kStandardError) != 0;
}

LineRedraw ProgramStreams::error_line_redraw() const {
  // Blanks, not escape codes: a console shows them as text unless virtual terminal processing is on, which
  // older Windows lack and Wine's console accepts without doing it.
  return ErrorsGoToATerminal() ? LineRedraw::kBlanks : LineRedraw::kNone;
}

bool ConsoleProgramsAreDoubleClicked() {
  return true;
}

bool ConsoleBelongsToThisProcessAlone() {
  // Room for a second process: one is this process, a second the shell that shares the console.
  DWORD processes[2] = {};
  return ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnter() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return;
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode)) {  // a console: the line the user types, up to Enter
    wchar_t line[256];
    DWORD got = 0;
    while (::ReadConsoleW(input, line, 256, &got, nullptr) && got > 0) {
      if (std::wstring_view(line, got).find_first_of(L"\r\n") != std::wstring_view::npos) return;
    }
    return;
  }
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
  }
}

}  // namespace quorvel

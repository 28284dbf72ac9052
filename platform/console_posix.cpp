#include <unistd.h>

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <string>

#include "platform/console.h"
#include "platform/errors.h"

namespace quorvel {

namespace {

// The system's code for a process without standard output.
constexpr int kNoStandardOutput = 105;

}  // namespace

void write_text_line(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) throw InOutError(kNoStandardOutput);
      throw InOutError::FromErrno(errno);
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

struct ProgramStreams::State {
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
  std::unique_ptr<std::ostream> results;
};

ProgramStreams::ProgramStreams() : state_(std::make_unique<State>()) {
  const int results_fd = ::dup(STDOUT_FILENO);
  if (results_fd >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
    state_->buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(results_fd, std::ios::out);
    state_->results = std::make_unique<std::ostream>(state_->buffer.get());
  }
}

ProgramStreams::~ProgramStreams() = default;

std::ostream& ProgramStreams::results() {
  return state_->results ? *state_->results : std::cout;
}

bool ProgramStreams::ErrorsGoToATerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

LineRedraw ProgramStreams::error_line_redraw() const {
  return ErrorsGoToATerminal() ? LineRedraw::kEscapeCode : LineRedraw::kNone;
}

bool ConsoleProgramsAreDoubleClicked() {
  return false;
}

bool ConsoleBelongsToThisProcessAlone() {
  return false;
}

void WaitForEnter() {
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return;
  }
}

}  // namespace quorvel

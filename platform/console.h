// The program's standard streams.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The descriptor of standard output.
constexpr int kStandardOutput = 1;

// Writes `text` and a line end ("\n") to the open file descriptor `fd`, all of it. A descriptor that is not
// open (a process without standard output) raises InOutError 105, "I/O error 105"; any other failed write
// raises the InOutError of its cause.
void write_text_line(int fd, std::string_view text);

// The program's arguments after its name, as UTF-8 text (on Windows read from the system's UTF-16 command
// line, not from `argv`, which holds them in the old code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The streams of a command-line program, set up when it starts: lines end in "\n" as the program writes
// them (on Windows standard output and standard error are in binary mode and the console shows UTF-8), and
// the program's results go to a stream of their own that is the original standard output, while descriptor
// 1 itself, where a routine may write a diagnostic line, goes to standard error.
class ProgramStreams {
 public:
  ProgramStreams();
  ~ProgramStreams();
  ProgramStreams(const ProgramStreams&) = delete;
  ProgramStreams& operator=(const ProgramStreams&) = delete;

  // Where results go (std::cout when standard output could not be moved).
  std::ostream& results();
  // Whether standard error is a terminal (a console on Windows).
  static bool ErrorsGoToATerminal();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel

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

// How standard error can show a line that is drawn over again (the progress of a run): not at all when it is
// no terminal; with the escape code that clears the rest of the line on a Linux terminal; with blanks over
// the line on a Windows console, which shows escape codes as text unless virtual terminal processing is on
// (older Windows lack it, and Wine's console accepts it without doing it).
enum class LineRedraw { kNone, kEscapeCode, kBlanks };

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
  // How standard error redraws a line.
  LineRedraw error_line_redraw() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether this system starts console programs without arguments from its file manager: Windows' Explorer
// does when one is double-clicked (in a console window made for it, which closes the moment it ends); on
// Linux a console program runs in a terminal or a script, which keep what it printed.
bool ConsoleProgramsAreDoubleClicked();

// Whether the console of this process is its alone: no other process (a shell) shares it, so it was made for
// this process and closes when it ends. Never on Linux, where a terminal belongs to the shell in it.
bool ConsoleBelongsToThisProcessAlone();

// Reads standard input up to the end of a line or of the input: the user has pressed Enter.
void WaitForEnter();

}  // namespace quorvel

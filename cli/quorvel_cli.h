// quorvel-cli: the command-line front end. It hands each command (cli/commands.h) its arguments and says
// what a wrong command line has wrong.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/console.h"

namespace quorvel {

struct CliStreams {
  std::ostream& out;
  std::ostream& err;
  // Whether to show progress on `err` (the program sets it when standard error is a terminal).
  bool progress = false;
  // Whether SIGINT, SIGTERM and SIGHUP stop a conversion run in good order (the program sets it): the
  // images under way finish, the report holds what was done, the exit status is 128 + the signal.
  bool watch_interrupts = false;
  // How `err` redraws the progress line (the program sets it): the escape code that clears the rest of the
  // line, or blanks on a Windows console that takes no escape codes.
  LineRedraw progress_redraw = LineRedraw::kEscapeCode;
};

// What the program says when it was started without arguments where console programs are double-clicked
// (ConsoleProgramsAreDoubleClicked, Windows): that no command was given and the whole usage, instead of
// the one line a script gets, and in a console of its own (`waits`), which closes as soon as the program
// ends, that Enter closes it.
std::string StartedWithoutArgumentsText(bool waits);

// Runs the command line without the program name; returns the exit status: 0 success, 1 an error (reported
// on `err`), 2 a usage error.
int RunCli(const std::vector<std::string>& args, CliStreams streams);

}  // namespace quorvel

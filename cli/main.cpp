#include <iostream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "platform/console.h"
#include "platform/decimal_symbol.h"
#include "platform/fp.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  quorvel::fp::UseExtendedPrecision();
  quorvel::IgnoreFileSizeLimitSignal();
  quorvel::ReadDecimalSymbol();

  // Standard output carries only formulas and JSON: the program writes them through a copy of it, and the
  // file descriptor 1 itself, where a projection writes its diagnostic line, goes to standard error.
  quorvel::ProgramStreams standard;
  std::ostream& out = standard.results();

  const std::vector<std::string> args = quorvel::ProgramArguments(argc, argv);
  // A double-click starts the program without arguments (Windows): the usage, not one line, and in a console
  // window of its own, which would close at once, a wait for Enter. A script on Linux keeps the one line.
  if (args.empty() && quorvel::ConsoleProgramsAreDoubleClicked()) {
    const bool waits = quorvel::ConsoleBelongsToThisProcessAlone();
    std::cerr << quorvel::StartedWithoutArgumentsText(waits) << std::flush;
    if (waits) quorvel::WaitForEnter();
    return 2;
  }
  const quorvel::LineRedraw redraw = standard.error_line_redraw();
  quorvel::CliStreams streams{out, std::cerr, redraw != quorvel::LineRedraw::kNone};
  streams.watch_interrupts = true;
  streams.progress_redraw = redraw;
  const int status = quorvel::RunCli(args, streams);
  out.flush();
  return status;
}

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
  quorvel::CliStreams streams{out, std::cerr, quorvel::ProgramStreams::ErrorsGoToATerminal()};
  streams.watch_interrupts = true;
  const int status = quorvel::RunCli(args, streams);
  out.flush();
  return status;
}

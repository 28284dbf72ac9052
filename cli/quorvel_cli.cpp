/*
 * Hands a command line to its command and turns a usage error into exit status 2. Help and version
 * are looked for first, anywhere before a "--", so they win over the command and over mistakes
 * elsewhere on the line. UsageError is the only exception caught here; others pass on to the
 * caller.
 */
#include "cli/quorvel_cli.h"

#include <ostream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/options.h"

namespace quorvel {

std::string StartedWithoutArgumentsText(bool waits) {
  return std::string(kProgramName) + ": no command given. " + kProgramName +
         " runs in a Command Prompt or PowerShell window, with a command:\n\n" + UsageText() +
         (waits ? "\nPress Enter to close this window.\n" : "");
}

int RunCli(const std::vector<std::string>& args, CliStreams streams) {
  for (const std::string& a : args) {
    // In "preview -- --help" the last word is not taken as a request for help: the line goes to
    // the preview command.
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      streams.out << UsageText();
      return 0;
    }
    if (a == "--version") {
      streams.out << kProgramName << " " << QUORVEL_VERSION << '\n';
      return 0;
    }
  }
  try {
    if (args.empty()) throw UsageError("no command given");
    // begin() + 1 needs at least one argument, which the check above ensures.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "info") return Info(rest, streams);
    if (args[0] == "convert") return Convert(rest, streams);
    if (args[0] == "preview") return Preview(rest, streams);
    if (args[0] == "stack") return Stack(rest, streams);
    if (args[0] == "series") return Series(rest, streams);
    if (args[0] == "zonal") return Zonal(rest, streams);
    if (args[0] == "climatology") return Climatology(rest, streams);
    if (args[0] == "anomaly") return Anomaly(rest, streams);
    throw UsageError("unknown command " + args[0]);
  } catch (const UsageError& e) {
    streams.err << kProgramName << ": " << e.what() << "\nTry '" << kProgramName << " --help'\n";
    return 2;
  }
}

}  // namespace quorvel

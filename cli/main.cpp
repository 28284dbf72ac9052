#include <unistd.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "platform/decimal_symbol.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  quorvel::IgnoreFileSizeLimitSignal();
  quorvel::ReadDecimalSymbol();

  // Standard output carries only formulas and JSON: the program writes them through a copy of it, and the
  // file descriptor 1 itself, where a projection writes its diagnostic line, goes to standard error.
  std::ostream* out = &std::cout;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> results_buffer;
  std::unique_ptr<std::ostream> results;
  const int results_fd = ::dup(STDOUT_FILENO);
  if (results_fd >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
    results_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(results_fd, std::ios::out);
    results = std::make_unique<std::ostream>(results_buffer.get());
    out = results.get();
  }

  const std::vector<std::string> args(argv + 1, argv + argc);
  quorvel::CliStreams streams{*out, std::cerr, ::isatty(STDERR_FILENO) == 1};
  streams.watch_interrupts = true;
  const int status = quorvel::RunCli(args, streams);
  out->flush();
  return status;
}

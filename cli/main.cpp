#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "platform/decimal_symbol.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  quorvel::IgnoreFileSizeLimitSignal();
  quorvel::ReadDecimalSymbol();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quorvel::RunCli(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}

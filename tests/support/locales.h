#pragma once

#include <cstdlib>
#include <string>

namespace quorvel::testing {

// Compiles the UTF-8 locale `name` (say "de_DE") into `folder`/`name`.UTF-8 with localedef, so a test can use
// it through LOCPATH whatever locales the machine has generated. True when it worked.
inline bool CompileLocale(const std::string& folder, const std::string& name) {
  const std::string command =
      "localedef -c -i " + name + " -f UTF-8 " + folder + "/" + name + ".UTF-8 >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace quorvel::testing

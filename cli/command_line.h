// What the commands of quorvel-cli share in reading their command lines.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A wrong command line: shown with the usage, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether an argument is an option: it starts with "-" (a lone "-" is a name) and comes before "--".
inline bool IsOption(const std::string& arg, bool options_ended) {
  return !options_ended && arg.size() > 1 && arg[0] == '-';
}

}  // namespace quorvel

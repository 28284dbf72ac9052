// What the commands of quorvel-cli share in reading their command lines.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The value of the option `name` when args[i] is it, given as "--name VALUE" or "--name=VALUE"; advances `i`
// past a separate value. Nothing when args[i] is another argument.
inline std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                              const std::string& name) {
  const std::string& a = args[i];
  if (a.starts_with(name + "=")) return a.substr(name.size() + 1);
  if (a != name) return std::nullopt;
  if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
  return args[++i];
}

}  // namespace quorvel

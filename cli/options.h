// The commands of quorvel-cli and their options, listed once: the parser reads every command line through
// this table, and the usage text (and from it the manual page and the shell's completion) is made from it.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A wrong command line: one line of what is wrong, then "Try 'quorvel-cli --help'", exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an argument names, for the shell's completion of it.
enum class ArgumentKind {
  kNone,           // free text, nothing to complete
  kChoice,         // one of the option's choices
  kImage,          // an image file
  kImageOrFolder,  // an image file or a folder of images
  kFolder,         // a folder
  kCsvFile,        // a .csv file
  kCubeFile,       // a .nc cube, or a .zarr store to write
  kOutputFile,     // a file to write: .bil, .tif, a folder
  kReportFile,     // a .csv or .json file to write
  kZonesFile,      // a .geojson, .json or .shp file of zones
  kDatesValue,     // a dates pattern or a .csv file
};

struct OptionSpec {
  std::string_view name;   // "--out-dir"
  std::string_view value;  // what it takes, as the usage names it ("DIR"); empty for a switch
  std::string_view
      help;  // what it does, in a few lines of the usage's width; empty: shown in the synopsis only
  ArgumentKind kind = ArgumentKind::kNone;
  std::vector<std::string_view> choices = {};  // the values it takes, when they are a closed list
  bool repeats = false;                        // may be given more than once, every value kept
};

struct CommandSpec {
  std::string_view name;                   // "convert"
  std::vector<std::string_view> synopsis;  // its lines of the usage, after "quorvel-cli "
  std::string_view summary;                // what it does, in lines of the usage's width
  std::vector<OptionSpec> options;
  ArgumentKind operands = ArgumentKind::kNone;
};

// The options of the program itself, given instead of a command: --help (also -h) and --version.
const std::vector<OptionSpec>& ProgramOptions();
// Every command, in the order of the usage.
const std::vector<CommandSpec>& Commands();
// The command of that name, or nothing.
const CommandSpec* CommandNamed(std::string_view name);

// The usage text that --help prints, made from the table.
std::string UsageText();

// A command line read through its command's options.
class ParsedLine {
 public:
  // The arguments that are no options, in order (after "--" every argument is one).
  const std::vector<std::string>& operands() const { return operands_; }
  // Whether the option (a switch, or one with a value) was given.
  bool Has(std::string_view name) const;
  // The option's last value, or nothing when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value of a repeated option, in order.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  friend ParsedLine ParseCommandLine(const CommandSpec& command, const std::vector<std::string>& args);
  std::vector<std::string> operands_;
  std::vector<std::pair<std::string, std::string>> given_;  // option name, value ("" for a switch)
};

// Reads `args` (without the program's and the command's names) through the command's options: "--name
// VALUE" and "--name=VALUE" alike; an argument is an option when it starts with "-" (a lone "-" is a name)
// and comes before "--". A value given twice to an option that does not repeat: the last one counts. Raises
// UsageError for an unknown option ("unknown option --xml"), an option without its value ("--out-dir needs a
// value"), a switch given a value ("--json takes no value") and a value outside the option's choices
// ("--values takes stored or physical, not floats").
ParsedLine ParseCommandLine(const CommandSpec& command, const std::vector<std::string>& args);

}  // namespace quorvel

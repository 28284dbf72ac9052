// Writes bash's completion of quorvel-cli from the table of commands and options (cli/options.cpp): the
// commands, each command's options, the values of the options that take one of a list, and file names by
// what each argument names (images, folders, .csv, .nc), so that a command or option added to the table is
// completed without anyone writing it here.
//
//   make_completion OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace {

using quorvel::ArgumentKind;
using quorvel::CommandSpec;
using quorvel::OptionSpec;

// The functions that every completion uses; what the table decides comes after them.
constexpr std::string_view kHelpers =
    R"(# bash completion of quorvel-cli, made by the build from the program's table of commands and options
# (cli/options.cpp): edit that table, not this file.

# The folders under CUR and its files, only those with one of the EXTENSIONs (in any case) when some are
# given, as file names (quoted, a folder with its slash).
#   _quorvel_cli_paths CUR [EXTENSION...]
_quorvel_cli_paths() {
  local cur=$1 path extension
  shift
  # What was typed, without its quoting ("my\ file", 'my file).
  [[ $cur == [\'\"]* ]] && cur=${cur:1}
  cur=${cur//\\/}
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  while IFS= read -r path; do
    [[ -d $path ]] && continue
    if (($# == 0)); then
      COMPREPLY+=("$path")
      continue
    fi
    for extension in "$@"; do
      if [[ ${path,,} == *."$extension" ]]; then
        COMPREPLY+=("$path")
        break
      fi
    done
  done < <(compgen -f -- "$cur")
}

# The folders under CUR.
#   _quorvel_cli_folders CUR
_quorvel_cli_folders() {
  local cur=$1
  [[ $cur == [\'\"]* ]] && cur=${cur:1}
  cur=${cur//\\/}
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}

# The WORDs that start with CUR.
#   _quorvel_cli_words CUR WORD...
_quorvel_cli_words() {
  local cur=$1
  shift
  mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur")
}
)";

// The main function, after the table's parts: it finds the command (the first word that is not an option),
// whether "--" ended the options, and whether the word at the cursor is an option's value, which may follow
// the option as the next word or after "=" (split off as a word of its own where "=" breaks words, as it
// does by default).
constexpr std::string_view kMain = R"(
_quorvel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} command='' word waiting='' valued=' ' i ended=0
  local -a options=()
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((!ended)) && [[ $word == -- ]]; then
      ended=1
    elif ((!ended)) && [[ $word == -?* ]]; then
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then
        ((i + 1 == COMP_CWORD)) && cur=''
        ((i + 1 == COMP_CWORD || i + 2 == COMP_CWORD)) && waiting=$word
        ((i += 2))
      elif [[ $valued == *" $word "* ]]; then
        ((i + 1 == COMP_CWORD)) && waiting=$word
        ((i += 1))
      fi
    elif [[ -z $command ]]; then
      command=$word
      _quorvel_cli_options "$command"
    fi
  done
  if [[ -n $waiting ]]; then
    _quorvel_cli_value "$command" "$waiting" "$cur"
  elif ((!ended)) && [[ -n $command && $cur == -?*=* ]]; then
    local name=${cur%%=*}
    _quorvel_cli_value "$command" "$name" "${cur#*=}"
    ((${#COMPREPLY[@]})) && COMPREPLY=("${COMPREPLY[@]/#/$name=}")
  elif ((!ended)) && [[ $cur == -* ]]; then
    if [[ -n $command ]]; then
      _quorvel_cli_words "$cur" "${options[@]}"
    else
      _quorvel_cli_words "$cur" "${_quorvel_cli_program_options[@]}"
    fi
  elif [[ -z $command ]]; then
    _quorvel_cli_words "$cur" "${_quorvel_cli_commands[@]}"
  else
    _quorvel_cli_operand "$command" "$cur"
  fi
  return 0
}
complete -F _quorvel_cli quorvel-cli
)";

// Whether a name of the table can stand in the script as it is.
bool ShellWord(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' &&
        c != '_' && c != '.')
      return false;
  }
  return true;
}

// What completes an argument of `kind` whose text is `cur` (a shell word such as "$3"); `option` gives the
// choices of a closed list.
std::string Action(ArgumentKind kind, const OptionSpec* option, const std::string& cur) {
  switch (kind) {
    case ArgumentKind::kNone: return "COMPREPLY=()";
    case ArgumentKind::kChoice: {
      std::string words;
      if (option != nullptr) {
        for (const std::string_view choice : option->choices) words += " " + std::string(choice);
      }
      return "_quorvel_cli_words " + cur + words;
    }
    case ArgumentKind::kImage:
    case ArgumentKind::kImageOrFolder:
    case ArgumentKind::kOutputFile: return "_quorvel_cli_paths " + cur;
    case ArgumentKind::kFolder: return "_quorvel_cli_folders " + cur;
    case ArgumentKind::kCsvFile:
    case ArgumentKind::kDatesValue: return "_quorvel_cli_paths " + cur + " csv";
    case ArgumentKind::kCubeFile: return "_quorvel_cli_paths " + cur + " nc";
    case ArgumentKind::kReportFile: return "_quorvel_cli_paths " + cur + " csv json";
    case ArgumentKind::kZonesFile: return "_quorvel_cli_paths " + cur + " geojson json shp";
  }
  return "COMPREPLY=()";
}

// The table's part of the script, or an empty text when a name of it cannot stand in a script.
std::string TableFunctions() {
  std::string names = "_quorvel_cli_commands=(";
  std::string options =
      "\n# The options of COMMAND, and those of them that take a value.\n"
      "#   _quorvel_cli_options COMMAND\n"
      "_quorvel_cli_options() {\n  case $1 in\n";
  std::string values =
      "\n# The value of OPTION of COMMAND.\n"
      "#   _quorvel_cli_value COMMAND OPTION CUR\n"
      "_quorvel_cli_value() {\n  case \"$1 $2\" in\n";
  std::string operands =
      "\n# An argument of COMMAND that is no option.\n"
      "#   _quorvel_cli_operand COMMAND CUR\n"
      "_quorvel_cli_operand() {\n  case $1 in\n";
  bool first = true;
  for (const CommandSpec& command : quorvel::Commands()) {
    if (!ShellWord(command.name)) return "";
    const std::string name(command.name);
    names += (first ? "" : " ") + name;
    first = false;
    std::string listed, valued;
    for (const OptionSpec& option : command.options) {
      if (!ShellWord(option.name)) return "";
      for (const std::string_view choice : option.choices) {
        if (!ShellWord(choice)) return "";
      }
      listed += (listed.empty() ? "" : " ") + std::string(option.name);
      if (option.value.empty()) continue;
      valued += " " + std::string(option.name);
      values += "    '" + name + " " + std::string(option.name) + "') " +
                Action(option.kind, &option, "\"$3\"") + " ;;\n";
    }
    options +=
        "    " + name + ")\n      options=(" + listed + ")\n      valued='" + valued + " '\n      ;;\n";
    operands += "    " + name + ") " + Action(command.operands, nullptr, "\"$2\"") + " ;;\n";
  }
  names += ")\n_quorvel_cli_program_options=(";
  first = true;
  for (const OptionSpec& option : quorvel::ProgramOptions()) {
    if (!ShellWord(option.name)) return "";
    names += (first ? "" : " ") + std::string(option.name);
    first = false;
  }
  names += ")\n";
  options += "  esac\n}\n";
  values += "    *) COMPREPLY=() ;;\n  esac\n}\n";
  operands += "  esac\n}\n";
  return "\n# The commands, and the options that stand instead of one.\n" + names + options + values +
         operands;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_completion OUTPUT\n", stderr);
    return 2;
  }
  const std::string table = TableFunctions();
  if (table.empty()) {
    std::fputs("make_completion: a command, option or choice of the table is not a plain word\n", stderr);
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << kHelpers << table << kMain;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_completion: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

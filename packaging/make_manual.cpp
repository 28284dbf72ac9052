// Writes the manual page of quorvel-cli: the page's prose from its template (packaging/quorvel-cli.1.in), its
// synopsis, commands and program options from the table of cli/options.cpp, so that every command and option
// the program takes is in the page without anyone writing it there.
//
//   make_manual TEMPLATE OUTPUT
//
// The template's lines `.\" {synopsis}`, `.\" {commands}` and `.\" {program options}` are replaced by those
// parts; every other line is copied as it is.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace {

using quorvel::CommandSpec;
using quorvel::OptionSpec;

// The table's text folds its lines for the usage's width; a page folds them itself.
std::string Unfolded(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == '\n' || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The length of the option's name that begins at `at` ("--out-dir", "-h"), or 0: one dash or two after no
// word character, then lower-case letters, digits and dashes.
std::size_t OptionLength(std::string_view text, std::size_t at) {
  if (text[at] != '-' || (at > 0 && (IsWordCharacter(text[at - 1]) || text[at - 1] == '-'))) return 0;
  std::size_t end = at;
  while (end < text.size() && text[end] == '-') ++end;
  if (end - at > 2 || end == text.size() || std::islower(static_cast<unsigned char>(text[end])) == 0)
    return 0;
  while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) != 0 ||
                               std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-'))
    ++end;
  return end - at;
}

// A word of capitals at `at` ("IMAGE", "FILE.csv", "CUBE.nc"), as the synopsis names what an argument is:
// its length, or 0.
std::size_t PlaceholderLength(std::string_view text, std::size_t at) {
  if (at > 0 && IsWordCharacter(text[at - 1])) return 0;
  std::size_t end = at;
  while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) != 0 ||
                               (end > at && std::isdigit(static_cast<unsigned char>(text[end])) != 0)))
    ++end;
  if (end == at) return 0;
  // A file's extension after the capitals belongs to the placeholder.
  if (end + 1 < text.size() && text[end] == '.' && std::islower(static_cast<unsigned char>(text[end + 1]))) {
    ++end;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])) != 0) ++end;
  }
  if (end < text.size() && IsWordCharacter(text[end])) return 0;
  return end - at;
}

// One character as roff text: a backslash is printed by \e, a dash as \- (so that a name such as --out-dir
// reads and copies as typed, and no line is broken inside it).
std::string Escaped(char c) {
  if (c == '\\') return "\\e";
  if (c == '-') return "\\-";
  return std::string(1, c);
}

// `text` as roff: option names in bold, and the placeholders named in `placeholders` in italics.
std::string Roff(std::string_view text, const std::set<std::string>& placeholders) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = OptionLength(text, i); n > 0) {
      out += "\\fB";
      for (std::size_t k = i; k < i + n; ++k) out += Escaped(text[k]);
      out += "\\fR";
      i += n;
      continue;
    }
    if (const std::size_t n = PlaceholderLength(text, i);
        n > 0 && placeholders.count(std::string(text.substr(i, n)))) {
      out += "\\fI" + std::string(text.substr(i, n)) + "\\fR";
      i += n;
      continue;
    }
    out += Escaped(text[i]);
    ++i;
  }
  // A line that starts with a full stop or an apostrophe would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The placeholders of a command: the capital words of its synopsis and its options' values.
std::set<std::string> PlaceholdersOf(const CommandSpec& command) {
  std::set<std::string> names;
  const auto collect = [&names](std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (const std::size_t n = PlaceholderLength(text, i); n > 0) {
        names.insert(std::string(text.substr(i, n)));
        i += n - 1;
      }
    }
  };
  for (const std::string_view line : command.synopsis) collect(line);
  for (const OptionSpec& option : command.options) collect(option.value);
  return names;
}

// A synopsis line: the program and its command in bold, what follows set with a hanging indent; a group in
// brackets, and an option with its value, are kept on one line.
std::string SynopsisLine(std::string_view line, const std::set<std::string>& placeholders) {
  const std::string unfolded = Unfolded(line);
  std::vector<std::string> words;
  for (std::size_t start = 0; start < unfolded.size();) {
    const std::size_t end = std::min(unfolded.find(' ', start), unfolded.size());
    words.push_back(unfolded.substr(start, end - start));
    start = end + 1;
  }
  std::string text = ".SY \"quorvel\\-cli " + Roff(words.front(), {}) + "\"\n";
  int depth = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    text += Roff(word, placeholders);
    for (const char c : word) depth += c == '[' ? 1 : c == ']' ? -1 : 0;
    if (i + 1 == words.size()) break;
    const std::string& next = words[i + 1];
    const std::size_t name = word.find_first_not_of("[(");
    const bool option_then_value = name != std::string::npos && word[name] == '-' &&
                                   next.find_first_of("[(-|") != 0 &&
                                   word.find_first_of("])") == std::string::npos;
    text += depth > 0 || option_then_value ? "\\ " : " ";
  }
  return text + (words.size() > 1 ? "\n" : "") + ".YS\n";
}

// One option as a tagged paragraph: its name and value, then what it does.
std::string OptionParagraph(const OptionSpec& option, const std::set<std::string>& placeholders) {
  std::string text = ".TP\n" + Roff(option.name, {});
  if (!option.value.empty()) text += " " + Roff(option.value, placeholders);
  text += "\n" + Roff(Unfolded(option.help), placeholders);
  if (option.repeats) text += "; may be given more than once";
  return text + "\n";
}

std::string Synopsis() {
  std::string text;
  for (const CommandSpec& command : quorvel::Commands()) {
    const std::set<std::string> placeholders = PlaceholdersOf(command);
    for (const std::string_view line : command.synopsis) text += SynopsisLine(line, placeholders);
  }
  text += ".SY quorvel\\-cli\n";
  bool first = true;
  for (const OptionSpec& option : quorvel::ProgramOptions()) {
    text += (first ? "" : " | ") + Roff(option.name, {});
    first = false;
  }
  return text + "\n.YS\n";
}

// Each command: a subsection with its synopsis, what it does, and its options.
std::string CommandSections() {
  std::string text;
  for (const CommandSpec& command : quorvel::Commands()) {
    const std::set<std::string> placeholders = PlaceholdersOf(command);
    text += ".SS " + Roff(command.name, {}) + "\n";
    for (const std::string_view line : command.synopsis) text += SynopsisLine(line, placeholders);
    text += ".PP\n";
    std::string summary = Unfolded(command.summary);
    if (!summary.empty())
      summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    text += Roff(summary, placeholders) + (summary.empty() || summary.back() == '.' ? "" : ".") + "\n";
    for (const OptionSpec& option : command.options) {
      if (!option.help.empty()) text += OptionParagraph(option, placeholders);
    }
  }
  return text;
}

std::string ProgramOptionParagraphs() {
  std::string text;
  for (const OptionSpec& option : quorvel::ProgramOptions()) text += OptionParagraph(option, {});
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_manual TEMPLATE OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream page;
  std::set<std::string> filled;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" {synopsis}") {
      page << Synopsis();
    } else if (line == ".\\\" {commands}") {
      page << CommandSections();
    } else if (line == ".\\\" {program options}") {
      page << ProgramOptionParagraphs();
    } else {
      page << line << '\n';
      continue;
    }
    filled.insert(line);
  }
  if (filled.size() != 3) {
    std::fprintf(stderr,
                 "make_manual: %s lacks one of the lines .\\\" {synopsis}, {commands}, {program options}\n",
                 argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_manual: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

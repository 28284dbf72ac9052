#include "platform/ini_file.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/whole_file.h"

namespace quorvel {

namespace {

std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The file's lines without their line ends, and the line end it uses ("\r\n" when its first line has one).
struct Lines {
  std::vector<std::string> lines;
  std::string eol = "\n";

  explicit Lines(const std::string& text) {
    if (const auto lf = text.find('\n'); lf != std::string::npos && lf > 0 && text[lf - 1] == '\r')
      eol = "\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = end + 1;
    }
  }

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + eol;
    return text;
  }
};

// The name of a section header line ("[name]"), or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for a comment, a section header or a line without "=".
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = Trimmed(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(0, equals));
}

// Where a section and a key stand among the lines.
struct Place {
  std::optional<std::size_t> section;  // the section's header line
  std::size_t section_end = 0;         // one past the section's last line that is not blank
  std::optional<std::size_t> key;      // the key's line within the section
};

Place Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  Place place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (place.section) break;
      if (SameName(*name, section)) {
        place.section = i;
        place.section_end = i + 1;
      }
      continue;
    }
    if (!place.section) continue;
    if (!Trimmed(lines[i]).empty()) place.section_end = i + 1;
    if (const auto name = KeyName(lines[i]); name && !place.key && SameName(*name, key)) place.key = i;
  }
  return place;
}

bool HoldsLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// A section holds no "]", a key no "=" and begins as no comment or section does; no text holds a line break.
bool FitsTheLineFormat(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view key_name = Trimmed(key);
  return !HoldsLineBreak(section) && section.find(']') == std::string_view::npos && !HoldsLineBreak(key) &&
         !key_name.empty() && key_name.front() != ';' && key_name.front() != '[' &&
         key.find('=') == std::string_view::npos && !HoldsLineBreak(value);
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& default_value) const {
  const WholeFileText file = ReadWholeFile(path_);
  if (!file.read) return default_value;
  const Lines lines(file.text);
  const Place place = Find(lines.lines, section, key);
  if (!place.key) return default_value;
  const std::string& line = lines.lines[*place.key];
  return line.substr(line.find('=') + 1);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (!FitsTheLineFormat(section, key, value)) throw WriteFileError(path_);
  const WholeFileText file = ReadWholeFile(path_);
  // A file that exists but cannot be read is not replaced: its other contents would be lost.
  if (!file.read && !file.missing) throw WriteFileError(path_);
  Lines lines(file.text);
  const Place place = Find(lines.lines, section, key);
  const std::string line = key + "=" + value;
  if (place.key) {
    lines.lines[*place.key] = line;
  } else if (place.section) {
    lines.lines.insert(lines.lines.begin() + static_cast<std::ptrdiff_t>(place.section_end), line);
  } else {
    if (!lines.lines.empty() && !Trimmed(lines.lines.back()).empty()) lines.lines.emplace_back();
    lines.lines.push_back("[" + section + "]");
    lines.lines.push_back(line);
  }
  if (!ReplaceWholeFile(path_, lines.Text())) throw WriteFileError(path_);
}

}  // namespace quorvel

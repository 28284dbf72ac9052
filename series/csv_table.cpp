#include "series/csv_table.h"

#include <cstdint>

#include "platform/file.h"

namespace quorvel {

namespace {

// The separator the first line of `text` (from `at`) tells by `rule`.
char SeparatorOf(const std::string& text, std::size_t at, CsvSeparatorRule rule) {
  char last = ',';
  bool quoted = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ';' && rule == CsvSeparatorRule::kAnySemicolon) return ';';
    if (c == ',' || c == ';') last = c;
  }
  return rule == CsvSeparatorRule::kAnySemicolon ? ',' : last;
}

}  // namespace

CsvTable ParseCsvTable(const std::string& text, const std::string& name, CsvSeparatorRule rule) {
  CsvTable table;
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  table.separator = SeparatorOf(text, i, rule);
  std::size_t line = 1;
  CsvRow row{line, {""}};
  bool quoted = false, row_has_text = false;
  std::size_t quote_line = 0;
  const auto end_row = [&] {
    if (row_has_text) table.rows.push_back(std::move(row));
    row = CsvRow{line, {""}};
    row_has_text = false;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        row.fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) ++line;
        row.fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
      quote_line = line;
      row_has_text = true;
    } else if (c == table.separator) {
      row.fields.emplace_back();
      row_has_text = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      end_row();
    } else {
      row.fields.back() += c;
      row_has_text = true;
    }
  }
  if (quoted) throw Error(name + ", line " + std::to_string(quote_line) + ": a quoted field is not closed");
  end_row();
  return table;
}

std::string ReadCsvText(const std::string& path) {
  std::string text;
  try {
    const File file = File::OpenRead(path);
    text.resize(static_cast<std::size_t>(file.Size()));
    text.resize(file.ReadAt(0, text.data(), text.size()));
  } catch (const InOutError& e) {
    throw Error("cannot read " + path + ": " +
                (e.system_error() != 0 ? e.SystemReason() : std::string(e.what())));
  }
  return text;
}

CsvTable ReadCsvTable(const std::string& path, CsvSeparatorRule rule) {
  return ParseCsvTable(ReadCsvText(path), path, rule);
}

}  // namespace quorvel

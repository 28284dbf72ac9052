// The rows of a CSV file as spreadsheets and people write them, for the lists Quorvel reads (the dates of
// `--dates FILE.csv`, the points of `series --points`): a UTF-8 byte-order mark at the start is skipped;
// lines end in LF, CR LF or CR; fields are separated by commas or by semicolons (as spreadsheets write them
// where the comma is the decimal separator), the first line telling which (CsvSeparatorRule); a field in
// double quotes may hold separators, line breaks and doubled quotes (RFC 4180). Empty lines are left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace quorvel {

struct CsvRow {
  std::size_t line = 0;  // the line it starts on, from 1
  std::vector<std::string> fields;
};

struct CsvTable {
  char separator = ',';
  std::vector<CsvRow> rows;
};

// How the first line tells the separator.
enum class CsvSeparatorRule {
  // ";" when the first line holds one outside quotes, otherwise ",": for rows whose numbers may hold a
  // decimal comma (name;36,8;-1,3).
  kAnySemicolon,
  // The last "," or ";" outside quotes on the first line: for rows whose last field holds neither (the
  // dates' file,start[,end], whose file name may hold either).
  kLastOnFirstLine,
};

// The rows of CSV text; `name` stands for the file in messages. Raises Error for a quoted field that is
// not closed ("FILE, line 3: a quoted field is not closed").
CsvTable ParseCsvTable(const std::string& text, const std::string& name,
                       CsvSeparatorRule rule = CsvSeparatorRule::kAnySemicolon);

// The whole text of the file at `path`, through Quorvel's own files (a UTF-8 name on Windows too). Raises
// Error when it cannot be read ("cannot read FILE: reason").
std::string ReadCsvText(const std::string& path);

// The rows of the CSV file at `path`: ReadCsvText, then ParseCsvTable.
CsvTable ReadCsvTable(const std::string& path, CsvSeparatorRule rule = CsvSeparatorRule::kAnySemicolon);

}  // namespace quorvel

/*
 * Builds the report of a conversion run and puts it on disk. Each record becomes one ordered list
 * of fields that carry both a CSV and a JSON text, so the two formats share their columns and
 * ReportText only picks a side. ReportFile creates its temporary file when it is constructed;
 * Write fills and commits it at the end of the run.
 */
#include "cli/report.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <utility>

#include "cli/text.h"
#include "image/six_byte_real.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace quorvel {

namespace {

// Writes one, two or three UTF-8 bytes, which covers code points up to U+FFFF: enough for the
// single bytes and the U+FFFD passed here. 0xE9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29,
// the bytes C3 A9.
void AppendCodePoint(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr unsigned kReplacement = 0xFFFD;

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ";" : "") + parts[i];
  return out;
}

// One record as (name, CSV field, JSON value) fields, in the report's column order. Texts are CSV fields that
// a spreadsheet program shows as text (CsvText) and exact in JSON; numbers are the same digits in both.
struct Field {
  const char* name;
  std::string csv, json;
};

Field Text(const char* name, const std::string& value) {
  return {name, CsvText(value), JsonString(value)};
}
// Here an empty text means unknown and is null in JSON; Text would write it as "".
Field OptionalText(const char* name, const std::string& value) {
  return {name, CsvText(value), value.empty() ? "null" : JsonString(value)};
}
Field Number(const char* name, std::optional<std::string> digits) {
  return {name, CsvField(digits.value_or("")), digits.value_or("null")};
}

std::vector<Field> Fields(const ImageRecord& r) {
  const std::optional<ImageFacts>& f = r.facts;
  const std::optional<Bounds>& b = r.bounds;
  const auto integer = [&](int ImageFacts::*member) -> std::optional<std::string> {
    if (!f) return std::nullopt;
    return std::to_string((*f).*member);
  };
  // The caller's value is worked out before `known` is looked at, so callers pass 0 for a missing
  // value rather than read an empty optional.
  const auto real = [](bool known, double value) -> std::optional<std::string> {
    if (!known) return std::nullopt;
    return Digits17(value);
  };
  std::string outputs_json = "[";
  for (std::size_t i = 0; i < r.outputs.size(); ++i)
    outputs_json += (i ? "," : "") + JsonString(r.outputs[i]);
  outputs_json += "]";
  // The names and their order must not depend on the record, because the CSV heading is taken from
  // an empty one. A title that was read but is empty is "" in JSON, while a header never read
  // gives null.
  return {
      Text("input", r.input),
      {"outputs", CsvText(Joined(r.outputs)), outputs_json},
      Text("status", StatusName(r.status)),
      OptionalText("error", r.error),
      Number("image_kind", integer(&ImageFacts::image_kind)),
      Number("projection_code", integer(&ImageFacts::projection_code)),
      f ? Text("title", f->title) : Field{"title", "", "null"},
      Number("rows", integer(&ImageFacts::rows)),
      Number("columns", integer(&ImageFacts::cols)),
      Number("slope", real(f.has_value(), f ? f->slope : 0)),
      Number("intercept", real(f.has_value(), f ? f->intercept : 0)),
      Number("decimals", integer(&ImageFacts::decimals)),
      OptionalText("formula", r.formula),
      Number("west", real(b.has_value(), b ? b->west : 0)),
      Number("east", real(b.has_value(), b ? b->east : 0)),
      Number("south", real(b.has_value(), b ? b->south : 0)),
      Number("north", real(b.has_value(), b ? b->north : 0)),
      OptionalText("crs_name", r.crs_name),
  };
}

}  // namespace

const char* StatusName(ImageStatus status) {
  switch (status) {
    case ImageStatus::kConverted: return "converted";
    case ImageStatus::kSkipped: return "skipped";
    case ImageStatus::kFailed: break;
  }
  // Reached by kFailed, and by a value outside the enum.
  return "failed";
}

ImageFacts FactsOf(const ImageHeader& h) {
  ImageFacts f;
  f.image_kind = h.ImageKind;
  f.projection_code = h.ProjectionCode;
  f.title = TitleText(h.Title);
  f.rows = h.Rows;
  f.cols = h.Cols;
  f.slope = static_cast<double>(ToExtended(h.Slope));
  f.intercept = static_cast<double>(ToExtended(h.Intercept));
  f.decimals = h.Decimals;
  return f;
}

std::string TitleText(const std::array<char, kTitleSize>& title) {
  std::size_t end = 0;
  while (end < title.size() && title[end] != '\0') ++end;
  while (end > 0 && title[end - 1] == ' ') --end;
  const auto* p = reinterpret_cast<const unsigned char*>(title.data());
  std::string out;
  for (std::size_t i = 0; i < end;) {
    std::size_t length = Utf8SequenceLength(p + i, end - i);
    // Only this one byte is consumed, so a well-formed sequence that starts at the next byte is
    // still recognized. Latin-1 bytes equal their code points, except that 0x80 to 0x9F are
    // control characters and are replaced.
    if (length == 0) {  // not UTF-8: a Latin-1 byte
      const unsigned code = p[i];
      AppendCodePoint(out, code >= 0x80 && code < 0xA0 ? kReplacement : code);
      ++i;
      continue;
    }
    const bool c0 = p[i] < 0x20 || p[i] == 0x7F;
    // U+0080 to U+009F are written C2 80 to C2 9F in UTF-8. Reading p[i + 1] stays within the
    // title, because a well-formed sequence that begins with C2 has two bytes.
    const bool c1 = p[i] == 0xC2 && p[i + 1] < 0xA0;
    if (c0 || c1) {
      AppendCodePoint(out, kReplacement);
    } else {
      out.append(title.data() + i, length);
    }
    i += length;
  }
  return out;
}

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
  std::string lower = path;
  // Only A to Z are changed, whatever the locale; other bytes of the path stay as they are.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.ends_with(".csv")) return ReportFormat::kCsv;
  if (lower.ends_with(".json")) return ReportFormat::kJson;
  return std::nullopt;
}

std::string ReportText(const std::vector<ImageRecord>& records, ReportFormat format) {
  std::string text;
  if (format == ReportFormat::kCsv) {
    // Only the names of this empty record's fields are used, so the heading cannot drift from the
    // columns.
    const std::vector<Field> names = Fields(ImageRecord{});
    for (std::size_t i = 0; i < names.size(); ++i) text += std::string(i ? "," : "") + names[i].name;
    text += "\r\n";
    for (const ImageRecord& record : records) {
      const std::vector<Field> fields = Fields(record);
      for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i].csv;
      text += "\r\n";
    }
    return text;
  }
  text = "[";
  for (std::size_t n = 0; n < records.size(); ++n) {
    // The comma goes before each object but the first, so none trails the last. With no records
    // the text is "[", a line end and "]".
    text += n ? ",\n{" : "\n{";
    const std::vector<Field> fields = Fields(records[n]);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      text += std::string(i ? "," : "") + "\"" + fields[i].name + "\":" + fields[i].json;
    }
    text += "}";
  }
  return text + "\n]\n";
}

ReportFile::ReportFile(std::string path) : path_(std::move(path)), files_(std::make_unique<OutputFiles>()) {
  try {
    file_ = &files_->Create(path_);
  } catch (const InOutError& error) {
    // Raised again with the report's own path, since the file being created has a temporary name.
    throw CreateFileError(path_, error);
  }
}

ReportFile::~ReportFile() = default;

void ReportFile::Write(const std::vector<ImageRecord>& records) {
  // The set is moved out below, so a second call finds none and does nothing.
  if (!files_) return;
  const std::optional<ReportFormat> format = ReportFormatOf(path_);
  // A path with neither extension gets JSON.
  const std::string text = ReportText(records, format.value_or(ReportFormat::kJson));
  // Whatever happens, the temporary file goes: with the set when it fails, renamed when it does not.
  const std::unique_ptr<OutputFiles> files = std::move(files_);
  // `file_` points into the set now held by the local `files`, which must therefore live until the
  // commit; afterwards the pointer is not used again.
  file_->Write(text.data(), text.size());
  files->Commit();
}

void WriteReport(const std::string& path, const std::vector<ImageRecord>& records) {
  ReportFile(path).Write(records);
}

}  // namespace quorvel

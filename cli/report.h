// The report of a conversion run: one record per image, written whole at the end as CSV (RFC 4180) or JSON,
// chosen by the file's extension.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "image/image_header.h"
#include "platform/file.h"
#include "platform/output_files.h"

namespace quorvel {

enum class ImageStatus { kConverted, kFailed, kSkipped };

// "converted", "failed", "skipped".
const char* StatusName(ImageStatus status);

// What the header of an image said, once it was read and found valid (calibration as applied).
struct ImageFacts {
  int image_kind = 0;
  int projection_code = 0;
  std::string title;
  int rows = 0, cols = 0;
  double slope = 0, intercept = 0;
  int decimals = 0;
};

// What became of one image.
struct ImageRecord {
  std::string input;
  std::vector<std::string> outputs;  // the files the conversion wrote (skipped: those that are complete)
  ImageStatus status = ImageStatus::kFailed;
  std::string error;    // failed: the message; skipped: why
  std::string formula;  // converted: the calibration formula
  std::optional<ImageFacts> facts;
  std::string crs_name;  // the image's coordinate system, empty when it has none
  std::optional<Bounds> bounds;
};

ImageFacts FactsOf(const ImageHeader& header);

// The title as text: the bytes up to the first NUL with trailing blanks dropped; a byte that is not part of
// well-formed UTF-8 is read as Latin-1, and control characters become U+FFFD, so that the text is safe to
// print on a terminal and to put in JSON.
std::string TitleText(const std::array<char, kTitleSize>& title);

enum class ReportFormat { kCsv, kJson };

// The format a report file's extension asks for (".csv" or ".json", in any case), or nothing.
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// The whole report. CSV: a line of column names, then one line per record, CR LF after each, a field quoted
// when it holds a comma, a quote, CR or LF (quotes doubled); list fields joined by ";"; unknown values empty;
// a text (names, the title, messages) that begins with "=", "+", "-", "@", a tab or CR has a leading "'", so
// that a spreadsheet program never runs it as a formula (CsvText). JSON: an array of objects, one per line;
// unknown values null; texts exact. In both, a byte of a name that is not UTF-8 reads U+FFFD. Numbers with 17
// significant digits and a full stop; the formula as printed but with a full stop whatever the locale;
// "outputs" the files the conversion wrote (no .prj for an image without a coordinate system); "crs_name" the
// image's coordinate system, empty (null) when it has none.
std::string ReportText(const std::vector<ImageRecord>& records, ReportFormat format);

// The report of a run: its temporary file (a hidden name beside `path`) is created first, so that a report
// that cannot be created stops the run before any image is converted; Write puts the whole report in its
// place at the end. Until then, and after a failure, `path` stays as it was, and the temporary file never
// stays behind.
class ReportFile {
 public:
  // Raises CreateFileError when the temporary file cannot be created.
  explicit ReportFile(std::string path);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  const std::string& path() const { return path_; }
  // Writes the records and renames the file over `path`; raises the file error. Only once.
  void Write(const std::vector<ImageRecord>& records);

 private:
  std::string path_;
  std::unique_ptr<OutputFiles> files_;
  File* file_ = nullptr;
};

// Writes the report under a temporary name in the same folder and renames it over `path`, so the file is
// either the old one or the whole new one. Raises the file error (CreateFileError for the create).
void WriteReport(const std::string& path, const std::vector<ImageRecord>& records);

}  // namespace quorvel
